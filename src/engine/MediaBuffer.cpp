/*
 * Builds and resizes sound samples. Sound makes a buffer from decoded bytes and gives it start and
 * end times in milliseconds, moving the caller's position to the end so that blocks made one after
 * another follow on with no gap.
 */
#include "engine/MediaBuffer.h"

#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"

#include <new>

std::shared_ptr<CMediaBuffer> CMediaBuffer::Sound(const CAudioStreamFormat& format, std::vector<std::uint8_t> data,
                                                 double& position)
{
    auto buffer = std::make_shared<CMediaBuffer>();
    buffer->m_format = format;
    // Whole sample frames only: 17640 bytes at blockAlign 4 and 44100 Hz give 4410 frames, so 100
    // ms.
    buffer->m_duration = double(data.size() / std::size_t(format.blockAlign)) * 1000.0 / format.sampleRate;
    buffer->m_data = std::move(data);
    buffer->m_start = position;
    buffer->m_end = position + buffer->m_duration;
    position = buffer->m_end;
    return buffer;
}

HRESULT CMediaBuffer::SetFormat(const CAudioStreamFormat& format)
{
    m_format = format;
    return S_OK;
}

HRESULT CMediaBuffer::SetSize(std::int32_t bytes)
{
    if (bytes < 0)
        return E_INVALIDARG;
    try {
        // Any previous contents are replaced by zeros.
        m_data.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::shared_ptr<IMediaSample> CMediaBuffer::Clone() const
{
    return std::make_shared<CMediaBuffer>(*this);
}

std::shared_ptr<IMediaSample> CreateMediaSample()
{
    return CreateComponent<IMediaSample>(ComponentClass::MediaSample, [] { return std::make_shared<CMediaBuffer>(); });
}
