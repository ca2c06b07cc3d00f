#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

#include <algorithm>

// Scales and converts frames with libswscale. With an output aspect the source
// keeps its shape: borders at crop scale 0, the frame filled at 100.
class CVideoProcessor final : public IVideoProcessor {
public:
    HRESULT SetOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetOutputFormat() const override { return m_output; }
    HRESULT SetCropScale(std::int32_t percent) override;
    std::int32_t GetCropScale() const override { return m_cropScale; }
    HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) override;
    // For the screen: a cheaper filter where the picture is resized. Files
    // keep the default, the best quality.
    void SetForDisplay(bool display) { m_display = display; }
    // Large pictures are scaled in slices on this many threads (1: on the
    // caller's alone). The picture is the same either way.
    void SetScaleThreads(int threads) { m_scaleThreads = std::max(1, threads); }

    // The same on a raw frame; the engine's readers use it directly.
    HRESULT ProcessFrame(const AVFrame* input, std::int32_t aspectX, std::int32_t aspectY, double timeMs,
                         std::shared_ptr<IVideoFrame>& output);

private:
    // An output frame whose planes come from m_pool: the buffers of frames
    // nobody holds any more are used again, so a run does not allocate (and
    // fault in) a new picture for every frame.
    FramePtr NewOutputFrame(int width, int height, AVPixelFormat format);
    // A scaler with slice threads for these sizes and formats, kept while they stay.
    SwsContext* ThreadedScaler(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                               int flags);

    CVideoStreamFormat m_output;
    std::int32_t m_cropScale = 0;
    bool m_display = false;
    int m_scaleThreads = 1;
    struct PoolHolder {
        PoolHolder() = default;
        PoolHolder(const PoolHolder&) = delete;
        PoolHolder& operator=(const PoolHolder&) = delete;
        // Buffers still held by frames outlive the pool; the last one frees it.
        ~PoolHolder() { av_buffer_pool_uninit(&pool); }
        AVBufferPool* pool = nullptr;
        std::size_t size = 0;
    } m_pool;
    // Reused while frames keep their size and format.
    struct SwsHolder {
        SwsHolder() = default;
        SwsHolder(const SwsHolder&) = delete;
        SwsHolder& operator=(const SwsHolder&) = delete;
        ~SwsHolder()
        {
            sws_freeContext(context);
            sws_freeContext(threaded);
        }
        SwsContext* context = nullptr;
        SwsContext* threaded = nullptr;
        int key[8] = {}; // what the threaded one was made for
    } m_sws;
};

