/*
 * Holds a profile's video and audio stream lists and guards their edits: a read past either end
 * gives null, a replacement needs an existing index and a non-null format, and an append needs a
 * non-null format. The same three templates serve both lists.
 */
#include "engine/Profile.h"

namespace {

template <class T>
std::shared_ptr<T> At(const std::vector<std::shared_ptr<T>>& list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(index)];
}

template <class T>
HRESULT Replace(std::vector<std::shared_ptr<T>>& list, int index, std::shared_ptr<T> format)
{
    // Null is refused before the index is looked at, so Replace(list, 99, nullptr) gives
    // E_POINTER, not E_INVALIDARG.
    if (!format)
        return E_POINTER;
    if (index < 0 || index >= static_cast<int>(list.size()))
        return E_INVALIDARG;
    list[static_cast<size_t>(index)] = std::move(format);
    return S_OK;
}

template <class T>
HRESULT Append(std::vector<std::shared_ptr<T>>& list, std::shared_ptr<T> format)
{
    if (!format)
        return E_POINTER;
    list.push_back(std::move(format));
    return S_OK;
}

} // namespace

std::shared_ptr<IVideoFormat> CProfile::GetVideoStream(int index) const { return At(m_video, index); }

std::shared_ptr<IAudioFormat> CProfile::GetAudioStream(int index) const { return At(m_audio, index); }

HRESULT CProfile::SetVideoStream(int index, std::shared_ptr<IVideoFormat> format)
{
    return Replace(m_video, index, std::move(format));
}

HRESULT CProfile::SetAudioStream(int index, std::shared_ptr<IAudioFormat> format)
{
    return Replace(m_audio, index, std::move(format));
}

HRESULT CProfile::AddStream(std::shared_ptr<IVideoFormat> format) { return Append(m_video, std::move(format)); }

HRESULT CProfile::AddStream(std::shared_ptr<IAudioFormat> format) { return Append(m_audio, std::move(format)); }

// Drops both lists; the texts stay.
void CProfile::RemoveAllStreams()
{
    m_video.clear();
    m_audio.clear();
}
