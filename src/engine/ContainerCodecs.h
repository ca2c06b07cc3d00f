#pragma once

// The codecs of the two containers whose choice of codecs is the machine's
// own rather than the catalogue's: Windows Media (130) and RealMedia (103).
// Only encoders this build of FFmpeg has, for a muxer that takes them, are
// listed; any other container lists nothing.

#include "engine/ProfileInterfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

// Each video codec as one format with its defaults (its name set on it).
std::vector<std::shared_ptr<IVideoFormat>> ContainerVideoCodecs(std::int32_t container);
// Each audio codec as the formats it offers, in order (each with the codec's
// name and a description of its own).
std::vector<std::vector<std::shared_ptr<IAudioFormat>>> ContainerAudioCodecs(std::int32_t container);

// What writes a RealAudio stream of a flavor: the encoder's FFmpeg name and
// the flavor's rate, sample rate and channels. False when the machine has
// no such flavor.
struct RealAudioFlavorChoice {
    const char* encoder = nullptr;
    int bitrate = 0;
    int sampleRate = 0;
    int channels = 0;
};
bool FindRealAudioFlavor(int flavor, RealAudioFlavorChoice& choice);
