#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
}

class CChunkedAudioEncoder;
class CVideoEncodeThread;
class IAudioFormat;
class IProfile;
class IVideoFormat;

// A media file in write mode: describes its output from the container and
// profile set on it, and encodes the samples given to it into that container.
// It writes the first video and the first audio stream of the profile. In the
// first pass of two-pass encoding it only feeds the encoder, which writes its
// statistics; no media file is made.
class CMediaWriter final : public IMediaFile {
public:
    CMediaWriter();
    ~CMediaWriter() override;
    CMediaWriter(const CMediaWriter&) = delete;
    CMediaWriter& operator=(const CMediaWriter&) = delete;

    // Describing the output.
    HRESULT Open(const QString&) override { return E_NOTIMPL; }
    HRESULT Close() override;
    std::int32_t GetContainerType() override { return m_container; }
    std::shared_ptr<IMediaTags> GetTags() override { return m_tags; }
    std::int32_t GetVideoStreamCount() override;
    std::int32_t GetAudioStreamCount() override;
    HRESULT SelectVideoStream(std::int32_t index) override;
    HRESULT SelectAudioStream(std::int32_t index) override;
    double GetVideoDuration() override { return GetVideoWritten(); }
    double GetAudioDuration() override { return GetAudioWritten(); }
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override;
    HRESULT GetAudioFormat(CAudioStreamFormat& format) override;
    bool IsSeekable() override { return false; }
    HRESULT Seek(double) override { return E_NOTIMPL; }
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override;
    // "ExpectedDuration" (double, ms): about how long the file will be, before BeginWrite.
    HRESULT SetProperty(const QString& name, const QVariant& value) override;
    // "IndexBytes" (qint64): about how much the file grows when it closes, for the index of
    // every packet written so far; the size of a file being written is short of it.
    HRESULT GetProperty(const QString& name, QVariant& value) override;

    // Writing.
    HRESULT SetContainerType(std::int32_t container) override;
    std::int32_t GetVideoCodecCount() override;
    std::shared_ptr<IVideoFormat> GetVideoCodecFormat(std::int32_t codec, std::int32_t format) override;
    std::int32_t GetAudioCodecCount() override;
    std::int32_t GetAudioFormatCount(std::int32_t codec) override;
    std::shared_ptr<IAudioFormat> GetAudioCodecFormat(std::int32_t codec, std::int32_t format) override;
    HRESULT SetProfile(const std::shared_ptr<IProfile>& profile) override;
    HRESULT GetResolvedProfile(std::shared_ptr<IProfile>& profile) override;
    HRESULT SetTags(const std::shared_ptr<IMediaTags>& tags) override;
    HRESULT BeginWrite(const QString& path) override;
    HRESULT WriteVideoSample(const std::shared_ptr<IMediaSample>& sample) override;
    HRESULT WriteAudioSample(const std::shared_ptr<IMediaSample>& sample) override;
    double GetVideoWritten() override;
    double GetAudioWritten() override;
    bool IsOutputOpen() override { return m_open; }
    HRESULT SetOutputFate(OutputFate fate) override;
    void SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt) override { m_interrupt = interrupt; }
    QString GetErrorText() override { return m_errorText; }

    // True while the encoders run for statistics only.
    bool IsStatisticsPass() const { return m_statsOnly; }

private:
    // The profile's stream at index; null when it has none.
    std::shared_ptr<IVideoFormat> ProfileVideo(int index) const;
    std::shared_ptr<IAudioFormat> ProfileAudio(int index) const;
    // Whether the container keeps the encoders' headers apart from their packets.
    bool MuxerWantsGlobalHeader() const;
    HRESULT OpenVideoEncoder();
    // The first pass's statistics, for FFmpeg's own encoders that take them as text.
    HRESULT ReadFirstPassStatistics(AVCodecContext& context);
    HRESULT OpenAudioEncoder();
    HRESULT OpenMuxer();
    HRESULT CheckFileCanBeMade();
    HRESULT QueuePictures(const AVFrame& input, std::int64_t target);
    // Muxes the packets the video encoder's thread has made so far.
    HRESULT MuxEncodedVideo();
    // A wait of the run's thread keeps the run's window alive.
    void RunWaiting();
    HRESULT DrainAudioFifo(bool flush);
    void FlushResampler();
    // A frame (null: the end) to an encoder, and the packets it gives written.
    HRESULT Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, const char* step);
    HRESULT WritePacket(AVCodecContext* codec, AVStream* stream);
    int MuxPacket(AVPacket& packet, AVCodecContext* codec, AVStream* stream);
    HRESULT Fail(int error, const char* step);
    // Keeps the first reason of a write's failure.
    void NoteFailure(const QString& reason);
    // A stream ("video", "audio") whose codec no encoder here writes.
    HRESULT NoEncoder(const char* kind, const QString& codecName, std::int32_t codecId);
    void Release();
    void RemoveWorkingFile();
    static int Interrupt(void* opaque);

    std::int32_t m_container = -1;
    // The machine's codecs for the container, listed when it is set.
    std::vector<std::shared_ptr<IVideoFormat>> m_videoCodecs;
    std::vector<std::vector<std::shared_ptr<IAudioFormat>>> m_audioCodecs;
    std::shared_ptr<IProfile> m_profile;
    std::shared_ptr<IMediaTags> m_tags;
    int m_selectedVideo = 0;
    int m_selectedAudio = 0;

    QString m_path;
    QString m_workPath; // written here, put in place of m_path when whole
    OutputFate m_fate = OutputFate::Whole;
    double m_expectedDuration = 0.0; // ms; 0: not known
    bool m_closing = false; // the trailer is written even after a stop
    std::shared_ptr<CRunInterrupt> m_interrupt;
    bool m_open = false;
    bool m_statsOnly = false;   // first pass of two-pass
    bool m_secondPass = false;
    bool m_fileMade = false;
    HRESULT m_writeError = S_OK;
    std::atomic<std::int64_t> m_packetsMuxed{0}; // the sound may be muxed from threads of its own
    QString m_errorText;
    std::uint64_t m_complaintMark = 0; // FFmpeg's complaints after it are this write's
    QString m_statFile;
    QByteArray m_statsIn;       // read by the encoder in the second pass
    std::unique_ptr<QFile> m_statsOut; // the first pass of encoders that hand their statistics out

    FormatOutputPtr m_muxer;
    CodecPtr m_video;
    CodecPtr m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    PacketPtr m_packet;
    double m_frameDuration = 0.0; // ms
    std::int64_t m_videoFrames = 0;
    double m_videoOrigin = -1.0;
    SwsPtr m_scaler;
    FramePtr m_scaled;

    SwrPtr m_resampler;
    int m_inputRate = 0;
    int m_inputChannels = 0;
    std::int64_t m_audioReceived = 0; // sample frames at the input rate
    std::int64_t m_audioEncoded = 0;  // sample frames at the encoder's rate
    struct FifoDeleter {
        void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
    };
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    // Kept from block to block: the sound of a long file passes through
    // thousands of them.
    AVSampleFormat m_queueFormat = AV_SAMPLE_FMT_NONE; // of the queue and the frames made from it
    FramePtr m_converted; // the queue's format, before the queue
    FramePtr m_audioFrame; // one frame for the encoder, taken from the queue
    std::unique_ptr<CVideoEncodeThread> m_videoThread; // encodes the pictures while the run goes on
    std::unique_ptr<CChunkedAudioEncoder> m_chunked; // encodes sound alone on several threads
    BufferPoolPtr m_framePool; // buffers of the frames handed to the pieces
};
