#pragma once

// Makers of the media components, for code outside the engine: each goes
// through CreateComponent, so tests can refuse a class or hand out their own.

#include "engine/MediaInterfaces.h"

std::shared_ptr<IMediaFile> CreateMediaFile();
std::shared_ptr<IVideoProcessor> CreateVideoProcessor();
std::shared_ptr<IMediaSample> CreateMediaSample();
