#pragma once

#include "engine/DvdSource.h"
#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>


// The container side of a media file: libavformat over our own reads of the
// file (not blocking, so a stop reaches a read that waits on a pipe or a slow
// drive) or over the blocks of a DVD title, the streams it holds and what
// they say of themselves. One thread at a time uses it.
class CMediaDemuxer {
public:
    struct Hooks {
        std::function<bool()> stopped; // the open was cancelled or the run stopped
        std::function<bool()> waiting; // a read waits for data; true: give up
        std::function<void(int percent)> progress; // of an open, from how far into the file it read
    };

    explicit CMediaDemuxer(Hooks hooks);
    ~CMediaDemuxer();
    CMediaDemuxer(const CMediaDemuxer&) = delete;
    CMediaDemuxer& operator=(const CMediaDemuxer&) = delete;

    // The file at path, a still picture (read by the picture demuxer itself),
    // or the current title of dvd, which outlives the demuxer.
    HRESULT Open(const QString& path, CDvdSource* dvd, bool imageFile);
    void Close();
    // A file still being written (a download): its last blocks are yet to
    // come, so its end is not read from them.
    void SetGrowing(bool on) { m_growing = on; }
    bool IsOpen() const { return m_format != nullptr; }
    AVFormatContext* Format() const { return m_format.get(); }
    // Streams worth reading, by their index in the container; DVD sound in
    // the order of its stream numbers, as the disc lists them.
    const std::vector<int>& VideoStreams() const { return m_videoStreams; }
    const std::vector<int>& AudioStreams() const { return m_audioStreams; }
    // Only these streams are demuxed; -1 for none.
    void Demux(int video, int audio);

    // Containers that keep no duration (SWF, raw streams) are read once to
    // the end for each stream's last time.
    HRESULT ScanDurations();
    bool KeepsDuration() const;
    HRESULT Seek(double ms); // sources that cannot seek start over
    int ReadPacket(AVPacket* packet);

    double TimeOf(const AVStream* stream, std::int64_t pts) const;
    double StreamDuration(int stream) const;
    double WholeStreamDuration(int stream) const; // as the container names it
    double FrameDurationMs(int stream) const;
    // How long the decoded frame of the stream says it is shown; 0 when it does not say.
    double OwnFrameDurationMs(int stream, const AVFrame* frame) const;
    int Rotation(int stream) const; // clockwise degrees of the stream's display matrix
    CVideoStreamFormat VideoFormat(int stream) const;
    CAudioStreamFormat AudioFormat(int stream) const;
    bool CanSeek() const; // the bytes can be positioned
    bool StartsOverByBytes() const; // a stream without an index, whose start is found by bytes
    // Whether the file has lost bytes since it was opened: its end is no longer the end of what it held.
    bool CutShortWhileOpen() const;
    double ContainerDuration() const; // ms; 0 when the container says none
    // The whole length the container names, also for a file cut short on
    // disk whose index came first (ContainerDuration counts only what it holds).
    double NamedDuration() const;
    // bit/s as the stream or its container states it, or its share of the
    // file's rate; 0 when unknown, and for a still picture.
    std::int32_t Rate(int stream) const;
    const QString& Path() const { return m_path; }

private:
    HRESULT OpenContainer();
    void ReportProgress(int from, int to);
    void EndProgress() { m_reportProgress = false; }
    HRESULT OpenFileIo();
    void CloseFileIo();
    void ListStreams();
    std::vector<int> ReadStreams() const; // the picture streams, then the sound streams
    void FindHeldEnds();
    bool FindHeldEndsFromTail(std::int64_t fileSize, double& latest);
    bool ReadBlockEnds(std::int64_t fileSize, std::vector<double>& ends);
    bool ReadAviChunkEnds(std::int64_t fileSize, std::vector<double>& ends);
    bool IsStillPicture() const;
    std::int64_t StatedRate(int stream) const;
    void WorkOutRates();
    bool CountStartBytes(std::vector<std::int64_t>& bytes);
    // Another opening of the same file, for looking ahead without moving this one.
    bool OpenSecond(FormatInputPtr& second);
    int OwnStream(const AVFormatContext* second, const AVStream* stream) const; // -1: none of ours
    void JoinDvdTimes(AVPacket* packet);
    HRESULT SeekDvd(double ms, const CDvdSource::Cell& cell);
    bool Stopped() const { return m_hooks.stopped && m_hooks.stopped(); }
    static int Interrupt(void* opaque);
    static int ReadFileIo(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekFileIo(void* opaque, std::int64_t offset, int whence);

    Hooks m_hooks;
    QString m_path;
    CDvdSource* m_dvd = nullptr;
    bool m_imageFile = false;
    bool m_growing = false;
    FormatInputPtr m_format;
    AvioPtr m_avio;
    int m_fd = -1; // the file under m_avio
    qint64 m_openedBytes = -1; // its size when it was opened; -1 when not a plain file
    std::vector<int> m_videoStreams;
    std::vector<int> m_audioStreams;
    double m_startMs = 0.0;
    std::vector<double> m_scannedDurations; // by stream, for containers that keep none
    // By stream: where a file cut short on disk ends, when its index names
    // more than the file holds (0: whole). The container's length then is
    // the latest of them.
    std::vector<double> m_heldEnds;
    double m_heldLength = 0.0;
    std::vector<std::int64_t> m_rates; // by stream, bit/s
    std::int64_t m_dvdShiftUs = 0; // added to a DVD title's times, so its cells run on
    std::vector<std::int64_t> m_lastDvdTimes; // by stream, shifted, in microseconds
    int m_demuxVideo = -1; // the streams Demux keeps
    int m_demuxAudio = -1;

    // Progress of an open: the read position mapped onto a range of percent.
    bool m_reportProgress = false;
    int m_progressFrom = 0;
    int m_progressTo = 100;
    std::int64_t m_lastProgressMs = 0;
};
