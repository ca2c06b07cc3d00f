#pragma once

// Owners of FFmpeg objects: each is freed by its own free function.

#include "engine/EngineLog.h"
#include "engine/MediaInterfaces.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct FormatInputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct FormatOutputDeleter {
    void operator()(AVFormatContext* p) const
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct BufferPoolDeleter {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct AvioDeleter {
    void operator()(AVIOContext* p) const
    {
        if (!p)
            return;
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using FormatOutputPtr = std::unique_ptr<AVFormatContext, FormatOutputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using AvioPtr = std::unique_ptr<AVIOContext, AvioDeleter>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolDeleter>;

inline QString FFmpegErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromUtf8(text);
}

// A local file as FFmpeg's address, always through the file protocol: a
// name is never taken as an address or a protocol chain.
inline QByteArray FileUrl(const QString& path)
{
    return "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

// Opens url (or customIo) into owner with the demuxer's stop bound to
// interrupt. On failure the owner is empty: FFmpeg frees a context it could not open.
inline int OpenInput(FormatInputPtr& owner, const QByteArray& url, const AVInputFormat* format,
                     const AVIOInterruptCB& interrupt, AVIOContext* customIo = nullptr, AVDictionary** options = nullptr)
{
    owner.reset(avformat_alloc_context());
    if (!owner)
        return AVERROR(ENOMEM);
    owner->interrupt_callback = interrupt;
    if (customIo) {
        owner->pb = customIo;
        owner->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVFormatContext* context = owner.release();
    const int error = avformat_open_input(&context, url.isEmpty() ? nullptr : url.constData(), format, options);
    owner.reset(context);
    return error;
}

// The result code of a failed read step, its text logged once.
inline HRESULT MediaErrorResult(int error, const char* step, const QString& path, bool stopped)
{
    EngineLog(QStringLiteral("%1 of %2: %3").arg(QLatin1String(step), path, FFmpegErrorText(error)));
    if (error == AVERROR_EXIT || stopped)
        return E_ABORT;
    if (error == AVERROR(ENOENT))
        return E_MEDIA_NOT_FOUND;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    if (error == AVERROR(EACCES))
        return E_ACCESSDENIED;
    if (error == AVERROR_INVALIDDATA || error == AVERROR_DEMUXER_NOT_FOUND)
        return E_MEDIA_UNSUPPORTED;
    return E_MEDIA_READ;
}
