// The player with a real sound device: a sound server of the test's own with
// a null output (support/SoundServer), so QAudioSink plays at a sound card's
// pace and the device's played samples are the clock.
#include "engine/MediaEngine.h"
#include "player/AudioOutput.h"
#include "player/MediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Up before any test asks Qt for a sound device.
class CSoundEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { m_started = CSoundServer::Instance().Start(); }
    void TearDown() override { CSoundServer::Instance().Stop(); }
    bool Started() const { return m_started; }

private:
    bool m_started = false;
};

auto* const s_sound = static_cast<CSoundEnvironment*>(::testing::AddGlobalTestEnvironment(new CSoundEnvironment));

// Runs the event loop until done() or the bound (the player runs on its own
// timer; the bound only keeps a broken player from hanging the test).
bool RunUntil(const std::function<bool()>& done, int boundMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Largest sample of 16-bit PCM.
int Peak(const QByteArray& pcm)
{
    int peak = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, pcm.constData() + i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_sound->Started()) << CSoundServer::Instance().LastError().toStdString();
        ASSERT_TRUE(CAudioOutput::HasDevice()) << "the sound server offers no output";
        window.resize(176, 144);
        player.SetVideoWindow(&window);
    }
    void Open(const char* clip)
    {
        file = CreateMediaFile();
        ASSERT_EQ(file->Open(CMediaFixtures::Instance().Clip(QString::fromLatin1(clip))), S_OK)
            << CMediaFixtures::Instance().LastError().toStdString();
        ASSERT_EQ(player.SetSource(file), S_OK);
    }
    double FrameTime()
    {
        std::shared_ptr<IVideoFrame> frame;
        player.GetCurrentFrame(frame);
        return frame ? frame->GetTime() : -1.0;
    }
    // Plays until the device has played ms more than now.
    bool PlayFor(double ms)
    {
        const double until = player.SoundPlayedMs() + ms;
        return RunUntil([&] { return player.SoundPlayedMs() >= until || player.GetState() != kPlayerPlaying; });
    }

    QWidget window;
    CMediaPlayer player;
    std::shared_ptr<IMediaFile> file;
};

} // namespace

// Twenty seconds on the device's clock: the frame on screen keeps with the
// sound the device has played. Offsets are sampled between frames, so each
// lies within a frame of the sound; their median early and late shows whether
// the picture slips against the sound, free of a loaded machine's odd late frame.
TEST_F(SoundTest, ThePictureKeepsWithTheSoundForTwentySeconds)
{
    Open("feature.mp4");
    ASSERT_EQ(player.Run(0), S_OK);
    ASSERT_TRUE(player.PlaysSound());
    std::vector<double> early, late;
    ASSERT_TRUE(RunUntil([&] {
        const double played = player.SoundPlayedMs();
        const double offset = player.GetPosition() - FrameTime();
        if (played > 500.0 && played < 2500.0)
            early.push_back(offset);
        else if (played > 18000.0 && played < 20000.0)
            late.push_back(offset);
        return played >= 20000.0 || player.GetState() != kPlayerPlaying;
    }));
    ASSERT_GE(player.SoundPlayedMs(), 20000.0) << "the sound played on to 20 s";
    ASSERT_GT(early.size(), 20u);
    ASSERT_GT(late.size(), 20u);
    const double drift = Median(late) - Median(early);
    RecordProperty("drift_ms", QString::number(drift, 'f', 1).toStdString());
    EXPECT_LT(std::abs(drift), 40.0) << "early " << Median(early) << " ms, late " << Median(late) << " ms";
    EXPECT_LT(std::abs(Median(late)), 40.0);
    EXPECT_NEAR(player.GetPosition(), 20000.0, 1000.0) << "the sound is the clock";
    player.Stop();
}

// Played to the end on the device's clock: the clock runs on when the sound
// has ended, so the last frame is shown and the end comes, also when the
// picture outlasts the sound; then again after a pause in the silent part.
TEST_F(SoundTest, PlayingReachesTheEndWhenTheSoundStopsFirst)
{
    const struct {
        const char* clip;
        double pauseAt; // media ms, 0 for none
    } cases[] = {{"clip.mp4", 0.0}, {"shortsound.mp4", 0.0}, {"shortsound.mp4", 2000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " pause at " + std::to_string(c.pauseAt));
        Open(c.clip);
        const double duration = file->GetVideoDuration();
        ASSERT_EQ(player.Run(0), S_OK);
        ASSERT_TRUE(player.PlaysSound());
        if (c.pauseAt > 0.0) {
            ASSERT_TRUE(RunUntil([&] { return player.GetPosition() >= c.pauseAt; }, 20000));
            ASSERT_EQ(player.Pause(), S_OK);
            const double paused = player.GetPosition();
            QElapsedTimer waited;
            waited.start();
            RunUntil([&] { return waited.elapsed() >= 300; });
            EXPECT_EQ(player.GetPosition(), paused) << "the clock holds while paused";
            ASSERT_EQ(player.Run(0), S_OK);
        }
        double last = 0.0;
        EXPECT_TRUE(RunUntil([&] {
            last = std::max(last, FrameTime());
            return player.GetState() != kPlayerPlaying;
        }, 20000)) << "stuck at " << player.GetPosition() << " ms of " << duration;
        EXPECT_EQ(player.GetState(), kPlayerStopped);
        EXPECT_GT(last, duration - 100.0) << "the last frame was shown";
        player.Stop();
    }
}

// What the device hands to the server is the sound at the set level:
// -2000 is a tenth of full, -10000 and mute nothing.
TEST_F(SoundTest, VolumeAndMuteSetTheLevelThatIsPlayed)
{
    Open("clip.mp4");
    const std::pair<std::int32_t, double> levels[] = {{kVolumeFull, 1.0}, {-2000, 0.1}, {kVolumeSilent, 0.0}};
    int full = 0;
    for (const auto& [level, gain] : levels) {
        SCOPED_TRACE(level);
        player.GetAudioOutput()->SetVolume(level);
        ASSERT_TRUE(CSoundServer::Instance().StartRecording()) << CSoundServer::Instance().LastError().toStdString();
        ASSERT_EQ(player.Run(0), S_OK);
        ASSERT_TRUE(PlayFor(800.0));
        player.Stop();
        const int peak = Peak(CSoundServer::Instance().StopRecording());
        if (level == kVolumeFull) {
            full = peak;
            EXPECT_GT(full, 1000) << "a sine at full level";
        } else {
            EXPECT_NEAR(peak, full * gain, full * 0.02 + 2);
        }
    }
}

// Pause holds the device and the position; play goes on from there with the
// sound the device held.
TEST_F(SoundTest, PauseHoldsTheSoundAndThePosition)
{
    Open("long.mp4");
    ASSERT_EQ(player.Run(0), S_OK);
    ASSERT_TRUE(PlayFor(600.0));
    ASSERT_EQ(player.Pause(), S_OK);
    const double played = player.SoundPlayedMs();
    const double position = player.GetPosition();
    const double frame = FrameTime();
    QElapsedTimer waited;
    waited.start();
    RunUntil([&] { return waited.elapsed() >= 400; });
    EXPECT_EQ(player.GetState(), kPlayerPaused);
    EXPECT_NEAR(player.SoundPlayedMs(), played, 5.0) << "the device holds while paused";
    EXPECT_EQ(player.GetPosition(), position);
    EXPECT_EQ(FrameTime(), frame);
    ASSERT_EQ(player.Run(0), S_OK);
    ASSERT_TRUE(player.PlaysSound());
    EXPECT_EQ(FrameTime(), frame);
    ASSERT_TRUE(PlayFor(400.0));
    const double moved = player.GetPosition() - position;
    EXPECT_GT(moved, 380.0);
    EXPECT_LT(moved, 600.0) << "on from the paused position";
    // The device's clock moves in steps of its writes; the picture follows within a few frames.
    EXPECT_GT(FrameTime(), frame);
    EXPECT_NEAR(FrameTime(), player.GetPosition(), 150.0);
    player.Stop();
}

// A seek while playing, and a play after a frame step, go on from the new
// place at once, also on an output that idles between streams (a null output,
// as on a machine without sound hardware, wakes every two seconds): the device
// of the old place stays until the new one plays. Real time is measured: the
// picture and the clock stood still until the output's next wake.
TEST_F(SoundTest, PlayingOnFromANewPlaceStartsAtOnceOnAnOutputThatIdles)
{
    Open("feature.mp4");
    ASSERT_EQ(player.Run(0), S_OK);
    ASSERT_TRUE(PlayFor(500.0));
    ASSERT_TRUE(CSoundServer::Instance().SetKeeper(false)) << CSoundServer::Instance().LastError().toStdString();
    const auto keeper = qScopeGuard([] { CSoundServer::Instance().SetKeeper(true); });
    const auto playsOnFrom = [&](double ms) {
        QElapsedTimer waited;
        waited.start();
        EXPECT_TRUE(RunUntil([&] { return player.GetPosition() >= ms + 300.0 && FrameTime() >= ms + 200.0; }, 10000));
        return waited.elapsed();
    };
    for (const double to : {20000.0, 8000.0}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(player.Seek(to), S_OK);
        ASSERT_EQ(player.GetState(), kPlayerPlaying);
        EXPECT_LT(playsOnFrom(to), 1000) << "stood still at the seek";
    }
    ASSERT_EQ(player.StepForward(), S_OK);
    const double stepped = FrameTime();
    ASSERT_EQ(player.Run(0), S_OK);
    EXPECT_LT(playsOnFrom(stepped), 1000) << "stood still after the step";
    player.Stop();
}
