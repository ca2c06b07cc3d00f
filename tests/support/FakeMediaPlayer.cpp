#include "support/FakeMediaPlayer.h"

// A fake player with a video processor and an audio output. Those two log into the player's own
// call list through the m_calls pointer the player's constructor sets, so one list shows calls
// from all three in order. The player tracks state and position the way callers read them:
// SetSource and Stop go to stopped at 0, Run plays or pauses, and steps move by m_frameMs. Event
// sinks are kept by cookie and are called only when a test fires an event. CFakePlayerFactory
// installs a factory that makes a new fake for each request and keeps them all.
HRESULT CFakePlayerVideoProcessor::SetOutputFormat(const CVideoStreamFormat& format)
{
    m_output = format;
    if (m_calls)
        m_calls->append(QStringLiteral("SetOutputFormat"));
    return S_OK;
}

HRESULT CFakePlayerVideoProcessor::SetCropScale(std::int32_t percent)
{
    m_cropScale = percent;
    if (m_calls)
        m_calls->append(QStringLiteral("SetCropScale(%1)").arg(percent));
    return S_OK;
}

HRESULT CFakePlayerVideoProcessor::Process(const std::shared_ptr<IVideoFrame>&, std::shared_ptr<IVideoFrame>& output)
{
    // Produces no output frame, but still reports success.
    output.reset();
    return S_OK;
}

HRESULT CFakePlayerVideoProcessor::SetBackgroundColor(std::uint32_t color)
{
    m_background = color;
    if (m_calls)
        m_calls->append(QStringLiteral("SetBackgroundColor(%1)").arg(color, 6, 16, QLatin1Char('0')));
    return S_OK;
}

HRESULT CFakeAudioOutput::SetWindow(QWidget* window)
{
    m_window = window;
    if (m_calls)
        m_calls->append(QStringLiteral("AudioSetWindow"));
    return S_OK;
}

HRESULT CFakeAudioOutput::SetVolume(std::int32_t level)
{
    m_level = level;
    // Keeps every level, so a test can check the sequence of volume changes as well as the last
    // one.
    m_levels.push_back(level);
    if (m_calls)
        m_calls->append(QStringLiteral("SetVolume(%1)").arg(level));
    return S_OK;
}

CFakeMediaPlayer::CFakeMediaPlayer()
    : m_processor(std::make_shared<CFakePlayerVideoProcessor>()), m_audio(std::make_shared<CFakeAudioOutput>())
{
    m_processor->m_calls = &m_calls;
    m_audio->m_calls = &m_calls;
}

HRESULT CFakeMediaPlayer::SetRenderMode(std::int32_t mode)
{
    m_calls.append(QStringLiteral("SetRenderMode(%1)").arg(mode));
    m_renderMode = mode;
    return S_OK;
}

HRESULT CFakeMediaPlayer::SetVideoWindow(QWidget* window)
{
    m_calls.append(QStringLiteral("SetVideoWindow"));
    // The answer depends on the current render mode. The window is kept only when that answer
    // succeeds.
    const HRESULT hr = m_renderMode == 0 ? m_windowResult : m_window1Result;
    if (SUCCEEDED(hr))
        m_window = window;
    return hr;
}

HRESULT CFakeMediaPlayer::SetVideoFormat(const std::shared_ptr<IVideoFormat>& format)
{
    m_calls.append(QStringLiteral("SetVideoFormat"));
    m_videoFormat = format;
    return S_OK;
}

HRESULT CFakeMediaPlayer::SetAudioFormat(const std::shared_ptr<IAudioFormat>& format)
{
    m_calls.append(QStringLiteral("SetAudioFormat"));
    m_audioFormat = format;
    return S_OK;
}

std::shared_ptr<IPlayerVideoProcessor> CFakeMediaPlayer::GetVideoProcessor()
{
    return m_processor;
}

HRESULT CFakeMediaPlayer::ShowSample(const std::shared_ptr<IMediaSample>& sample)
{
    m_calls.append(QStringLiteral("ShowSample"));
    m_sample = sample;
    return S_OK;
}

HRESULT CFakeMediaPlayer::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    m_calls.append(QStringLiteral("GetCurrentFrame"));
    frame = m_currentFrame;
    // Fails when the test has supplied no frame.
    return frame ? S_OK : E_FAIL;
}

HRESULT CFakeMediaPlayer::Repaint()
{
    m_calls.append(QStringLiteral("Repaint"));
    return S_OK;
}

HRESULT CFakeMediaPlayer::OnSize()
{
    m_calls.append(QStringLiteral("OnSize"));
    return S_OK;
}

HRESULT CFakeMediaPlayer::OnMove()
{
    m_calls.append(QStringLiteral("OnMove"));
    return S_OK;
}

HRESULT CFakeMediaPlayer::OnDisplayChange()
{
    m_calls.append(QStringLiteral("OnDisplayChange"));
    return S_OK;
}

std::shared_ptr<IAudioOutput> CFakeMediaPlayer::GetAudioOutput()
{
    if (m_noAudioOutput)
        return nullptr;
    return m_audio;
}

HRESULT CFakeMediaPlayer::SetSource(const std::shared_ptr<IComponent>& source)
{
    m_calls.append(QStringLiteral("SetSource"));
    m_source = source;
    // A new source always starts stopped at position 0.
    m_state = kPlayerStopped;
    m_position = 0.0;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Run(std::int32_t mode)
{
    m_calls.append(QStringLiteral("Run(%1)").arg(mode));
    // With m_endsAtOnce, Run(0) stops before firing end-of-media, so sinks read the stopped state.
    if (mode == 0 && m_endsAtOnce) {
        m_state = kPlayerStopped;
        Fire(kDispIdPlayerEndOfMedia);
        return S_OK;
    }
    // Mode 0 plays; any other mode pauses.
    if (mode == 0)
        m_state = kPlayerPlaying;
    else
        m_state = kPlayerPaused;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Pause()
{
    m_calls.append(QStringLiteral("Pause"));
    // Pause changes only a playing player; a stopped one stays stopped.
    if (m_state == kPlayerPlaying)
        m_state = kPlayerPaused;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Stop()
{
    m_calls.append(QStringLiteral("Stop"));
    m_state = kPlayerStopped;
    m_position = 0.0;
    return S_OK;
}

HRESULT CFakeMediaPlayer::StepBackward()
{
    m_calls.append(QStringLiteral("StepBackward"));
    m_state = kPlayerPaused;
    // Clamps at 0: with 40 ms frames, a step back from 100 goes to 60, and from 30 goes to 0.
    m_position = m_position > m_frameMs ? m_position - m_frameMs : 0.0;
    return S_OK;
}

HRESULT CFakeMediaPlayer::StepForward()
{
    m_calls.append(QStringLiteral("StepForward"));
    m_state = kPlayerPaused;
    m_position += m_frameMs;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Seek(double ms)
{
    m_calls.append(QStringLiteral("Seek(%1)").arg(ms));
    // Negative seeks clamp to 0. Seeking never changes the state.
    m_position = ms < 0.0 ? 0.0 : ms;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Advise(const std::shared_ptr<IMediaPlayerEvents>& sink, std::uint32_t& cookie)
{
    cookie = 0;
    // On refusal or a null sink, the cookie stays 0. Accepted sinks get cookies 1, 2, 3 and so on.
    if (m_refuseAdvise || !sink)
        return E_NOTIMPL;
    cookie = m_nextCookie++;
    m_sinks[cookie] = sink;
    return S_OK;
}

HRESULT CFakeMediaPlayer::Unadvise(std::uint32_t cookie)
{
    // A cookie that is unknown or already removed gives E_INVALIDARG.
    return m_sinks.erase(cookie) ? S_OK : E_INVALIDARG;
}

HRESULT CFakeMediaPlayer::Fire(int dispId)
{
    HRESULT result = E_NOTIMPL;
    CPlayerEventParams params;
    // Sinks receive the state and position as they are when the event fires.
    params.state = m_state;
    params.position = m_position;
    // A handler may unadvise; walk a copy.
    const auto sinks = m_sinks;
    for (const auto& [cookie, sink] : sinks)
        result = sink->Invoke(dispId, params);
    return result;
}

void CFakeMediaPlayer::SetStateAndFire(std::int32_t state)
{
    // Nothing fires when the state does not change.
    if (m_state == state)
        return;
    m_state = state;
    Fire(kDispIdPlayerStateChanged);
}

QStringList CFakeMediaPlayer::CallsStartingWith(const QString& prefix) const
{
    QStringList calls;
    for (const QString& call : m_calls) {
        if (call.startsWith(prefix))
            calls.append(call);
    }
    return calls;
}

CFakePlayerFactory::CFakePlayerFactory(bool refuse) : m_refuse(refuse)
{
    SetMediaPlayerFactory([this]() -> std::shared_ptr<IMediaPlayer> {
        // m_refuse is read on every request, so a test can switch refusal on and off while the
        // factory is installed.
        if (m_refuse)
            return nullptr;
        auto player = std::make_shared<CFakeMediaPlayer>();
        m_made.push_back(player);
        return player;
    });
}

CFakePlayerFactory::~CFakePlayerFactory()
{
    // Removes the factory so later players are not made by this object after it is gone.
    SetMediaPlayerFactory(nullptr);
}
