/*
 * Wraps the engine's display video processor behind one mutex, so that crop and format changes
 * from the user's thread never overlap frame processing on the decoding thread. Without an engine
 * processor every call fails with E_FAIL or returns a default, and IsUsable reports that. The
 * background colour is kept here rather than passed to the engine, and each new colour goes to an
 * optional listener.
 */
#include "player/PlayerVideoProcessor.h"

#include "engine/MediaEngine.h"

CPlayerVideoProcessor::CPlayerVideoProcessor() : m_processor(CreateDisplayVideoProcessor())
{
    CVideoStreamFormat format;
    // The output is 32-bit from the start, before any profile format arrives.
    format.pixelFormat = kPixelFormatRgb32;
    if (m_processor)
        m_processor->SetOutputFormat(format);
}

HRESULT CPlayerVideoProcessor::SetOutputFormat(const CVideoStreamFormat& format)
{
    std::lock_guard lock(m_mutex);
    if (!m_processor)
        return E_FAIL;
    // Painting takes 32-bit pixels, whatever the profile stores.
    CVideoStreamFormat output = format;
    output.pixelFormat = kPixelFormatRgb32;
    return m_processor->SetOutputFormat(output);
}

CVideoStreamFormat CPlayerVideoProcessor::GetOutputFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_processor ? m_processor->GetOutputFormat() : CVideoStreamFormat{};
}

HRESULT CPlayerVideoProcessor::SetCropScale(std::int32_t percent)
{
    std::lock_guard lock(m_mutex);
    return m_processor ? m_processor->SetCropScale(percent) : E_FAIL;
}

std::int32_t CPlayerVideoProcessor::GetCropScale() const
{
    std::lock_guard lock(m_mutex);
    return m_processor ? m_processor->GetCropScale() : 0;
}

HRESULT CPlayerVideoProcessor::Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output)
{
    std::lock_guard lock(m_mutex);
    output.reset();
    if (!m_processor)
        return E_FAIL;
    const HRESULT hr = m_processor->Process(input, output);
    // A success that writes no frame means the input needed no change, so the input itself is
    // passed on.
    if (SUCCEEDED(hr) && !output)
        output = input;
    return hr;
}

HRESULT CPlayerVideoProcessor::SetBackgroundColor(std::uint32_t color)
{
    std::function<void(std::uint32_t)> listener;
    {
        std::lock_guard lock(m_mutex);
        // Only the low 24 bits are kept: 0xFF303030 is stored and reported as 0x303030.
        m_background = color & 0xFFFFFF;
        // The listener is copied under the lock and called after the lock is released, so a
        // listener that calls back into this processor does not block on the non-recursive mutex.
        listener = m_listener;
    }
    if (listener)
        listener(color & 0xFFFFFF);
    return S_OK;
}

void CPlayerVideoProcessor::SetBackgroundListener(std::function<void(std::uint32_t)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

std::uint32_t CPlayerVideoProcessor::GetBackgroundColor() const
{
    std::lock_guard lock(m_mutex);
    return m_background;
}
