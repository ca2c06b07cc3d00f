// The sound side: the device pulls the sound the reading thread queued.
#include "player/MediaPlayer.h"

#include "player/AudioOutput.h"

#include <algorithm>
#include <cstring>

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
