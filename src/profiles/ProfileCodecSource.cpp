/*
 * Adapts the engine's media writer to the codec-listing interface the profile manager uses. Each
 * override passes its call unchanged to the wrapped file, which the adapter shares ownership of.
 * The factory makes the writer and wraps it, so a caller sets a container type on one object and
 * then reads counts and formats from it.
 */
#include "profiles/ProfileCodecSource.h"

#include "engine/ConversionInterfaces.h"
#include "engine/MediaInterfaces.h"

namespace {

class CMediaFileCodecSource final : public IProfileCodecSource {
public:
    explicit CMediaFileCodecSource(std::shared_ptr<IMediaFile> file)
        : m_file(std::move(file))
    {
    }

    HRESULT SetContainerType(int container) override { return m_file->SetContainerType(container); }
    int GetVideoCodecCount() override { return m_file->GetVideoCodecCount(); }
    std::shared_ptr<IVideoFormat> GetVideoCodecFormat(int codec, int format) override
    {
        return m_file->GetVideoCodecFormat(codec, format);
    }
    int GetAudioCodecCount() override { return m_file->GetAudioCodecCount(); }
    int GetAudioFormatCount(int codec) override { return m_file->GetAudioFormatCount(codec); }
    std::shared_ptr<IAudioFormat> GetAudioCodecFormat(int codec, int format) override
    {
        return m_file->GetAudioCodecFormat(codec, format);
    }

private:
    std::shared_ptr<IMediaFile> m_file;
};

} // namespace

std::shared_ptr<IProfileCodecSource> CreateMediaFileCodecSource()
{
    auto file = CreateMediaWriter();
    // When the engine gives no writer, the factory returns null rather than an adapter around an
    // empty pointer, so callers must check the result before listing codecs.
    if (!file)
        return nullptr;
    return std::make_shared<CMediaFileCodecSource>(std::move(file));
}
