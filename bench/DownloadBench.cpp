// Download speed helper: "get URL DEST [--resume]" downloads URL into DEST
// as the program does: a task of the download queue, sized by its probe as
// the link dialog sizes it, started from the queue and carried by the task's
// resumable transfer, the queue saved at its end. Exits 0 when the download
// ended whole. With --resume the task goes on from DEST's size, as a task
// restored from a queue file that counted all of DEST does. Prints the wall
// and CPU seconds of that work ("seconds:" and "cpu:"), from the probe until
// the row shows the download ended: the program's start is left out, and so
// is the queue's save after the end, which runs off the window thread while
// the user goes on (the bench still waits for it before it leaves, as the
// program does).
#include "web/Connection.h"
#include "web/DownloadQueue.h"
#include "web/WebTask.h"

#include "CpuSeconds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

// The bench talks to the loopback address only, which counts as connected
// even on a machine without any other network.
class CLoopbackOnly final : public IConnectionState {
public:
    bool IsConnected() override { return true; }
    bool CheckConnection(const QString&) override { return true; }
};

int Get(const QString& url, const QString& dest, bool resume)
{
    CLoopbackOnly connection;
    SetConnectionState(&connection);
    int exitCode = 1;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = CpuSeconds();
    double seconds = 0.0;
    double cpu = 0.0;
    {
        CDownloadQueue queue(nullptr);
        const CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetVideoURL(url);
        task->SetFileURL(url);
        task->SetTitle(QFileInfo(dest).completeBaseName());
        task->SetStreamType(2);
        task->SetDstFileName(dest);
        if (!task->Probe(url) || task->FileSize() <= 0) {
            std::fprintf(stderr, "no answer from %s\n", qPrintable(url));
            SetConnectionState(nullptr);
            return 1;
        }
        task->SetDownloadedSize(resume ? QFileInfo(dest).size() : 0);
        task->SetState(WebTaskState::Stopped);
        queue.Append(task);
        QObject::connect(&queue, &CDownloadQueue::Progressed, &queue, [&] {
            const WebTaskState state = task->State();
            if (state == WebTaskState::Downloading)
                return;
            seconds = double(timer.nsecsElapsed()) / 1.0e9;
            cpu = CpuSeconds() - cpuBefore;
            exitCode = state == WebTaskState::Done ? 0 : 1;
            if (exitCode != 0)
                std::fprintf(stderr, "download ended with status \"%s\"\n",
                             qPrintable(queue.CellText(0, kColumnStatus)));
            QCoreApplication::quit();
        });
        queue.Start({0});
        QCoreApplication::exec();
        // The end of the program waits for the queue's last save, as the program's does.
    }
    std::printf("seconds: %.4f\ncpu: %.4f\n", seconds, cpu);
    SetConnectionState(nullptr);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("get"))
        return Get(args[2], args[3], args.size() > 4 && args[4] == QLatin1String("--resume"));
    std::fprintf(stderr, "usage: %s get URL DEST [--resume]\n", argv[0]);
    return 2;
}
