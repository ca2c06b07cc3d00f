#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

// Scales and converts frames with libswscale. With an output aspect the source
// keeps its shape: borders at crop scale 0, the frame filled at 100.
class CVideoProcessor final : public IVideoProcessor {
public:
    HRESULT SetOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetOutputFormat() const override { return m_output; }
    HRESULT SetCropScale(std::int32_t percent) override;
    std::int32_t GetCropScale() const override { return m_cropScale; }
    HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) override;

    // The same on a raw frame; the engine's readers use it directly.
    HRESULT ProcessFrame(const AVFrame* input, std::int32_t aspectX, std::int32_t aspectY, double timeMs,
                         std::shared_ptr<IVideoFrame>& output);

private:
    CVideoStreamFormat m_output;
    std::int32_t m_cropScale = 0;
    // Reused while frames keep their size and format.
    struct SwsHolder {
        SwsHolder() = default;
        SwsHolder(const SwsHolder&) = delete;
        SwsHolder& operator=(const SwsHolder&) = delete;
        ~SwsHolder() { sws_freeContext(context); }
        SwsContext* context = nullptr;
    } m_sws;
};

