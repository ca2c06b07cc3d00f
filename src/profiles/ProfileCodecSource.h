#pragma once

#include "engine/ProfileInterfaces.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// What the profile manager asks of a media file when it lists the codecs a
// container offers on this machine.
class IProfileCodecSource {
public:
    virtual ~IProfileCodecSource() = default;

    virtual HRESULT SetContainerType(int container) = 0;
    virtual int GetVideoCodecCount() = 0;
    virtual std::shared_ptr<IVideoFormat> GetVideoCodecFormat(int codec, int format) = 0;
    virtual int GetAudioCodecCount() = 0;
    virtual int GetAudioFormatCount(int codec) = 0;
    virtual std::shared_ptr<IAudioFormat> GetAudioCodecFormat(int codec, int format) = 0;
};

// The media engine's own media file (in write mode) as the source; null
// when the engine cannot make one.
std::shared_ptr<IProfileCodecSource> CreateMediaFileCodecSource();

// Codecs a container offers on this machine, as a source lists them.
struct CVideoCodecEntry {
    QString name;
    std::uint32_t codecId = 0; // the format's FourCC
    std::shared_ptr<IVideoFormat> format;
};

struct CAudioFormatEntry {
    QString description;
    std::shared_ptr<IAudioFormat> format;
};

struct CAudioCodecEntry {
    QString name;
    int codecId = 0; // the format id of its first format
    std::vector<std::unique_ptr<CAudioFormatEntry>> formats;
};
using AudioCodecEntries = std::vector<std::unique_ptr<CAudioCodecEntry>>;
