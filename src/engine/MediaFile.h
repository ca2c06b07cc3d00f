#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"
#include "engine/VideoProcessor.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDvdSource;
class CRunInterrupt;

// A media file read with libavformat and libavcodec: a file of any container
// FFmpeg reads, a still picture, or one title set of a DVD. It is its own
// reader, shares its source with later readers, and sends progress events
// while it opens (cancel through the event stops the open).
//
// Any thread may call it: its calls run one at a time, so a player's thread
// that reads it and the window's thread that selects a stream or sets a
// format never meet inside the demuxer or a decoder. A change made between
// two reads takes effect from the next read; a caller that wants the reading
// to start afresh stops its player first.
class CMediaFile final : public IMediaFile,
                         public IMediaInput,
                         public IMediaReader,
                         public IEventSource,
                         public std::enable_shared_from_this<CMediaFile> {
public:
    CMediaFile();
    ~CMediaFile() override;
    CMediaFile(const CMediaFile&) = delete;
    CMediaFile& operator=(const CMediaFile&) = delete;

    // IMediaFile
    HRESULT Open(const QString& path) override;
    HRESULT Close() override;
    std::int32_t GetContainerType() override;
    std::shared_ptr<IMediaTags> GetTags() override;
    std::int32_t GetVideoStreamCount() override;
    std::int32_t GetAudioStreamCount() override;
    HRESULT SelectVideoStream(std::int32_t index) override;
    HRESULT SelectAudioStream(std::int32_t index) override;
    double GetVideoDuration() override;
    double GetAudioDuration() override;
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override;
    HRESULT GetAudioFormat(CAudioStreamFormat& format) override;
    bool IsSeekable() override;
    HRESULT Seek(double ms) override;
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override;
    HRESULT SetProperty(const QString& name, const QVariant& value) override;
    HRESULT GetProperty(const QString& name, QVariant& value) override;

    // IMediaInput
    std::shared_ptr<IComponent> GetExtension() override;
    QString GetPath() override;
    HRESULT CreateReader(std::shared_ptr<IMediaReader>& reader) override;
    HRESULT CreateStreamReader(std::shared_ptr<IMediaReader>& reader, ReaderStreams streams) override;

    // IMediaReader (stream counts and selection are the media file's)
    HRESULT SetVideoOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetVideoOutputFormat() override;
    HRESULT SetAudioOutputFormat(const CAudioStreamFormat& format) override;
    CAudioStreamFormat GetAudioOutputFormat() override;
    double GetVideoPosition() override;
    double GetAudioPosition() override;
    HRESULT Restart(double ms) override;
    HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) override;
    HRESULT ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample) override;
    void SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt) override;

    // IEventSource
    HRESULT Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Behind the extensions.
    std::int32_t DvdTitleCount() const;
    std::int32_t DvdTitle() const;
    HRESULT SelectDvdTitle(std::int32_t title);
    HRESULT WriteIndexedCopy(const QString& target);
    HRESULT Reprobe();

private:
    struct Decoder {
        int stream = -1;
        CodecPtr codec;
        std::deque<PacketPtr> packets;
        bool drained = false; // the end was sent to the decoder
        bool ended = false;   // the decoder gave its last frame
        int errors = 0;
    };

    HRESULT OpenSource(const QString& path);
    HRESULT OpenDemuxer(AVIOContext* customIo);
    HRESULT OpenFileIo();
    void CloseFileIo();
    bool Stopped() const;
    void CloseDemuxer();
    void CloseAll();
    void ReadStreams();
    void ResetReading();
    void PrepareStreams();
    HRESULT OpenDecoder(Decoder& decoder);
    HRESULT DemuxPacket();
    HRESULT FeedDecoder(Decoder& decoder, int error, const char* what);
    HRESULT NextVideoFrame(FramePtr& frame, double& timeMs);
    HRESULT DecodeAudio(std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out);
    bool DecodesAudioAhead() const;
    void StartAudioAhead();
    void StopAudioAhead();
    void AudioAheadLoop(const CAudioStreamFormat& out);
    HRESULT TakeAudioAhead(std::size_t wanted);
    HRESULT SeekDemuxer(double ms);
    HRESULT ScanDurations();
    double FrameDurationMs() const;
    double TimeOf(const AVStream* stream, std::int64_t pts) const;
    double StreamDuration(int stream) const;
    std::shared_ptr<IVideoFrame> MakeFrame(const AVFrame* frame, double timeMs);
    HRESULT FromFFmpegError(int error, const char* step);

    bool FireProgress(int percent); // false when a listener cancelled
    static int Interrupt(void* opaque);
    static int ReadFileIo(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekFileIo(void* opaque, std::int64_t offset, int whence);

    // Held by every public call; a listener or an extension may call back in.
    mutable std::recursive_mutex m_access;
    QString m_path;
    FormatInputPtr m_format;
    AvioPtr m_avio;
    int m_fd = -1; // the file under m_avio, read by our own calls so a stop reaches a waiting read
    std::shared_ptr<CRunInterrupt> m_interrupt;
    bool m_readVideo = true; // the streams this reader demuxes
    bool m_readAudio = true;
    int m_rotation = 0; // clockwise degrees of the selected video stream's display matrix
    std::unique_ptr<CDvdSource> m_dvd;
    std::int32_t m_container = 0;
    std::vector<int> m_videoStreams;
    std::vector<int> m_audioStreams;
    int m_selectedVideo = -1;
    int m_selectedAudio = -1;
    std::shared_ptr<IMediaTags> m_tags;
    std::shared_ptr<IComponent> m_extension;
    bool m_asfIndexed = true;
    bool m_imageFile = false;
    bool m_useProtected = false;
    double m_startMs = 0.0;
    std::vector<double> m_scannedDurations; // by stream, for containers that keep none

    // Reading state.
    Decoder m_video;
    Decoder m_audio;
    bool m_demuxEnded = false;
    FramePtr m_pendingFrame; // decoded by Seek, handed out first by the reader
    double m_pendingTime = 0.0;
    double m_videoSkipUntil = 0.0;
    double m_audioSkipUntil = 0.0;
    double m_videoPosition = 0.0;
    double m_audioPosition = 0.0;
    double m_lastVideoTime = -1.0;
    double m_firstVideoTime = -1.0; // first frame decoded after a restart
    std::shared_ptr<IVideoFrame> m_currentFrame;
    CVideoStreamFormat m_videoOutput;
    CAudioStreamFormat m_audioOutput;
    CVideoProcessor m_processor;
    SwrPtr m_resampler;
    std::vector<std::uint8_t> m_pcm; // converted audio not yet handed out
    bool m_audioStarted = false;

    // A reader of sound alone decodes ahead on a thread of its own, so the
    // encoder it feeds never waits for the file. Only that thread touches the
    // demuxer and the decoder while it runs; every other use stops it first.
    std::thread m_audioAhead;
    std::mutex m_aheadMutex;
    std::condition_variable m_aheadChanged;
    std::deque<std::vector<std::uint8_t>> m_aheadBlocks; // in order, after m_pcm
    std::size_t m_aheadBytes = 0;
    HRESULT m_aheadResult = S_OK; // how the thread ended: S_FALSE at the end of the sound
    bool m_aheadDone = false;
    bool m_aheadStop = false;

    // Progress and cancel of long operations.
    struct Sink {
        std::uint32_t cookie;
        std::shared_ptr<IMediaFileEvents> events;
    };
    std::vector<Sink> m_sinks;
    std::uint32_t m_nextCookie = 1;
    bool m_busy = false;          // an open or title switch runs
    bool m_cancel = false;
    std::int64_t m_lastProgressMs = 0;
    AVFormatContext* m_progressContext = nullptr;
    int m_progressFrom = 0;
    int m_progressTo = 100;
    int m_lastPercent = -1;
};

