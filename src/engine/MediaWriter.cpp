// Long file: one writer per output with its encoders, resampler and muxer, which share their timing state.
#include "engine/MediaWriter.h"

#include "engine/ChunkedAudioEncoder.h"
#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/ContainerCodecs.h"
#include "engine/ConversionInterfaces.h"
#include "engine/EngineLog.h"
#include "engine/FFmpegComplaints.h"
#include "engine/OutputFiles.h"
#include "engine/ProfileComponents.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"
#include "engine/Scaler.h"
#include "engine/VideoEncodeThread.h"
#include "engine/VideoFrame.h"
#include "engine/X264VectorCode.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kDefaultFrameRate = 30.0;
constexpr const char* kCreateFile = "create file";

std::shared_ptr<IVideoFormat> FirstVideo(const std::shared_ptr<IProfile>& profile, int index)
{
    return profile && index < profile->GetVideoStreamCount() ? profile->GetVideoStream(index) : nullptr;
}

std::shared_ptr<IAudioFormat> FirstAudio(const std::shared_ptr<IProfile>& profile, int index)
{
    return profile && index < profile->GetAudioStreamCount() ? profile->GetAudioStream(index) : nullptr;
}

AVRational RateOf(double fps)
{
    if (!(fps > 0.0) || fps > 1000.0)
        fps = kDefaultFrameRate;
    // 29.97 and friends come out as 30000/1001.
    for (const int base : {24, 25, 30, 48, 50, 60}) {
        if (std::fabs(fps - base * 1000.0 / 1001.0) < 0.01)
            return AVRational{base * 1000, 1001};
    }
    return av_d2q(fps, 100000);
}

constexpr int kRealAudioCodec = 86039;

// A picture side as the encoder takes it: RealVideo 1.0 codes whole
// macroblocks, RealVideo G2 multiples of 4, the rest even sides.
int PictureSide(int value, int fallback, AVCodecID codec)
{
    const int step = codec == AV_CODEC_ID_RV10 ? 16 : codec == AV_CODEC_ID_RV20 ? 4 : 2;
    if (value <= 0)
        value = fallback;
    return std::max(step, value - value % step);
}

const char* MotionMethodName(int method)
{
    switch (method) {
    case 0: return "dia";
    case 2: return "umh";
    case 3: return "esa";
    default: return "hex";
    }
}

const char* DirectModeName(int mode)
{
    switch (mode) {
    case 0: return "none";
    case 2: return "temporal";
    case 3: return "auto";
    default: return "spatial";
    }
}

QString PartitionNames(std::uint32_t partitions)
{
    QStringList names;
    if (partitions & 0x01)
        names << QStringLiteral("i4x4");
    if (partitions & 0x02)
        names << QStringLiteral("i8x8");
    if (partitions & 0x10)
        names << QStringLiteral("p8x8");
    if (partitions & 0x20)
        names << QStringLiteral("p4x4");
    if (partitions & 0x100)
        names << QStringLiteral("b8x8");
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

// The x264 options of the H.264 settings. Frame threads only: a stream in
// slices is more than the hand-held players decode.
QString X264Params(const IH264EncoderSettings& h, bool firstPass)
{
    QStringList p;
    p << QStringLiteral("sliced-threads=0");
    p << QStringLiteral("cabac=%1").arg(h.GetCabac() ? 1 : 0);
    if (h.GetDeblocking())
        p << QStringLiteral("deblock=%1,%2").arg(h.GetDeblockStrength()).arg(h.GetDeblockThreshold());
    else
        p << QStringLiteral("no-deblock=1");
    p << QStringLiteral("b-adapt=%1").arg(h.GetAdaptiveBFrames() ? 1 : 0);
    p << QStringLiteral("b-bias=%1").arg(h.GetBFrameBias());
    p << QStringLiteral("b-pyramid=%1").arg(h.GetBFrameReferences() ? QStringLiteral("normal") : QStringLiteral("none"));
    p << QStringLiteral("8x8dct=%1").arg(h.GetTransform8x8() ? 1 : 0);
    p << QStringLiteral("weightb=%1").arg(h.GetWeightedBiPrediction() ? 1 : 0);
    p << QStringLiteral("partitions=%1").arg(PartitionNames(h.GetPartitions()));
    p << QStringLiteral("direct=%1").arg(QLatin1String(DirectModeName(h.GetDirectMode())));
    p << QStringLiteral("me=%1").arg(QLatin1String(MotionMethodName(h.GetMotionMethod())));
    p << QStringLiteral("merange=%1").arg(std::clamp(h.GetMotionRange(), 4, 64));
    p << QStringLiteral("subme=%1").arg(std::clamp(h.GetSubpelRefine(), 0, 11));
    p << QStringLiteral("chroma-me=%1").arg(h.GetChromaMotion() ? 1 : 0);
    p << QStringLiteral("mixed-refs=%1").arg(h.GetMixedRefs() ? 1 : 0);
    p << QStringLiteral("trellis=%1").arg(std::clamp(h.GetTrellis(), 0, 2));
    p << QStringLiteral("nr=%1").arg(std::max(0, h.GetNoiseReduction()));
    p << QStringLiteral("scenecut=%1").arg(h.GetSceneCutThreshold());
    if (h.GetRateVariability() >= 0.0 && h.GetRateVariability() <= 1.0)
        p << QStringLiteral("qcomp=%1").arg(h.GetRateVariability());
    // A first pass only gathers statistics: x264's own fast first-pass settings.
    if (firstPass)
        p << QStringLiteral("subme=%1:partitions=none:me=dia:ref=1:trellis=0").arg(std::min(2, h.GetSubpelRefine()));
    if (const QString code = X264VectorCode(); !code.isEmpty())
        p << QStringLiteral("asm=%1").arg(code);
    return p.join(QLatin1Char(':'));
}

const AVCodec* VideoEncoderFor(int codecId)
{
    const AVCodecID id = FFmpegVideoCodec(codecId);
    if (id == AV_CODEC_ID_H264)
        return avcodec_find_encoder_by_name("libx264");
    if (id == AV_CODEC_ID_MPEG4)
        return avcodec_find_encoder_by_name("mpeg4");
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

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

// The H.264 settings on libx264's context and options; a first pass that only
// gathers statistics looks at one reference frame.
void ApplyH264Settings(const IH264EncoderSettings& h264, int bitrate, bool firstPass, AVCodecContext* context,
                       AVDictionary** options)
{
    if (h264.GetThreads() > 0)
        context->thread_count = h264.GetThreads();
    if (h264.GetRateMode() == 0)
        av_dict_set_int(options, "qp", std::clamp(h264.GetQuantizer(), 0, 51), 0);
    else if (bitrate > 0)
        context->bit_rate = bitrate;
    context->gop_size = std::max(1, h264.GetMaxIdrInterval());
    context->keyint_min = std::max(1, h264.GetMinIdrInterval());
    context->max_b_frames = std::clamp(h264.GetMaxBFrames(), 0, 16);
    context->refs = firstPass ? 1 : std::clamp(h264.GetMaxRefFrames(), 1, 16);
    context->level = h264.GetLevel();
    // 51 is the coarsest quantizer H.264 codes; past it x264 drops more of
    // each picture, which is how it reaches a rate that 51 cannot. A ceiling
    // at 51 is therefore none: the encoder keeps its own, and the profile's
    // bitrate is met. A reversed pair means what x264 makes of it, the
    // minimum brought down to the maximum.
    const int maxQp = std::clamp(h264.GetMaxQp(), 0, 51);
    if (maxQp < 51)
        context->qmax = maxQp;
    context->qmin = std::clamp(h264.GetMinQp(), 0, maxQp);
    context->max_qdiff = std::max(1, h264.GetMaxQpStep());
    if (h264.GetIpRatio() > 0.0)
        context->i_quant_factor = float(1.0 / h264.GetIpRatio());
    if (h264.GetPbRatio() > 0.0)
        context->b_quant_factor = float(h264.GetPbRatio());
    av_dict_set(options, "x264-params", X264Params(h264, firstPass).toUtf8().constData(), 0);
}

void ApplyXvidSettings(const IXviDEncoderSettings& xvid, int bitrate, AVCodecContext* context, AVDictionary** options)
{
    if (!xvid.GetUseBitrate()) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = int(FF_QP2LAMBDA * std::clamp(xvid.GetQuantizer(), 100, 3100) / 100.0);
    } else if (bitrate > 0) {
        context->bit_rate = bitrate;
    }
    context->gop_size = std::max(1, xvid.GetMaxKeyInterval());
    // FFmpeg's MPEG-4 encoder takes up to 16 B-VOPs in a row.
    context->max_b_frames = xvid.GetUseBVops() ? std::clamp(xvid.GetMaxBVops(), 0, 16) : 0;
    // Ratio and offset are hundredths: 150 and 100 make a B-VOP's quantizer
    // 1.5 times its neighbours' plus 1.
    context->b_quant_factor = float(std::max(0, xvid.GetBQuantRatio()) / 100.0);
    context->b_quant_offset = float(std::max(0, xvid.GetBQuantOffset()) / 100.0);
    // A reversed pair: the minimum down at the maximum, as the dialog shows it.
    context->qmax = std::clamp(xvid.GetMaxPQuant(), 1, 31);
    context->qmin = std::clamp(xvid.GetMinPQuant(), 1, context->qmax);
    if (xvid.GetQuarterPel())
        context->flags |= AV_CODEC_FLAG_QPEL;
    // Motion search 0 keeps every vector at zero; from "Medium" on a
    // macroblock may take four vectors, from "Very High" the diamond widens.
    const int search = xvid.GetMotionSearch();
    if (search <= 0)
        av_dict_set(options, "motion_est", "zero", 0);
    if (search >= 3)
        context->flags |= AV_CODEC_FLAG_4MV;
    if (search >= 5)
        context->dia_size = 2;
    // VHQ: off decides macroblock modes by the cheapest match, "Mode
    // Decision" by the fewest bits, the searching modes by rate-distortion.
    const int vhq = xvid.GetVhqMode();
    context->mb_decision = vhq <= 0 ? FF_MB_DECISION_SIMPLE : vhq == 1 ? FF_MB_DECISION_BITS : FF_MB_DECISION_RD;
    if (xvid.GetChromaMotion()) {
        context->me_cmp |= FF_CMP_CHROMA;
        context->me_sub_cmp |= FF_CMP_CHROMA;
    }
    // Coarser quantizers where the picture is very bright or very dark; the
    // rate control needs room to move, so a fixed quantizer ignores it.
    if (xvid.GetLumiMasking())
        context->lumi_masking = 0.1f;
    if (xvid.GetTrellis())
        av_dict_set_int(options, "trellis", 1, 0);
    if (xvid.GetQuantType() == 1)
        av_dict_set(options, "mpeg_quant", "1", 0);
    if (xvid.GetGrayscale(0))
        context->flags |= AV_CODEC_FLAG_GRAY;
    // The stored id is the stream's own profile-and-level byte: a player that
    // checks it sees the profile chosen, not the encoder's guess at level 1.
    const int profileLevel = xvid.GetProfileLevel();
    if (profileLevel > 0 && profileLevel <= 0xFF) {
        context->profile = profileLevel >> 4;
        context->level = profileLevel & 0x0F;
    }
}

// Planar 4:2:0 wherever the encoder takes it, else the encoder's first format.
AVPixelFormat EncoderPixelFormat(const AVCodec* codec)
{
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_YUV420P)
            return AV_PIX_FMT_YUV420P;
    }
    return codec->pix_fmts[0];
}

// The least bit rate, in bit/s, at which FFmpeg's own rate control (that of
// every encoder here but x264) can make a second pass from the first pass's
// statistics: every picture at the coarsest quantizer of its type, B
// pictures, which it keeps near their neighbours, taken finer than that.
// 0 when the statistics do not read.
double SecondPassLeastBitrate(const QByteArray& stats, const AVCodecContext& context)
{
    std::int64_t lambdaMax = 31 * FF_QP2LAMBDA;
    if (context.priv_data)
        av_opt_get_int(context.priv_data, "lmax", 0, &lambdaMax);
    const auto typeMax = [&context, lambdaMax](int type) {
        if (type == AV_PICTURE_TYPE_I)
            return std::max(1.0,
                            std::floor(lambdaMax * std::fabs(context.i_quant_factor) + context.i_quant_offset + 0.5));
        if (type == AV_PICTURE_TYPE_B)
            return 10.0 * FF_QP2LAMBDA;
        return double(lambdaMax);
    };
    double bits = 0.0;
    int pictures = 0;
    for (const QByteArray& entry : stats.split(';')) {
        int type = 0;
        float quality = 0.0f;
        int intraBits = 0;
        int interBits = 0;
        int motionBits = 0;
        int otherBits = 0;
        const std::string text = entry.toStdString();
        if (std::sscanf(text.c_str(), " in:%*d out:%*d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d", &type, &quality,
                        &intraBits, &interBits, &motionBits, &otherBits)
            != 6)
            continue;
        bits += quality * (double(intraBits) + interBits + 1) / typeMax(type) + motionBits + otherBits;
        ++pictures;
    }
    const double fps = av_q2d(av_inv_q(context.time_base));
    if (pictures == 0 || !(fps > 0.0))
        return 0.0;
    // Its search for the rate stops within a percent of it.
    return bits * 1.02 * fps / pictures;
}

} // namespace

std::shared_ptr<IProfile> CloneProfile(const IProfile& profile)
{
    std::shared_ptr<IProfile> copy = CreateProfileComponent();
    if (!copy)
        return nullptr;
    copy->SetGroup(profile.GetGroup());
    copy->SetName(profile.GetName());
    copy->SetDescription(profile.GetDescription());
    copy->SetNote(profile.GetNote());
    for (int i = 0; i < profile.GetVideoStreamCount(); ++i) {
        if (auto format = profile.GetVideoStream(i))
            copy->AddStream(format->Clone());
    }
    for (int i = 0; i < profile.GetAudioStreamCount(); ++i) {
        if (auto format = profile.GetAudioStream(i))
            copy->AddStream(format->Clone());
    }
    return copy;
}

CMediaWriter::CMediaWriter()
{
    av_log_set_level(std::min(av_log_get_level(), AV_LOG_ERROR));
}

CMediaWriter::~CMediaWriter()
{
    if (m_open)
        Close();
    Release();
}

std::int32_t CMediaWriter::GetVideoStreamCount()
{
    return m_profile ? m_profile->GetVideoStreamCount() : 0;
}

std::int32_t CMediaWriter::GetAudioStreamCount()
{
    return m_profile ? m_profile->GetAudioStreamCount() : 0;
}

HRESULT CMediaWriter::SelectVideoStream(std::int32_t index)
{
    if (index < 0 || index >= GetVideoStreamCount())
        return E_INVALIDARG;
    m_selectedVideo = index;
    return S_OK;
}

HRESULT CMediaWriter::SelectAudioStream(std::int32_t index)
{
    if (index < 0 || index >= GetAudioStreamCount())
        return E_INVALIDARG;
    m_selectedAudio = index;
    return S_OK;
}

HRESULT CMediaWriter::GetVideoFormat(CVideoStreamFormat& format)
{
    format = CVideoStreamFormat();
    const auto video = FirstVideo(m_profile, m_selectedVideo);
    if (!video)
        return E_FAIL;
    format.codecId = video->GetCodecId();
    format.fourCC = video->GetFourCC();
    format.codecName = video->GetCodecName();
    format.bitrate = video->GetBitrate();
    format.width = video->GetWidth();
    format.height = video->GetHeight();
    format.frameRate = video->GetFrameRate();
    format.aspectX = video->GetAspectX();
    format.aspectY = video->GetAspectY();
    format.pixelFormat = static_cast<std::int32_t>(video->GetPixelFormat());
    if (FFmpegPixelFormat(format.pixelFormat) == AV_PIX_FMT_NONE)
        format.pixelFormat = kPixelFormatSource;
    return S_OK;
}

HRESULT CMediaWriter::GetAudioFormat(CAudioStreamFormat& format)
{
    format = CAudioStreamFormat();
    const auto audio = FirstAudio(m_profile, m_selectedAudio);
    if (!audio)
        return E_FAIL;
    format.codecId = audio->GetCodecId();
    format.codecName = audio->GetCodecName();
    format.bitrate = audio->GetBitrate();
    format.sampleRate = audio->GetSampleRate();
    format.channels = audio->GetChannels();
    format.channelMask = audio->GetChannelMask();
    format.blockAlign = audio->GetBlockAlign();
    format.bitsPerSample = audio->GetBitsPerSample();
    return S_OK;
}

HRESULT CMediaWriter::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    frame.reset();
    return E_NOTIMPL;
}

HRESULT CMediaWriter::SetContainerType(std::int32_t container)
{
    if (m_open)
        return E_UNEXPECTED;
    if (container != -1 && !MuxerForContainer(container))
        return E_MEDIA_UNSUPPORTED;
    m_container = container;
    m_videoCodecs = ContainerVideoCodecs(container);
    m_audioCodecs = ContainerAudioCodecs(container);
    return S_OK;
}

std::int32_t CMediaWriter::GetVideoCodecCount() { return static_cast<std::int32_t>(m_videoCodecs.size()); }

std::shared_ptr<IVideoFormat> CMediaWriter::GetVideoCodecFormat(std::int32_t codec, std::int32_t format)
{
    if (codec < 0 || codec >= GetVideoCodecCount() || format != 0)
        return nullptr;
    return m_videoCodecs[static_cast<std::size_t>(codec)]->Clone();
}

std::int32_t CMediaWriter::GetAudioCodecCount() { return static_cast<std::int32_t>(m_audioCodecs.size()); }

std::int32_t CMediaWriter::GetAudioFormatCount(std::int32_t codec)
{
    if (codec < 0 || codec >= GetAudioCodecCount())
        return 0;
    return static_cast<std::int32_t>(m_audioCodecs[static_cast<std::size_t>(codec)].size());
}

std::shared_ptr<IAudioFormat> CMediaWriter::GetAudioCodecFormat(std::int32_t codec, std::int32_t format)
{
    if (format < 0 || format >= GetAudioFormatCount(codec))
        return nullptr;
    return m_audioCodecs[static_cast<std::size_t>(codec)][static_cast<std::size_t>(format)]->Clone();
}

HRESULT CMediaWriter::SetProfile(const std::shared_ptr<IProfile>& profile)
{
    if (m_open)
        return E_UNEXPECTED;
    if (!profile)
        return E_POINTER;
    // A copy: the caller goes on changing its own for the next segment.
    std::shared_ptr<IProfile> copy = CloneProfile(*profile);
    if (!copy)
        return E_OUTOFMEMORY;
    m_profile = std::move(copy);
    m_selectedVideo = 0;
    m_selectedAudio = 0;
    return S_OK;
}

HRESULT CMediaWriter::GetResolvedProfile(std::shared_ptr<IProfile>& profile)
{
    profile.reset();
    if (!m_profile)
        return E_UNEXPECTED;
    profile = CloneProfile(*m_profile);
    return profile ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaWriter::SetTags(const std::shared_ptr<IMediaTags>& tags)
{
    if (m_open)
        return E_UNEXPECTED;
    m_tags = tags;
    return S_OK;
}

void CMediaWriter::NoteFailure(const QString& reason)
{
    if (m_errorText.isEmpty())
        m_errorText = reason;
}

HRESULT CMediaWriter::Fail(int error, const char* step)
{
    // Cut short by the run's own stop: no failure, as for a read.
    if (error == AVERROR_EXIT) {
        EngineLog(QStringLiteral("write %1: %2: stopped").arg(m_path, QLatin1String(step)));
        return E_ABORT;
    }
    // FFmpeg's own words say more than its error code.
    const QString said = FFmpegComplaintsSince(m_complaintMark);
    EngineLog(QStringLiteral("write %1: %2: %3%4")
                  .arg(m_path, QLatin1String(step), FFmpegErrorText(error),
                       said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said)));
    // A file that cannot be made is named: its folder may be gone or closed to us.
    const QString what = std::strcmp(step, kCreateFile) == 0
                             ? QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(m_path))
                             : QLatin1String(step);
    NoteFailure(QStringLiteral("%1: %2").arg(what, said.isEmpty() ? FFmpegErrorText(error) : said));
    if (error == AVERROR(ENOSPC))
        return E_DISK_FULL;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    return E_MEDIA_WRITE;
}

HRESULT CMediaWriter::SetProperty(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("ReplaceExisting")) {
        m_replaceExisting = value.toBool();
        return S_OK;
    }
    // How long the file will be, in ms, as far as the caller knows.
    if (name == QLatin1String("ExpectedDuration")) {
        m_expectedDuration = value.toDouble();
        return S_OK;
    }
    // The caller gives the file up: closing removes it.
    if (name == QLatin1String("Discard")) {
        if (value.toBool() && SUCCEEDED(m_writeError))
            m_writeError = E_ABORT;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CMediaWriter::GetProperty(const QString& name, QVariant& value)
{
    if (name != QLatin1String("IndexBytes"))
        return E_NOTIMPL;
    // An MP4 file gets its index when it closes: some 14 bytes for each
    // packet, beside headers of a kilobyte or two; an AVI file's takes 16.
    constexpr std::int64_t kIndexHeaderBytes = 4096;
    constexpr std::int64_t kIndexBytesPerPacket = 16;
    const std::int64_t packets = m_packetsMuxed.load();
    value = QVariant::fromValue<qint64>(m_muxer ? kIndexHeaderBytes + kIndexBytesPerPacket * packets : 0);
    return S_OK;
}

int CMediaWriter::Interrupt(void* opaque)
{
    const auto* self = static_cast<const CMediaWriter*>(opaque);
    return !self->m_closing && self->m_interrupt && self->m_interrupt->StopRequested() ? 1 : 0;
}

void CMediaWriter::RemoveWorkingFile()
{
    if (!m_fileMade)
        return;
    m_fileMade = false;
    if (QFile::remove(m_workPath))
        EngineLog(QStringLiteral("write %1: incomplete file removed").arg(m_path));
}

// The first of two passes writes statistics alone; the file it names is made
// by the second. A place where no file can be made is told now, not after a
// whole pass.
HRESULT CMediaWriter::CheckFileCanBeMade()
{
    AVIOContext* probe = nullptr;
    const int error = avio_open2(&probe, FileUrl(m_workPath).constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (error < 0)
        return Fail(error, kCreateFile);
    avio_closep(&probe);
    QFile::remove(m_workPath);
    return S_OK;
}

HRESULT CMediaWriter::BeginWrite(const QString& path)
{
    if (m_open)
        return E_UNEXPECTED;
    if (!m_profile || path.isEmpty())
        return E_INVALIDARG;
    if (m_container == -1 || !MuxerForContainer(m_container))
        return E_MEDIA_UNSUPPORTED;
    Release();
    m_errorText.clear();
    m_complaintMark = FFmpegComplaintMark();
    // The written times stay readable after Close; a new file starts them again.
    m_videoFrames = 0;
    m_videoOrigin = -1.0;
    m_audioReceived = 0;
    m_audioEncoded = 0;
    m_packetsMuxed = 0;
    m_inputRate = m_inputChannels = 0;
    m_path = path;
    // A DVD is a folder, made in place; a file is made beside its name.
    m_workPath = m_container == kContainerDvd ? path : WorkingFileName(path);
    // A folder under the name never gives way to the file: told now, not
    // when the whole encoding is done and the file cannot be put in place.
    if (m_container != kContainerDvd && QFileInfo(path).isDir())
        return Fail(AVERROR(EISDIR), kCreateFile);
    m_writeError = S_OK;
    m_statsOnly = m_secondPass = false;
    m_statFile.clear();
    const auto video = FirstVideo(m_profile, 0);
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(video.get())) {
        m_statsOnly = xvid->GetPassMode() == 1;
        m_secondPass = xvid->GetPassMode() == 2;
        m_statFile = xvid->GetStatFile();
    } else if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(video.get())) {
        m_statsOnly = h264->GetPassMode() == 2;
        m_secondPass = h264->GetPassMode() == 3;
        m_statFile = h264->GetStatFile();
    }
    if ((m_statsOnly || m_secondPass) && m_statFile.isEmpty())
        m_statsOnly = m_secondPass = false;

    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return E_OUTOFMEMORY;
    HRESULT hr = OpenVideoEncoder();
    // Sound plays no part in the statistics: the first pass only counts it.
    if (SUCCEEDED(hr) && !m_statsOnly)
        hr = OpenAudioEncoder();
    if (SUCCEEDED(hr) && !m_video && !m_audio && !m_statsOnly) {
        EngineLog(QStringLiteral("write %1: the profile has no stream to write").arg(m_path));
        NoteFailure(QStringLiteral("the profile has no stream to write"));
        hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr) && !m_statsOnly)
        hr = OpenMuxer();
    else if (SUCCEEDED(hr) && m_container != kContainerDvd)
        hr = CheckFileCanBeMade();
    if (FAILED(hr)) {
        m_muxer.reset(); // closes the file before it goes
        RemoveWorkingFile();
        Release();
        return hr;
    }
    m_open = true;
    return S_OK;
}

// Long: the encoder's context is filled field by field from the profile before it opens, each setting checked where FFmpeg would refuse it.
HRESULT CMediaWriter::OpenVideoEncoder()
{
    const auto video = FirstVideo(m_profile, 0);
    if (!video)
        return S_OK;
    const AVCodec* codec = VideoEncoderFor(video->GetCodecId());
    if (!codec) {
        EngineLog(QStringLiteral("no encoder for video codec %1").arg(video->GetCodecId()));
        NoteFailure(
            QStringLiteral("no encoder for the video codec %1 (%2)").arg(video->GetCodecName()).arg(video->GetCodecId()));
        return E_MEDIA_ENCODER;
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    AVRational rate = RateOf(video->GetFrameRate());
    if (codec->supported_framerates) {
        const int nearest = av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[nearest];
    }
    context->width = PictureSide(video->GetWidth(), 320, codec->id);
    context->height = PictureSide(video->GetHeight(), 240, codec->id);
    context->time_base = av_inv_q(rate);
    context->framerate = rate;
    context->pix_fmt = EncoderPixelFormat(codec);
    if (video->GetAspectX() > 0 && video->GetAspectY() > 0) {
        av_reduce(&context->sample_aspect_ratio.num, &context->sample_aspect_ratio.den,
                  std::int64_t(video->GetAspectX()) * context->height, std::int64_t(video->GetAspectY()) * context->width,
                  65535);
    }
    const std::int32_t container = m_container;
    if (const char* muxer = MuxerForContainer(container)) {
        const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
        if (format && (format->flags & AVFMT_GLOBALHEADER))
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME;
    AVDictionary* options = nullptr;
    const int bitrate = video->GetBitrate();
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(video.get())) {
        ApplyH264Settings(*h264, bitrate, m_statsOnly, context.get(), &options);
        if (m_statsOnly || m_secondPass)
            av_dict_set(&options, "stats", m_statFile.toUtf8().constData(), 0);
    } else if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(video.get())) {
        ApplyXvidSettings(*xvid, bitrate, context.get(), &options);
    } else if (bitrate > 0) {
        context->bit_rate = bitrate;
    }
    if (m_statsOnly)
        context->flags |= AV_CODEC_FLAG_PASS1;
    if (m_secondPass) {
        context->flags |= AV_CODEC_FLAG_PASS2;
        // libx264 reads its own file; the others take the text.
        if (codec->id != AV_CODEC_ID_H264) {
            QFile stats(m_statFile);
            if (!stats.open(QIODevice::ReadOnly)) {
                av_dict_free(&options);
                EngineLog(QStringLiteral("write %1: no statistics in %2").arg(m_path, m_statFile));
                return E_MEDIA_NOT_FOUND;
            }
            m_statsIn = stats.readAll();
            context->stats_in = m_statsIn.data();
            // This FFmpeg brings the whole program down when its second pass
            // cannot reach the rate: such a rate is refused here instead.
            const double least = SecondPassLeastBitrate(m_statsIn, *context);
            if (context->bit_rate > 0 && context->bit_rate < least) {
                av_dict_free(&options);
                // The least rate moves with the first pass's own rate, the
                // more so where modes are chosen by their cost in bits: the
                // advice leaves room for that.
                const QString reason =
                    QStringLiteral("the video bit rate of %1 kbps is too low for two passes over this video; use %2 "
                                   "kbps or more")
                        .arg(context->bit_rate / 1000)
                        .arg(std::ceil(least * 1.5 / 1000.0));
                EngineLog(QStringLiteral("write %1: %2").arg(m_path, reason));
                NoteFailure(reason);
                return E_MEDIA_ENCODER;
            }
        }
    }
    const int error = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (error < 0)
        return Fail(error, "open video encoder");
    if (m_statsOnly && codec->id != AV_CODEC_ID_H264) {
        m_statsOut = std::make_unique<QFile>(m_statFile);
        if (!m_statsOut->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_statsOut.reset();
            return E_ACCESSDENIED;
        }
    }
    m_frameDuration = 1000.0 * av_q2d(context->time_base);
    m_video = std::move(context);
    return S_OK;
}

HRESULT CMediaWriter::OpenAudioEncoder()
{
    const auto audio = FirstAudio(m_profile, 0);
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
    if (!settings.codec) {
        EngineLog(QStringLiteral("no encoder for audio codec %1").arg(audio->GetCodecId()));
        NoteFailure(
            QStringLiteral("no encoder for the audio codec %1 (%2)").arg(audio->GetCodecName()).arg(audio->GetCodecId()));
        return E_MEDIA_ENCODER;
    }
    if (const char* muxer = MuxerForContainer(m_container)) {
        const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
        settings.globalHeader = format && (format->flags & AVFMT_GLOBALHEADER);
    }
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
            CChunkedAudioEncoder::DefaultLayout(*context), [this] {
                // A stop is seen by the run once the sample is written.
                if (m_interrupt)
                    m_interrupt->Waiting();
            });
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

HRESULT CMediaWriter::OpenMuxer()
{
    const char* muxerName = MuxerForContainer(m_container);
    // The PSP's own muxer takes one picture and one sound stream, no fewer: a
    // profile without sound is written as plain MP4, which the PSP plays too.
    if (m_container == kContainerPsp && !(m_video && m_audio))
        muxerName = MuxerForContainer(kContainerMp4);
    AVFormatContext* raw = nullptr;
    const QByteArray path = m_path.toUtf8();
    int error = avformat_alloc_output_context2(&raw, nullptr, muxerName, path.constData());
    if (error < 0 || !raw)
        return Fail(error < 0 ? error : AVERROR(EINVAL), "set up container");
    m_muxer.reset(raw);
    for (AVCodecContext* codec : {m_video.get(), m_audio.get()}) {
        if (!codec)
            continue;
        AVStream* stream = avformat_new_stream(m_muxer.get(), nullptr);
        if (!stream)
            return E_OUTOFMEMORY;
        error = avcodec_parameters_from_context(stream->codecpar, codec);
        if (error < 0)
            return Fail(error, "set up stream");
        stream->time_base = codec->time_base;
        if (codec == m_video.get()) {
            stream->sample_aspect_ratio = codec->sample_aspect_ratio;
            stream->avg_frame_rate = codec->framerate;
            m_videoStream = stream;
        } else {
            m_audioStream = stream;
        }
    }
    if (m_tags) {
        const auto put = [this](const char* key, const QString& value) {
            if (!value.isEmpty())
                av_dict_set(&m_muxer->metadata, key, value.toUtf8().constData(), 0);
        };
        put("title", m_tags->GetTitle());
        put("artist", m_tags->GetAuthor());
        put("album", m_tags->GetAlbum());
        put("genre", m_tags->GetGenre());
        put("comment", m_tags->GetComment());
        put("copyright", m_tags->GetCopyright());
        if (m_tags->GetYear() > 0)
            put("date", QString::number(m_tags->GetYear()));
        if (m_tags->GetTrack() > 0)
            put("track", QString::number(m_tags->GetTrack()));
    }
    if (!(m_muxer->oformat->flags & AVFMT_NOFILE)) {
        const AVIOInterruptCB interrupt{&CMediaWriter::Interrupt, this};
        error = avio_open2(&m_muxer->pb, FileUrl(m_workPath).constData(), AVIO_FLAG_WRITE, &interrupt, nullptr);
        if (error < 0)
            return Fail(error, kCreateFile);
        m_fileMade = true;
    }
    error = avformat_write_header(m_muxer.get(), nullptr);
    if (error < 0)
        return Fail(error, "write header");
    return S_OK;
}

HRESULT CMediaWriter::WritePacket(AVCodecContext* codec, AVStream* stream)
{
    for (;;) {
        int error = avcodec_receive_packet(codec, m_packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return S_OK;
        if (error < 0)
            return Fail(error, "encode");
        if (m_statsOut && codec == m_video.get() && codec->stats_out)
            m_statsOut->write(codec->stats_out);
        error = MuxPacket(*m_packet, codec, stream);
        if (error < 0)
            return Fail(error, "write");
    }
}

int CMediaWriter::MuxPacket(AVPacket& packet, AVCodecContext* codec, AVStream* stream)
{
    if (!m_muxer || !stream) {
        av_packet_unref(&packet);
        return 0;
    }
    av_packet_rescale_ts(&packet, codec->time_base, stream->time_base);
    packet.stream_index = stream->index;
    const int error = av_interleaved_write_frame(m_muxer.get(), &packet);
    if (error < 0)
        return error;
    ++m_packetsMuxed;
    // Draining the encoder at the close encodes every frame it held back:
    // the run's window is served between them.
    if (m_closing && m_interrupt)
        m_interrupt->Waiting();
    return 0;
}

HRESULT CMediaWriter::EncodeVideo(AVFrame* frame)
{
    const int error = avcodec_send_frame(m_video.get(), frame);
    if (error < 0 && error != AVERROR_EOF)
        return Fail(error, "encode video");
    return WritePacket(m_video.get(), m_videoStream);
}

HRESULT CMediaWriter::EncodeAudio(AVFrame* frame)
{
    const int error = avcodec_send_frame(m_audio.get(), frame);
    if (error < 0 && error != AVERROR_EOF)
        return Fail(error, "encode audio");
    return WritePacket(m_audio.get(), m_audioStream);
}

HRESULT CMediaWriter::WriteVideoSample(const std::shared_ptr<IMediaSample>& sample)
{
    if (!m_open)
        return E_UNEXPECTED;
    if (FAILED(m_writeError))
        return m_writeError;
    if (!sample)
        return E_POINTER;
    if (!m_video)
        return S_OK;
    const std::shared_ptr<IVideoFrame> picture = sample->GetVideoFrame();
    if (!picture)
        return E_INVALIDARG;
    if (m_videoOrigin < 0.0)
        m_videoOrigin = sample->GetStart();
    // Frames at the output rate: a sample is repeated or left out as the
    // rates differ, so the picture stays in time with the sound.
    const double end = sample->GetStart() + sample->GetDuration() - m_videoOrigin;
    const std::int64_t target = std::llround(end / m_frameDuration);
    if (target <= m_videoFrames)
        return S_OK;

    const AVFrame* source = nullptr;
    FramePtr wrapped;
    if (const auto* own = dynamic_cast<const CVideoFrame*>(picture.get())) {
        source = own->Frame();
    } else {
        const CVideoStreamFormat format = picture->GetFormat();
        wrapped.reset(av_frame_alloc());
        if (!wrapped)
            return E_OUTOFMEMORY;
        wrapped->width = format.width;
        wrapped->height = format.height;
        AVPixelFormat pixelFormat = FFmpegPixelFormat(format.pixelFormat);
        wrapped->format = pixelFormat == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : pixelFormat;
        for (int i = 0; i < 4 && picture->GetPlane(i); ++i) {
            wrapped->data[i] = const_cast<std::uint8_t*>(picture->GetPlane(i));
            wrapped->linesize[i] = picture->GetStride(i);
        }
        source = wrapped.get();
    }
    if (!source || source->width <= 0 || source->height <= 0)
        return E_INVALIDARG;
    const AVFrame* input = source;
    if (source->width != m_video->width || source->height != m_video->height || source->format != m_video->pix_fmt) {
        m_scaler.reset(CachedScaler(m_scaler.release(), source->width, source->height,
                                    static_cast<AVPixelFormat>(source->format), m_video->width, m_video->height,
                                    m_video->pix_fmt, SWS_BICUBIC));
        if (!m_scaler)
            return E_FAIL;
        FramePtr scaled(av_frame_alloc());
        if (!scaled)
            return E_OUTOFMEMORY;
        scaled->width = m_video->width;
        scaled->height = m_video->height;
        scaled->format = m_video->pix_fmt;
        if (av_frame_get_buffer(scaled.get(), 0) < 0)
            return E_OUTOFMEMORY;
        sws_scale(m_scaler.get(), source->data, source->linesize, 0, source->height, scaled->data, scaled->linesize);
        m_scaled = std::move(scaled);
        input = m_scaled.get();
    }
    return QueuePictures(*input, target);
}

// The picture once for each output frame up to target, for the encoding thread.
HRESULT CMediaWriter::QueuePictures(const AVFrame& input, std::int64_t target)
{
    if (!m_videoThread)
        m_videoThread = std::make_unique<CVideoEncodeThread>(m_video.get(), m_statsOut != nullptr);
    while (m_videoFrames < target) {
        FramePtr frame(av_frame_alloc());
        if (!frame || av_frame_ref(frame.get(), &input) < 0)
            return E_OUTOFMEMORY;
        frame->pts = m_videoFrames++;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        frame->sample_aspect_ratio = m_video->sample_aspect_ratio;
        // FFmpeg's own encoders take a fixed quantizer from each picture, not
        // from the context: without it every picture gets the finest one.
        if (m_video->flags & AV_CODEC_FLAG_QSCALE)
            frame->quality = m_video->global_quality;
        const int error = m_videoThread->Add(std::move(frame), [this] { RunWaiting(); });
        if (error < 0) {
            m_writeError = Fail(error, "encode video");
            return m_writeError;
        }
    }
    const HRESULT hr = MuxEncodedVideo();
    if (FAILED(hr))
        m_writeError = hr;
    return hr;
}

void CMediaWriter::RunWaiting()
{
    if (m_interrupt)
        m_interrupt->Waiting();
}

HRESULT CMediaWriter::MuxEncodedVideo()
{
    if (!m_videoThread)
        return S_OK;
    std::deque<CVideoEncodeThread::Encoded> packets;
    m_videoThread->Take(packets);
    for (CVideoEncodeThread::Encoded& encoded : packets) {
        if (m_statsOut && !encoded.stats.isEmpty())
            m_statsOut->write(encoded.stats);
        const int error = MuxPacket(*encoded.packet, m_video.get(), m_videoStream);
        if (error < 0)
            return Fail(error, "write");
    }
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
        const HRESULT hr = EncodeAudio(frame);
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

double CMediaWriter::GetVideoWritten()
{
    return double(m_videoFrames) * m_frameDuration;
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

HRESULT CMediaWriter::Close()
{
    if (!m_open) {
        Release();
        return S_OK;
    }
    m_open = false;
    m_closing = true;
    HRESULT hr = m_writeError;
    // A pass that wrote no picture (or, without pictures, no sound) made nothing a player can use.
    if (SUCCEEDED(hr) && m_video && m_videoFrames == 0) {
        EngineLog(QStringLiteral("write %1: no picture was written").arg(m_path));
        hr = E_MEDIA_NO_SAMPLES;
    } else if (SUCCEEDED(hr) && !m_video && m_audio && m_audioReceived == 0) {
        EngineLog(QStringLiteral("write %1: no sound was written").arg(m_path));
        hr = E_MEDIA_NO_SAMPLES;
    }
    if (SUCCEEDED(hr) && m_audio) {
        FlushResampler();
        hr = DrainAudioFifo(true);
    }
    if (SUCCEEDED(hr) && m_chunked) {
        const int error = m_chunked->Finish();
        if (error < 0)
            hr = Fail(error, "encode audio");
    } else if (SUCCEEDED(hr) && m_audio) {
        hr = EncodeAudio(nullptr);
    }
    if (SUCCEEDED(hr) && m_videoThread) {
        const int error = m_videoThread->Finish([this] { RunWaiting(); });
        hr = MuxEncodedVideo();
        m_videoThread.reset();
        if (error < 0 && SUCCEEDED(hr))
            hr = Fail(error, "encode video");
    }
    if (SUCCEEDED(hr) && m_video)
        hr = EncodeVideo(nullptr);
    if (SUCCEEDED(hr) && m_muxer) {
        const int error = av_write_trailer(m_muxer.get());
        if (error < 0)
            hr = Fail(error, "write trailer");
    }
    if (m_muxer && m_muxer->pb && !(m_muxer->oformat->flags & AVFMT_NOFILE)) {
        if (SUCCEEDED(hr) && m_muxer->pb->error < 0)
            hr = Fail(m_muxer->pb->error, "write");
        const int error = avio_closep(&m_muxer->pb);
        if (SUCCEEDED(hr) && error < 0)
            hr = Fail(error, "close file");
    }
    if (m_statsOut) {
        if (!m_statsOut->flush())
            hr = SUCCEEDED(hr) ? E_MEDIA_WRITE : hr;
        m_statsOut->close();
    }
    m_closing = false;
    if (m_muxer && !(m_muxer->oformat->flags & AVFMT_NOFILE))
        m_muxer.reset();
    // A file without its trailer would look whole and play broken: it goes,
    // and whatever stood under the name stays.
    if (FAILED(hr)) {
        RemoveWorkingFile();
    } else if (m_fileMade && m_workPath != m_path) {
        m_fileMade = false;
        const QByteArray from = QFile::encodeName(m_workPath);
        const QByteArray to = QFile::encodeName(m_path);
        if (!m_replaceExisting && QFileInfo::exists(m_path)) {
            QFile::remove(m_workPath);
            EngineLog(QStringLiteral("write %1: the file already there is kept").arg(m_path));
        } else if (std::rename(from.constData(), to.constData()) != 0) {
            EngineLog(QStringLiteral("write %1: cannot put the file in place").arg(m_path));
            QFile::remove(m_workPath);
            hr = E_MEDIA_WRITE;
        }
    }
    Release();
    return hr;
}

void CMediaWriter::Release()
{
    m_videoThread.reset(); // it lets go of the encoder before the encoder goes
    m_chunked.reset(); // its encoders stop before the file they write to goes
    m_muxer.reset();
    m_video.reset(); // libx264 writes its statistics file as it closes
    m_audio.reset();
    m_statsIn.clear();
    m_statsOut.reset();
    m_videoStream = m_audioStream = nullptr;
    m_packet.reset();
    m_scaler.reset();
    m_scaled.reset();
    m_resampler.reset();
    m_fifo.reset();
    m_converted.reset();
    m_audioFrame.reset();
    m_framePool.reset(); // frames still out keep their buffers
    m_fileMade = false;
    m_open = false;
}

std::shared_ptr<IMediaFile> CreateMediaWriter()
{
    // The encoders' own chatter stays out of the way; failures are logged once by the engine.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        KeepFFmpegComplaints();
        return true;
    }();
    (void)quiet;
    return CreateComponent<IMediaFile>(ComponentClass::MediaFile, [] { return std::make_shared<CMediaWriter>(); });
}
