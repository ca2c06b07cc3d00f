// Download queue speed: "QueueBench N FOLDER" makes N tasks with every stored
// field filled, a quarter of them finished with their files in FOLDER/Videos
// and one in a hundred naming the file of the task before it, saves them as
// the program's queue file (its data folder under FOLDER) and opens that
// queue as the program does: CDownloadQueue reads the file, checks each row's
// file on the disk and keeps two rows off one file. Three rounds; prints the
// median save and open times in milliseconds ("save_ms open_ms").
#include "web/DownloadQueue.h"
#include "web/WebQueue.h"
#include "web/WebTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QList<CWebTask*> MakeTasks(int count, const QString& videos)
{
    QList<CWebTask*> tasks;
    for (int i = 0; i < count; ++i) {
        auto* task = new CWebTask();
        const QString n = QString::number(i);
        task->SetState(WebTaskState(i % 4));
        task->SetService(180);
        task->SetServiceName(QStringLiteral("Video site"));
        task->SetStreamType(2);
        task->SetVideoURL(QStringLiteral("https://videos.example/watch?v=") + n);
        task->SetThumbnailURL(QStringLiteral("https://images.example/") + n + QStringLiteral(".jpg"));
        task->SetFileURL(QStringLiteral("https://files.example/") + n + QStringLiteral(".mp4"));
        task->SetTitle(QStringLiteral("Holiday film number ") + n);
        task->SetFileSize(1'000'000 + i);
        task->SetDuration(600);
        task->SetWidth(640);
        task->SetHeight(360);
        // One task in a hundred names the file of the one before it.
        const int file = i % 100 == 99 ? i - 1 : i;
        task->SetDstFileName(videos + QString::number(file) + QStringLiteral(".mp4"));
        if (task->State() == WebTaskState::Done) {
            QFile made(task->DstFileName());
            if (made.open(QIODevice::WriteOnly))
                made.write(QByteArray(1024, 'v'));
            task->SetDownloadedSize(1024);
        }
        tasks.append(task);
    }
    return tasks;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s N FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The program's data folder, where its queue file lives, under FOLDER.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OrvoMedia"));
    QCoreApplication::setApplicationName(QStringLiteral("Pallendo"));
    const int count = std::atoi(argv[1]);
    const QString videos = folder + QStringLiteral("/Videos/");
    QDir(videos).removeRecursively();
    QDir().mkpath(videos);
    const QList<CWebTask*> tasks = MakeTasks(count, videos);
    const QString path = WebQueuePath();
    std::vector<double> saves;
    std::vector<double> opens;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!SaveWebQueue(path, tasks))
            return 1;
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        CDownloadQueue queue(nullptr);
        timer.restart();
        queue.Open();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (queue.RowCount() != count)
            return 1;
    }
    for (CWebTask* task : tasks)
        task->Release();
    std::printf("%.2f %.2f\n", Median(saves), Median(opens));
    return 0;
}
