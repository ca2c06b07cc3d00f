#pragma once

#include "player/MediaPlayerInterfaces.h"
#include "player/PlaybackClock.h"

#include <QByteArray>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class CRunInterrupt;

class CAudioOutput;
class CPlayerVideoProcessor;
class CVideoSurface;
class QObject;
class QTimer;

// Our player on the engine's readers. Decoding and scaling run ahead on a
// thread of their own into small bounded queues; the thread that made the
// player shows each frame when the clock reaches it, drops frames that are
// late, and sends the events. The played position of the sound device is the
// clock; without a device a monotonic system clock is. Whatever changes what
// is read (stop, seek, a step, a format, the source, the end of the media)
// halts the decoding thread and cuts a read that waits for data, so a stalled
// pipe or a slow disc never holds the window.
class CMediaPlayer final : public IMediaPlayer {
public:
    CMediaPlayer();
    ~CMediaPlayer() override;
    CMediaPlayer(const CMediaPlayer&) = delete;
    CMediaPlayer& operator=(const CMediaPlayer&) = delete;

    HRESULT SetRenderMode(std::int32_t mode) override;
    HRESULT SetVideoWindow(QWidget* window) override;
    QWidget* GetVideoWindow() override;
    HRESULT SetVideoFormat(const std::shared_ptr<IVideoFormat>& format) override;
    HRESULT SetAudioFormat(const std::shared_ptr<IAudioFormat>& format) override;
    std::shared_ptr<IPlayerVideoProcessor> GetVideoProcessor() override;
    HRESULT ShowSample(const std::shared_ptr<IMediaSample>& sample) override;
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override;
    HRESULT Repaint() override;
    HRESULT OnSize() override;
    HRESULT OnMove() override;
    HRESULT OnDisplayChange() override;
    std::shared_ptr<IAudioOutput> GetAudioOutput() override;
    HRESULT SetSource(const std::shared_ptr<IComponent>& source) override;
    std::int32_t GetState() override;
    double GetPosition() override;
    HRESULT Run(std::int32_t mode) override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT StepBackward() override;
    HRESULT StepForward() override;
    HRESULT Seek(double ms) override;
    HRESULT Advise(const std::shared_ptr<IMediaPlayerEvents>& sink, std::uint32_t& cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Tests and benches. A clock of their own (null: the system clock, or the
    // sound device when there is one); sound then goes nowhere.
    void SetPlaybackClock(std::shared_ptr<IPlaybackClock> clock);
    // Free run: every frame is shown as soon as it is decoded, none dropped.
    void SetFreeRun(bool on);
    // Shows what is due now; the player's own timer calls it while playing.
    void Present();
    CVideoSurface* Surface() const;
    int DroppedFrames() const { return m_dropped; }
    // Largest distance between a shown frame's time and the clock, in ms.
    double MaxDrift() const { return m_maxDrift; }
    // Frames shown since the last Run.
    int ShownFrames() const { return m_shown; }
    // Waits until the decoding threads have read pictures and sound and
    // converted pictures as far ahead as they may; how many frames then wait,
    // and how many of them converted.
    std::pair<std::size_t, std::size_t> FilledAhead();
    // Whether a sound device plays, and how much it has played (ms) since it started.
    bool PlaysSound() const;
    double SoundPlayedMs() const;

private:
    // Paused on a picture the reader has left behind (frame steps, a read cut
    // short): playing on first cues the reader there. GetState says paused.
    enum class PlayState { Stopped, Paused, Stepped, Playing };
    // What the decoding threads are told.
    enum class WorkerCommand { Halt, Read, Quit };
    // Whether a decoding thread is inside a reader or processor call.
    enum class Activity { Idle, Busy };
    // Frame times come from sums of doubles; a frame this close counts as due.
    static constexpr double kDueSlackMs = 0.5;

    // What sets the pace of playing.
    enum class Pacing {
        Clock,    // the sound device, or the system clock without one
        OwnClock, // a test's or bench's clock; no sound device
        FreeRun,  // as fast as frames come
    };

    struct QueuedFrame {
        double time = 0.0;
        std::shared_ptr<IVideoFrame> frame; // 32-bit, in the output format
    };
    struct QueuedAudio {
        double start = 0.0;
        double end = 0.0;
        QByteArray pcm;
    };
    // How far the decoding thread has read one stream since the last cue.
    struct StreamFill {
        double readTo = 0.0; // ms: time of the last frame, end of the last sound
        bool ended = false;  // the reader gave its end (or damage)
    };
    // What the player learnt of its source when it was set.
    struct SourceInfo {
        bool isTask = false;     // speaks its output's sound format already
        CAudioStreamFormat sound; // the reader's sound output; no rate: no sound
        double frameMs = 40.0;
        bool HasSound() const { return sound.sampleRate > 0 && sound.channels > 0; }
    };

    void SetState(PlayState state);
    void PostEvent(int dispId);
    static void MarkPlayed(const std::shared_ptr<IComponent>& source, bool played);
    void StartWorker();
    void StopWorker();
    // Stops both decoding threads and returns once they are out of the reader
    // and the processor; a read that waits for data (a stalled pipe, a slow
    // disc) is cut short. True when the threads were reading. A cut read
    // leaves the reader wherever it was: the caller cues it before reading on.
    bool HaltWorker();
    void ResumeWorker();
    void WorkerLoop();
    void ScalerLoop();
    bool ReadNext(QueuedFrame& frame, QueuedAudio& sound, bool video); // on the worker, unlocked
    void ClearQueues();          // under m_mutex
    bool VideoExhausted() const; // under m_mutex: no frame will come any more
    bool ReadyFull() const;      // under m_mutex: no more converted frames wanted
    bool SoundWanted() const;    // under m_mutex
    bool ReadRawFrame(QueuedFrame& out, HRESULT& hr);
    bool ScaleFrame(QueuedFrame& frame, HRESULT& hr);
    bool ReadVideoFrame(QueuedFrame& out, HRESULT& hr);
    HRESULT Cue(double ms);
    HRESULT CueLastPicture(double ms);
    HRESULT CueAfter(const QueuedFrame& shown, QueuedFrame& next);
    HRESULT StartPlaying();
    void PresentFreeRun(std::unique_lock<std::mutex>& lock);
    void PresentDue(std::unique_lock<std::mutex>& lock);
    void ScheduleNext();
    void ShowFrame(const QueuedFrame& frame);
    void EndOfMedia();
    double MediaNow();
    void ApplyAudioFormat();
    bool StartAudio();
    qint64 PullSound(char* data, qint64 max, double from, double bytesPerMs);
    void StopAudio();
    void HoldAudio();

    PlayState m_state = PlayState::Stopped;
    std::int32_t m_renderMode = 0;
    std::unique_ptr<QObject> m_context; // events are queued to its thread
    QPointer<CVideoSurface> m_surface;
    QPointer<QWidget> m_window;
    QTimer* m_timer = nullptr;     // child of m_context; single shot at the next thing due
    QObject* m_follower = nullptr; // child of the surface; keeps it over its window
    std::shared_ptr<CPlayerVideoProcessor> m_processor;
    std::shared_ptr<IVideoProcessor> m_sampleProcessor; // for ShowSample
    std::shared_ptr<CAudioOutput> m_audio;
    bool m_soundHeld = false; // the device is paused on sound from before a cue
    std::map<std::uint32_t, std::shared_ptr<IMediaPlayerEvents>> m_sinks;
    std::uint32_t m_nextCookie = 1;

    std::shared_ptr<IComponent> m_source;
    std::shared_ptr<IMediaReader> m_reader;
    std::uint64_t m_sourceCount = 0; // sources set so far; a queued event of an earlier one is dropped
    std::shared_ptr<CRunInterrupt> m_interrupt; // cuts the worker's waiting read
    SourceInfo m_info;
    std::int32_t m_audioRate = 0;     // from SetAudioFormat; 0 the source's
    std::int32_t m_audioChannels = 0;

    // Playback position.
    double m_position = 0.0;  // while not playing
    double m_playFrom = 0.0;  // media time at which the clock started
    double m_clockStart = 0.0;
    double m_audioFrom = 0.0; // media time at which the sound device started
    // Set by the device's pull once the sound's end is with the device; the
    // clock then runs on from m_soundOutFrom, the position it had at
    // m_soundOutAt on the system clock (-1 until then).
    std::atomic<bool> m_soundOut{false};
    double m_soundOutAt = -1.0;
    double m_soundOutFrom = 0.0;
    double m_lastTick = 0.0;
    double m_duration = 0.0;  // ms, the longer stream's; infinite when the source says none
    double m_videoDuration = 0.0;
    std::shared_ptr<IPlaybackClock> m_clock;
    Pacing m_pacing = Pacing::Clock;
    Pacing m_clockPacing = Pacing::Clock; // what free run gives way to
    std::optional<QueuedFrame> m_current; // on screen
    int m_dropped = 0;
    int m_shown = 0;
    double m_maxDrift = 0.0;

    // Shared with the decoding threads.
    std::thread m_worker; // reads
    std::thread m_scaler; // scales what was read
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QueuedFrame> m_raw;    // decoded, not yet scaled
    std::deque<QueuedFrame> m_frames; // ready to show
    std::deque<QueuedAudio> m_sound;
    double m_soundQueued = 0.0; // ms of sound in m_sound
    WorkerCommand m_command = WorkerCommand::Halt;
    Activity m_reading = Activity::Idle;
    Activity m_scaling = Activity::Idle;
    std::uint64_t m_generation = 0; // a frame being scaled across a clear is dropped
    StreamFill m_videoFill;
    StreamFill m_audioFill;
    bool m_soundStarved = false; // the device's last pull got nothing and it waits to be woken
};
