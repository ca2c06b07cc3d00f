#pragma once

#include "conversion/OutputJob.h"

#include <cstdint>
#include <vector>

class CMediaItem;

// The audio file a sound is exported to: its container, its codec (a row of
// the catalogue's AudioCodecTable) and what the encoder is given.
struct SoundFormat {
    std::int32_t container = -1;
    int codecRow = 0;
    int bitrate = 0; // bit/s
    int sampleRate = 0;
    int channels = 0;
};

// What a sound export converts, filled in the same way by every window that
// opens one: the files one after the other, as their job plays them, and the
// areas cut from them (ms on that timeline); the export's dialog adds the
// format chosen. The run's plan makes the job of it.
struct SoundExport {
    std::vector<CMediaItem*> sources;
    std::vector<COutputJob::TimeRange> cuts;
    SoundFormat format;
};

// The sound of a job as it stands: its files and its cuts.
inline SoundExport SoundOf(const COutputJob& job)
{
    SoundExport sound;
    sound.sources = job.Sources();
    sound.cuts = job.CutRegions();
    return sound;
}
