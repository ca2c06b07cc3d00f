/*
 * Converts a frame to the output size and pixel format in one libswscale pass. When an output
 * aspect is set, it keeps the picture's shape, either fitting it inside the output or covering the
 * output, and paints black bars around it. Process takes any IVideoFrame and wraps foreign planes
 * without copying them. ProcessFrame then places the picture, takes a scaler from the idle list,
 * scales into a pooled frame with 64-byte alignment, gives the scaler back and paints the bars.
 * One mutex guards the buffer pool and the idle scalers. When nothing would change, output stays
 * empty and the caller keeps its own frame.
 */
#include "engine/VideoProcessor.h"

#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"
#include "engine/Scaler.h"
#include "engine/VideoFrame.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// A pixel area: (x, y) is its top-left corner.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

int EvenDown(int value, int log2)
{
    // Clears the low log2 bits, rounding a non-negative value down to a multiple of 1 << log2:
    // EvenDown(7, 1) is 6, and log2 0 leaves the value as it is.
    return (value >> log2) << log2;
}

// The planes of a frame from the pixel (x, y) on; x and y are whole chroma samples.
void PlanesAt(const AVFrame& frame, int x, int y, std::uint8_t* data[4], int strides[4])
{
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    int steps[4] = {};
    // The largest byte step per pixel in each plane, which turns x into a byte offset.
    av_image_fill_max_pixsteps(steps, nullptr, desc);
    for (int i = 0; i < 4; ++i) {
        data[i] = nullptr;
        strides[i] = 0;
        if (!frame.data[i])
            continue;
        // Planes 1 and 2 are subsampled only in YUV formats; planar RGB keeps every plane at full
        // size.
        const bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int planeX = chroma ? x >> desc->log2_chroma_w : x;
        const int planeY = chroma ? y >> desc->log2_chroma_h : y;
        // In 4:2:0, x 10 and y 6 put the chroma planes at column 5, row 3.
        data[i] = frame.data[i] + static_cast<ptrdiff_t>(planeY) * frame.linesize[i] + planeX * steps[i];
        strides[i] = frame.linesize[i];
    }
}

void FillBlack(AVFrame& frame, const Rect& area)
{
    // Empty bars are skipped, as when the picture fills one side of the frame.
    if (area.width <= 0 || area.height <= 0)
        return;
    std::uint8_t* data[4] = {};
    int strides[4] = {};
    PlanesAt(frame, area.x, area.y, data, strides);
    const ptrdiff_t lines[4] = {strides[0], strides[1], strides[2], strides[3]};
    // Limited-range black, so YUV formats get their nominal black level rather than zero.
    av_image_fill_black(data, lines, static_cast<AVPixelFormat>(frame.format), AVCOL_RANGE_MPEG, area.width,
                        area.height);
}

// Wraps the planes of a frame that is not ours into an AVFrame without copying.
FramePtr WrapForeignFrame(const IVideoFrame& frame)
{
    const CVideoStreamFormat format = frame.GetFormat();
    AVPixelFormat pixelFormat = FFmpegPixelFormat(format.pixelFormat);
    if (pixelFormat == AV_PIX_FMT_NONE)
        pixelFormat = AV_PIX_FMT_YUV420P; // every other code is planar 4:2:0
    // Checked after the format so that a bad size fails before anything is allocated.
    if (format.width <= 0 || format.height <= 0)
        return nullptr;
    FramePtr wrapped(av_frame_alloc());
    if (!wrapped)
        return nullptr;
    wrapped->width = format.width;
    wrapped->height = format.height;
    wrapped->format = pixelFormat;
    // Only the planes the format has are taken; a missing plane or a stride of 0 or less makes the
    // wrap fail, so bottom-up pictures are refused.
    const int planes = std::min(av_pix_fmt_count_planes(pixelFormat), AV_NUM_DATA_POINTERS);
    for (int i = 0; i < planes; ++i) {
        // The wrapped frame is used only as the scaler's source, so its planes are only read.
        wrapped->data[i] = const_cast<std::uint8_t*>(frame.GetPlane(i));
        wrapped->linesize[i] = frame.GetStride(i);
        if (!wrapped->data[i] || wrapped->linesize[i] <= 0)
            return nullptr;
    }
    // It has no buffer references: it borrows the foreign planes and must not outlive the frame
    // they belong to.
    return wrapped;
}

// Where the picture goes in a target-sized frame and which part of the source
// shows: crop (t) 0 fits the whole picture inside, 1 covers the frame and cuts
// what sticks out.
void PlacePicture(const AVFrame& input, AVPixelFormat inFormat, AVPixelFormat outFormat, double sourceAspect,
                  double outAspect, double t, Rect& source, Rect& target)
{
    const int outWidth = target.width;
    const int outHeight = target.height;
    // Picture size in output pixels when it fits inside and when it covers the frame.
    double fitW = outWidth, fitH = outHeight, fillW = outWidth, fillH = outHeight;
    // The wider shape decides which side limits the picture when it fits and which side sticks out
    // when it covers.
    if (sourceAspect > outAspect) {
        fitH = outHeight * outAspect / sourceAspect;
        fillW = outWidth * sourceAspect / outAspect;
    } else {
        fitW = outWidth * sourceAspect / outAspect;
        fillH = outHeight * outAspect / sourceAspect;
    }
    // t blends linearly between fit and cover. For a 16:9 source in a 640x480 4:3 frame, fit is
    // 640x360 and cover is about 853x480, so t 0.5 gives about 747x420.
    const double pictureW = fitW + (fillW - fitW) * t;
    const double pictureH = fitH + (fillH - fitH) * t;
    // What sticks out of the frame is cut from the source, centred.
    const double keptW = std::min(1.0, outWidth / pictureW);
    const double keptH = std::min(1.0, outHeight / pictureH);
    const AVPixFmtDescriptor* inDesc = av_pix_fmt_desc_get(inFormat);
    const AVPixFmtDescriptor* outDesc = av_pix_fmt_desc_get(outFormat);
    // Rounded down to whole chroma samples, at least 2 and at most the input's size.
    source.width = std::max(2, EvenDown(int(std::lround(input.width * keptW)), inDesc->log2_chroma_w));
    source.height = std::max(2, EvenDown(int(std::lround(input.height * keptH)), inDesc->log2_chroma_h));
    source.width = std::min(source.width, input.width);
    source.height = std::min(source.height, input.height);
    // Centred, and aligned to chroma so that PlanesAt lands on whole samples.
    source.x = EvenDown((input.width - source.width) / 2, inDesc->log2_chroma_w);
    source.y = EvenDown((input.height - source.height) / 2, inDesc->log2_chroma_h);
    // An odd width sends the scaler to its plain code, three times as slow: a
    // picture between bars goes one column narrower instead.
    const int width = int(std::lround(std::min<double>(pictureW, outWidth)));
    // A narrower target is rounded down to an even width even in 4:4:4 (log2 0 becomes 1), so 427
    // becomes 426; a full-width target keeps the format's own rule.
    target.width = std::max(2, EvenDown(width, width < outWidth ? std::max(1, int(outDesc->log2_chroma_w))
                                                                     : int(outDesc->log2_chroma_w)));
    target.height = std::max(2, EvenDown(int(std::lround(std::min<double>(pictureH, outHeight))), outDesc->log2_chroma_h));
    target.width = std::min(target.width, outWidth);
    target.height = std::min(target.height, outHeight);
    // In the fitted 640x360 case, the target starts at y 60, leaving 60-row bars above and below.
    target.x = EvenDown((outWidth - target.width) / 2, outDesc->log2_chroma_w);
    target.y = EvenDown((outHeight - target.height) / 2, outDesc->log2_chroma_h);
}

} // namespace

HRESULT CVideoProcessor::SetOutputFormat(const CVideoStreamFormat& format)
{
    // Zero is allowed: a size of 0 means the input's size, and an aspect of 0 means the shape is
    // not kept.
    if (format.width < 0 || format.height < 0 || format.aspectX < 0 || format.aspectY < 0)
        return E_INVALIDARG;
    // kPixelFormatSource keeps the input's pixel format; any other code must map to an FFmpeg
    // format.
    if (format.pixelFormat != kPixelFormatSource && FFmpegPixelFormat(format.pixelFormat) == AV_PIX_FMT_NONE)
        return E_INVALIDARG;
    m_output = format;
    return S_OK;
}

HRESULT CVideoProcessor::SetCropScale(std::int32_t percent)
{
    // 0 fits the whole picture inside, 100 covers the frame; values outside that range are clamped
    // rather than refused.
    m_cropScale = std::clamp(percent, 0, 100);
    return S_OK;
}

HRESULT CVideoProcessor::Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output)
{
    // Cleared first, so every failure and the nothing-to-do case leave output empty.
    output.reset();
    if (!input)
        return E_POINTER;
    const CVideoStreamFormat inFormat = input->GetFormat();
    // The engine's own frames go straight through without being wrapped.
    if (auto* own = dynamic_cast<const CVideoFrame*>(input.get()))
        return ProcessFrame(own->Frame(), inFormat.aspectX, inFormat.aspectY, input->GetTime(), output);
    FramePtr wrapped = WrapForeignFrame(*input);
    if (!wrapped)
        return E_INVALIDARG;
    return ProcessFrame(wrapped.get(), inFormat.aspectX, inFormat.aspectY, input->GetTime(), output);
}

// Scaling, letterboxing and colour conversion of one frame share its buffers and are done in one pass.
HRESULT CVideoProcessor::ProcessFrame(const AVFrame* input, std::int32_t aspectX, std::int32_t aspectY, double timeMs,
                                      std::shared_ptr<IVideoFrame>& output)
{
    output.reset();
    if (!input || input->width <= 0 || input->height <= 0 || input->format < 0)
        return E_INVALIDARG;
    const auto inFormat = static_cast<AVPixelFormat>(input->format);
    const int outWidth = m_output.width > 0 ? m_output.width : input->width;
    // A size of 0 takes the input's size.
    const int outHeight = m_output.height > 0 ? m_output.height : input->height;
    const AVPixelFormat outFormat =
        m_output.pixelFormat != kPixelFormatSource ? FFmpegPixelFormat(m_output.pixelFormat) : inFormat;
    // Each side is capped at 16384 pixels.
    if (outFormat == AV_PIX_FMT_NONE || outWidth > 16384 || outHeight > 16384)
        return E_INVALIDARG;

    // Where the picture goes in the output, and which part of the source shows.
    Rect source{0, 0, input->width, input->height};
    Rect target{0, 0, outWidth, outHeight};
    // Without both output aspects, the picture is stretched over the whole output.
    const bool keepShape = m_output.aspectX > 0 && m_output.aspectY > 0;
    if (keepShape) {
        // The given aspect pair wins; otherwise the pixel shape is multiplied by the sample aspect
        // ratio, so 720x576 with 16:15 gives 1.25 × 16/15, which is about 1.333.
        double sourceAspect = aspectX > 0 && aspectY > 0 ? double(aspectX) / aspectY : double(input->width) / input->height;
        if (!(aspectX > 0 && aspectY > 0) && input->sample_aspect_ratio.num > 0 && input->sample_aspect_ratio.den > 0)
            sourceAspect *= av_q2d(input->sample_aspect_ratio);
        const double outAspect = double(m_output.aspectX) / m_output.aspectY;
        PlacePicture(*input, inFormat, outFormat, sourceAspect, outAspect, m_cropScale / 100.0, source, target);
    }
    // True when nothing is cropped and there are no bars.
    const bool whole = source.width == input->width && source.height == input->height && target.width == outWidth
        && target.height == outHeight;
    // Returns S_OK with an empty output, which is how the caller learns that it should keep its
    // own frame.
    if (whole && outWidth == input->width && outHeight == input->height && outFormat == inFormat)
        return S_OK; // nothing to change: the caller keeps its frame

    FramePtr result = NewOutputFrame(outWidth, outHeight, outFormat);
    if (!result)
        return E_OUTOFMEMORY;

    // A display processor scales with the cheaper bilinear filter, any other with bicubic.
    const int filter = m_display ? SWS_BILINEAR : SWS_BICUBIC;
    std::uint8_t* src[4] = {};
    int srcStride[4] = {};
    std::uint8_t* dst[4] = {};
    int dstStride[4] = {};
    // The plane pointers start at the kept part of the source and at the target's corner, so one
    // scale both crops and places the picture.
    PlanesAt(*input, source.x, source.y, src, srcStride);
    PlanesAt(*result, target.x, target.y, dst, dstStride);
    SwsPtr scaler =
        TakeScaler(source.width, source.height, inFormat, target.width, target.height, outFormat, filter);
    if (!scaler)
        return E_FAIL;
    // sws_scale returns the number of output rows written; 0 or less counts as a failure.
    const bool scaled = sws_scale(scaler.get(), src, srcStride, 0, source.height, dst, dstStride) > 0;
    // Given back even after a failure, so that the context can be reused.
    GiveBackScaler(std::move(scaler));
    if (!scaled)
        return E_FAIL;
    // The scaler's vector code writes whole blocks, past the picture's right
    // edge when its width is no multiple of them: the bars go in afterwards.
    if (!whole) {
        const Rect bars[4] = {
            {0, 0, outWidth, target.y},
            {0, target.y + target.height, outWidth, outHeight - target.y - target.height},
            {0, target.y, target.x, target.height},
            {target.x + target.width, target.y, outWidth - target.x - target.width, target.height},
        };
        for (const Rect& bar : bars)
            FillBlack(*result, bar);
    }
    // Without a kept shape, the output carries an aspect of 0.
    const std::int32_t outAspectX = keepShape ? m_output.aspectX : 0;
    const std::int32_t outAspectY = keepShape ? m_output.aspectY : 0;
    // CVideoFrame takes its own reference and result's is dropped on return, so the pooled buffer
    // lives exactly as long as the output frame.
    output = std::make_shared<CVideoFrame>(result.get(), timeMs, outAspectX, outAspectY);
    return S_OK;
}

FramePtr CVideoProcessor::NewOutputFrame(int width, int height, AVPixelFormat format)
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Palette and hardware formats get FFmpeg's own buffers instead of the pool.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL))) {
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        return frame;
    }
    // One buffer for all planes, rows aligned for the SIMD code of swscale.
    int lines[4] = {};
    // Line sizes come from the width rounded up to 64, and each is then rounded up to 64 again, so
    // every row starts aligned.
    if (av_image_fill_linesizes(lines, format, FFALIGN(width, 64)) < 0)
        return nullptr;
    for (int& line : lines)
        line = FFALIGN(line, 64);
    std::size_t planes[4] = {};
    ptrdiff_t strides[4] = {lines[0], lines[1], lines[2], lines[3]};
    if (av_image_fill_plane_sizes(planes, format, height, strides) < 0)
        return nullptr;
    std::size_t size = 64; // room to align the start
    for (std::size_t plane : planes)
        size += FFALIGN(plane, 64);
    if (size > std::size_t(INT_MAX))
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pool is rebuilt whenever the frame size changes. Buffers already handed out stay valid,
    // because libavutil frees the old pool only once they have all come back.
    if (!m_pool.pool || m_pool.size != size) {
        av_buffer_pool_uninit(&m_pool.pool);
        m_pool.pool = av_buffer_pool_init(size, nullptr);
        m_pool.size = m_pool.pool ? size : 0;
        if (!m_pool.pool)
            return nullptr;
    }
    frame->buf[0] = av_buffer_pool_get(m_pool.pool);
    if (!frame->buf[0])
        return nullptr;
    std::uint8_t* data = frame->buf[0]->data;
    // Moves to the next 64-byte boundary using the 64 spare bytes: an address 40 past a boundary
    // moves on by 24.
    data += (64 - reinterpret_cast<std::uintptr_t>(data) % 64) % 64;
    // Stops at the first plane the format does not have.
    for (int i = 0; i < 4 && planes[i] > 0; ++i) {
        frame->data[i] = data;
        frame->linesize[i] = lines[i];
        data += FFALIGN(planes[i], 64);
    }
    // For pictures, extended_data must point at data.
    frame->extended_data = frame->data;
    return frame;
}

SwsPtr CVideoProcessor::TakeScaler(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                                   AVPixelFormat dstFormat, int flags)
{
    SwsPtr scaler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The scaler returned most recently is reused, so a run of frames of the same size keeps
        // finding a context that fits.
        if (!m_idle.empty()) {
            scaler = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    // The cached context is kept when it fits, else freed and made anew.
    scaler.reset(CachedScaler(scaler.release(), srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags));
    return scaler;
}

void CVideoProcessor::GiveBackScaler(SwsPtr scaler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The idle list grows to the largest number of calls that held a scaler at the same time.
    m_idle.push_back(std::move(scaler));
}

std::shared_ptr<IVideoProcessor> CreateVideoProcessor()
{
    return CreateComponent<IVideoProcessor>(ComponentClass::VideoProcessor,
                                            [] { return std::make_shared<CVideoProcessor>(); });
}

std::shared_ptr<IVideoProcessor> CreateDisplayVideoProcessor()
{
    // The same processor, marked for display, which makes it scale with the bilinear filter.
    return CreateComponent<IVideoProcessor>(ComponentClass::VideoProcessor, [] {
        auto processor = std::make_shared<CVideoProcessor>();
        processor->SetForDisplay(true);
        return processor;
    });
}
