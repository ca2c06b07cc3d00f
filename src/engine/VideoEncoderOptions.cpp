#include "engine/VideoEncoderOptions.h"

#include "engine/ProfileInterfaces.h"
#include "engine/X264VectorCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include <QStringList>

#include <algorithm>

namespace {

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

} // namespace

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
