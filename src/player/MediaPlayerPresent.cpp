// The clock, and which picture shows when.
#include "player/MediaPlayer.h"

#include "player/AudioOutput.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTickMs = 200.0;
// A source that says nothing this long past the media's duration has ended.
constexpr double kEndSlackMs = 500.0;

} // namespace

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
