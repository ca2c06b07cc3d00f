#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

// A decoded picture holding a reference to FFmpeg's frame; the pixels are
// never copied.
class CVideoFrame final : public IVideoFrame {
public:
    // Takes a new reference to frame.
    CVideoFrame(const AVFrame* frame, double timeMs, std::int32_t aspectX, std::int32_t aspectY);

    CVideoStreamFormat GetFormat() const override;
    const std::uint8_t* GetPlane(int index) const override;
    int GetStride(int index) const override;
    double GetTime() const override { return m_time; }

    const AVFrame* Frame() const { return m_frame.get(); }

private:
    FramePtr m_frame;
    double m_time;
    std::int32_t m_aspectX;
    std::int32_t m_aspectY;
};
