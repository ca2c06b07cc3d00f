/*
 * Tests CMediaPlayer by driving it with a manual playback clock instead of real time.
 * PlayerFixture connects a player to a window, a CManualPlaybackClock and a CEventRecorder sink.
 * Each test calls Run, Seek, Step, Stop or Pause, moves the clock on with Present, and then checks
 * the state, the position, the shown frame's time and the recorded events. CStallingReader wraps a
 * reader so that one read on another thread blocks until the player's interrupt is waiting; this
 * shows that every change of what is read ends such a read. Helpers build conversion tasks with
 * delete zones and compare pixels against a reference reader.
 */
#include "engine/ConversionInterfaces.h"
#include "engine/MediaEngine.h"
#include "engine/ProfileComponents.h"
#include "player/AudioOutput.h"
#include "player/MediaPlayer.h"
#include "player/PlaybackClock.h"
#include "player/VideoSurface.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include "engine/RunInterrupt.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Returns null when the fixtures have no path for the name or the file fails to open. Callers
// ASSERT_NE on the result, so a missing clip fails there rather than crashing later.
std::shared_ptr<IMediaFile> OpenClip(const QString& name)
{
    const QString path = CMediaFixtures::Instance().Clip(name);
    if (path.isEmpty())
        return nullptr;
    auto file = CreateMediaFile();
    if (!file || FAILED(file->Open(path)))
        return nullptr;
    return file;
}

// Records each event's id and its params.state in two parallel vectors, in call order. offThread
// is set by any call that is not on the application's main thread, and the tests expect it to stay
// false.
class CEventRecorder final : public IMediaPlayerEvents {
public:
    HRESULT Invoke(int dispId, const CPlayerEventParams& params) override
    {
        events.push_back(dispId);
        states.push_back(params.state);
        // Compares against the QCoreApplication's thread, so an application object must exist
        // before any event arrives.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offThread = true;
        return S_OK;
    }
    // Counts matching ids, e.g. events {state, tick, tick} give Count(tick) == 2.
    int Count(int dispId) const { return int(std::count(events.begin(), events.end(), dispId)); }
    std::vector<int> events;
    std::vector<int> states;
    bool offThread = false;
};

// The 32-bit pixels of a frame, row by row.
QByteArray Pixels(const std::shared_ptr<IVideoFrame>& frame)
{
    // Copies only width*4 bytes of each row of plane 0 and skips any stride padding, so equal
    // pictures with different strides compare equal. For example, with width 176 and stride 768,
    // 704 of each 768 bytes are taken. A null frame gives an empty array.
    QByteArray bytes;
    if (!frame)
        return bytes;
    const CVideoStreamFormat format = frame->GetFormat();
    for (int y = 0; y < format.height; ++y)
        bytes.append(reinterpret_cast<const char*>(frame->GetPlane(0) + std::ptrdiff_t(y) * frame->GetStride(0)),
                     format.width * 4);
    return bytes;
}

struct PlayerFixture {
    // Sets the clock, the window and the event sink before the source. A null source leaves the
    // player without one, for tests that set it later.
    explicit PlayerFixture(const std::shared_ptr<IComponent>& source)
    {
        window.resize(320, 240);
        player->SetPlaybackClock(clock);
        player->SetVideoWindow(&window);
        player->Advise(recorder, cookie);
        if (source)
            player->SetSource(source);
    }
    // Moves the clock on in steps of ms until the player stops or the turns run out.
    void PlayOn(double ms, int turns = 1)
    {
        // Each turn advances the clock by ms and then presents. The loop stops as soon as the
        // state leaves playing, so extra turns cost nothing once playback ends. processEvents runs
        // once, after all the turns.
        for (int i = 0; i < turns && player->GetState() == kPlayerPlaying; ++i) {
            clock->Advance(ms);
            player->Present();
        }
        QCoreApplication::processEvents();
    }
    // 10000 turns of 100 ms cover up to 1,000,000 ms, and PlayOn returns early when the player
    // stops.
    void PlayToEnd(double step = 100.0) { PlayOn(step, 10000); }
    double FrameTime()
    {
        std::shared_ptr<IVideoFrame> frame;
        player->GetCurrentFrame(frame);
        // Gives -1 when the player has no current frame, so a test can tell a missing frame apart
        // from the frame at 0.
        return frame ? frame->GetTime() : -1.0;
    }

    // Members are destroyed in reverse order, so the player goes before the clock and the window
    // it uses.
    QWidget window;
    std::shared_ptr<CManualPlaybackClock> clock = std::make_shared<CManualPlaybackClock>();
    std::shared_ptr<CMediaPlayer> player = std::make_shared<CMediaPlayer>();
    std::shared_ptr<CEventRecorder> recorder = std::make_shared<CEventRecorder>();
    // Filled in by Advise.
    std::uint32_t cookie = 0;
};

} // namespace

TEST(MediaPlayer, RunMinusOneShowsTheFirstFramePaused)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr) << CMediaFixtures::Instance().LastError().toStdString();
    PlayerFixture f(file);
    // Run(-1) is expected to cue the first frame and stay paused at position 0.
    EXPECT_EQ(f.player->Run(-1), S_OK);
    EXPECT_EQ(f.player->GetState(), kPlayerPaused);
    EXPECT_EQ(f.player->GetPosition(), 0.0);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(f.player->GetCurrentFrame(frame), S_OK);
    EXPECT_EQ(frame->GetTime(), 0.0);
    EXPECT_EQ(frame->GetFormat().pixelFormat, kPixelFormatRgb32);
    EXPECT_EQ(frame->GetFormat().width, 176);
    EXPECT_FALSE(f.player->Surface()->Picture().isNull());
    QCoreApplication::processEvents();
    // After processEvents the only event is a single state change: cueing a frame sends no tick or
    // end event.
    EXPECT_EQ(f.recorder->events, std::vector<int>{kDispIdPlayerStateChanged});
}

TEST(MediaPlayer, PlaysOnTheClockTicksOnTheMainThreadAndEndsOnce)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    ASSERT_EQ(f.player->Run(0), S_OK);
    EXPECT_EQ(f.player->GetState(), kPlayerPlaying);
    // 25 turns of 40 ms reach 1000 ms. The position must be within 0.5 ms of that, and the frame
    // within one 40 ms frame.
    f.PlayOn(40.0, 25);
    EXPECT_NEAR(f.player->GetPosition(), 1000.0, 0.5);
    EXPECT_NEAR(f.FrameTime(), 1000.0, 40.0);
    // At least four tick events over those 1000 ms.
    EXPECT_GE(f.recorder->Count(kDispIdPlayerTick), 4);
    EXPECT_EQ(f.player->DroppedFrames(), 0);
    f.PlayToEnd();
    EXPECT_EQ(f.player->GetState(), kPlayerStopped);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 1);
    // The last recorded state is stopped, and no event came from another thread.
    EXPECT_EQ(f.recorder->states.back(), kPlayerStopped);
    EXPECT_FALSE(f.recorder->offThread);
    // After the end the final frame remains current, with a time past 1900 ms in the 2000 ms clip.
    EXPECT_GT(f.FrameTime(), 1900.0) << "the last frame stays";
}

TEST(MediaPlayer, LateFramesAreDropped)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    f.player->Run(0);
    // Three jumps of 200 ms reach 600 ms, skipping frames that were due in between. Those frames
    // must count as dropped, and the frame shown must be near 600.
    f.PlayOn(200.0, 3);
    EXPECT_GT(f.player->DroppedFrames(), 0);
    EXPECT_NEAR(f.FrameTime(), 600.0, 40.0);
}

// converted is the expected number of read-ahead frames already converted while paused. The frames
// counted in ahead but not converted wait decoded.
struct ReadAheadCase { const char* clip; std::size_t converted; };
const ReadAheadCase kReadAheadCases[] = {
    {"clip.mp4", 6},   // small pictures: all of them converted
    {"fullhd.mp4", 2}, // 8 MB each converted: the rest waits decoded
};

TEST(MediaPlayer, LargePicturesWaitDecodedUntilTheyAreNearlyDue)
{
    for (const auto& c : kReadAheadCases) {
        SCOPED_TRACE(c.clip);
        auto file = OpenClip(c.clip);
        ASSERT_NE(file, nullptr) << CMediaFixtures::Instance().LastError().toStdString();
        PlayerFixture f(file);
        ASSERT_EQ(f.player->Run(-1), S_OK); // paused, filling ahead
        // FilledAhead returns (frames read ahead, of those converted).
        const auto [ahead, converted] = f.player->FilledAhead();
        // Both clips read at least six frames ahead, whatever the picture size.
        EXPECT_GE(ahead, 6u); // as far ahead, whatever the size
        EXPECT_EQ(converted, c.converted);
        // Playing on still shows every frame on time.
        ASSERT_EQ(f.player->Run(0), S_OK);
        f.PlayToEnd(40.0);
        EXPECT_EQ(f.player->GetState(), kPlayerStopped);
        EXPECT_EQ(f.player->DroppedFrames(), 0);
        // At the end the frame shown is no more than 1 ms behind the position.
        EXPECT_GT(f.FrameTime(), f.player->GetPosition() - 1.0);
    }
}

TEST(MediaPlayer, SeekShowsTheFrameTheReaderGivesAtThatTime)
{
    auto file = OpenClip("long.mp4");
    ASSERT_NE(file, nullptr);
    auto reference = OpenClip("long.mp4");
    // The reference reader and a display processor set to RGB32 produce the frame a seek should
    // show, independently of the player.
    auto referenceReader = Query<IMediaReader>(reference);
    auto processor = CreateDisplayVideoProcessor();
    CVideoStreamFormat rgb;
    rgb.pixelFormat = kPixelFormatRgb32;
    processor->SetOutputFormat(rgb);
    PlayerFixture f(file);
    f.player->Run(-1);
    // The times jump back and forth, including back to 0 and a fractional 1234.5, so each seek
    // must not depend on the previous one.
    for (double t : {3020.0, 0.0, 4990.0, 7777.0, 1234.5, 9500.0}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(f.player->Seek(t), S_OK);
        // The position is exactly the requested time, not snapped to a frame start.
        EXPECT_EQ(f.player->GetPosition(), t);
        std::shared_ptr<IVideoFrame> shown;
        ASSERT_EQ(f.player->GetCurrentFrame(shown), S_OK);
        ASSERT_EQ(referenceReader->Restart(t), S_OK);
        std::shared_ptr<IMediaSample> sample;
        ASSERT_EQ(referenceReader->ReadVideoSample(sample), S_OK);
        std::shared_ptr<IVideoFrame> expected;
        processor->Process(sample->GetVideoFrame(), expected);
        // The shown frame carries the start time the reference reader gives after Restart(t), and
        // its pixels must match byte for byte.
        EXPECT_EQ(shown->GetTime(), sample->GetStart());
        EXPECT_TRUE(Pixels(shown) == Pixels(expected));
    }
}

// Paused, the end of the seek bar is the last picture, as playing leaves it:
// a seek there or beyond shows it and stays paused, so the next seek works,
// where one past the last picture's start showed nothing and stopped.
TEST(MediaPlayer, APausedSeekAtOrPastTheEndShowsTheLastPicture)
{
    for (const char* clip : {"clip.mp4", "clip.dv", "clip.mkv", "long.mp4"}) {
        SCOPED_TRACE(clip);
        auto file = OpenClip(QString::fromLatin1(clip));
        ASSERT_NE(file, nullptr);
        auto reference = Query<IMediaReader>(OpenClip(QString::fromLatin1(clip)));
        const double duration = reference->GetVideoDuration();
        double last = -1.0;
        // Reads every sample to find the start of the last one; the duration comes from the same
        // reader.
        for (std::shared_ptr<IMediaSample> sample; reference->ReadVideoSample(sample) == S_OK;)
            last = sample->GetStart();
        ASSERT_GT(last, 0.0);
        PlayerFixture f(file);
        f.player->Run(-1);
        // Seeking at the duration and 5000 ms beyond it must both show the last picture, stay
        // paused and report the duration as the position.
        for (double t : {duration, duration + 5000.0}) {
            SCOPED_TRACE(t);
            EXPECT_EQ(f.player->Seek(t), S_OK);
            EXPECT_EQ(f.player->GetState(), kPlayerPaused);
            EXPECT_EQ(f.FrameTime(), last);
            EXPECT_EQ(f.player->GetPosition(), duration);
            EXPECT_FALSE(f.player->Surface()->Picture().isNull());
        }
        // A later seek to the middle still works, and no end-of-media event was sent by the seeks
        // past the end.
        ASSERT_EQ(f.player->Seek(duration / 2), S_OK);
        EXPECT_EQ(f.player->GetState(), kPlayerPaused);
        EXPECT_NEAR(f.FrameTime(), duration / 2, 40.0);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 0);
    }
}

// A source that stalls the way a pipe does when its writer stops: once armed,
// the next read on another thread than the test's waits until the reader's
// interrupt asks it to give up, as the engine's reads do. Armed at the end, it
// stalls where the source would have said it has ended instead (a writer that
// stops at the end without closing the pipe).
class CStallingReader final : public IMediaReader {
public:
    // Takes the reader to which every call that does not stall is passed.
    explicit CStallingReader(std::shared_ptr<IMediaReader> inner) : m_inner(std::move(inner)) {}

    // Makes the calling thread the owner, whose reads never stall, and arms exactly one stall.
    // m_armed is set last.
    void Arm(bool atEnd = false)
    {
        m_owner = std::this_thread::get_id();
        m_stalled = false;
        m_atEnd = atEnd;
        m_armed = true;
    }
    // True once a read waits; false when none came within the bound.
    bool WaitUntilStalled() const
    {
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (!m_stalled && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return m_stalled;
    }
    bool GaveUpWaiting() const { return m_gaveUp; }
    // Locked because the player may set the interrupt on another thread while the test reads it.
    std::shared_ptr<CRunInterrupt> Interrupt()
    {
        std::lock_guard lock(m_mutex);
        return m_interrupt;
    }

    // Everything except the two reads and SetInterrupt passes straight through to the inner
    // reader.
    std::int32_t GetVideoStreamCount() override { return m_inner->GetVideoStreamCount(); }
    std::int32_t GetAudioStreamCount() override { return m_inner->GetAudioStreamCount(); }
    HRESULT SelectVideoStream(std::int32_t index) override { return m_inner->SelectVideoStream(index); }
    HRESULT SelectAudioStream(std::int32_t index) override { return m_inner->SelectAudioStream(index); }
    HRESULT SetVideoOutputFormat(const CVideoStreamFormat& format) override { return m_inner->SetVideoOutputFormat(format); }
    CVideoStreamFormat GetVideoOutputFormat() override { return m_inner->GetVideoOutputFormat(); }
    HRESULT SetAudioOutputFormat(const CAudioStreamFormat& format) override { return m_inner->SetAudioOutputFormat(format); }
    CAudioStreamFormat GetAudioOutputFormat() override { return m_inner->GetAudioOutputFormat(); }
    double GetVideoDuration() override { return m_inner->GetVideoDuration(); }
    double GetAudioDuration() override { return m_inner->GetAudioDuration(); }
    double GetVideoPosition() override { return m_inner->GetVideoPosition(); }
    double GetAudioPosition() override { return m_inner->GetAudioPosition(); }
    HRESULT Restart(double ms) override { return m_inner->Restart(ms); }
    // When not armed for the end, a stall happens before reading and returns E_ABORT with no
    // sample. When armed for the end, the inner read happens first, and only its S_FALSE (ended)
    // is replaced by a stall and E_ABORT. Reads that do not stall return the inner result
    // unchanged.
    HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) override
    {
        sample.reset();
        if (!m_atEnd && Stall())
            return E_ABORT;
        const HRESULT hr = m_inner->ReadVideoSample(sample);
        return hr == S_FALSE && m_atEnd && Stall() ? E_ABORT : hr;
    }
    // Shares the single arm with the video read, so whichever read first comes from a thread other
    // than the owner takes the stall.
    HRESULT ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample) override
    {
        sample.reset();
        if (!m_atEnd && Stall())
            return E_ABORT;
        const HRESULT hr = m_inner->ReadAudioSample(amountMs, sample);
        return hr == S_FALSE && m_atEnd && Stall() ? E_ABORT : hr;
    }
    // The player hands over its interrupt here. The "new source" case expects it to be cleared
    // again when the source is dropped.
    void SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt) override
    {
        std::lock_guard lock(m_mutex);
        m_interrupt = interrupt;
    }

private:
    // A bound on the wait, so a player that never interrupts fails instead of hanging.
    static constexpr std::chrono::seconds kBound{10};

    // Returns false on the owner thread or when not armed. exchange(false) lets exactly one caller
    // take the arm. m_stalled is set before the wait so that WaitUntilStalled sees it. The
    // interrupt is read once, so one set during the wait is not seen. Whether the interrupt
    // arrives or the bound runs out, the result is true, so the caller aborts.
    bool Stall()
    {
        if (std::this_thread::get_id() == m_owner || !m_armed.exchange(false))
            return false;
        const std::shared_ptr<CRunInterrupt> interrupt = Interrupt();
        m_stalled = true;
        const auto end = std::chrono::steady_clock::now() + kBound;
        // With a null interrupt this runs until the bound and sets m_gaveUp.
        while (!(interrupt && interrupt->Waiting())) {
            if (std::chrono::steady_clock::now() >= end) {
                m_gaveUp = true;
                break;
            }
            std::this_thread::yield();
        }
        return true;
    }

    std::shared_ptr<IMediaReader> m_inner;
    std::mutex m_mutex;
    std::shared_ptr<CRunInterrupt> m_interrupt;
    std::thread::id m_owner;
    // Atomic because the test thread and the reading thread both read and write these flags.
    std::atomic<bool> m_atEnd{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_gaveUp{false};
};

std::shared_ptr<IAudioFormat> SoundFormat(std::int32_t rate, std::int32_t channels)
{
    auto format = CreateAudioFormatComponent(AudioFormatClass::Audio);
    format->SetSampleRate(rate);
    format->SetChannels(channels);
    return format;
}

// The decoding thread waits in a read on a stalled source, reading ahead of a
// paused picture: every call that changes what is read ends that read and
// comes back, and leaves the player where the call says. The player lets go of
// the source's interrupt with the source.
TEST(MediaPlayer, EveryChangeEndsAReadThatWaitsOnAStalledSource)
{
    // change acts on the player while the read is stalled; check then verifies where the player
    // was left.
    struct Case {
        const char* name;
        std::function<void(PlayerFixture&, const std::shared_ptr<CStallingReader>&)> change;
        std::function<void(PlayerFixture&, const std::shared_ptr<CStallingReader>&)> check;
    };
    const Case cases[] = {
        {"stop", [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->Stop(), S_OK); },
         [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->GetState(), kPlayerStopped); }},
        {"seek", [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->Seek(1000.0), S_OK); },
         [](PlayerFixture& f, auto&) {
             EXPECT_NEAR(f.FrameTime(), 1000.0, 40.0);
             EXPECT_EQ(f.player->GetState(), kPlayerPaused);
         }},
        {"step", [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->StepForward(), S_OK); },
         [](PlayerFixture& f, auto&) {
             // One step from the cued frame at 0 lands on 40 ms, the next frame of clip.mp4.
             EXPECT_EQ(f.FrameTime(), 40.0);
             EXPECT_EQ(f.player->GetPosition(), 40.0);
             EXPECT_EQ(f.player->GetState(), kPlayerPaused);
         }},
        {"sound format", [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->SetAudioFormat(SoundFormat(22050, 1)), S_OK); },
         [](PlayerFixture& f, const std::shared_ptr<CStallingReader>& reader) {
             // The new format must reach the reader while the cued frame at 0 stays shown.
             EXPECT_EQ(reader->GetAudioOutputFormat().sampleRate, 22050);
             EXPECT_EQ(reader->GetAudioOutputFormat().channels, 1);
             EXPECT_EQ(f.FrameTime(), 0.0);
             EXPECT_EQ(f.player->GetState(), kPlayerPaused);
         }},
        {"track change", // as the player window does it: the track's format, then the source again
         [](PlayerFixture& f, const std::shared_ptr<CStallingReader>& reader) {
             EXPECT_EQ(f.player->SetAudioFormat(SoundFormat(48000, 2)), S_OK);
             reader->SelectAudioStream(0);
             EXPECT_EQ(f.player->SetSource(reader), S_OK);
             EXPECT_EQ(f.player->Run(-1), S_OK);
         },
         [](PlayerFixture& f, auto&) {
             EXPECT_EQ(f.FrameTime(), 0.0);
             EXPECT_EQ(f.player->GetState(), kPlayerPaused);
         }},
        {"new source", [](PlayerFixture& f, auto&) { EXPECT_EQ(f.player->SetSource(nullptr), S_OK); },
         [](PlayerFixture& f, const std::shared_ptr<CStallingReader>& reader) {
             EXPECT_EQ(f.player->GetState(), kPlayerStopped);
             EXPECT_FALSE(reader->Interrupt());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = OpenClip("clip.mp4");
        ASSERT_NE(file, nullptr) << CMediaFixtures::Instance().LastError().toStdString();
        // Each case gets a fresh clip and player, so one case's stall cannot leak into the next.
        auto reader = std::make_shared<CStallingReader>(Query<IMediaReader>(file));
        PlayerFixture f(reader);
        // The player has given the reader an interrupt at SetSource.
        ASSERT_TRUE(reader->Interrupt());
        // Armed from the test thread, so only the player's reads on other threads can stall.
        reader->Arm();
        ASSERT_EQ(f.player->Run(-1), S_OK); // the first frame, then reading ahead
        // One read-ahead read is now blocked in Stall.
        ASSERT_TRUE(reader->WaitUntilStalled());
        c.change(f, reader);
        c.check(f, reader);
        // The player made the interrupt wait before the 10 s bound.
        EXPECT_FALSE(reader->GaveUpWaiting());
        // When the player still holds an interrupt, it must not be left asking reads to stop.
        if (const auto interrupt = reader->Interrupt()) {
            EXPECT_FALSE(interrupt->StopRequested()) << "the next read goes on";
        }
    }
}

// A source that stalls where it should end: playing ends by the clock once the
// media's time is past, and the read that waits is ended with it.
TEST(MediaPlayer, TheEndOfTheMediaEndsAReadThatWaitsAtTheEnd)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    auto reader = std::make_shared<CStallingReader>(Query<IMediaReader>(file));
    PlayerFixture f(reader);
    // Stalls only where the inner reader would report its end.
    reader->Arm(true);
    ASSERT_EQ(f.player->Run(0), S_OK);
    // 48 turns of 40 ms reach 1920 ms.
    f.PlayOn(40.0, 48); // every frame is read by now, and the read after the last one waits
    ASSERT_TRUE(reader->WaitUntilStalled());
    // Still playing: the end comes from the clock, not from the blocked read.
    EXPECT_EQ(f.player->GetState(), kPlayerPlaying);
    EXPECT_GT(f.FrameTime(), 1850.0);
    f.PlayToEnd();
    EXPECT_EQ(f.player->GetState(), kPlayerStopped);
    EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 1);
    EXPECT_GT(f.FrameTime(), 1900.0) << "the last frame stays";
    EXPECT_FALSE(reader->GaveUpWaiting());
    // Ending must not leave the interrupt requesting a stop.
    EXPECT_FALSE(reader->Interrupt()->StopRequested());
}

TEST(MediaPlayer, StepsMoveOneFrameEachWay)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    f.player->Run(-1);
    // Each pair is (forward?, expected time): 0 → 40 → 80 → 40 → 0.
    const std::pair<bool, double> steps[] = {{true, 40.0}, {true, 80.0}, {false, 40.0}, {false, 0.0}};
    for (const auto& [forward, time] : steps) {
        forward ? f.player->StepForward() : f.player->StepBackward();
        EXPECT_EQ(f.FrameTime(), time);
        EXPECT_EQ(f.player->GetPosition(), time);
        EXPECT_EQ(f.player->GetState(), kPlayerPaused);
    }
    // At the first frame StepBackward returns S_FALSE and leaves the frame at 0.
    EXPECT_EQ(f.player->StepBackward(), S_FALSE);
    EXPECT_EQ(f.FrameTime(), 0.0);
    // Stepping while playing pauses on the next frame.
    f.player->Run(0);
    // 10 turns of 40 ms reach 400 ms.
    f.PlayOn(40.0, 10);
    const double before = f.FrameTime();
    f.player->StepForward();
    EXPECT_EQ(f.player->GetState(), kPlayerPaused);
    EXPECT_NEAR(f.FrameTime(), before + 40.0, 0.5);
    // And plays on from there.
    f.player->Run(0);
    f.PlayOn(40.0, 2);
    // The step gives before+40, and two more 40 ms turns give before+120.
    EXPECT_NEAR(f.FrameTime(), before + 120.0, 0.5);
}

TEST(MediaPlayer, StopForgetsThePositionAndRunRestartsAtZero)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    f.player->Run(0);
    // 20 turns reach 800 ms before Stop.
    f.PlayOn(40.0, 20);
    f.player->Stop();
    EXPECT_EQ(f.player->GetState(), kPlayerStopped);
    EXPECT_EQ(f.player->GetPosition(), 0.0);
    f.player->Run(-1);
    EXPECT_EQ(f.FrameTime(), 0.0);
    EXPECT_EQ(f.player->GetPosition(), 0.0);
    // Pause keeps it.
    f.player->Run(0);
    // 5 turns of 40 ms reach 200 ms.
    f.PlayOn(40.0, 5);
    f.player->Pause();
    EXPECT_EQ(f.player->GetState(), kPlayerPaused);
    EXPECT_NEAR(f.player->GetPosition(), 200.0, 0.5);
    // While paused, moving the clock on by 1000 ms must not move the position.
    f.clock->Advance(1000.0);
    EXPECT_NEAR(f.player->GetPosition(), 200.0, 0.5);
}

namespace {

// A task over the clip's segments, with one delete zone when zoneEnd > zoneStart.
std::shared_ptr<IConversionTask> MakeTask(const std::vector<std::shared_ptr<IMediaFile>>& files, double zoneStart,
                                          double zoneEnd)
{
    auto task = CreateConversionTask();
    for (const auto& file : files) {
        auto input = Query<IMediaInput>(file);
        std::int32_t id = 0;
        // Each file becomes a segment on track 0 with its full duration, appended in order; the
        // returned id is not used.
        task->AddVideoSegment(0, input, file->GetVideoDuration(), id);
        task->AddAudioSegment(0, input, file->GetAudioDuration(), id);
    }
    // A zone is added only when end > start, so (0, 0) means no delete zone.
    if (zoneEnd > zoneStart) {
        auto zones = CreateTimeRangeList();
        zones->SetEnabled(-1);
        zones->Add(zoneStart, zoneEnd, 0, nullptr);
        task->SetVideoDeleteZones(0, zones);
        task->SetAudioDeleteZones(0, zones);
    }
    // Sets a 44.1 kHz stereo output on the task's reader before Prepare.
    CAudioStreamFormat audio;
    audio.sampleRate = 44100;
    audio.channels = 2;
    Query<IMediaReader>(task)->SetAudioOutputFormat(audio);
    task->Prepare();
    return task;
}

} // namespace

TEST(MediaPlayer, PlaysATaskAsItWillBeConverted)
{
    struct Case {
        const char* name;
        int sources;
        double zoneStart, zoneEnd;
        double length; // ms on the edited timeline
    };
    // Lengths: one 2000 ms clip; 2000 ms minus the 500–1500 zone gives 1000; two clips joined give
    // 4000.
    const Case cases[] = {
        {"one source", 1, 0, 0, 2000},
        {"a delete zone plays shorter by the zone", 1, 500, 1500, 1000},
        {"joined sources play one after the other", 2, 0, 0, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<IMediaFile>> files;
        for (int i = 0; i < c.sources; ++i)
            files.push_back(OpenClip("clip.mp4"));
        ASSERT_NE(files[0], nullptr);
        auto task = MakeTask(files, c.zoneStart, c.zoneEnd);
        PlayerFixture f(task);
        f.player->Run(0);
        double last = 0.0;
        while (f.player->GetState() == kPlayerPlaying) {
            // Taken before each turn, so last holds the final position reached while still
            // playing.
            last = f.player->GetPosition();
            f.PlayOn(40.0);
        }
        EXPECT_EQ(f.player->GetState(), kPlayerStopped);
        // For example, 2000 / 40 = 50 frames: shown plus dropped plus the one cued frame must be
        // within 1 of that.
        EXPECT_NEAR(f.player->ShownFrames() + f.player->DroppedFrames() + 1, c.length / 40.0, 1.0) << "the cued frame and those played";
        EXPECT_NEAR(last, c.length, 40.0);
        EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 1);
    }
}

TEST(MediaPlayer, OutputSizeAndCropChangeWhatIsPainted)
{
    auto file = OpenClip("wide.mp4"); // 640x360, 16:9
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    // Asks for a 320x240 4:3 output from the 16:9 source.
    auto format = CreateVideoFormatComponent(VideoFormatClass::Video);
    ASSERT_NE(format, nullptr);
    format->SetWidth(320);
    format->SetHeight(240);
    format->SetAspectX(4);
    format->SetAspectY(3);
    f.player->SetVideoFormat(format);
    f.player->Run(-1);
    std::shared_ptr<IVideoFrame> boxed;
    f.player->GetCurrentFrame(boxed);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->GetFormat().width, 320);
    EXPECT_EQ(boxed->GetFormat().height, 240);
    // Crop scale 0: bars above and below the 16:9 picture.
    const auto topRow = [](const std::shared_ptr<IVideoFrame>& frame) {
        const std::uint8_t* row = frame->GetPlane(0) + std::ptrdiff_t(4) * frame->GetStride(0);
        return row[4 * 160] + row[4 * 160 + 1] + row[4 * 160 + 2];
    };
    EXPECT_LT(topRow(boxed), 30);
    // Seek(0) redraws the current frame so that the new crop scale takes effect.
    f.player->GetVideoProcessor()->SetCropScale(100);
    f.player->Seek(0.0);
    std::shared_ptr<IVideoFrame> filled;
    f.player->GetCurrentFrame(filled);
    EXPECT_GT(topRow(filled), 30) << "cropped to fill the frame";
    // The surface paints the 4:3 picture inside the 320x240 window with the background around nothing.
    const QRect shown = f.player->Surface()->PictureRect();
    EXPECT_EQ(shown, QRect(0, 0, 320, 240));
    f.window.resize(640, 240);
    f.player->OnSize();
    // Widened to 640, the 320-wide picture is centred: (640 - 320) / 2 = 160.
    EXPECT_EQ(f.player->Surface()->PictureRect(), QRect(160, 0, 320, 240));
}

TEST(MediaPlayer, TheVideoMovesToAnotherWindowAndBack)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    f.player->Run(-1);
    QWidget other;
    other.resize(640, 480);
    // The surface moves into the other widget and takes its 640x480 size.
    EXPECT_EQ(f.player->SetVideoWindow(&other), S_OK);
    EXPECT_EQ(f.player->Surface()->parentWidget(), &other);
    EXPECT_EQ(f.player->Surface()->size(), QSize(640, 480));
    EXPECT_EQ(f.player->SetVideoWindow(&f.window), S_OK);
    EXPECT_EQ(f.player->GetVideoWindow(), &f.window);
    // Moved back, the surface takes the 320x240 of the fixture's window again.
    EXPECT_EQ(f.player->Surface()->size(), QSize(320, 240));
}

TEST(MediaPlayer, SoundAlonePlaysToItsEndByTheClock)
{
    auto file = OpenClip("audio.mp3");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    // Audio only: Run(-1) pauses with no picture on the surface.
    EXPECT_EQ(f.player->Run(-1), S_OK);
    EXPECT_EQ(f.player->GetState(), kPlayerPaused);
    EXPECT_TRUE(f.player->Surface()->Picture().isNull());
    EXPECT_EQ(f.player->Run(0), S_OK);
    EXPECT_EQ(f.player->GetState(), kPlayerPlaying);
    // Two turns of 500 ms reach 1000 ms.
    f.PlayOn(500.0, 2);
    EXPECT_EQ(f.player->GetState(), kPlayerPlaying);
    EXPECT_NEAR(f.player->GetPosition(), 1000.0, 1.0);
    EXPECT_GE(f.recorder->Count(kDispIdPlayerTick), 2);
    // Read ahead to its end, with no device to play it: the clock plays it out.
    for (int at = 1100; at < 2000; at += 100) {
        // FilledAhead is called before each turn, reading further ahead, while the clock moves on
        // to 1900 ms.
        f.player->FilledAhead();
        f.PlayOn(100.0);
        EXPECT_EQ(f.player->GetState(), kPlayerPlaying) << at;
    }

    // A seek lands where it was asked, paused or playing.
    EXPECT_EQ(f.player->Seek(1500.0), S_OK);
    // A seek during playback keeps playing.
    EXPECT_EQ(f.player->GetState(), kPlayerPlaying);
    EXPECT_NEAR(f.player->GetPosition(), 1500.0, 1.0);
    f.PlayToEnd();
    EXPECT_EQ(f.player->GetState(), kPlayerStopped);
    EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 1);
    // Asked past its end, there is nothing more to play.
    EXPECT_EQ(f.player->Seek(60000.0), S_OK);
    // Seeking past the end while stopped leaves it stopped.
    EXPECT_EQ(f.player->GetState(), kPlayerStopped);
}

TEST(MediaPlayer, WithDamageItEndsStopped)
{
    // Truncated files of every container play to the damage and end.
    for (const QString& clip : CMediaFixtures::ContainerClips()) {
        SCOPED_TRACE(clip.toStdString());
        const QString path = CMediaFixtures::Instance().Clip(clip);
        ASSERT_FALSE(path.isEmpty());
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString cut = CMediaFixtures::Instance().WriteFile(
            QStringLiteral("cut-%1").arg(QFileInfo(clip).fileName()), bytes.left(bytes.size() * 6 / 10));
        auto file = CreateMediaFile();
        // A truncated file that fails to open is skipped.
        if (FAILED(file->Open(cut)))
            continue; // refused at open: nothing to play
        PlayerFixture f(file);
        f.player->Run(0);
        f.PlayToEnd();
        EXPECT_EQ(f.player->GetState(), kPlayerStopped);
        // Each damaged file must end with exactly one end-of-media event.
        EXPECT_EQ(f.recorder->Count(kDispIdPlayerEndOfMedia), 1);
    }
}

TEST(MediaPlayer, ShowSampleDrawsOneGivenFrame)
{
    auto file = OpenClip("clip.mp4");
    ASSERT_NE(file, nullptr);
    auto reader = Query<IMediaReader>(file);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(reader->ReadVideoSample(sample), S_OK);
    QWidget window;
    window.resize(176, 144);
    // A bare player with no clock or source, to show that ShowSample needs neither.
    CMediaPlayer player;
    player.SetVideoWindow(&window);
    EXPECT_EQ(player.ShowSample(sample), S_OK);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(player.GetCurrentFrame(frame), S_OK);
    EXPECT_EQ(frame->GetFormat().pixelFormat, kPixelFormatRgb32);
    EXPECT_FALSE(player.Surface()->Picture().isNull());
    // A null sample clears the painted picture and still returns S_OK.
    EXPECT_EQ(player.ShowSample(nullptr), S_OK);
    EXPECT_TRUE(player.Surface()->Picture().isNull());
}

TEST(MediaPlayer, VolumeIsAGainOnTheSound)
{
    // The expected gains fit 10^(level/2000) within the 0.0005 tolerance. -2000 gives 0.1, -1504
    // gives about 0.177, and -10000 gives 0.00001, which is within tolerance of 0.
    const std::pair<std::int32_t, double> cases[] = {{0, 1.0}, {-2000, 0.1}, {-1504, 0.1767}, {-10000, 0.0}, {-20000, 0.0}};
    for (const auto& [level, gain] : cases)
        EXPECT_NEAR(CAudioOutput::Gain(level), gain, 0.0005) << level;
    CMediaPlayer player;
    player.GetAudioOutput()->SetVolume(-1504);
    EXPECT_EQ(player.GetAudioOutput()->GetVolume(), -1504);
    player.GetAudioOutput()->SetVolume(-30000);
    // A level below the range reads back as kVolumeSilent.
    EXPECT_EQ(player.GetAudioOutput()->GetVolume(), kVolumeSilent);
}

// The sound device's source hands over what the player has and, when it has
// nothing, says so without ever saying it has ended: a source at its end
// would make the sound server drain a starved device and report the drain
// to a device object the player may have deleted by then.
TEST(MediaPlayer, TheSoundSourceRunsDryWithoutEnding)
{
    int calls = 0;
    // The first call fills up to 4 bytes with 'x'; every later call returns 0.
    const auto source = CAudioOutput::MakePullSource([&](char* data, qint64 max) -> qint64 {
        if (++calls > 1)
            return 0;
        std::fill(data, data + std::min<qint64>(max, 4), 'x');
        return std::min<qint64>(max, 4);
    });
    char buffer[16];
    EXPECT_EQ(source->read(buffer, sizeof buffer), 4);
    EXPECT_EQ(source->read(buffer, sizeof buffer), 0);
    // A read of 0 bytes leaves the source not at its end; only close() ends it.
    EXPECT_FALSE(source->atEnd()) << "dry, not ended";
    source->close();
    EXPECT_TRUE(source->atEnd());
}

TEST(MediaPlayer, GrabOfTheSurfacePlayingAClip)
{
    auto file = OpenClip("wide.mp4");
    ASSERT_NE(file, nullptr);
    PlayerFixture f(file);
    // A known background colour, so the bars can be told apart from the picture.
    f.player->GetVideoProcessor()->SetBackgroundColor(0x303030);
    f.window.resize(400, 300);
    // Shown so that grab paints the surface.
    f.window.show();
    f.player->Run(0);
    f.PlayOn(40.0, 12);
    const QImage grab = f.window.grab().toImage();
    // The image is saved only when the variable names a directory.
    const QString out = qEnvironmentVariable("PALLENDO_SCREENSHOTS");
    if (!out.isEmpty())
        grab.save(out + QStringLiteral("/player-surface.png"));
    // Background above the 16:9 picture, picture in the middle.
    EXPECT_EQ(grab.pixelColor(200, 10), QColor(0x30, 0x30, 0x30));
    EXPECT_NE(grab.pixelColor(200, 150), QColor(0x30, 0x30, 0x30));
}
