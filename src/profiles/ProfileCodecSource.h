#pragma once

#include "engine/ProfileInterfaces.h"

#include <memory>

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
