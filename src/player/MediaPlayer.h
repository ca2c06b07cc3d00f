#pragma once

#include "player/MediaPlayerInterfaces.h"
#include "player/PlaybackClock.h"

#include <QByteArray>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
// clock; without a device a monotonic system clock is.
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
    std::int32_t GetState() override { return m_state; }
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

private:
    struct QueuedFrame {
        double time = 0.0;
        std::shared_ptr<IVideoFrame> frame; // 32-bit, in the output format
    };
    struct QueuedAudio {
        double start = 0.0;
        double end = 0.0;
        QByteArray pcm;
    };

    void SetState(std::int32_t state);
    void PostEvent(int dispId);
    void StartWorker();
    void StopWorker();
    // True when the worker was let to read. abortRead: a read that waits for
    // data (a stalled pipe) gives up at once; only for callers that drop what
    // was read and restart the reader.
    bool HaltWorker(bool abortRead = false);
    void ResumeWorker();
    void WorkerLoop();
    void ScalerLoop();
    void ClearQueues();          // under m_mutex
    bool VideoExhausted() const; // under m_mutex: no frame will come any more
    bool ReadRawFrame(QueuedFrame& out, HRESULT& hr);
    bool ScaleFrame(QueuedFrame& frame, HRESULT& hr);
    bool SoundWanted() const; // under m_mutex
    bool ReadVideoFrame(QueuedFrame& out, HRESULT& hr);
    HRESULT Cue(double ms);
    HRESULT StartPlaying();
    void ShowFrame(const QueuedFrame& frame);
    void EndOfMedia();
    double MediaNow();
    double Duration();
    void ApplyAudioFormat();
    bool StartAudio();
    void StopAudio();

    std::int32_t m_state = kPlayerStopped;
    std::int32_t m_renderMode = 0;
    std::unique_ptr<QObject> m_context; // events are queued to its thread
    QPointer<CVideoSurface> m_surface;
    QPointer<QWidget> m_window;
    QTimer* m_timer = nullptr;     // child of m_context
    QObject* m_follower = nullptr; // child of the surface; keeps it over its window
    std::shared_ptr<CPlayerVideoProcessor> m_processor;
    std::shared_ptr<IVideoProcessor> m_sampleProcessor; // for ShowSample
    std::shared_ptr<CAudioOutput> m_audio;
    std::map<std::uint32_t, std::shared_ptr<IMediaPlayerEvents>> m_sinks;
    std::uint32_t m_nextCookie = 1;

    std::shared_ptr<IComponent> m_source;
    std::shared_ptr<IMediaReader> m_reader;
    std::shared_ptr<CRunInterrupt> m_interrupt; // ends the worker's waiting read
    bool m_isTask = false;
    bool m_hasAudio = false;
    // The reader's sound output, read while the worker is halted: the sound
    // device starts without waiting for a read in progress.
    CAudioStreamFormat m_soundFormat;
    std::int32_t m_audioRate = 0;     // from SetAudioFormat; 0 the source's
    std::int32_t m_audioChannels = 0;

    // Playback position.
    double m_position = 0.0;  // while not playing
    double m_playFrom = 0.0;  // media time at which the clock started
    double m_clockStart = 0.0;
    double m_audioFrom = 0.0; // media time at which the sound device started
    double m_lastTick = 0.0;
    bool m_resync = false; // steps moved the picture away from the reader's sound
    std::shared_ptr<IPlaybackClock> m_clock;
    bool m_ownClock = false; // a test's or bench's clock: no sound device
    bool m_freeRun = false;
    QueuedFrame m_current;
    bool m_hasCurrent = false;
    int m_dropped = 0;
    int m_shown = 0;
    double m_maxDrift = 0.0;
    double m_frameMs = 40.0;

    // Shared with the decoding thread.
    std::thread m_worker; // reads
    std::thread m_scaler; // scales what was read
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QueuedFrame> m_raw;    // decoded, not yet scaled
    std::deque<QueuedFrame> m_frames; // ready to show
    std::deque<QueuedAudio> m_sound;
    double m_soundQueued = 0.0; // ms of sound in m_sound
    bool m_run = false;   // the worker may read
    bool m_busy = false;    // the worker is inside a reader call
    bool m_scaling = false; // the scaler is scaling a frame
    std::uint64_t m_generation = 0;
    bool m_quit = false;
    bool m_videoEnded = false;
    bool m_audioEnded = false;
    double m_videoRead = 0.0; // time of the last frame read
    double m_audioRead = 0.0;
    double m_soundLimit = 0.0; // ms: the media's duration

    friend class CAudioOutput;
};
