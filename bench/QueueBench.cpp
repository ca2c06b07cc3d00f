// Download queue speed: "QueueBench N FOLDER" makes N tasks with every stored
// field filled, saves them into FOLDER/weblinks.xml and loads them back,
// three times, and prints the median save and load times in milliseconds
// ("save_ms load_ms").
#include "web/WebQueue.h"
#include "web/WebTask.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s N FOLDER\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/weblinks.xml");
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
        task->SetDstFileName(QStringLiteral("/nonexistent/Videos/") + n + QStringLiteral(".mp4"));
        tasks.append(task);
    }
    std::vector<double> saves;
    std::vector<double> loads;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!SaveWebQueue(path, tasks))
            return 1;
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const WebQueueLoad load = LoadWebQueue(path, nullptr);
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!load.whole || load.tasks.size() != tasks.size())
            return 1;
    }
    for (CWebTask* task : tasks)
        task->Release();
    std::printf("%.2f %.2f\n", Median(saves), Median(loads));
    return 0;
}
