#include "player/MediaPlayer.h"

#include "engine/ComponentFactory.h"
#include "engine/ConversionInterfaces.h"
#include "engine/MediaEngine.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"
#include "player/AudioOutput.h"
#include "player/PlayerVideoProcessor.h"
#include "player/VideoSurface.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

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

// ---- source ----------------------------------------------------------------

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

// ---- tests and benches -----------------------------------------------------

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

CVideoSurface* CMediaPlayer::Surface() const
{
    return m_surface;
}
