// Opens every file named on the command line through CMediaItem::Open, the
// way the converter page does, and prints the wall and CPU seconds of the
// opening with the items' thumbnails (the start and end of the process left
// out).
#include "CpuSeconds.h"
#include "conversion/MediaItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList files = application.arguments().mid(1);
    int failed = 0;
    const double cpuBefore = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        CMediaItem item(nullptr);
        if (item.Open(false, file) != 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
            ++failed;
        }
        // A large picture's thumbnail comes in the background: it is waited for.
        for (const auto& track : item.VideoTracks())
            track->PreviewFrame();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("opened: %lld of %lld\nseconds: %.4f\ncpu: %.4f\n", static_cast<long long>(files.size() - failed),
                static_cast<long long>(files.size()), seconds, CpuSeconds() - cpuBefore);
    return failed == 0 ? 0 : 1;
}
