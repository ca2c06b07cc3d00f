#pragma once

#include "engine/FFmpegPtr.h"

// Every scaler of the engine comes from here: libswscale's cached context (old
// is kept when it fits, else freed and made anew; null when it cannot be
// made), with the vector code that is fastest on this processor.
SwsContext* CachedScaler(SwsContext* old, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                         AVPixelFormat dstFormat, int flags);
