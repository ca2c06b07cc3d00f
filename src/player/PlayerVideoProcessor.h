#pragma once

#include "player/MediaPlayerInterfaces.h"

#include <functional>
#include <mutex>

// The player's frame processor: the engine's, guarded, because users change
// the crop scale on their thread while the player's decoding thread scales.
class CPlayerVideoProcessor final : public IPlayerVideoProcessor {
public:
    CPlayerVideoProcessor();

    HRESULT SetOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetOutputFormat() const override;
    HRESULT SetCropScale(std::int32_t percent) override;
    std::int32_t GetCropScale() const override;
    // Gives a frame in the output format; the input itself when it already is.
    HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) override;
    HRESULT SetBackgroundColor(std::uint32_t color) override;
    std::uint32_t GetBackgroundColor() const override;

    bool IsUsable() const { return m_processor != nullptr; }
    // Told of every new background colour, on the caller's thread.
    void SetBackgroundListener(std::function<void(std::uint32_t)> listener);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<IVideoProcessor> m_processor;
    std::uint32_t m_background = 0;
    std::function<void(std::uint32_t)> m_listener;
};
