// The player's commands: cueing the reader, playing, pausing, stopping,
// seeking and stepping, and the end of the media.
#include "player/MediaPlayer.h"

#include "player/AudioOutput.h"
#include "player/VideoSurface.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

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
