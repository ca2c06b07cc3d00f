#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

#include <mutex>
#include <vector>

// Scales and converts frames with libswscale. With an output aspect the source
// keeps its shape: borders at crop scale 0, the frame filled at 100. Once the
// output is set, several threads may process frames at once: each call scales
// with a scaler of its own, and a frame comes out the same on any thread.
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

    // The same on a raw frame; the engine's readers use it directly.
    HRESULT ProcessFrame(const AVFrame* input, std::int32_t aspectX, std::int32_t aspectY, double timeMs,
                         std::shared_ptr<IVideoFrame>& output);

private:
    // An output frame whose planes come from m_pool: the buffers of frames
    // nobody holds any more are used again, so a run does not allocate (and
    // fault in) a new picture for every frame.
    FramePtr NewOutputFrame(int width, int height, AVPixelFormat format);
    // A scaler for these sizes and formats: an idle one when there is one
    // (kept while they stay), else a new one. Given back when done with.
    SwsPtr TakeScaler(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat,
                      int flags);
    void GiveBackScaler(SwsPtr scaler);

    CVideoStreamFormat m_output;
    std::int32_t m_cropScale = 0;
    bool m_display = false;
    struct PoolHolder {
        PoolHolder() = default;
        PoolHolder(const PoolHolder&) = delete;
        PoolHolder& operator=(const PoolHolder&) = delete;
        // Buffers still held by frames outlive the pool; the last one frees it.
        ~PoolHolder() { av_buffer_pool_uninit(&pool); }
        AVBufferPool* pool = nullptr;
        std::size_t size = 0;
    } m_pool;
    std::mutex m_mutex; // m_pool and m_idle, shared by the threads processing frames
    std::vector<SwsPtr> m_idle;
};

