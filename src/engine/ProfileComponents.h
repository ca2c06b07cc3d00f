#pragma once

#include "engine/ProfileInterfaces.h"

#include <memory>

// The kinds of video format component. Each answers IVideoFormat; besides:
enum class VideoFormatClass {
    Video,     // IAmvVideoSettings
    RealVideo, // IRealVideoSettings
    Vfw,       // nothing more
    H264,      // IH264EncoderSettings
    XviD,      // IXviDEncoderSettings
};

// The kinds of audio format component. Each answers IAudioFormat; RealAudio
// also IRealAudioSettings.
enum class AudioFormatClass {
    Audio,
    Mp3,
    Aac,
    RealAudio,
};

// Each is made through the component factory and may be null when the
// component cannot be created.
std::shared_ptr<IVideoFormat> CreateVideoFormatComponent(VideoFormatClass cls);
std::shared_ptr<IAudioFormat> CreateAudioFormatComponent(AudioFormatClass cls);
std::shared_ptr<IProfile> CreateProfileComponent();
std::shared_ptr<IProfileCollection> CreateProfileCollectionComponent();
