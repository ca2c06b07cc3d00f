#pragma once

// What FFmpeg's encoders and muxers say when they fail. Their error lines
// still go where FFmpeg writes them; a copy of the latest is kept here, so
// that a failed write can tell the user why in FFmpeg's own words.

#include <QString>

#include <cstdint>

// Starts keeping the lines; any later call does nothing.
void KeepFFmpegComplaints();
// A mark to ask for the lines that come after it.
std::uint64_t FFmpegComplaintMark();
// The error lines of encoders and muxers since the mark, joined by "; "
// (at most the last few, each once); empty when there were none.
QString FFmpegComplaintsSince(std::uint64_t mark);
