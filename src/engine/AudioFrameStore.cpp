/*
 * Stores decoded audio frames in a file opened without a name and reads them back by index, using
 * positioned writes and reads so that no shared file offset is involved. The first appended frame
 * fixes the format, rate, layout and frame size, and every later frame is checked against them.
 * Any mismatch or failed write stops all further appends. Frame i begins at i × planes ×
 * planeBytes, with each plane in its own slot, so a shorter last frame lands where a whole one
 * would.
 */
#include "engine/AudioFrameStore.h"

#include "platform/Folders.h"

#include <cerrno>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

CAudioFrameStore::CAudioFrameStore(const QString& folder)
    : m_fd(OpenNamelessFile(folder))
{
}

CAudioFrameStore::~CAudioFrameStore()
{
    if (m_fd >= 0)
        ::close(m_fd);
    av_channel_layout_uninit(&m_layout);
}

bool CAudioFrameStore::Append(const AVFrame& frame, std::int64_t index)
{
    // m_full never clears, so a store that refused one frame refuses every later one, even a valid
    // one.
    if (m_fd < 0 || m_full)
        return false;
    if (m_count == 0) {
        m_format = frame.format;
        m_rate = frame.sample_rate;
        m_frameSamples = frame.nb_samples;
        const int channels = frame.ch_layout.nb_channels;
        const auto format = AVSampleFormat(frame.format);
        // Example: stereo S16P gives 2 planes of 2 bytes per sample, so 1152 samples take 2304
        // bytes a plane. Packed stereo S16 gives 1 plane of 4 bytes per sample, so 4608 bytes.
        m_planes = av_sample_fmt_is_planar(format) ? channels : 1;
        m_sampleBytes = av_get_bytes_per_sample(format) * (m_planes == 1 ? channels : 1);
        m_planeBytes = m_sampleBytes * m_frameSamples;
        if (m_frameSamples <= 0 || m_sampleBytes <= 0 || av_channel_layout_copy(&m_layout, &frame.ch_layout) < 0) {
            m_full = true;
            return false;
        }
    }
    // Frames must arrive in order with no gaps. A frame shorter than the first is accepted once;
    // m_short then rejects anything after it.
    const bool fits = index == m_count && !m_short && frame.format == m_format && frame.sample_rate == m_rate &&
        frame.nb_samples > 0 && frame.nb_samples <= m_frameSamples &&
        av_channel_layout_compare(&frame.ch_layout, &m_layout) == 0;
    if (!fits) {
        m_full = true;
        return false;
    }
    std::vector<iovec>& parts = m_parts;
    parts.resize(static_cast<std::size_t>(m_planes));
    for (int p = 0; p < m_planes; ++p)
        parts[std::size_t(p)] = {frame.extended_data[p], std::size_t(frame.nb_samples) * std::size_t(m_sampleBytes)};
    // A shorter frame lies in its planes' places of a whole one: the planes
    // are written one by one then.
    const off_t at = off_t(index) * m_planes * m_planeBytes;
    const bool whole = frame.nb_samples == m_frameSamples;
    // A whole frame's planes lie back to back, so one pwritev covers them. For a shorter frame,
    // each plane is written alone at the start of its slot. Example: planeBytes 2304, 2 planes,
    // 500 samples of 2 bytes at index 3 puts plane 0 at 13824 and plane 1 at 16128, 1000 bytes
    // each.
    for (int p = 0; p < (whole ? 1 : m_planes); ++p) {
        const iovec* first = &parts[std::size_t(p)];
        const int count = whole ? m_planes : 1;
        std::size_t wanted = 0;
        for (int i = 0; i < count; ++i)
            wanted += first[i].iov_len;
        ssize_t written = 0;
        do {
            written = WriteAt(first, count, at + off_t(p) * m_planeBytes);
        } while (written < 0 && errno == EINTR);
        // A partial write is not retried. Count is not advanced, so readers never see the torn
        // frame.
        if (written < 0 || std::size_t(written) != wanted) {
            m_full = true; // disk full, or a short write: what came before is still whole
            return false;
        }
    }
    m_short = !whole;
    ++m_count;
    return true;
}

int CAudioFrameStore::Read(std::int64_t index, int samples, std::int64_t pts, FramePtr& frame) const
{
    // The caller supplies the sample count, because the store does not record how long a short
    // last frame was.
    if (index < 0 || index >= m_count || samples <= 0 || samples > m_frameSamples)
        return AVERROR(EINVAL);
    if (!frame) {
        frame.reset(av_frame_alloc());
        if (!frame)
            return AVERROR(ENOMEM);
        frame->format = m_format;
        frame->sample_rate = m_rate;
        frame->nb_samples = m_frameSamples;
        int error = av_channel_layout_copy(&frame->ch_layout, &m_layout);
        if (error >= 0)
            error = av_frame_get_buffer(frame.get(), 0);
        if (error < 0) {
            frame.reset();
            return error;
        }
    }
    // An encoder may still hold the last frame read: then this one gets a buffer of its own.
    frame->nb_samples = m_frameSamples;
    int error = av_frame_make_writable(frame.get());
    if (error < 0)
        return error;
    frame->nb_samples = samples;
    frame->pts = pts;
    const std::size_t bytes = std::size_t(samples) * std::size_t(m_sampleBytes);
    const off_t at = off_t(index) * m_planes * m_planeBytes;
    for (int p = 0; p < m_planes; ++p) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(m_fd, frame->extended_data[p] + done, bytes - done,
                                        at + off_t(p) * m_planeBytes + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            // A zero return means the file ended before the frame did, reported as EIO.
            if (got <= 0)
                return got < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += std::size_t(got);
        }
    }
    return 0;
}

ssize_t CAudioFrameStore::WriteAt(const iovec* parts, int count, off_t at)
{
    return ::pwritev(m_fd, parts, count, at);
}
