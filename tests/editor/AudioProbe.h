#pragma once

#include <QString>

// What libavformat and libavcodec find in a written audio file; the length
// comes from the decoded samples, not from the header's estimate.
struct AudioProbe {
    bool opened = false;
    QString formatName;
    int videoStreams = 0;
    int audioStreams = 0;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0.0;
};

AudioProbe ProbeAudio(const QString& path);
