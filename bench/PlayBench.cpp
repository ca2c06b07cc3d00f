// Plays a clip through the player the way the program does, in one of three
// modes, and prints what it measured:
//   throughput CLIP WxH  every frame as fast as the pipeline goes, painted into a WxH window
//   seek CLIP MS         one exact seek and the frame on screen fetched
//   realtime CLIP WxH    playback in real time, on the sound device's clock when there is
//                        one (else the system clock): dropped frames, the largest drift
//                        of a shown frame, and the picture's drift against the sound
//                        (median offset of the last two seconds less that of the first two)
#include "engine/MediaEngine.h"
#include "player/MediaPlayer.h"
#include "player/VideoSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s throughput|seek|realtime CLIP WxH|MS\n", argv[0]);
        return 2;
    }
    const QString mode = args[1];
    auto file = CreateMediaFile();
    if (!file || FAILED(file->Open(args[2]))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args[2]));
        return 1;
    }
    QWidget window;
    const QStringList size = args[3].split(QLatin1Char('x'));
    window.resize(size.size() == 2 ? size[0].toInt() : 1280, size.size() == 2 ? size[1].toInt() : 720);
    window.show();
    CMediaPlayer player;
    player.SetVideoWindow(&window);
    player.SetSource(file);

    if (mode == QLatin1String("seek")) {
        player.Seek(args[3].toDouble());
        std::shared_ptr<IVideoFrame> frame;
        if (FAILED(player.GetCurrentFrame(frame)) || !frame)
            return 1;
        std::printf("frame: %.1f ms\n", frame->GetTime());
        return 0;
    }
    if (mode == QLatin1String("throughput")) {
        player.SetFreeRun(true);
        QElapsedTimer timer;
        timer.start();
        player.Run(0);
        while (player.GetState() == kPlayerPlaying)
            player.Present();
        std::printf("frames: %d\nseconds: %.3f\n", player.ShownFrames(), timer.nsecsElapsed() / 1e9);
        return 0;
    }
    // Real time: the player's own timer paces it. Between events the clock is
    // sampled against the frame on screen.
    const double duration = file->GetVideoDuration();
    player.Run(0);
    std::vector<double> early, late;
    bool sound = player.PlaysSound();
    while (player.GetState() == kPlayerPlaying) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sound = sound || player.PlaysSound();
        std::shared_ptr<IVideoFrame> frame;
        const double now = player.GetPosition();
        if (FAILED(player.GetCurrentFrame(frame)) || !frame)
            continue;
        if (now > 500.0 && now < 2500.0)
            early.push_back(now - frame->GetTime());
        else if (now > duration - 2500.0 && now < duration - 500.0)
            late.push_back(now - frame->GetTime());
    }
    std::printf("clock: %s\nshown: %d\ndropped: %d\nmax drift: %.1f ms\n",
                sound ? "sound device" : "system clock",
                player.ShownFrames(), player.DroppedFrames(), player.MaxDrift());
    std::printf("picture against the clock: %.1f ms early, %.1f ms late, drift %.1f ms\n", Median(early),
                Median(late), Median(late) - Median(early));
    return 0;
}
