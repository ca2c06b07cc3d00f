#include "engine/MediaBuffer.h"

#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"

#include <new>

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
