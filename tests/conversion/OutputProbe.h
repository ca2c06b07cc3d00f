#pragma once

#include <QString>

// What libavformat finds in a written file.
struct OutputProbe {
    bool opened = false;
    QString formatName;
    QString brand; // major_brand of MP4-family files
    int videoStreams = 0;
    int audioStreams = 0;
    QString videoCodec;
    QString videoProfile;
    int videoLevel = 0;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int videoFrames = 0;     // packets of the video stream
    double videoSeconds = 0.0;
    int referenceFrames = 0; // as the decoder reads them from the stream
    bool bFrames = false;    // the stream reorders frames
    qint64 bytes = 0;
    qint64 videoBytes = 0; // of the video stream's packets alone
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double audioSeconds = 0.0;
};

OutputProbe ProbeOutput(const QString& path);

// The pitch of a file's first sound stream in Hz, from the zero crossings of its
// samples as the ffmpeg tool decodes them (mono, 8 kHz); 0 when it cannot be read.
double SoundPitch(const QString& path);

// When a file's picture first turns bright and when its sound first grows loud, in seconds from its
// start, as the ffmpeg tool decodes them (pictures counted at the given rate); -1 when never.
double FirstBrightPicture(const QString& path, double frameRate);
double FirstLoudSound(const QString& path);

// How far the colour of a file's first picture strays from grey, 0 to 128, as
// the ffmpeg tool decodes it; -1 when it cannot be read.
int ColourSpread(const QString& path);
