// The writer's sound: its encoder (or the encoders of its pieces), the
// resampler that brings the samples to the encoder's rate, and the queue that
// cuts them into the encoder's frames.
#include "engine/MediaWriter.h"

#include "engine/ChunkedAudioEncoder.h"
#include "engine/CodecMap.h"
#include "engine/ContainerCodecs.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRealAudioCodec = 86039;

const AVCodec* AudioEncoderFor(int codecId)
{
    const AVCodecID id = FFmpegAudioCodec(codecId);
    if (id == AV_CODEC_ID_AAC)
        return avcodec_find_encoder_by_name("aac");
    // FFmpeg's own Vorbis encoder is experimental; the library is not.
    if (id == AV_CODEC_ID_VORBIS) {
        if (const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis"))
            return codec;
    }
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

// FFmpeg numbers every PCM flavour before the first ADPCM codec.
bool IsPcm(AVCodecID id)
{
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// A frame described for `samples` of the encoder's rate and channels, in
// `format`, without data.
FramePtr AudioFrameOf(const AVCodecContext& codec, AVSampleFormat format, int samples)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->nb_samples = samples;
    frame->format = format;
    frame->sample_rate = codec.sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec.ch_layout) < 0)
        return nullptr;
    return frame;
}

// An empty frame of samples.
FramePtr AudioFrame(const AVCodecContext& codec, AVSampleFormat format, int samples)
{
    FramePtr frame = AudioFrameOf(codec, format, samples);
    if (!frame || av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// A frame of `samples` whose planes lie in one buffer of the pool, which
// holds buffers of exactly that many samples.
FramePtr PooledAudioFrame(const AVCodecContext& codec, AVSampleFormat format, int samples, AVBufferPool* pool)
{
    FramePtr frame = AudioFrameOf(codec, format, samples);
    if (!frame)
        return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool);
    if (!frame->buf[0])
        return nullptr;
    if (av_samples_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, codec.ch_layout.nb_channels,
                               samples, format, 0)
        < 0)
        return nullptr;
    frame->extended_data = frame->data;
    return frame;
}

struct AudioEncoderSettings {
    const AVCodec* codec = nullptr;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t bitrate = 0;
    bool globalHeader = false;
};

// The encoder's own channel count nearest the wish (AMR is mono only).
int SupportedChannels(const AVCodec* codec, int wanted)
{
    if (!codec->ch_layouts || codec->ch_layouts[0].nb_channels == 0)
        return wanted;
    int best = codec->ch_layouts[0].nb_channels;
    for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels; ++layout) {
        if (std::abs(layout->nb_channels - wanted) < std::abs(best - wanted))
            best = layout->nb_channels;
    }
    return best;
}

// One audio encoder for the profile's sound. Every encoder of one stream is
// opened here, so that they all write the same stream.
CodecPtr OpenAudioCodec(const AudioEncoderSettings& settings, int& error)
{
    error = 0;
    const AVCodec* codec = settings.codec;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    context->sample_rate = settings.sampleRate > 0 ? settings.sampleRate : 44100;
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        for (const int* r = codec->supported_samplerates; *r; ++r) {
            if (std::abs(*r - context->sample_rate) < std::abs(best - context->sample_rate))
                best = *r;
        }
        context->sample_rate = best;
    }
    const int channels = SupportedChannels(codec, std::clamp(settings.channels > 0 ? settings.channels : 2, 1, 8));
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // Our samples are 16-bit: LAME hears them the same in its 16-bit format,
    // which holds them in half the memory of its first, 32-bit one.
    if (codec->id == AV_CODEC_ID_MP3 && codec->sample_fmts) {
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_S16P)
                context->sample_fmt = *f;
        }
    }
    // PCM takes its rate from the samples; a bitrate stored with it means nothing.
    if (settings.bitrate > 0 && !IsPcm(codec->id))
        context->bit_rate = settings.bitrate;
    context->time_base = AVRational{1, context->sample_rate};
    if (settings.globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    error = avcodec_open2(context.get(), codec, nullptr);
    if (error < 0)
        return nullptr;
    return context;
}

// libvorbis takes only the bitrates its tuning covers at the rate and the
// channels (128 kbit/s at 8000 Hz, 32 kbit/s in stereo at 48000 Hz are
// refused): the nearest bitrate it takes stands in, and stays in the settings
// for every further encoder of the stream.
CodecPtr OpenAudioCodecNearBitrate(AudioEncoderSettings& settings, int& error)
{
    CodecPtr context = OpenAudioCodec(settings, error);
    // Other encoders say which bitrates they take, and the run tells the user.
    if (context || error != AVERROR(EINVAL) || settings.bitrate <= 0 || settings.codec->id != AV_CODEC_ID_VORBIS)
        return context;
    const std::int64_t wanted = settings.bitrate;
    for (int k = 1; k <= 24; ++k) {
        const double step = std::pow(1.1, k);
        for (const double factor : {1.0 / step, step}) {
            settings.bitrate = std::llround(double(wanted) * factor);
            int refused = 0;
            if ((context = OpenAudioCodec(settings, refused))) {
                EngineLog(QStringLiteral("audio bitrate %1 refused by %2, %3 used")
                              .arg(wanted)
                              .arg(QLatin1String(settings.codec->name))
                              .arg(settings.bitrate));
                error = 0;
                return context;
            }
        }
    }
    settings.bitrate = wanted;
    return nullptr;
}

} // namespace

HRESULT CMediaWriter::OpenAudioEncoder()
{
    const auto audio = ProfileAudio(0);
    if (!audio)
        return S_OK;
    AudioEncoderSettings settings;
    settings.codec = AudioEncoderFor(audio->GetCodecId());
    settings.sampleRate = audio->GetSampleRate();
    settings.channels = audio->GetChannels();
    settings.bitrate = audio->GetBitrate();
    // RealAudio is written by the machine's RealAudio coder, whose flavor
    // decides the rates.
    const auto* real = dynamic_cast<const IRealAudioSettings*>(audio.get());
    RealAudioFlavorChoice flavor;
    if (real && audio->GetCodecId() == kRealAudioCodec && FindRealAudioFlavor(real->GetFlavor(), flavor)) {
        settings.codec = avcodec_find_encoder_by_name(flavor.encoder);
        settings.sampleRate = flavor.sampleRate;
        settings.channels = flavor.channels;
        settings.bitrate = flavor.bitrate;
    }
    if (!settings.codec)
        return NoEncoder("audio", audio->GetCodecName(), audio->GetCodecId());
    settings.globalHeader = MuxerWantsGlobalHeader();
    int error = 0;
    CodecPtr context = OpenAudioCodecNearBitrate(settings, error);
    if (!context)
        return error < 0 ? Fail(error, "open audio encoder") : E_OUTOFMEMORY;
    // A file of sound alone is encoded in pieces, one at a time on each core
    // the program may run on; with pictures the picture encoder sets the pace.
    // Each piece in flight holds its encoder and its packets (some 2.5 MB):
    // six already finish in well under half the time of one encoder.
    // The cores this process may run on (libavutil counts them as the affinity
    // allows): more encoders than that only share them and hold more memory.
    const int threads = std::min(6, av_cpu_count());
    m_queueFormat = context->sample_fmt;
    if (!m_video && threads > 1 && CChunkedAudioEncoder::CanEncode(*context)) {
        m_chunked = std::make_unique<CChunkedAudioEncoder>(
            *context, [settings](int& failure) { return OpenAudioCodec(settings, failure); },
            [this](AVPacket& packet) { return MuxPacket(packet, m_audio.get(), m_audioStream); }, threads,
            CChunkedAudioEncoder::DefaultLayout(*context),
            // A stop is seen by the run once the sample is written.
            [this] { RunWaiting(); });
        if (m_expectedDuration > 0.0 && std::isfinite(m_expectedDuration))
            m_chunked->ExpectFrames(std::int64_t(m_expectedDuration * 0.001 * context->sample_rate) /
                                    std::max(1, context->frame_size));
        // Our samples are 16-bit: the pieces hold them so until their encoder takes them.
        m_queueFormat = CChunkedAudioEncoder::FeedFormat(*context);
        // The pieces keep their frames a while and let go of them on other
        // threads: buffers taken back spare the allocator and the page faults
        // of a fresh buffer at every frame.
        const int bytes = av_samples_get_buffer_size(nullptr, context->ch_layout.nb_channels, context->frame_size,
                                                     m_queueFormat, 0);
        if (bytes > 0)
            m_framePool.reset(av_buffer_pool_init(std::size_t(bytes), nullptr));
    }
    m_fifo.reset(av_audio_fifo_alloc(m_queueFormat, context->ch_layout.nb_channels, 4096));
    if (!m_fifo)
        return E_OUTOFMEMORY;
    m_audio = std::move(context);
    return S_OK;
}

HRESULT CMediaWriter::DrainAudioFifo(bool flush)
{
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    const bool smallLast = m_audio->codec->capabilities
        & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int available = av_audio_fifo_size(m_fifo.get());
        const int count = std::min(available, frameSize);
        const int samples = (count < frameSize && !smallLast) ? frameSize : count;
        // The encoder has let go of the last frame once it gave its packets:
        // its buffer takes the next one. Pieces keep theirs.
        if (m_chunked && m_framePool && samples == frameSize) {
            m_audioFrame = PooledAudioFrame(*m_audio, m_queueFormat, samples, m_framePool.get());
            if (!m_audioFrame)
                return E_OUTOFMEMORY;
        } else if (m_chunked || !m_audioFrame || m_audioFrame->nb_samples != samples
                   || !av_frame_is_writable(m_audioFrame.get())) {
            m_audioFrame = AudioFrame(*m_audio, m_queueFormat, samples);
            if (!m_audioFrame)
                return E_OUTOFMEMORY;
        }
        AVFrame* frame = m_audioFrame.get();
        if (frame->nb_samples > count)
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, m_audio->ch_layout.nb_channels,
                                   m_queueFormat);
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), count) < count)
            return E_FAIL;
        frame->pts = m_audioEncoded;
        m_audioEncoded += frame->nb_samples;
        if (m_chunked) {
            const int error = m_chunked->Add(std::move(m_audioFrame));
            if (error < 0)
                return Fail(error, "encode audio");
            continue;
        }
        const HRESULT hr = Encode(m_audio.get(), m_audioStream, frame, "encode audio");
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CMediaWriter::WriteAudioSample(const std::shared_ptr<IMediaSample>& sample)
{
    if (!m_open)
        return E_UNEXPECTED;
    if (FAILED(m_writeError))
        return m_writeError;
    if (!sample)
        return E_POINTER;
    const CAudioStreamFormat format = sample->GetFormat();
    if (format.sampleRate <= 0 || format.channels <= 0 || format.channels > 8)
        return E_INVALIDARG;
    const int align = format.channels * 2;
    const int frames = sample->GetSize() / align;
    if (frames <= 0)
        return S_OK;
    if (!m_audio) {
        if (m_inputRate == 0)
            m_inputRate = format.sampleRate;
        if (format.sampleRate == m_inputRate)
            m_audioReceived += frames;
        return S_OK;
    }
    if (!m_resampler || format.sampleRate != m_inputRate || format.channels != m_inputChannels) {
        if (m_resampler) {
            // A change of format keeps the time written: count at the new rate from here.
            m_audioReceived = std::llround(double(m_audioReceived) * format.sampleRate / m_inputRate);
        }
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, format.channels);
        SwrContext* raw = nullptr;
        int error = swr_alloc_set_opts2(&raw, &m_audio->ch_layout, m_queueFormat, m_audio->sample_rate,
                                        &inLayout, AV_SAMPLE_FMT_S16, format.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        m_resampler.reset(raw);
        if (error < 0 || swr_init(m_resampler.get()) < 0) {
            m_resampler.reset();
            return Fail(error < 0 ? error : AVERROR(EINVAL), "set up audio conversion");
        }
        m_inputRate = format.sampleRate;
        m_inputChannels = format.channels;
    }
    const int capacity = swr_get_out_samples(m_resampler.get(), frames);
    if (capacity < 0)
        return E_FAIL;
    if (!m_converted || m_converted->nb_samples < capacity) {
        m_converted = AudioFrame(*m_audio, m_queueFormat, std::max(capacity, 1));
        if (!m_converted)
            return E_OUTOFMEMORY;
    }
    const std::uint8_t* in[1] = {sample->GetBuffer()};
    // GetBuffer is not const on the interface; the sample is only read.
    const int got = swr_convert(m_resampler.get(), m_converted->extended_data, capacity, in, frames);
    if (got < 0)
        return Fail(got, "convert audio");
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_converted->extended_data), got) < got)
        return E_OUTOFMEMORY;
    m_audioReceived += frames;
    const HRESULT hr = DrainAudioFifo(false);
    if (FAILED(hr))
        m_writeError = hr;
    return hr;
}

double CMediaWriter::GetAudioWritten()
{
    return m_inputRate > 0 ? double(m_audioReceived) * 1000.0 / m_inputRate : 0.0;
}

// What the resampler still holds goes onto the end of the queue.
void CMediaWriter::FlushResampler()
{
    if (!m_resampler)
        return;
    const int capacity = swr_get_out_samples(m_resampler.get(), 0);
    if (capacity <= 0)
        return;
    std::uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, m_audio->ch_layout.nb_channels, capacity,
                                           m_queueFormat, 0) < 0)
        return;
    const int got = swr_convert(m_resampler.get(), planes, capacity, nullptr, 0);
    if (got > 0)
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), got);
    av_freep(&planes[0]);
    av_freep(&planes);
}
