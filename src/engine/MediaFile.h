#pragma once

#include "engine/AudioReadAhead.h"
#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"
#include "engine/VideoProcessor.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CDvdSource;
class CMediaDecoder;
class CMediaDemuxer;
class CRunInterrupt;

// A media file read with libavformat and libavcodec: a file of any container
// FFmpeg reads, a still picture, or one title set of a DVD. It is its own
// reader, shares its source with later readers, and sends progress events
// while it opens (cancel through the event stops the open).
//
// Its parts: the demuxer (CMediaDemuxer) reads the container, the decoder
// (CMediaDecoder) decodes and resamples the chosen streams, CAudioReadAhead
// decodes sound ahead for a reader of sound alone, CDvdSource reads a DVD's
// title sets, and WriteIndexedCopy copies a Windows Media file with an index.
//
// Any thread may call it. Reads and changes run one at a time under the read
// lock, so a player's thread that reads and the window's thread that selects a
// stream or sets a format never meet inside the demuxer or a decoder. What the
// window asks (streams, formats, durations, tags) comes from a summary of its
// own lock, and never waits for a read in progress. An open, a title switch
// and an indexed copy call the listeners with no lock held; meanwhile every
// other call that would read answers E_UNEXPECTED at once.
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
    HRESULT FreeDecoders() override;
    HRESULT SetProperty(const QString& name, const QVariant& value) override;
    HRESULT GetProperty(const QString& name, QVariant& value) override;
    // A file opened for reading writes nothing.
    HRESULT SetOutputFate(OutputFate) override { return E_NOTIMPL; }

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
    std::int32_t GetDecoderThreads() override;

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
    // What the window asks, copied out of the reading side whenever that
    // changes (open, title switch, probe, a chosen stream or output format).
    struct Summary {
        bool open = false;
        QString path;
        std::int32_t container = 0;
        std::shared_ptr<IMediaTags> tags;
        std::shared_ptr<IComponent> extension;
        std::vector<CVideoStreamFormat> videoFormats;
        std::vector<double> videoDurations;
        std::vector<CAudioStreamFormat> audioFormats;
        std::vector<double> audioDurations;
        QStringList audioLanguages; // DVD sound, by stream
        int selectedVideo = -1;
        int selectedAudio = -1;
        bool seekable = false;
        bool scrambled = false;
        double totalDuration = 0.0; // ms, as the container says
        std::int32_t dvdTitles = 0;
        std::int32_t dvdTitle = 0;
        std::int64_t dvdTitleBytes = 0;
        bool imageFile = false;
        bool useProtected = false;
        CVideoStreamFormat videoOutput;
        CAudioStreamFormat audioOutput;
    };
    // The long operations that call the listeners.
    enum class Operation { None, Opening, SwitchingTitle, Indexing };

    bool BeginOperation(Operation operation);
    void EndOperation();
    bool Busy() const;
    bool Stopped() const;
    bool FireProgress(int percent); // false when a listener cancelled
    void Publish();

    HRESULT OpenSource(const QString& path);
    HRESULT OpenDvd(const QString& path);
    void CloseAll();
    void ChooseStreams(int video, int audio);
    void PrepareStreams();
    void ResetReading(double videoMs, double audioMs);
    void StopReadAhead();
    bool DecodesAudioAhead() const;
    HRESULT RestartAt(double ms) { return RestartAt(ms, ms); }
    HRESULT RestartAt(double videoMs, double audioMs);
    HRESULT ResumeDecoders();
    HRESULT NextVideoFrame(FramePtr& frame, double& timeMs);
    HRESULT SeekFrame(double ms);
    int SelectedVideoStream() const;
    CVideoStreamFormat SelectedVideoFormat() const;
    static CAudioStreamFormat OutputFormatOf(const Summary& summary);

    // The window's side: the summary, the listeners and the running operation.
    mutable std::mutex m_summaryMutex;
    Summary m_summary; // written with both locks held, so either lock reads it
    struct Sink {
        std::uint32_t cookie;
        std::shared_ptr<IMediaFileEvents> events;
    };
    std::vector<Sink> m_sinks;
    std::uint32_t m_nextCookie = 1;
    Operation m_operation = Operation::None;
    int m_lastPercent = -1;
    std::atomic<bool> m_cancel{false};

    // The reading side, under m_read. Recursive: a run's wait hook keeps its
    // window alive from inside a read, and the window may call in again.
    mutable std::recursive_mutex m_read;
    QString m_path;
    std::shared_ptr<CRunInterrupt> m_interrupt;
    bool m_readVideo = true; // the streams this reader demuxes
    bool m_readAudio = true;
    bool m_imageFile = false;
    bool m_useProtected = false;
    std::unique_ptr<CDvdSource> m_dvd;
    std::unique_ptr<CMediaDemuxer> m_demuxer;
    std::unique_ptr<CMediaDecoder> m_decoder;
    std::int32_t m_container = 0;
    std::shared_ptr<IMediaTags> m_tags;
    std::shared_ptr<IComponent> m_extension;
    bool m_asfIndexed = true;
    int m_selectedVideo = -1;
    int m_selectedAudio = -1;
    FramePtr m_pendingFrame; // decoded by a restart, handed out first by the reader
    double m_pendingTime = 0.0;
    bool m_decodersFreed = false; // the next read restarts where the reading stood
    double m_videoPosition = 0.0;
    double m_audioPosition = 0.0;
    std::shared_ptr<IVideoFrame> m_currentFrame;
    CVideoProcessor m_processor;
    std::vector<std::uint8_t> m_pcm; // converted sound not yet handed out
    CAudioReadAhead m_readAhead;     // last: it stops before the decoder goes
};
