// The turns of a file: a picture, the sound up to it, the disk's free space
// and the progress, until the file or the pass ends.
#include "conversion/ConversionRunner.h"

#include "engine/MediaEngine.h"
#include "platform/DiskSpace.h"

#include <algorithm>

namespace {

constexpr qint64 kLowDiskWarning = 104857600; // 100 MiB

} // namespace

// Each turn checks the disk first, then tests the size limit before anything is written, so a file
// that would pass it closes first. The picture goes before the sound because the sound follows how
// far the picture got. NewSegment sends control back to RunSegments, which closes this file and
// opens the next; EndPass ends the pass.
CConversionRunner::Step CConversionRunner::RunTurns(const PassInputs& in, int segment)
{
    const WaveFormat pcm = m_audioFormat ? m_audioFormat->GetWaveFormat() : WaveFormat{};
    for (;;) {
        // CheckFreeSpace only ever returns Go or EndPass, so this is its one way out.
        if (CheckFreeSpace() == Step::EndPass)
            return Step::EndPass;
        if (m_sizeSplit && SizeSplitTest(in, segment))
            return Step::NewSegment;
        Turn turn;
        if (m_videoOn && WriteVideoTurn(in.reader, turn) != Step::Go)
            return Step::EndPass;
        if (m_writerAudio && WriteAudioTurn(in, pcm, turn) != Step::Go)
            return Step::EndPass;
        // A marker cut in either writer closes the file before progress is reported. The cut-off
        // rest of a picture waits in m_pending and starts the next file.
        if (turn.newSegment)
            return Step::NewSegment;
        Idle();
        const Step step = ReportProgress(in);
        if (step != Step::Go)
            return step;
        // Exhaustion is tested after the progress report, so the last piece written is still
        // counted.
        if (turn.exhausted)
            return Step::EndPass;
    }
}

// If the free space cannot be read, writing goes on. Between kLowDiskFloorBytes and
// kLowDiskWarning there is one warning, because m_lowDiskWarning is cleared when it is given.
// Below the floor the error is reported every turn, and the space is asked for again before the
// pass is given up.
CConversionRunner::Step CConversionRunner::CheckFreeSpace()
{
    qint64 free = 0;
    if (!DiskSpace().FreeBytes(m_outputName, free))
        return Step::Go;
    if (free < kLowDiskWarning && free >= kLowDiskFloorBytes) {
        if (m_lowDiskWarning) {
            m_lowDiskWarning = false;
            // The amount is passed in whole MiB, rounded down: 73400320 bytes gives 70.
            OnError(ConversionErrorLowDiskSpace, int(free / 1024 / 1024));
            if (Cancelled())
                return Step::EndPass;
        }
    }
    if (free < kLowDiskFloorBytes) {
        OnError(ConversionErrorLowDiskSpace, int(free / 1024 / 1024));
        if (Cancelled())
            return Step::EndPass;
        // Asking again lets space freed while the error was showing count. If it still cannot be
        // read, or is still under the floor, the file is failed.
        if (!DiskSpace().FreeBytes(m_outputName, free) || free < kLowDiskFloorBytes) {
            // The file cannot be finished: the item failed, whatever was written.
            OnError(ConversionErrorWriteSample, E_DISK_FULL);
            return Step::EndPass;
        }
    }
    return Step::Go;
}

// One picture per turn, cut at a marker when it crosses one.
CConversionRunner::Step CConversionRunner::WriteVideoTurn(IMediaReader& reader, Turn& turn)
{
    std::shared_ptr<IMediaSample> sample;
    // m_pending holds the rest of a picture cut at a marker, and it is written before any new
    // read.
    if (m_pending) {
        sample = std::move(m_pending);
    } else {
        const HRESULT hr = Guarded([&] { return reader.ReadVideoSample(sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorReadSample, hr);
            return Step::EndPass;
        }
    }
    // No sample means the source has no more pictures; this turn writes nothing more of picture.
    if (!sample) {
        turn.exhausted = true;
        return Step::Go;
    }
    if (m_markerSplit) {
        const double position = reader.GetVideoPosition();
        const double point = m_working.front();
        // The reader's position after the read has passed the next marker. With d = 40, position =
        // 1020 and point = 1000, cut is 20. The sample keeps 20, and the rest is shifted by 20 and
        // lasts 20. A rest no longer than kPointTolerance is dropped.
        if (point < position) {
            // If the file has no picture yet, the marker is only used up, so no empty file is
            // started.
            if (m_writer->GetVideoWritten() > 0.0) {
                std::shared_ptr<IMediaSample> rest = sample->Clone();
                const double d = sample->GetDuration();
                const double cut = std::min(position - point, d);
                sample->SetDuration(d - cut);
                if (rest && cut > kPointTolerance) {
                    rest->SetStart(rest->GetStart() + d - cut);
                    rest->SetEnd(rest->GetEnd() + d - cut);
                    rest->SetDuration(cut);
                    m_pending = rest;
                }
                turn.newSegment = true;
            }
            m_working.erase(m_working.begin());
            // Marker mode ends with the list, so front() is never read on an empty m_working.
            m_markerSplit = !m_working.empty();
        }
    }
    m_lastVideoSample = sample;
    const HRESULT hr = Guarded([&] { return m_writer->WriteVideoSample(sample); });
    if (FAILED(hr)) {
        OnError(ConversionErrorWriteSample, hr);
        return Step::EndPass;
    }
    return Step::Go;
}

// Sound up to where the picture has got to, or the next piece of sound alone.
CConversionRunner::Step CConversionRunner::WriteAudioTurn(const PassInputs& in, const WaveFormat& pcm, Turn& turn)
{
    IMediaReader& reader = in.reader;
    double amount = 0.0;
    // Amounts are in milliseconds. With a picture, the sound catches up to the picture time
    // already written.
    if (m_videoOn) {
        amount = m_writer->GetVideoWritten() - m_writer->GetAudioWritten();
    } else {
        const double position = reader.GetAudioPosition();
        if (m_markerSplit) {
            const double gap = m_working.front() - position;
            // A marker within one chunk takes exactly the gap and ends the file. Otherwise a full
            // m_audioChunk is taken.
            if (gap <= m_audioChunk) {
                amount = gap;
                m_working.erase(m_working.begin());
                m_markerSplit = !m_working.empty();
                turn.newSegment = true;
            } else {
                amount = m_audioChunk;
            }
        } else if (in.duration - position <= m_audioChunk) {
            amount = in.duration - position;
            turn.exhausted = true;
        } else {
            amount = m_audioChunk;
        }
    }
    // Milliseconds become whole frames, then bytes: 40 ms at 44100 Hz with blockAlign 4 gives 1764
    // frames, or 7056 bytes.
    const std::int64_t bytes = std::int64_t(amount * pcm.samplesPerSec * 0.001) * pcm.blockAlign;
    // The amount is zero or below when the sound is already level with the picture, or a marker
    // sits at the position. Any exhausted or newSegment flag set above still takes effect.
    if (bytes <= 0)
        return Step::Go;
    std::shared_ptr<IMediaSample> sample;
    // The source is read only when it has sound to carry. A writer with sound but no source sound
    // gets silence instead.
    if (m_audioOn) {
        const HRESULT hr = Guarded([&] { return reader.ReadAudioSample(amount, sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorReadSample, hr);
            return Step::EndPass;
        }
    }
    if (!sample && m_videoOn)
        sample = Silence(pcm, bytes); // sound the source does not have, as long as the picture
    else if (!sample)
        turn.exhausted = true;
    if (sample) {
        const HRESULT hr = Guarded([&] { return m_writer->WriteAudioSample(sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorWriteSample, hr);
            return Step::EndPass;
        }
    }
    return Step::Go;
}

// Builds a 16-bit sample whose rate, channels and block size come from pcm, all zero bytes. It
// returns null if the sample cannot be made, sized within int32 or given a buffer, and the caller
// then writes nothing.
std::shared_ptr<IMediaSample> CConversionRunner::Silence(const WaveFormat& pcm, std::int64_t bytes)
{
    std::shared_ptr<IMediaSample> sample = CreateMediaSample();
    if (!sample)
        return nullptr;
    CAudioStreamFormat format;
    format.codecId = 65536;
    format.sampleRate = int(pcm.samplesPerSec);
    format.channels = pcm.channels;
    format.blockAlign = pcm.blockAlign;
    format.bitsPerSample = 16;
    if (FAILED(sample->SetFormat(format)) || bytes > INT32_MAX || FAILED(sample->SetSize(std::int32_t(bytes)))
        || !sample->GetBuffer())
        return nullptr;
    std::fill_n(sample->GetBuffer(), bytes, std::uint8_t(0));
    return sample;
}

// Progress at most once a second; the callback may ask for a new file.
CConversionRunner::Step CConversionRunner::ReportProgress(const PassInputs& in)
{
    // Reports go out at most once per NowSeconds value. Between them only the cancel flag is
    // checked.
    const std::int64_t now = NowSeconds();
    if (now == m_lastReport)
        return Cancelled() ? Step::EndPass : Step::Go;
    m_lastReport = now;
    int action = 0;
    const double written = SegmentWritten();
    if (m_callback)
        m_callback->OnProgress(written, m_runDone + written, in.duration, in.runTotal, 0, 0, &action, &m_cancel);
    if (Cancelled())
        return Step::EndPass;
    // An action of 1 from the callback closes the current file and starts the next one.
    return action == 1 ? Step::NewSegment : Step::Go;
}
