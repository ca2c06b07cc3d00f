// The writer's picture: its encoder, opened from the profile, and the pictures
// it is given, at the output's rate.
#include "engine/MediaWriter.h"

#include "engine/CodecMap.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"
#include "engine/Scaler.h"
#include "engine/VideoEncodeThread.h"
#include "engine/VideoEncoderOptions.h"
#include "engine/VideoFrame.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>

namespace {

constexpr double kDefaultFrameRate = 30.0;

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

// A picture side as the encoder takes it: RealVideo 1.0 codes whole
// macroblocks, RealVideo G2 multiples of 4, the rest even sides.
int PictureSide(int value, int fallback, AVCodecID codec)
{
    const int step = codec == AV_CODEC_ID_RV10 ? 16 : codec == AV_CODEC_ID_RV20 ? 4 : 2;
    if (value <= 0)
        value = fallback;
    return std::max(step, value - value % step);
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

// The encoder's context for the profile's picture: its size, rate, shape and
// pixel format, before any rate control.
CodecPtr VideoContext(const AVCodec* codec, const IVideoFormat& video, bool globalHeader)
{
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    AVRational rate = RateOf(video.GetFrameRate());
    if (codec->supported_framerates) {
        const int nearest = av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[nearest];
    }
    context->width = PictureSide(video.GetWidth(), 320, codec->id);
    context->height = PictureSide(video.GetHeight(), 240, codec->id);
    context->time_base = av_inv_q(rate);
    context->framerate = rate;
    context->pix_fmt = EncoderPixelFormat(codec);
    if (video.GetAspectX() > 0 && video.GetAspectY() > 0) {
        av_reduce(&context->sample_aspect_ratio.num, &context->sample_aspect_ratio.den,
                  std::int64_t(video.GetAspectX()) * context->height, std::int64_t(video.GetAspectY()) * context->width,
                  65535);
    }
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME;
    return context;
}

} // namespace

HRESULT CMediaWriter::OpenVideoEncoder()
{
    const auto video = ProfileVideo(0);
    if (!video)
        return S_OK;
    const AVCodec* codec = VideoEncoderFor(video->GetCodecId());
    if (!codec)
        return NoEncoder("video", video->GetCodecName(), video->GetCodecId());
    CodecPtr context = VideoContext(codec, *video, MuxerWantsGlobalHeader());
    if (!context)
        return E_OUTOFMEMORY;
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
        const HRESULT hr = codec->id == AV_CODEC_ID_H264 ? S_OK : ReadFirstPassStatistics(*context);
        if (FAILED(hr)) {
            av_dict_free(&options);
            return hr;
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

HRESULT CMediaWriter::ReadFirstPassStatistics(AVCodecContext& context)
{
    QFile stats(m_statFile);
    if (!stats.open(QIODevice::ReadOnly)) {
        EngineLog(QStringLiteral("write %1: no statistics in %2").arg(m_path, m_statFile));
        return E_MEDIA_NOT_FOUND;
    }
    m_statsIn = stats.readAll();
    context.stats_in = m_statsIn.data();
    // This FFmpeg brings the whole program down when its second pass
    // cannot reach the rate: such a rate is refused here instead.
    const double least = SecondPassLeastBitrate(m_statsIn, context);
    if (context.bit_rate > 0 && context.bit_rate < least) {
        // The least rate moves with the first pass's own rate, the
        // more so where modes are chosen by their cost in bits: the
        // advice leaves room for that.
        const QString reason =
            QStringLiteral("the video bit rate of %1 kbps is too low for two passes over this video; use %2 "
                           "kbps or more")
                .arg(context.bit_rate / 1000)
                .arg(std::ceil(least * 1.5 / 1000.0));
        EngineLog(QStringLiteral("write %1: %2").arg(m_path, reason));
        NoteFailure(reason);
        return E_MEDIA_ENCODER;
    }
    return S_OK;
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

double CMediaWriter::GetVideoWritten()
{
    return double(m_videoFrames) * m_frameDuration;
}
