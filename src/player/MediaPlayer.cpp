// Long file: the player's pipeline threads share one lock and one state, so they stay in one unit.
#include "player/MediaPlayer.h"

#include "engine/ConversionInterfaces.h"
#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"
#include "player/AudioOutput.h"
#include "player/PlayerVideoProcessor.h"
#include "player/VideoSurface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kMaxFrames = 6;      // decoded ahead
// Of those, converted 32-bit ones waiting to be shown, in bytes: a 1080p one
// takes 8 MB, nearly three times its decoded form, so large pictures wait
// decoded and only two are converted ahead (four at 720p, all six at the
// PSP's sizes).
constexpr std::size_t kMaxReadyBytes = std::size_t(12) << 20;
constexpr double kMaxSoundAheadMs = 1500.0; // sound decoded ahead
constexpr double kSoundChunkMs = 50.0;
constexpr double kTickMs = 200.0;
// Frame times come from sums of doubles; a frame this close counts as due.
constexpr double kDueSlackMs = 0.5;
// A source that says nothing this long past the media's duration has ended.
constexpr double kEndSlackMs = 500.0;

std::mutex s_factoryMutex;
MediaPlayerFactory s_factory;

// A frame's 32-bit plane as an image that shares the frame's pixels.
QImage FrameImage(const std::shared_ptr<IVideoFrame>& frame)
{
    if (!frame)
        return {};
    const CVideoStreamFormat format = frame->GetFormat();
    if (format.width <= 0 || format.height <= 0 || !frame->GetPlane(0)
        || (format.pixelFormat != kPixelFormatRgb32 && format.pixelFormat != kPixelFormatArgb32))
        return {};
    auto* keep = new std::shared_ptr<IVideoFrame>(frame);
    return QImage(
        frame->GetPlane(0), format.width, format.height, frame->GetStride(0), QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<IVideoFrame>*>(info); }, keep);
}

// Keeps the surface over its window as the window changes size.
class CWindowFollower final : public QObject {
public:
    CWindowFollower(QWidget* surface) : m_surface(surface) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_surface && watched == m_surface->parentWidget())
            m_surface->setGeometry(m_surface->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> m_surface;
};

} // namespace

std::shared_ptr<IMediaPlayer> CreateMediaPlayer()
{
    MediaPlayerFactory factory;
    {
        std::lock_guard lock(s_factoryMutex);
        factory = s_factory;
    }
    if (factory)
        return factory();
    return CreateComponent<IMediaPlayer>(ComponentClass::MediaPlayer,
                                         [] { return std::make_shared<CMediaPlayer>(); });
}

void SetMediaPlayerFactory(MediaPlayerFactory factory)
{
    std::lock_guard lock(s_factoryMutex);
    s_factory = std::move(factory);
}

std::int32_t VolumeLevel(int volume)
{
    const double v = std::max(volume / 100.0, 0.01);
    return static_cast<std::int32_t>(std::trunc(2171.0 * std::log(v)));
}

CMediaPlayer::CMediaPlayer()
    : m_context(std::make_unique<QObject>()),
      m_processor(std::make_shared<CPlayerVideoProcessor>()),
      m_sampleProcessor(CreateDisplayVideoProcessor()),
      m_audio(std::make_shared<CAudioOutput>()),
      m_clock(std::make_shared<CSystemPlaybackClock>())
{
    m_timer = new QTimer(m_context.get());
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [this] { Present(); });
    m_processor->SetBackgroundListener([this](std::uint32_t color) {
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, color] {
                if (m_surface)
                    m_surface->SetBackgroundColor(color);
            },
            QThread::currentThread() == m_context->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
    if (m_sampleProcessor) {
        CVideoStreamFormat format;
        format.pixelFormat = kPixelFormatRgb32;
        m_sampleProcessor->SetOutputFormat(format);
    }
}

CMediaPlayer::~CMediaPlayer()
{
    m_processor->SetBackgroundListener(nullptr);
    StopWorker();
    StopAudio();
    if (m_reader)
        m_reader->SetInterrupt(nullptr);
    MarkPlayed(m_source, false);
    // Pending events die with the context.
    m_context.reset();
    delete m_surface.data();
}

// ---- window and formats ----------------------------------------------------

HRESULT CMediaPlayer::SetRenderMode(std::int32_t mode)
{
    if (mode != 0 && mode != 1)
        return E_INVALIDARG;
    m_renderMode = mode;
    return S_OK;
}

HRESULT CMediaPlayer::SetVideoWindow(QWidget* window)
{
    if (!window) {
        if (m_surface) {
            m_surface->hide();
            m_surface->setParent(nullptr);
        }
        m_window = nullptr;
        return S_OK;
    }
    if (!m_surface) {
        m_surface = new CVideoSurface();
        m_surface->SetBackgroundColor(m_processor->GetBackgroundColor());
        m_follower = new CWindowFollower(m_surface);
        m_follower->setParent(m_surface);
        // The last surface may have gone with the window it was in (the
        // full-screen window's): the new one shows the frame the player
        // stands on, or a paused player would show nothing.
        if (m_current && m_current->frame) {
            CVideoStreamFormat format = m_current->frame->GetFormat();
            if (format.aspectX <= 0 || format.aspectY <= 0)
                format = m_processor->GetOutputFormat();
            m_surface->SetPicture(FrameImage(m_current->frame), format.aspectX, format.aspectY);
        }
    }
    if (m_window)
        m_window->removeEventFilter(m_follower);
    m_surface->setParent(window);
    window->installEventFilter(m_follower);
    m_window = window;
    m_surface->setGeometry(window->rect());
    m_surface->show();
    m_surface->raise();
    return S_OK;
}

QWidget* CMediaPlayer::GetVideoWindow()
{
    return m_window;
}

HRESULT CMediaPlayer::SetVideoFormat(const std::shared_ptr<IVideoFormat>& format)
{
    CVideoStreamFormat output;
    if (format) {
        output.width = std::max(0, format->GetWidth());
        output.height = std::max(0, format->GetHeight());
        output.aspectX = std::max(0, format->GetAspectX());
        output.aspectY = std::max(0, format->GetAspectY());
        output.frameRate = format->GetFrameRate();
    }
    return m_processor->SetOutputFormat(output);
}

HRESULT CMediaPlayer::SetAudioFormat(const std::shared_ptr<IAudioFormat>& format)
{
    m_audioRate = format ? std::max(0, format->GetSampleRate()) : 0;
    m_audioChannels = format ? std::max(0, format->GetChannels()) : 0;
    ApplyAudioFormat();
    return S_OK;
}

std::shared_ptr<IPlayerVideoProcessor> CMediaPlayer::GetVideoProcessor()
{
    return m_processor;
}

HRESULT CMediaPlayer::ShowSample(const std::shared_ptr<IMediaSample>& sample)
{
    if (!m_surface)
        return E_FAIL;
    const std::shared_ptr<IVideoFrame> frame = sample ? sample->GetVideoFrame() : nullptr;
    if (!frame) {
        m_surface->ClearPicture();
        m_current.reset();
        return sample ? E_INVALIDARG : S_OK;
    }
    std::shared_ptr<IVideoFrame> shown;
    if (!m_sampleProcessor || FAILED(m_sampleProcessor->Process(frame, shown)))
        return E_FAIL;
    if (!shown)
        shown = frame;
    // A frame without an aspect of its own shows in the output format's.
    CVideoStreamFormat format = frame->GetFormat();
    if (format.aspectX <= 0 || format.aspectY <= 0)
        format = m_processor->GetOutputFormat();
    m_surface->SetPicture(FrameImage(shown), format.aspectX, format.aspectY);
    m_current = QueuedFrame{frame->GetTime(), shown};
    return S_OK;
}

HRESULT CMediaPlayer::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    frame = m_current ? m_current->frame : nullptr;
    return frame ? S_OK : E_FAIL;
}

HRESULT CMediaPlayer::Repaint()
{
    if (m_surface)
        m_surface->update();
    return S_OK;
}

HRESULT CMediaPlayer::OnSize()
{
    if (m_surface && m_window)
        m_surface->setGeometry(m_window->rect());
    return S_OK;
}

HRESULT CMediaPlayer::OnMove()
{
    return S_OK;
}

HRESULT CMediaPlayer::OnDisplayChange()
{
    return Repaint();
}

std::shared_ptr<IAudioOutput> CMediaPlayer::GetAudioOutput()
{
    return m_audio;
}

// ---- events ----------------------------------------------------------------

HRESULT CMediaPlayer::Advise(const std::shared_ptr<IMediaPlayerEvents>& sink, std::uint32_t& cookie)
{
    cookie = 0;
    if (!sink)
        return E_POINTER;
    cookie = m_nextCookie++;
    m_sinks[cookie] = sink;
    return S_OK;
}

HRESULT CMediaPlayer::Unadvise(std::uint32_t cookie)
{
    return m_sinks.erase(cookie) ? S_OK : E_INVALIDARG;
}

void CMediaPlayer::PostEvent(int dispId)
{
    CPlayerEventParams params;
    params.state = GetState();
    params.position = GetPosition();
    // Queued, so no handler runs inside a player call. An event that waits in
    // the queue while another source is set speaks of the old one: its end
    // must not show on the new one.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, dispId, params, source = m_sourceCount] {
            if (source != m_sourceCount)
                return;
            const auto sinks = m_sinks;
            for (const auto& [cookie, sink] : sinks) {
                if (m_sinks.count(cookie))
                    sink->Invoke(dispId, params);
            }
        },
        Qt::QueuedConnection);
}

std::int32_t CMediaPlayer::GetState()
{
    switch (m_state) {
    case PlayState::Playing:
        return kPlayerPlaying;
    case PlayState::Paused:
    case PlayState::Stepped:
        return kPlayerPaused;
    case PlayState::Stopped:
        break;
    }
    return kPlayerStopped;
}

void CMediaPlayer::SetState(PlayState state)
{
    const std::int32_t before = GetState();
    m_state = state;
    if (GetState() != before)
        PostEvent(kDispIdPlayerStateChanged);
}

// ---- source and the decoding thread ----------------------------------------

HRESULT CMediaPlayer::SetSource(const std::shared_ptr<IComponent>& source)
{
    ++m_sourceCount; // before the stop, whose events still count
    Stop();
    StopWorker();
    // Our stop reaches the reads of the source we play, and no other reader's.
    if (m_reader)
        m_reader->SetInterrupt(nullptr);
    MarkPlayed(m_source, false);
    m_source = source;
    m_reader = Query<IMediaReader>(source);
    m_info = {};
    m_position = 0.0;
    if (source && !m_reader)
        return E_NOINTERFACE;
    if (!m_reader)
        return S_OK;
    MarkPlayed(m_source, true);
    if (!m_interrupt)
        m_interrupt = std::make_shared<CRunInterrupt>();
    m_reader->SetInterrupt(m_interrupt);
    m_info.isTask = Query<IConversionTask>(source) != nullptr;
    if (m_reader->GetAudioStreamCount() > 0) {
        ApplyAudioFormat();
        m_info.sound = m_reader->GetAudioOutputFormat();
    }
    const CVideoStreamFormat video = m_reader->GetVideoOutputFormat();
    m_info.frameMs = video.frameRate > 0.0 ? 1000.0 / video.frameRate : 40.0;
    StartWorker();
    return S_OK;
}

void CMediaPlayer::MarkPlayed(const std::shared_ptr<IComponent>& source, bool played)
{
    // A file decodes its pictures on as many threads as a conversion while it
    // plays (every picture is wanted in time), on fewer while only looked at.
    // A task's own readers convert already.
    if (const auto file = Query<IMediaFile>(source))
        file->SetProperty(QStringLiteral("Playing"), played);
}

void CMediaPlayer::ApplyAudioFormat()
{
    // A task already speaks its output's format; a plain reader gets the
    // profile's, or the source's with at most two channels.
    if (!m_reader || m_info.isTask || m_reader->GetAudioStreamCount() <= 0)
        return;
    // The reader is changed only while nothing reads it; a read that waits
    // on a stalled source is cut rather than waited for.
    const bool reading = HaltWorker();
    CAudioStreamFormat format;
    format.codecId = 65536;
    format.sampleRate = m_audioRate;
    format.channels = m_audioChannels;
    if (format.channels <= 0 || format.sampleRate <= 0) {
        const CAudioStreamFormat current = m_reader->GetAudioOutputFormat();
        if (format.sampleRate <= 0)
            format.sampleRate = current.sampleRate;
        if (format.channels <= 0)
            format.channels = current.channels;
    }
    format.channels = std::clamp(format.channels, 1, 2);
    format.bitsPerSample = 16;
    format.blockAlign = format.channels * 2;
    m_reader->SetAudioOutputFormat(format);
    m_info.sound = m_reader->GetAudioOutputFormat();
    // A stopped player stays out of its source. Otherwise what was read ahead
    // is in the old format, and the read may have been cut: cue again where
    // the picture is.
    if (reading)
        Seek(m_state == PlayState::Playing ? MediaNow() : m_position);
}

void CMediaPlayer::StartWorker()
{
    if (m_worker.joinable() || !m_reader)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_command = WorkerCommand::Halt;
        m_reading = Activity::Idle;
        m_scaling = Activity::Idle;
    }
    m_worker = std::thread([this] { WorkerLoop(); });
    m_scaler = std::thread([this] { ScalerLoop(); });
}

void CMediaPlayer::StopWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_command = WorkerCommand::Quit;
        if (m_interrupt)
            m_interrupt->RequestStop();
    }
    m_changed.notify_all();
    m_worker.join();
    if (m_scaler.joinable())
        m_scaler.join();
    if (m_interrupt)
        m_interrupt->ClearStop();
    std::lock_guard lock(m_mutex);
    ClearQueues();
}

void CMediaPlayer::ClearQueues()
{
    m_raw.clear();
    m_frames.clear();
    m_sound.clear();
    m_soundQueued = 0.0;
    ++m_generation;
}

bool CMediaPlayer::VideoExhausted() const
{
    return m_videoFill.ended && m_raw.empty() && m_scaling == Activity::Idle;
}

bool CMediaPlayer::ReadyFull() const
{
    if (m_frames.empty())
        return false;
    if (m_frames.size() >= kMaxFrames)
        return true;
    std::size_t bytes = 0;
    for (const QueuedFrame& queued : m_frames) {
        const CVideoStreamFormat format = queued.frame->GetFormat();
        bytes += std::size_t(std::abs(queued.frame->GetStride(0))) * std::size_t(std::max(0, format.height));
    }
    return bytes >= kMaxReadyBytes;
}

bool CMediaPlayer::HaltWorker()
{
    std::unique_lock lock(m_mutex);
    const bool reading = m_command == WorkerCommand::Read;
    if (reading)
        m_command = WorkerCommand::Halt;
    const bool cut = m_reading == Activity::Busy && m_interrupt;
    if (cut)
        m_interrupt->RequestStop();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_reading == Activity::Idle && m_scaling == Activity::Idle; });
    if (cut)
        m_interrupt->ClearStop();
    return reading;
}

void CMediaPlayer::ResumeWorker()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker.joinable() || m_command == WorkerCommand::Quit)
            return;
        m_command = WorkerCommand::Read;
    }
    m_changed.notify_all();
}

bool CMediaPlayer::ReadRawFrame(QueuedFrame& out, HRESULT& hr)
{
    std::shared_ptr<IMediaSample> sample;
    hr = m_reader->ReadVideoSample(sample);
    if (hr != S_OK || !sample || !sample->GetVideoFrame()) {
        if (hr == S_OK)
            hr = S_FALSE; // a sample without a picture ends the stream, never loops
        return false;
    }
    out.time = sample->GetStart();
    out.frame = sample->GetVideoFrame();
    return true;
}

bool CMediaPlayer::ScaleFrame(QueuedFrame& frame, HRESULT& hr)
{
    std::shared_ptr<IVideoFrame> shown;
    hr = m_processor->Process(frame.frame, shown);
    if (FAILED(hr) || !shown)
        return false;
    frame.frame = shown;
    return true;
}

bool CMediaPlayer::ReadVideoFrame(QueuedFrame& out, HRESULT& hr)
{
    return ReadRawFrame(out, hr) && ScaleFrame(out, hr);
}

void CMediaPlayer::ScalerLoop()
{
    // Scaling runs beside decoding, in the order the frames came.
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_command == WorkerCommand::Quit
                || (m_command == WorkerCommand::Read && !m_raw.empty() && !ReadyFull());
        });
        if (m_command == WorkerCommand::Quit)
            return;
        QueuedFrame frame = std::move(m_raw.front());
        m_raw.pop_front();
        const std::uint64_t generation = m_generation;
        m_scaling = Activity::Busy;
        lock.unlock();
        HRESULT hr = S_OK;
        const bool scaled = ScaleFrame(frame, hr);
        lock.lock();
        m_scaling = Activity::Idle;
        if (generation == m_generation) {
            if (scaled) {
                m_frames.push_back(std::move(frame));
            } else {
                m_raw.clear();
                m_videoFill.ended = true; // a picture that cannot be shown ends the picture
            }
        }
        m_changed.notify_all();
    }
}

bool CMediaPlayer::SoundWanted() const
{
    // Nothing past the end of the media: some readers pad the sound forever
    // or wait long at its end.
    return !m_audioFill.ended && m_soundQueued < kMaxSoundAheadMs && m_audioFill.readTo < m_duration;
}

void CMediaPlayer::WorkerLoop()
{
    std::unique_lock lock(m_mutex);
    const auto videoWanted = [this] { return !m_videoFill.ended && m_raw.size() + m_frames.size() < kMaxFrames; };
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_command == WorkerCommand::Quit
                || (m_command == WorkerCommand::Read && (videoWanted() || SoundWanted()));
        });
        if (m_command == WorkerCommand::Quit)
            return;
        // Read the stream that lags, so the demuxer never piles up the other.
        const bool video = videoWanted() && (!SoundWanted() || m_videoFill.readTo <= m_audioFill.readTo);
        QueuedFrame frame;
        // Sound is timed by what came before it since the last cue.
        QueuedAudio sound{m_audioFill.readTo, m_audioFill.readTo, {}};
        m_reading = Activity::Busy;
        lock.unlock();
        const bool got = ReadNext(frame, sound, video);
        lock.lock();
        m_reading = Activity::Idle;
        m_changed.notify_all();
        // A read cut short by a halt says nothing about the source; the reader
        // is cued afresh before it is read again.
        if (m_interrupt && m_interrupt->StopRequested())
            continue;
        StreamFill& fill = video ? m_videoFill : m_audioFill;
        if (!got) {
            fill.ended = true; // the end, or damage: play what came before
        } else if (video) {
            fill.readTo = frame.time;
            m_raw.push_back(std::move(frame));
        } else {
            fill.readTo = sound.end;
            m_soundQueued += sound.end - sound.start;
            m_sound.push_back(std::move(sound));
            if (m_soundStarved) {
                // The device stopped asking when it got nothing: tell it on its own thread.
                m_soundStarved = false;
                QMetaObject::invokeMethod(m_context.get(), [this] { m_audio->Wake(); }, Qt::QueuedConnection);
            }
        }
    }
}

// One read for the worker, with m_mutex not held. Sound goes from sound.start
// on; none past the end of the media is taken, since a reader may pad forever.
bool CMediaPlayer::ReadNext(QueuedFrame& frame, QueuedAudio& sound, bool video)
{
    HRESULT hr = S_OK;
    if (video)
        return ReadRawFrame(frame, hr);
    std::shared_ptr<IMediaSample> sample;
    hr = m_reader->ReadAudioSample(kSoundChunkMs, sample);
    if (hr != S_OK || !sample || sample->GetSize() <= 0 || sample->GetDuration() <= 0.0 || sound.start >= m_duration)
        return false;
    sound.end = sound.start + sample->GetDuration();
    sound.pcm = QByteArray(reinterpret_cast<const char*>(sample->GetBuffer()), sample->GetSize());
    return true;
}

// ---- playback --------------------------------------------------------------

HRESULT CMediaPlayer::Cue(double ms)
{
    if (!m_reader)
        return E_FAIL;
    HoldAudio();
    HaltWorker();
    const bool hasVideo = m_reader->GetVideoStreamCount() > 0;
    const double videoDuration = m_reader->GetVideoDuration();
    const double duration = std::max(videoDuration, m_reader->GetAudioDuration());
    {
        std::lock_guard lock(m_mutex);
        ClearQueues();
        m_videoFill = {ms, !hasVideo};
        m_audioFill = {ms, !m_info.HasSound()};
        m_duration = duration > 0.0 ? duration : std::numeric_limits<double>::infinity();
        m_videoDuration = videoDuration > 0.0 ? videoDuration : std::numeric_limits<double>::infinity();
    }
    HRESULT hr = m_reader->Restart(ms);
    m_position = ms;
    if (!hasVideo) {
        // Sound alone plays by its own clock, with no picture to show.
        m_current.reset();
        if (m_surface)
            m_surface->ClearPicture();
        if (FAILED(hr))
            return hr;
        return m_info.HasSound() && ms < m_duration ? S_OK : S_FALSE;
    }
    QueuedFrame frame;
    const bool got = SUCCEEDED(hr) && ReadVideoFrame(frame, hr);
    if (!got) {
        // No picture there: nothing to play.
        {
            std::lock_guard lock(m_mutex);
            m_videoFill.ended = true;
        }
        m_current.reset();
        if (m_surface)
            m_surface->ClearPicture();
        return FAILED(hr) ? hr : S_FALSE;
    }
    ShowFrame(frame);
    return S_OK;
}

// Cues the last picture that starts before ms, standing at ms or at the end of
// the picture, whichever comes first: S_FALSE when there is none. A length
// that the file overstates is stepped back from, further each time, and the
// position stays on the picture found.
HRESULT CMediaPlayer::CueLastPicture(double ms)
{
    if (m_reader->GetVideoStreamCount() <= 0)
        return S_FALSE;
    const double end = std::min(ms, m_videoDuration);
    const double firstStep = m_info.frameMs / 2;
    for (double back = firstStep;; back *= 2) {
        const double at = std::max(0.0, end - back);
        const HRESULT hr = Cue(at);
        if (hr == S_OK && back == firstStep)
            m_position = end;
        if (hr != S_FALSE || at <= 0.0)
            return hr;
    }
}

// Cues the reader at the frame on screen and reads on, on this thread, to the
// frame after it: S_OK with it, S_FALSE at the end of the picture, or a failure.
HRESULT CMediaPlayer::CueAfter(const QueuedFrame& shown, QueuedFrame& next)
{
    {
        std::lock_guard lock(m_mutex);
        ClearQueues();
        m_videoFill = {shown.time, false};
        m_audioFill = {shown.time, !m_info.HasSound()};
    }
    HRESULT hr = m_reader->Restart(shown.time);
    while (SUCCEEDED(hr) && ReadRawFrame(next, hr)) {
        if (next.time > shown.time + kDueSlackMs)
            return ScaleFrame(next, hr) ? S_OK : (FAILED(hr) ? hr : S_FALSE);
    }
    std::lock_guard lock(m_mutex);
    m_videoFill.ended = true;
    return FAILED(hr) ? hr : S_FALSE;
}

void CMediaPlayer::ShowFrame(const QueuedFrame& frame)
{
    m_current = frame;
    ++m_shown;
    if (!m_surface)
        return;
    const CVideoStreamFormat format = frame.frame->GetFormat();
    m_surface->SetPicture(FrameImage(frame.frame), format.aspectX, format.aspectY);
    if (m_pacing == Pacing::FreeRun)
        m_surface->repaint();
}

HRESULT CMediaPlayer::Run(std::int32_t mode)
{
    if (!m_reader)
        return E_FAIL;
    if (mode != 0) {
        if (m_state == PlayState::Playing)
            return Pause();
        if (m_state != PlayState::Stopped)
            return S_OK;
        const HRESULT hr = Cue(0.0);
        if (hr != S_OK) {
            EndOfMedia();
            return FAILED(hr) ? hr : S_OK;
        }
        SetState(PlayState::Paused);
        ResumeWorker(); // fill ahead while paused
        return S_OK;
    }
    if (m_state == PlayState::Playing)
        return S_OK;
    if (m_state == PlayState::Stopped || m_state == PlayState::Stepped) {
        const HRESULT hr = Cue(m_state == PlayState::Stopped ? 0.0 : m_position);
        if (hr != S_OK) {
            EndOfMedia();
            return FAILED(hr) ? hr : S_OK;
        }
    }
    return StartPlaying();
}

HRESULT CMediaPlayer::StartPlaying()
{
    m_playFrom = m_position;
    m_lastTick = m_position;
    m_shown = 0;
    m_dropped = 0;
    m_maxDrift = 0.0;
    ResumeWorker();
    // The sound device first: opening it may take a moment the clock must not count.
    if (m_audio->IsRunning() && !m_soundHeld)
        m_audio->Resume();
    else
        StartAudio();
    // A clock that ran on past the sound goes on from the paused position.
    if (m_soundOutAt >= 0.0) {
        m_soundOutAt = m_clock->NowMs();
        m_soundOutFrom = m_position;
    }
    m_clockStart = m_clock->NowMs();
    SetState(PlayState::Playing);
    ScheduleNext();
    return S_OK;
}

double CMediaPlayer::MediaNow()
{
    if (m_state != PlayState::Playing)
        return m_position;
    if (m_pacing == Pacing::FreeRun)
        return m_current ? std::max(m_current->time, m_playFrom) : m_playFrom;
    if (!m_audio->IsRunning())
        return m_playFrom + (m_clock->NowMs() - m_clockStart);
    const double sound = m_audioFrom + m_audio->PlayedMs();
    if (!m_soundOut.load())
        return sound;
    // All the sound is with the device: the device's clock stops with its
    // last sample, so from here the picture's rest runs on the system clock,
    // or a picture that outlasts its sound would never reach its end.
    if (m_soundOutAt < 0.0) {
        m_soundOutAt = m_clock->NowMs();
        m_soundOutFrom = sound;
    }
    return std::max(sound, m_soundOutFrom + (m_clock->NowMs() - m_soundOutAt));
}

double CMediaPlayer::GetPosition()
{
    return MediaNow();
}

void CMediaPlayer::Present()
{
    if (m_state != PlayState::Playing)
        return;
    std::unique_lock lock(m_mutex);
    if (m_pacing == Pacing::FreeRun)
        PresentFreeRun(lock);
    else
        PresentDue(lock);
    const bool videoDone = VideoExhausted() && m_frames.empty();
    // Sound is done once the device has taken the last of it, or, with no
    // device, once the clock has passed it: sound without a picture plays
    // out its length either way.
    const bool soundDone = (m_audioFill.ended || m_audioFill.readTo >= m_duration) && m_sound.empty();
    lock.unlock();

    const double now = MediaNow();
    if (now - m_lastTick >= kTickMs) {
        m_lastTick = now;
        PostEvent(kDispIdPlayerTick);
    }
    const double lastEnd = m_current ? m_current->time + m_info.frameMs : 0.0;
    const bool shownOut = m_pacing == Pacing::FreeRun || !m_current || now >= lastEnd;
    // A source that stalls at its end without saying so ends by the clock.
    const bool pastEnd = m_pacing != Pacing::FreeRun && now >= m_duration + kEndSlackMs;
    if ((videoDone && soundDone && shownOut) || pastEnd)
        EndOfMedia();
    else
        ScheduleNext();
}

// Next frame as soon as it is there.
void CMediaPlayer::PresentFreeRun(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return !m_frames.empty() || VideoExhausted(); });
    if (m_frames.empty()) {
        // The picture has ended: the rest of the sound goes at once.
        m_sound.clear();
        m_soundQueued = 0.0;
        m_changed.notify_all();
        return;
    }
    QueuedFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    // Sound has no device to go to; keep pace with the picture.
    while (!m_sound.empty() && m_sound.front().end <= frame.time) {
        m_soundQueued -= m_sound.front().end - m_sound.front().start;
        m_sound.pop_front();
    }
    if (m_audioFill.ended)
        m_sound.clear();
    lock.unlock();
    m_changed.notify_all();
    ShowFrame(frame);
    lock.lock();
}

// The newest frame that is due on the clock; older due ones are dropped.
void CMediaPlayer::PresentDue(std::unique_lock<std::mutex>& lock)
{
    const bool manual = m_clock->IsManual();
    const double now = MediaNow() + kDueSlackMs;
    // No frame starts later than this: a source that stalls there is not waited for.
    const bool pastEnd = now >= m_videoDuration - m_info.frameMs / 2;
    std::optional<QueuedFrame> due;
    for (;;) {
        if (manual) {
            // A test's clock: the frames up to now arrive before we go on.
            m_changed.wait(lock, [&] {
                return VideoExhausted() || ReadyFull() || pastEnd
                    || (!m_frames.empty() && m_frames.back().time > now);
            });
        }
        while (!m_frames.empty() && m_frames.front().time <= now) {
            if (due)
                ++m_dropped; // late: a newer frame is due already
            due = std::move(m_frames.front());
            m_frames.pop_front();
        }
        if (!manual || VideoExhausted() || !m_frames.empty() || pastEnd)
            break;
        m_changed.notify_all();
    }
    if (!m_audio->IsRunning()) {
        while (!m_sound.empty() && m_sound.front().end <= now) {
            m_soundQueued -= m_sound.front().end - m_sound.front().start;
            m_sound.pop_front();
        }
    }
    lock.unlock();
    m_changed.notify_all();
    if (due) {
        m_maxDrift = std::max(m_maxDrift, std::abs(now - kDueSlackMs - due->time));
        ShowFrame(*due);
    }
    lock.lock();
}

// The timer wakes when the next frame is due, or for the next tick, whichever
// comes first; a test's clock drives Present itself.
void CMediaPlayer::ScheduleNext()
{
    if (m_state != PlayState::Playing || m_clock->IsManual())
        return;
    if (m_pacing == Pacing::FreeRun) {
        m_timer->start(0);
        return;
    }
    const double now = MediaNow();
    double wake = m_lastTick + kTickMs;
    {
        std::lock_guard lock(m_mutex);
        if (!m_frames.empty())
            wake = std::min(wake, m_frames.front().time);
        else if (!VideoExhausted())
            wake = std::min(wake, now + m_info.frameMs / 2); // the decoder is behind: look again soon
        else if (m_current)
            wake = std::min(wake, m_current->time + m_info.frameMs);
    }
    m_timer->start(int(std::clamp(std::ceil(wake - now), 1.0, kTickMs)));
}

void CMediaPlayer::EndOfMedia()
{
    m_timer->stop();
    StopAudio();
    HaltWorker();
    m_position = m_current ? m_current->time : 0.0;
    {
        std::lock_guard lock(m_mutex);
        ClearQueues();
    }
    SetState(PlayState::Stopped);
    PostEvent(kDispIdPlayerEndOfMedia);
}

HRESULT CMediaPlayer::Pause()
{
    if (m_state != PlayState::Playing)
        return S_OK;
    m_position = MediaNow();
    m_timer->stop();
    // The device keeps what it holds, so sound goes on seamlessly.
    m_audio->Suspend();
    SetState(PlayState::Paused);
    return S_OK;
}

HRESULT CMediaPlayer::Stop()
{
    m_timer->stop();
    StopAudio();
    if (m_worker.joinable()) {
        HaltWorker();
        std::lock_guard lock(m_mutex);
        ClearQueues();
    }
    m_position = 0.0;
    m_current.reset();
    if (m_surface)
        m_surface->ClearPicture();
    SetState(PlayState::Stopped);
    return S_OK;
}

HRESULT CMediaPlayer::Seek(double ms)
{
    if (!m_reader)
        return E_FAIL;
    if (!std::isfinite(ms) || ms < 0.0)
        ms = 0.0;
    const bool playing = m_state == PlayState::Playing;
    if (playing)
        m_timer->stop();
    HRESULT hr = Cue(ms);
    // Standing still at or past the end of the picture shows its last picture,
    // the one playing leaves on screen at the end; playing there ends.
    if (hr == S_FALSE && !playing && ms > 0.0)
        hr = CueLastPicture(ms);
    if (hr != S_OK) {
        // Past the end or unreadable there.
        EndOfMedia();
        return FAILED(hr) ? hr : S_OK;
    }
    if (playing)
        return StartPlaying();
    SetState(PlayState::Paused);
    ResumeWorker();
    return S_OK;
}

HRESULT CMediaPlayer::StepForward()
{
    if (!m_reader)
        return E_FAIL;
    if (m_state == PlayState::Stopped)
        return Run(-1);
    Pause();
    std::optional<QueuedFrame> next;
    {
        std::lock_guard lock(m_mutex);
        // Skip frames the clock had passed but not shown.
        while (!m_frames.empty() && m_current && m_frames.front().time <= m_current->time)
            m_frames.pop_front();
        if (!m_frames.empty()) {
            next = std::move(m_frames.front());
            m_frames.pop_front();
        }
    }
    if (!next) {
        // None decoded yet: the thread's read is cut (its source may stall),
        // and the reader, cued again at the picture, is read here.
        HaltWorker();
        QueuedFrame frame;
        const QueuedFrame shown = m_current ? *m_current : QueuedFrame{m_position, nullptr};
        if (CueAfter(shown, frame) == S_OK)
            next = std::move(frame);
        SetState(PlayState::Stepped);
        ResumeWorker();
    }
    if (!next)
        return S_FALSE; // the last frame stays
    ShowFrame(*next);
    m_position = next->time;
    SetState(PlayState::Stepped);
    return S_OK;
}

HRESULT CMediaPlayer::StepBackward()
{
    if (!m_reader)
        return E_FAIL;
    if (m_state == PlayState::Stopped)
        return Run(-1);
    Pause();
    const double current = m_current ? m_current->time : m_position;
    if (current <= 0.0)
        return S_FALSE;
    // The frame shown just before the current one starts.
    const double target = std::max(0.0, current - std::min(1.0, m_info.frameMs / 2));
    const HRESULT hr = Seek(target);
    if (hr == S_OK && m_current)
        m_position = m_current->time;
    return hr;
}

// ---- sound -----------------------------------------------------------------

bool CMediaPlayer::StartAudio()
{
    m_soundHeld = false;
    if (!m_info.HasSound() || m_pacing != Pacing::Clock || !m_reader) {
        m_audio->Stop();
        return false;
    }
    const CAudioStreamFormat format = m_info.sound;
    m_audioFrom = m_playFrom;
    m_soundOut = false;
    m_soundOutAt = -1.0;
    const double from = m_audioFrom;
    const double bytesPerMs = format.sampleRate * format.channels * 2 / 1000.0;
    return m_audio->Start(format.sampleRate, format.channels, [this, from, bytesPerMs](char* data, qint64 max) {
        return PullSound(data, max, from, bytesPerMs);
    });
}

// The sound device's pull: queued sound from `from` on, never silence.
qint64 CMediaPlayer::PullSound(char* data, qint64 max, double from, double bytesPerMs)
{
    std::lock_guard lock(m_mutex);
    qint64 written = 0;
    while (written < max && !m_sound.empty()) {
        QueuedAudio& chunk = m_sound.front();
        // Sound from before the start point is never played.
        if (chunk.end <= from) {
            m_soundQueued -= chunk.end - chunk.start;
            m_sound.pop_front();
            continue;
        }
        if (chunk.start < from) {
            const qint64 skip = qint64((from - chunk.start) * bytesPerMs) & ~qint64(3);
            chunk.pcm.remove(0, int(std::min<qint64>(skip, chunk.pcm.size())));
            chunk.start = from;
        }
        const qint64 n = std::min<qint64>(max - written, chunk.pcm.size());
        std::memcpy(data + written, chunk.pcm.constData(), size_t(n));
        written += n;
        chunk.pcm.remove(0, int(n));
        const double ms = n / bytesPerMs;
        chunk.start += ms;
        m_soundQueued -= ms;
        if (chunk.pcm.isEmpty())
            m_sound.pop_front();
    }
    if (written == 0)
        m_soundStarved = true;
    if (m_sound.empty() && (m_audioFill.ended || m_audioFill.readTo >= m_duration))
        m_soundOut = true;
    m_changed.notify_all();
    return written;
}

void CMediaPlayer::StopAudio()
{
    m_soundHeld = false;
    m_audio->Stop();
}

// Whatever the device holds is from before a cue. It is paused, not closed:
// the next play opens a new one in its place, and the sound server never sees
// our sound go. A server left without a stream lets its output idle (a null
// output, as on a machine without a sound card, in blocks of two seconds), and
// a stream that starts then waits for the next block, holding the clock and so
// the picture of a seek while playing.
void CMediaPlayer::HoldAudio()
{
    if (!m_audio->IsRunning())
        return;
    m_audio->Suspend();
    m_soundHeld = true;
}

bool CMediaPlayer::PlaysSound() const
{
    return m_audio->IsRunning();
}

double CMediaPlayer::SoundPlayedMs() const
{
    return m_audio->IsRunning() ? m_audio->PlayedMs() : 0.0;
}

void CMediaPlayer::SetPlaybackClock(std::shared_ptr<IPlaybackClock> clock)
{
    m_clockPacing = clock ? Pacing::OwnClock : Pacing::Clock;
    if (m_pacing != Pacing::FreeRun)
        m_pacing = m_clockPacing;
    m_clock = clock ? std::move(clock) : std::make_shared<CSystemPlaybackClock>();
}

void CMediaPlayer::SetFreeRun(bool on)
{
    m_pacing = on ? Pacing::FreeRun : m_clockPacing;
}

std::pair<std::size_t, std::size_t> CMediaPlayer::FilledAhead()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        const bool videoRead = m_videoFill.ended || m_raw.size() + m_frames.size() >= kMaxFrames;
        const bool read = m_command != WorkerCommand::Read || (videoRead && !SoundWanted());
        return read && m_reading == Activity::Idle && m_scaling == Activity::Idle && (m_raw.empty() || ReadyFull());
    });
    return {m_raw.size() + m_frames.size(), m_frames.size()};
}

CVideoSurface* CMediaPlayer::Surface() const
{
    return m_surface;
}
