#include "engine/MediaDecoder.h"

#include "engine/EngineLog.h"
#include "engine/FrameRotation.h"
#include "engine/MediaDemuxer.h"
#include "engine/VectorState.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
}

#include <algorithm>

namespace {

constexpr std::size_t kMaxQueuedPackets = 4096; // more unread packets of one stream is an error, not a wait
constexpr int kMaxDecodeErrors = 64;            // damaged packets in a row skipped before giving up
// Pictures up to this size decode on the caller's thread: their frames cost
// less than starting the decoder's threads and passing each frame between them
// (a thumbnail of a small clip would take several times as long).
constexpr int kOneThreadPixels = 352 * 288;
// Frame threads of a large picture's decoder in a file only looked at: a 1080p
// thumbnail, some 35 pictures decoded after the seek, came in 0.35 s on four
// and 0.38 s on eight threads.
constexpr int kLookingThreads = 4;

// Frame threads of a large picture's decoder for a use. Playing and
// converting take one per core: libavcodec's own count takes one more, and
// every thread holds a picture and its tables (some 9 MB at 1080p), while
// the player's scaler and a conversion's encoder keep the cores busy anyway.
int FrameThreads(CMediaDecoder::Use use)
{
    switch (use) {
    case CMediaDecoder::Use::Playing:
    case CMediaDecoder::Use::Converting:
        return av_cpu_count();
    case CMediaDecoder::Use::Looking:
        return std::min(av_cpu_count(), kLookingThreads);
    case CMediaDecoder::Use::Background:
        break;
    }
    return 1;
}

} // namespace

CMediaDecoder::CMediaDecoder(CMediaDemuxer& demuxer, std::function<bool()> stopped)
    : m_demuxer(demuxer), m_stopped(std::move(stopped))
{
}

void CMediaDecoder::SetStreams(int video, int audio)
{
    if (m_video.stream != video)
        m_video = Decoder();
    if (m_audio.stream != audio) {
        m_audio = Decoder();
        m_resampler.reset();
    }
    m_video.stream = video;
    m_audio.stream = audio;
    m_rotation = m_demuxer.Rotation(video);
    m_demuxer.Demux(video, audio);
}

void CMediaDecoder::Restart(double videoMs, double audioMs)
{
    for (Decoder* decoder : {&m_video, &m_audio}) {
        decoder->packets.clear();
        decoder->drained = false;
        decoder->ended = false;
        decoder->errors = 0;
        if (decoder->codec)
            avcodec_flush_buffers(decoder->codec.get());
    }
    m_demuxEnded = false;
    m_resampler.reset();
    m_audioStarted = false;
    m_lastVideoTime = -1.0;
    m_firstVideoTime = -1.0;
    m_videoSkipUntil = videoMs;
    m_audioSkipUntil = audioMs;
}

void CMediaDecoder::Clear()
{
    Restart(0.0, 0.0);
    m_video = Decoder();
    m_audio = Decoder();
}

void CMediaDecoder::DropResampler()
{
    m_resampler.reset();
}

HRESULT CMediaDecoder::Failed(int error, const char* step)
{
    return MediaErrorResult(error, step, m_demuxer.Path(), m_stopped());
}

HRESULT CMediaDecoder::OpenDecoder(Decoder& decoder)
{
    if (decoder.codec)
        return S_OK;
    if (decoder.stream < 0)
        return E_FAIL;
    const AVStream* st = m_demuxer.Format()->streams[decoder.stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        EngineLog(QStringLiteral("no decoder for %1 in %2")
                      .arg(QLatin1String(avcodec_get_name(st->codecpar->codec_id)), m_demuxer.Path()));
        return E_MEDIA_UNSUPPORTED;
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    int error = avcodec_parameters_to_context(context.get(), st->codecpar);
    if (error < 0)
        return Failed(error, "set up decoder");
    context->pkt_timebase = st->time_base;
    const bool small = context->width > 0 && context->height > 0
        && std::int64_t(context->width) * context->height <= kOneThreadPixels;
    context->thread_count = small ? 1 : std::max(1, FrameThreads(m_use));
    error = avcodec_open2(context.get(), codec, nullptr);
    if (error < 0)
        return Failed(error, "open decoder");
    decoder.codec = std::move(context);
    return S_OK;
}

// The decoder had no frame to give: note its end, count a damaged packet, or
// feed it the next packet (demuxing one when none waits, the end when the file
// has no more). S_OK asks the caller to try the decoder again.
HRESULT CMediaDecoder::FeedDecoder(Decoder& decoder, int error, const char* what)
{
    if (error == AVERROR_EOF) {
        decoder.ended = true;
        return S_FALSE;
    }
    if (error != AVERROR(EAGAIN)) {
        if (++decoder.errors > kMaxDecodeErrors)
            return Failed(error, what);
        return S_OK;
    }
    if (!decoder.packets.empty()) {
        PacketPtr packet = std::move(decoder.packets.front());
        decoder.packets.pop_front();
        if (&decoder == &m_video)
            decoder.codec->skip_frame = WellBeforeTarget(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        error = SendToDecoder(decoder.codec.get(), packet.get());
        if (error < 0 && error != AVERROR(EAGAIN) && ++decoder.errors > kMaxDecodeErrors)
            return Failed(error, what);
        return S_OK;
    }
    if (m_demuxEnded) {
        if (decoder.drained)
            return S_FALSE;
        SendToDecoder(decoder.codec.get(), nullptr);
        decoder.drained = true;
        return S_OK;
    }
    const HRESULT hr = DemuxPacket();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CMediaDecoder::ReceiveFrame(Decoder& decoder, AVFrame* frame, const char* what)
{
    for (;;) {
        if (m_stopped())
            return E_ABORT;
        const int error = avcodec_receive_frame(decoder.codec.get(), frame);
        if (error == 0) {
            decoder.errors = 0;
            return S_OK;
        }
        const HRESULT hr = FeedDecoder(decoder, error, what);
        if (hr != S_OK)
            return hr;
    }
}

// A picture shown well before the target of a restart is left out anyway:
// when no other picture refers to it, the decoder need not make it at all.
// The pictures near the target, and those of unknown time, are all made.
bool CMediaDecoder::WellBeforeTarget(const AVPacket& packet) const
{
    if (m_videoSkipUntil <= 0.0 || packet.pts == AV_NOPTS_VALUE)
        return false;
    const double frameDuration = std::max(1.0, m_demuxer.FrameDurationMs(m_video.stream));
    return m_demuxer.TimeOf(m_demuxer.Format()->streams[m_video.stream], packet.pts) + 3 * frameDuration
        <= m_videoSkipUntil;
}

HRESULT CMediaDecoder::DemuxPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    const int error = m_demuxer.ReadPacket(packet.get());
    if (error == AVERROR_EXIT || m_stopped())
        return E_ABORT;
    if (error < 0) {
        // A file cut short while it is read ends early: what it held is lost, not at its end.
        if (m_demuxer.CutShortWhileOpen()) {
            EngineLog(QStringLiteral("read %1: the file was cut short while it was read").arg(m_demuxer.Path()));
            return E_MEDIA_CHANGED;
        }
        // Damaged data at the end reads as the end: what came before stays usable.
        if (error != AVERROR_EOF)
            EngineLog(QStringLiteral("read %1: %2").arg(m_demuxer.Path(), FFmpegErrorText(error)));
        m_demuxEnded = true;
        return S_OK;
    }
    for (Decoder* decoder : {&m_video, &m_audio}) {
        if (decoder->stream < 0 || packet->stream_index != decoder->stream)
            continue;
        // Dropping packets would lose picture or sound without a word.
        if (decoder->packets.size() >= kMaxQueuedPackets) {
            EngineLog(QStringLiteral("read %1: more than %2 packets of stream %3 wait unread")
                          .arg(m_demuxer.Path())
                          .arg(kMaxQueuedPackets)
                          .arg(decoder->stream));
            return E_MEDIA_READ;
        }
        decoder->packets.push_back(std::move(packet));
        return S_OK;
    }
    return S_OK;
}

HRESULT CMediaDecoder::NextVideoFrame(FramePtr& result, double& timeMs)
{
    result.reset();
    HRESULT hr = OpenDecoder(m_video);
    if (FAILED(hr))
        return hr;
    const AVStream* stream = m_demuxer.Format()->streams[m_video.stream];
    const double frameDuration = m_demuxer.FrameDurationMs(m_video.stream);
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return E_OUTOFMEMORY;
    for (;;) {
        hr = ReceiveFrame(m_video, frame.get(), "decode video");
        if (hr != S_OK)
            return hr;
        const std::int64_t pts = frame->best_effort_timestamp;
        double time = m_lastVideoTime >= 0.0 ? m_lastVideoTime + frameDuration : m_videoSkipUntil;
        if (pts != AV_NOPTS_VALUE)
            time = m_demuxer.TimeOf(stream, pts);
        if (m_firstVideoTime < 0.0)
            m_firstVideoTime = time;
        m_lastVideoTime = time;
        // Frames before the target of a restart are decoded only to reach it.
        if (time + frameDuration <= m_videoSkipUntil + 0.001) {
            av_frame_unref(frame.get());
            continue;
        }
        timeMs = time;
        if (m_rotation != 0) {
            // Turned before anything sizes it, so a portrait clip stays upright.
            FramePtr turned = RotateFrame(frame.get(), m_rotation);
            if (!turned)
                return E_OUTOFMEMORY;
            frame = std::move(turned);
        }
        result = std::move(frame);
        return S_OK;
    }
}

HRESULT CMediaDecoder::DecodeAudio(std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out)
{
    HRESULT hr = OpenDecoder(m_audio);
    if (FAILED(hr))
        return hr;
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return E_OUTOFMEMORY;
    hr = ReceiveFrame(m_audio, frame.get(), "decode audio");
    if (hr != S_OK)
        return hr;
    return Resample(frame.get(), pcm, out);
}

// One decoded block converted straight onto the end of what waits to be handed out.
HRESULT CMediaDecoder::Resample(const AVFrame* frame, std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out)
{
    // A stream may change its channels or rate midway (a broadcast going from
    // stereo to surround, a block misread just after a seek): a conversion
    // made for other blocks would read planes this one does not have.
    const SoundShape shape = ShapeOf(*frame);
    if (m_resampler && !(shape == m_resamplerShape))
        m_resampler.reset();
    if (!m_resampler) {
        m_resamplerShape = shape;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, out.channels);
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        SwrContext* raw = nullptr;
        const int error = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, out.sampleRate, &inLayout,
                                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        m_resampler.reset(raw);
        if (error < 0 || swr_init(m_resampler.get()) < 0) {
            m_resampler.reset();
            return Failed(error < 0 ? error : AVERROR(EINVAL), "set up audio conversion");
        }
    }
    const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (capacity < 0)
        return E_FAIL;
    const std::size_t before = pcm.size();
    pcm.resize(before + std::size_t(capacity) * out.blockAlign);
    std::uint8_t* outData[1] = {pcm.data() + before};
    const int got = swr_convert(m_resampler.get(), outData, capacity,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) {
        pcm.resize(before);
        return Failed(got, "convert audio");
    }
    pcm.resize(before + std::size_t(got) * out.blockAlign);
    CutBeforeTarget(frame, pcm, before, out);
    return S_OK;
}

CMediaDecoder::SoundShape CMediaDecoder::ShapeOf(const AVFrame& frame)
{
    SoundShape shape;
    shape.rate = frame.sample_rate;
    shape.format = frame.format;
    shape.order = int(frame.ch_layout.order);
    shape.channels = frame.ch_layout.nb_channels;
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE || frame.ch_layout.order == AV_CHANNEL_ORDER_AMBISONIC)
        shape.mask = frame.ch_layout.u.mask;
    return shape;
}

// The first block after a restart starts at its own time: what lies before
// the target is cut, and a sound that begins after the target (later than
// the picture, as phones and cameras often write it) begins with silence, so
// that it stays in time with the picture.
void CMediaDecoder::CutBeforeTarget(const AVFrame* frame, std::vector<std::uint8_t>& pcm, std::size_t before,
                                    const CAudioStreamFormat& out)
{
    if (m_audioStarted)
        return;
    m_audioStarted = true;
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return;
    const double start = m_demuxer.TimeOf(m_demuxer.Format()->streams[m_audio.stream], pts);
    const double cut = m_audioSkipUntil - start;
    // A gap longer than this says more of the timestamps than of the sound.
    constexpr double kLongestLeadIn = 10000.0; // ms
    if (cut < 0.0 && -cut <= kLongestLeadIn) {
        const std::size_t bytes = std::size_t(-cut * out.sampleRate / 1000.0) * out.blockAlign;
        pcm.insert(pcm.begin() + std::ptrdiff_t(before), bytes, std::uint8_t(0));
        return;
    }
    if (cut <= 0.0)
        return;
    const std::size_t bytes = std::size_t(cut * out.sampleRate / 1000.0) * out.blockAlign;
    const auto from = pcm.begin() + std::ptrdiff_t(before);
    pcm.erase(from, from + std::ptrdiff_t(std::min(bytes, pcm.size() - before)));
    if (pcm.size() == before)
        m_audioStarted = false;
}
