#pragma once

class IH264EncoderSettings;
class IXviDEncoderSettings;
struct AVCodecContext;
struct AVDictionary;

// The profile's encoder settings on the encoder's context and the options it
// opens with, bitrate in bit/s.

// The H.264 settings on libx264's context and options; a first pass that only
// gathers statistics looks at one reference frame.
void ApplyH264Settings(const IH264EncoderSettings& h264, int bitrate, bool firstPass, AVCodecContext* context,
                       AVDictionary** options);
// The MPEG-4 settings on FFmpeg's own MPEG-4 encoder.
void ApplyXvidSettings(const IXviDEncoderSettings& xvid, int bitrate, AVCodecContext* context, AVDictionary** options);
