/*
 * Maps each video and audio format kind to its concrete class and builds formats, profiles and
 * collections through CreateComponent, handing it the component's class and a lambda that makes
 * the object.
 */
#include "engine/ProfileComponents.h"

#include "engine/AudioFormat.h"
#include "engine/ComponentFactory.h"
#include "engine/H264VideoFormat.h"
#include "engine/Profile.h"
#include "engine/ProfileCollection.h"
#include "engine/VideoFormat.h"
#include "engine/XviDVideoFormat.h"

namespace {

std::shared_ptr<IVideoFormat> MakeVideoFormat(VideoFormatClass cls)
{
    // Every enumerator has a case; a value outside the enum falls through to nullptr.
    switch (cls) {
    case VideoFormatClass::Video: return std::make_shared<CVideoFormat>();
    case VideoFormatClass::RealVideo: return std::make_shared<CRealVideoFormat>();
    case VideoFormatClass::Vfw: return std::make_shared<CVfwVideoFormat>();
    case VideoFormatClass::H264: return std::make_shared<CH264VideoFormat>();
    case VideoFormatClass::XviD: return std::make_shared<CXviDVideoFormat>();
    }
    return nullptr;
}

std::shared_ptr<IAudioFormat> MakeAudioFormat(AudioFormatClass cls)
{
    switch (cls) {
    // Audio, Mp3 and Aac are told apart only by their concrete class, since just RealAudio adds an
    // interface.
    case AudioFormatClass::Audio: return std::make_shared<CAudioFormat>();
    case AudioFormatClass::Mp3: return std::make_shared<CMp3AudioFormat>();
    case AudioFormatClass::Aac: return std::make_shared<CAacAudioFormat>();
    case AudioFormatClass::RealAudio: return std::make_shared<CRealAudioFormat>();
    }
    return nullptr;
}

} // namespace

std::shared_ptr<IVideoFormat> CreateVideoFormatComponent(VideoFormatClass cls)
{
    // cls is captured by value, so the lambda does not depend on this call's frame.
    return CreateComponent<IVideoFormat>(ComponentClass::VideoFormat, [cls] { return MakeVideoFormat(cls); });
}

std::shared_ptr<IAudioFormat> CreateAudioFormatComponent(AudioFormatClass cls)
{
    return CreateComponent<IAudioFormat>(ComponentClass::AudioFormat, [cls] { return MakeAudioFormat(cls); });
}

std::shared_ptr<IProfile> CreateProfileComponent()
{
    // The CProfile pointer is converted so the lambda returns the interface type asked for.
    return CreateComponent<IProfile>(ComponentClass::Profile,
                                     [] { return std::shared_ptr<IProfile>(std::make_shared<CProfile>()); });
}

std::shared_ptr<IProfileCollection> CreateProfileCollectionComponent()
{
    return CreateComponent<IProfileCollection>(ComponentClass::ProfileCollection, [] {
        return std::shared_ptr<IProfileCollection>(std::make_shared<CProfileCollection>());
    });
}
