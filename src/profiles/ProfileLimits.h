#pragma once

class IProfile;

// Puts back what a profile read from a file asks beyond what the profile
// editor of its format and device can set (video and audio codec, frame
// size, frame rate, sample rate, channels, H.264 level): each such value becomes the default
// profile's (which always passes), with a log line naming the field. The editor's lists are the
// only measure. Gives the number of values replaced.
int LimitProfileToEditor(IProfile& profile, int formatId, int device, const IProfile& defaults);

// Brings what a new profile asks to the nearest value the editor of its
// format and device offers: frame size, frame rate, sample rate, channels
// and audio bitrate; and its encoder settings within what their dialog shows
// (a bitrate under the level's ceiling). Gives the number of values changed.
int FitProfileToEditor(IProfile& profile, int formatId, int device);

// Whether the editor takes a side of 0 (the source's): only where its
// frame-size list offers the source's size.
bool EditorTakesSourceSize(int formatId, int device);

// A side typed into the editors' width and height boxes as the box keeps it:
// 1 to 15 becomes 16, others go down to a multiple of step, below 0 to 0.
int RoundFrameSide(int value, int step);
