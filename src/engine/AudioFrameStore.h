#pragma once

#include "engine/FFmpegPtr.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

// Sound frames kept in an unlinked temporary file rather than in memory: one
// thread appends them, any thread reads one back by its index. Every frame
// has the size of the first and one sample layout, so frame i lies at
// i x FrameBytes(); only the last may be shorter. The file has no name: it is
// gone once closed, even when the program dies. Not mapped, so the sound
// lies in the page cache and not in the process's memory.
class CAudioFrameStore {
public:
    // Opens the file in `folder` (the system's temp folder when empty).
    explicit CAudioFrameStore(const QString& folder = {});
    virtual ~CAudioFrameStore();
    CAudioFrameStore(const CAudioFrameStore&) = delete;
    CAudioFrameStore& operator=(const CAudioFrameStore&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Writes the frame at `index` (the count of frames appended before it).
    // False when it does not fit the store (another layout, a frame after a
    // shorter one) or the write fails; the store then takes no more.
    bool Append(const AVFrame& frame, std::int64_t index);
    // Reads frame `index` (of `samples` samples, time `pts`) into `frame`,
    // which is set up on first use and reused after.
    int Read(std::int64_t index, int samples, std::int64_t pts, FramePtr& frame) const;
    // Frames appended so far.
    std::int64_t Count() const { return m_count.load(); }

protected:
    // The one write of a frame; a seam for a disk that fills up.
    virtual ssize_t WriteAt(const iovec* parts, int count, off_t at);

private:
    int m_fd = -1;
    bool m_full = false; // a write failed or a frame did not fit: no more appends
    int m_format = -1;
    AVChannelLayout m_layout{};
    int m_rate = 0;
    int m_frameSamples = 0;
    int m_planes = 0;
    int m_planeBytes = 0; // bytes of one plane of a whole frame
    int m_sampleBytes = 0; // bytes of one sample in one plane
    bool m_short = false; // a shorter frame came: it is the last
    std::vector<iovec> m_parts; // the planes of the frame being written
    std::atomic<std::int64_t> m_count{0}; // read by the readers' threads
};
