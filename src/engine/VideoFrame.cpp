/*
 * Holds a new reference to a decoded AVFrame together with its time and aspect, and reports its
 * size, its pixel code and its planes through IVideoFrame.
 */
#include "engine/VideoFrame.h"

#include "engine/CodecMap.h"

CVideoFrame::CVideoFrame(const AVFrame* frame, double timeMs, std::int32_t aspectX, std::int32_t aspectY)
    : m_frame(av_frame_alloc()), m_time(timeMs), m_aspectX(aspectX), m_aspectY(aspectY)
{
    // With a null frame, the wrapper holds an empty AVFrame: size 0 and no planes.
    if (m_frame && frame)
        av_frame_ref(m_frame.get(), frame);
}

CVideoStreamFormat CVideoFrame::GetFormat() const
{
    CVideoStreamFormat format;
    // Without an AVFrame, the format stays default-constructed.
    if (!m_frame)
        return format;
    format.width = m_frame->width;
    format.height = m_frame->height;
    // FFmpeg's format number is turned into the engine's pixel code through the codec map.
    format.pixelFormat = PixelFormatCode(static_cast<AVPixelFormat>(m_frame->format));
    format.aspectX = m_aspectX;
    format.aspectY = m_aspectY;
    return format;
}

const std::uint8_t* CVideoFrame::GetPlane(int index) const
{
    // A plane index outside FFmpeg's data array gives null rather than reading past it.
    if (!m_frame || index < 0 || index >= AV_NUM_DATA_POINTERS)
        return nullptr;
    return m_frame->data[index];
}

int CVideoFrame::GetStride(int index) const
{
    if (!m_frame || index < 0 || index >= AV_NUM_DATA_POINTERS)
        return 0;
    return m_frame->linesize[index];
}
