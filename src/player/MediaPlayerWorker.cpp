// The decoding threads: one reads pictures and sound from the reader into
// bounded queues, one converts the pictures read for showing.
#include "player/MediaPlayer.h"

#include "engine/RunInterrupt.h"
#include "engine/VectorState.h"
#include "player/AudioOutput.h"
#include "player/PlayerVideoProcessor.h"

#include <QObject>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t kMaxFrames = 6;      // decoded ahead
// Of those, converted 32-bit ones waiting to be shown, in bytes: a 1080p one
// takes 8 MB, nearly three times its decoded form, so large pictures wait
// decoded and only two are converted ahead (four at 720p, all six at the
// PSP's sizes).
constexpr std::size_t kMaxReadyBytes = std::size_t(12) << 20;
constexpr double kMaxSoundAheadMs = 1500.0; // sound decoded ahead
constexpr double kSoundChunkMs = 50.0;

} // namespace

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
    m_worker = MediaThread([this] { WorkerLoop(); });
    m_scaler = MediaThread([this] { ScalerLoop(); });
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
