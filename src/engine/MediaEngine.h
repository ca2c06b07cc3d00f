#pragma once

// Makers of the media components, for code outside the engine: each goes
// through CreateComponent, so tests can refuse a class or hand out their own.

#include "engine/MediaInterfaces.h"

std::shared_ptr<IMediaFile> CreateMediaFile();
std::shared_ptr<IVideoProcessor> CreateVideoProcessor();
// The same for painting on the screen: faster, a little softer when resizing.
std::shared_ptr<IVideoProcessor> CreateDisplayVideoProcessor();
std::shared_ptr<IMediaSample> CreateMediaSample();
