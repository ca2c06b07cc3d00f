/*
 * Turns a picture clockwise by a quarter, half or three-quarter turn, copying each plane byte by
 * byte. Pixel formats outside the few planar 8-bit layouts that survive a turn are first converted
 * to planar 4:2:0 through the cached scaler, and the result keeps that format.
 */
#include "engine/FrameRotation.h"

#include "engine/Scaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Planar 8-bit formats whose chroma subsampling is the same across and down,
// so a quarter turn keeps the layout.
bool TurnsAsItIs(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_GRAY8:
        return true;
    default:
        return false;
    }
}

// Same size in YUV420P with the frame's properties; null when allocation, the buffer or the scaler
// fails.
FramePtr ToPlanar420(const AVFrame* frame)
{
    FramePtr out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->width = frame->width;
    out->height = frame->height;
    out->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    SwsPtr scaler(CachedScaler(nullptr, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                               frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC));
    if (!scaler)
        return nullptr;
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
    av_frame_copy_props(out.get(), frame);
    return out;
}

// out must hold the turned plane; any angle but 90 and 180 is turned as 270.
void TurnPlane(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out, int outStride,
               int degrees)
{
    if (degrees == 180) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = in + std::ptrdiff_t(height - 1 - y) * inStride;
            std::uint8_t* target = out + std::ptrdiff_t(y) * outStride;
            for (int x = 0; x < width; ++x)
                target[x] = row[width - 1 - x];
        }
        return;
    }
    // The turned plane is height wide and width high.
    for (int y = 0; y < width; ++y) {
        std::uint8_t* target = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < height; ++x) {
            // E.g. a 4x2 plane at 90: output (0,0) reads source column 0, row 1, so the
            // bottom-left pixel lands top-left; at 270 it reads column 3, row 0, the top-right.
            const int sx = degrees == 90 ? y : width - 1 - y;
            const int sy = degrees == 90 ? height - 1 - x : x;
            target[x] = in[std::ptrdiff_t(sy) * inStride + sx];
        }
    }
}

} // namespace

FramePtr RotateFrame(const AVFrame* frame, int degrees)
{
    if (!frame)
        return nullptr;
    FramePtr source;
    // Other angles give an unturned clone, which references the same picture buffers.
    if (degrees != 90 && degrees != 180 && degrees != 270) {
        source.reset(av_frame_clone(frame));
        return source;
    }
    if (!TurnsAsItIs(static_cast<AVPixelFormat>(frame->format))) {
        source = ToPlanar420(frame);
        if (!source)
            return nullptr;
        frame = source.get();
    }
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool quarter = degrees != 180;
    FramePtr out(av_frame_alloc());
    if (!out || !descriptor)
        return nullptr;
    out->format = format;
    // Odd sizes still fit: a 5x3 4:2:0 frame has 3x2 chroma planes, turned to 2x3, which is the
    // chroma size of the 3x5 output.
    out->width = quarter ? frame->height : frame->width;
    out->height = quarter ? frame->width : frame->height;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), frame) < 0)
        return nullptr;
    // A quarter turn swaps the pixel shape as well, so 4:3 becomes 3:4; an unset ratio stays as
    // copied.
    if (quarter && frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        out->sample_aspect_ratio = AVRational{frame->sample_aspect_ratio.den, frame->sample_aspect_ratio.num};
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes; ++plane) {
        // Planes 1 and 2 are chroma and use the format's subsampling shifts, rounded up; gray has
        // only plane 0.
        const bool chroma = plane == 1 || plane == 2;
        const int width = chroma ? AV_CEIL_RSHIFT(frame->width, descriptor->log2_chroma_w) : frame->width;
        const int height = chroma ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
        TurnPlane(frame->data[plane], frame->linesize[plane], width, height, out->data[plane], out->linesize[plane],
                  degrees);
    }
    return out;
}
