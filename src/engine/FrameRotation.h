#pragma once

#include "engine/FFmpegPtr.h"

// A picture turned clockwise by 90, 180 or 270 degrees, in planar 4:2:0 (or
// the frame's own planar format where turning keeps its chroma layout).
// Null when memory runs out; a copy of the frame for any other angle.
FramePtr RotateFrame(const AVFrame* frame, int degrees);
