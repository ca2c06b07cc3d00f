// Download queue speed: "QueueBench N FOLDER [one-name]" makes N tasks with
// every stored field filled, a quarter of them finished with their files in
// FOLDER/Videos and one in a hundred naming the file of the task before it,
// saves them as the program's queue file (its data folder under FOLDER) and
// opens that queue as the program does: CDownloadQueue reads the file, checks
// each row's file on the disk and keeps two rows off one file. With
// "one-name" every task names one file, as an older build's queue can: all
// but one move to free names beside it as the queue opens. Three rounds;
// prints the median save and open times and the open's CPU time in
// milliseconds, and the most resident memory an open added in kB
// ("save_ms open_ms open_cpu_ms open_kb").
#include "CpuSeconds.h"

#include "web/DownloadQueue.h"
#include "web/WebQueue.h"
#include "web/WebTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The process's resident memory now, in kB.
long ResidentKb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

QList<CWebTask*> MakeTasks(int count, const QString& videos, bool oneName)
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
        // One task in a hundred names the file of the one before it; with
        // one name, every task names the first one's.
        const int file = oneName ? 0 : (i % 100 == 99 ? i - 1 : i);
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
    const bool oneName = argc == 4 && std::strcmp(argv[3], "one-name") == 0;
    if (argc != 3 && !oneName) {
        std::fprintf(stderr, "usage: %s N FOLDER [one-name]\n", argv[0]);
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
    const QList<CWebTask*> tasks = MakeTasks(count, videos, oneName);
    const QString path = WebQueuePath();
    std::vector<double> saves;
    std::vector<double> opens;
    std::vector<double> cpus;
    long addedKb = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!SaveWebQueue(path, tasks))
            return 1;
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        CDownloadQueue queue(nullptr);
        const long before = ResidentKb();
        const double cpu = CpuSeconds();
        timer.restart();
        queue.Open();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back((CpuSeconds() - cpu) * 1000.0);
        addedKb = std::max(addedKb, ResidentKb() - before);
        if (queue.RowCount() != count)
            return 1;
    }
    for (CWebTask* task : tasks)
        task->Release();
    std::printf("%.2f %.2f %.2f %ld\n", Median(saves), Median(opens), Median(cpus), addedKb);
    return 0;
}
