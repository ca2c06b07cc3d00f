// The reader side of CMediaFile: chosen streams, output formats, restarts and
// the samples handed out. Every call here runs under the read lock.
#include "engine/MediaFile.h"

#include "engine/ComponentFactory.h"
#include "engine/EngineLog.h"
#include "engine/MediaBuffer.h"
#include "engine/MediaDecoder.h"
#include "engine/MediaDemuxer.h"
#include "engine/MediaEngine.h"
#include "engine/RunInterrupt.h"
#include "engine/VideoFrame.h"

#include <algorithm>
#include <cmath>

// The read-ahead is stopped before the interrupt is swapped, so no sound is being decoded ahead
// while the stop that reads wait on changes.
void CMediaFile::SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt)
{
    const std::lock_guard read(m_read);
    StopReadAhead();
    m_interrupt = interrupt;
}

// ---------------------------------------------------------------- streams

void CMediaFile::ChooseStreams(int video, int audio)
{
    const int videoCount = int(m_demuxer->VideoStreams().size());
    const int audioCount = int(m_demuxer->AudioStreams().size());
    // An index out of range falls back to the first stream, or to -1 when the file has none of
    // that kind: with two video streams, video 3 gives 0; with none, it gives -1.
    m_selectedVideo = video >= 0 && video < videoCount ? video : (videoCount > 0 ? 0 : -1);
    m_selectedAudio = audio >= 0 && audio < audioCount ? audio : (audioCount > 0 ? 0 : -1);
    PrepareStreams();
    // A new choice of streams always starts reading again from the beginning.
    ResetReading(0.0, 0.0);
}

void CMediaFile::PrepareStreams()
{
    StopReadAhead();
    // The selection counts only streams of one kind; VideoStreams() and AudioStreams() map it to
    // the demuxer's own stream index.
    const int video = m_selectedVideo >= 0 ? m_demuxer->VideoStreams()[m_selectedVideo] : -1;
    const int audio = m_selectedAudio >= 0 ? m_demuxer->AudioStreams()[m_selectedAudio] : -1;
    // A reader made for one role demuxes nothing of the other.
    const int readAudio = m_readAudio ? audio : -1;
    // Buffered sound belongs to the stream that decoded it, so it is dropped only when the audio
    // stream actually changes.
    if (m_decoder->AudioStream() != readAudio)
        m_pcm.clear();
    m_decoder->SetStreams(m_readVideo ? video : -1, readAudio);
}

void CMediaFile::ResetReading(double videoMs, double audioMs)
{
    StopReadAhead();
    // The read-ahead must stop before the decoder restarts, so that no other thread is decoding
    // from it meanwhile; the pending frame and buffered sound belong to the old position.
    m_decoder->Restart(videoMs, audioMs);
    m_pendingFrame.reset();
    m_pcm.clear();
}

int CMediaFile::SelectedVideoStream() const
{
    return m_selectedVideo >= 0 ? m_demuxer->VideoStreams()[m_selectedVideo] : -1;
}

CVideoStreamFormat CMediaFile::SelectedVideoFormat() const
{
    // This reads m_summary without its mutex. That is enough because the summary is only written
    // with both locks held, and the read lock is held here.
    return m_selectedVideo >= 0 ? m_summary.videoFormats[m_selectedVideo] : CVideoStreamFormat();
}

HRESULT CMediaFile::SelectVideoStream(std::int32_t index)
{
    const std::lock_guard read(m_read);
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    if (index < 0 || index >= int(m_demuxer->VideoStreams().size()))
        return E_INVALIDARG;
    // Choosing the stream already selected changes nothing and keeps the decoder, current frame
    // and position as they are.
    if (index != m_selectedVideo) {
        m_selectedVideo = index;
        PrepareStreams();
        // Pictures of the old stream go; GetCurrentFrame decodes a new one at the video position
        // when asked.
        m_currentFrame.reset();
        m_pendingFrame.reset();
        // The summary is written while the read lock is still held, keeping the rule that both
        // locks guard every write.
        const std::lock_guard lock(m_summaryMutex);
        m_summary.selectedVideo = index;
    }
    return S_OK;
}

HRESULT CMediaFile::SelectAudioStream(std::int32_t index)
{
    const std::lock_guard read(m_read);
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    if (index < 0 || index >= int(m_demuxer->AudioStreams().size()))
        return E_INVALIDARG;
    if (index != m_selectedAudio) {
        m_selectedAudio = index;
        PrepareStreams();
        const std::lock_guard lock(m_summaryMutex);
        m_summary.selectedAudio = index;
    }
    return S_OK;
}

// ---------------------------------------------------------------- output formats

HRESULT CMediaFile::SetVideoOutputFormat(const CVideoStreamFormat& format)
{
    const std::lock_guard read(m_read);
    // The summary takes the new format only when the processor accepts it.
    const HRESULT hr = m_processor.SetOutputFormat(format);
    if (SUCCEEDED(hr)) {
        const std::lock_guard lock(m_summaryMutex);
        m_summary.videoOutput = format;
    }
    return hr;
}

HRESULT CMediaFile::SetAudioOutputFormat(const CAudioStreamFormat& format)
{
    const std::lock_guard read(m_read);
    // Zero passes, since it means "as the source"; 9 channels or a rate of 500000 is refused.
    if (format.sampleRate < 0 || format.sampleRate > 384000 || format.channels < 0 || format.channels > 8)
        return E_INVALIDARG;
    if (Busy())
        return E_UNEXPECTED;
    StopReadAhead();
    // Sound decoded ahead in the old format may reach seconds past what was
    // handed out: the new format starts where the sound stands instead.
    const bool decodedAhead = DecodesAudioAhead() && !m_pcm.empty();
    {
        const std::lock_guard lock(m_summaryMutex);
        m_summary.audioOutput = format;
    }
    // The resampler is dropped so that the next decode builds one for the new format.
    m_decoder->DropResampler();
    m_pcm.clear();
    // A failed restart is only logged; the call still answers S_OK and the sound continues from
    // wherever the decoder stands.
    if (decodedAhead && FAILED(RestartAt(m_audioPosition)))
        EngineLog(QStringLiteral("read %1: the sound goes on after a gap").arg(m_path));
    return S_OK;
}

// ---------------------------------------------------------------- positions

double CMediaFile::GetVideoPosition()
{
    const std::lock_guard read(m_read);
    return m_videoPosition;
}

double CMediaFile::GetAudioPosition()
{
    const std::lock_guard read(m_read);
    return m_audioPosition;
}

HRESULT CMediaFile::Restart(double ms)
{
    const std::lock_guard read(m_read);
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    return RestartAt(ms);
}

HRESULT CMediaFile::RestartAt(double videoMs, double audioMs)
{
    // Any restart reopens the decoders, so a later read need not resume them again.
    m_decodersFreed = false;
    // A negative or non-finite video time becomes 0, and a bad audio time follows the video time:
    // Restart(-5) puts both at 0.
    if (videoMs < 0.0 || !std::isfinite(videoMs))
        videoMs = 0.0;
    if (audioMs < 0.0 || !std::isfinite(audioMs))
        audioMs = videoMs;
    // The seek goes to the earlier time so that both streams can reach their targets from there.
    double seekTo = std::min(videoMs, audioMs);
    // Seeking by byte position (program streams) may land after the target:
    // then go back further until the first frame is not later than the target.
    for (int attempt = 0; attempt < 6; ++attempt) {
        StopReadAhead();
        HRESULT hr = m_demuxer->Seek(seekTo);
        if (FAILED(hr))
            return hr;
        PrepareStreams();
        ResetReading(videoMs, audioMs);
        m_videoPosition = videoMs;
        m_audioPosition = audioMs;
        // Without a video stream, or with a target at the start, there is no first frame to check.
        if (m_decoder->VideoStream() < 0 || videoMs <= 0.0)
            break;
        FramePtr frame;
        double time = 0.0;
        hr = m_decoder->NextVideoFrame(frame, time);
        if (FAILED(hr))
            return hr;
        // Landing after the last key picture decodes nothing at all: as late.
        const bool nothing = !frame && m_decoder->FirstVideoTime() < 0.0;
        // Landing exactly at 0 cannot be late, since there is nowhere further back to seek; 0.001
        // ms absorbs rounding.
        const bool late = (m_decoder->FirstVideoTime() > videoMs + 0.001 || nothing) && seekTo > 0.0;
        if (!late || attempt == 5) {
            // The frame decoded to check the landing is kept, so the next video read hands it out
            // instead of losing it. On the sixth try a late frame is accepted.
            m_pendingFrame = std::move(frame);
            m_pendingTime = time;
            break;
        }
        seekTo = std::max(0.0, seekTo - 1000.0 * (1 << attempt));
    }
    return S_OK;
}

// Positions stay as they are, so ResumeDecoders can reopen the decoders at the point where reading
// stopped.
HRESULT CMediaFile::FreeDecoders()
{
    const std::lock_guard read(m_read);
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    StopReadAhead();
    m_decoder->Clear();
    m_pendingFrame.reset();
    m_currentFrame.reset();
    m_pcm.clear();
    m_decodersFreed = true;
    return S_OK;
}

std::int32_t CMediaFile::GetDecoderThreads()
{
    const std::lock_guard read(m_read);
    return m_decoder->VideoThreads();
}

// Both streams restart at their own positions; with one stream, that stream's position is used for
// both.
HRESULT CMediaFile::ResumeDecoders()
{
    if (!m_decodersFreed)
        return S_OK;
    const bool video = m_readVideo && m_selectedVideo >= 0;
    const bool audio = m_readAudio && m_selectedAudio >= 0;
    if (video && audio)
        return RestartAt(m_videoPosition, m_audioPosition);
    return RestartAt(video ? m_videoPosition : m_audioPosition);
}

// ---------------------------------------------------------------- pictures

HRESULT CMediaFile::NextVideoFrame(FramePtr& frame, double& timeMs)
{
    // Video decoding uses the same decoder as the read-ahead, so the read-ahead is stopped first.
    StopReadAhead();
    frame.reset();
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    if (m_selectedVideo < 0)
        return E_FAIL;
    if (const HRESULT hr = ResumeDecoders(); FAILED(hr))
        return hr;
    // A frame left by a restart or a seek comes out before anything new is decoded.
    if (m_pendingFrame) {
        frame = std::move(m_pendingFrame);
        timeMs = m_pendingTime;
        return S_OK;
    }
    return m_decoder->NextVideoFrame(frame, timeMs);
}

HRESULT CMediaFile::ReadVideoSample(std::shared_ptr<IMediaSample>& sample)
{
    const std::lock_guard read(m_read);
    sample.reset();
    if (Busy())
        return E_UNEXPECTED;
    FramePtr frame;
    double time = 0.0;
    HRESULT hr = NextVideoFrame(frame, time);
    // S_FALSE at the end of the stream is passed on with no sample.
    if (hr != S_OK)
        return hr;
    const CVideoStreamFormat source = SelectedVideoFormat();
    std::shared_ptr<IVideoFrame> picture;
    hr = m_processor.ProcessFrame(frame.get(), source.aspectX, source.aspectY, time, picture);
    if (FAILED(hr))
        return hr;
    // When the processor gives no picture, the decoded frame is handed out unconverted, with the
    // source's aspect.
    if (!picture)
        picture = std::make_shared<CVideoFrame>(frame.get(), time, source.aspectX, source.aspectY);
    double duration = m_demuxer->FrameDurationMs(SelectedVideoStream());
    // A picture shown far longer than the stream's rate says (a slide, the
    // last picture of an animation) keeps its own time, so that nothing after
    // it takes its place early and a lone last slide is not cut to one frame.
    // Pictures near the rate (pulled-down film) keep the rate's time.
    const double own = m_demuxer->OwnFrameDurationMs(SelectedVideoStream(), frame.get());
    // At 25 frames per second (40 ms), a slide shown for 5000 ms keeps 5000, while a 50 ms
    // pulled-down frame stays at 40 because 50 < 80.
    if (own >= 2.0 * duration)
        duration = own;
    auto buffer = std::make_shared<CMediaBuffer>(picture);
    buffer->SetStart(time);
    buffer->SetDuration(duration);
    buffer->SetEnd(time + duration);
    // The next video sample starts where this one ends.
    m_videoPosition = time + duration;
    m_currentFrame = picture;
    sample = buffer;
    return S_OK;
}

// The frame shown at ms, kept as the current frame; the reader hands it out next.
HRESULT CMediaFile::SeekFrame(double ms)
{
    HRESULT hr = RestartAt(ms);
    if (FAILED(hr))
        return hr;
    FramePtr frame;
    double time = 0.0;
    hr = NextVideoFrame(frame, time);
    if (FAILED(hr))
        return hr;
    if (!frame) {
        m_currentFrame.reset();
        // Nothing decodes at that time, for example past the end.
        return S_FALSE;
    }
    const CVideoStreamFormat format = SelectedVideoFormat();
    m_currentFrame = std::make_shared<CVideoFrame>(frame.get(), time, format.aspectX, format.aspectY);
    // The same frame is also left pending, so the next ReadVideoSample starts with the frame shown
    // at ms.
    m_pendingFrame = std::move(frame);
    m_pendingTime = time;
    return S_OK;
}

HRESULT CMediaFile::Seek(double ms)
{
    const std::lock_guard read(m_read);
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    if (m_selectedVideo < 0)
        return E_FAIL;
    return SeekFrame(ms);
}

HRESULT CMediaFile::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    const std::lock_guard read(m_read);
    frame.reset();
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    // After a stream change or FreeDecoders there is no current frame. It is decoded again at the
    // video position, which also restarts reading there.
    if (!m_currentFrame) {
        if (m_selectedVideo < 0)
            return E_FAIL;
        const HRESULT hr = SeekFrame(m_videoPosition);
        if (FAILED(hr))
            return hr;
    }
    if (!m_currentFrame)
        return S_FALSE;
    // Pictures in formats without a code go out as planar 4:2:0.
    if (m_currentFrame->GetFormat().pixelFormat == kPixelFormatSource) {
        CVideoProcessor converter;
        CVideoStreamFormat target;
        target.pixelFormat = kPixelFormatYuv420;
        converter.SetOutputFormat(target);
        std::shared_ptr<IVideoFrame> converted;
        // The converted frame replaces the current one, so the conversion runs once. If it fails,
        // the unconverted frame is handed out.
        if (SUCCEEDED(converter.Process(m_currentFrame, converted)) && converted)
            m_currentFrame = converted;
    }
    frame = m_currentFrame;
    return S_OK;
}

// ---------------------------------------------------------------- sound

bool CMediaFile::DecodesAudioAhead() const
{
    // Discs and pipes can stall a read: those stay on the caller's thread,
    // where a stop and the window's wait hook reach them.
    return !m_readVideo && m_decoder->AudioStream() >= 0 && !m_dvd && m_demuxer->CanSeek();
}

void CMediaFile::StopReadAhead()
{
    // m_pcm is handed to Stop along with the stop request.
    m_readAhead.Stop(m_pcm);
}

HRESULT CMediaFile::ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample)
{
    const std::lock_guard read(m_read);
    sample.reset();
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen())
        return E_MEDIA_NOT_OPEN;
    if (m_selectedAudio < 0)
        return E_FAIL;
    // Written as !(x > 0) so that NaN is refused as well as zero and negatives.
    if (!(amountMs > 0.0) || !std::isfinite(amountMs))
        return E_INVALIDARG;
    const CAudioStreamFormat out = GetAudioOutputFormat();
    if (out.sampleRate <= 0 || out.channels <= 0)
        return E_FAIL;
    if (const HRESULT hr = ResumeDecoders(); FAILED(hr))
        return hr;
    // Whole sample frames times bytes per frame: 20 ms at 48000 Hz with blockAlign 4 gives 960 × 4
    // = 3840 bytes. 0.01 ms truncates to 0 frames and is refused.
    const std::size_t wanted = std::size_t(amountMs * out.sampleRate / 1000.0) * out.blockAlign;
    if (wanted == 0)
        return E_INVALIDARG;
    if (DecodesAudioAhead()) {
        // The worker starts once and only while sound remains. It captures the format by value, so
        // a later format change needs a restart, which SetAudioOutputFormat does.
        if (!m_readAhead.IsRunning() && !m_decoder->AudioEnded())
            m_readAhead.Start([this, out](std::vector<std::uint8_t>& pcm) { return m_decoder->DecodeAudio(pcm, out); });
        // Take waits for the wanted bytes, and that wait is bound to the run's interrupt.
        const HRESULT hr = m_readAhead.Take(m_pcm, wanted, m_interrupt.get());
        if (FAILED(hr))
            return hr;
    }
    // Any shortfall is decoded on this thread until there is enough, the sound ends, or the
    // decoder answers S_FALSE.
    while (m_pcm.size() < wanted && !m_decoder->AudioEnded()) {
        const HRESULT hr = m_decoder->DecodeAudio(m_pcm, out);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            break;
    }
    if (m_pcm.empty())
        return S_FALSE;
    // The last block before the end may be shorter than the amount asked for; the rest stays in
    // m_pcm for the next call.
    const std::size_t bytes = std::min(wanted, m_pcm.size());
    std::vector<std::uint8_t> block(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(bytes));
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(bytes));
    sample = CMediaBuffer::Sound(out, std::move(block), m_audioPosition);
    return S_OK;
}

std::shared_ptr<IMediaFile> CreateMediaFile()
{
    // FFmpeg's own chatter about damaged data stays out of the way; the
    // engine logs each failure once itself.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    return CreateComponent<IMediaFile>(ComponentClass::MediaFile, [] { return std::make_shared<CMediaFile>(); });
}
