#pragma once

#include "engine/ConversionInterfaces.h"
#include "engine/RunInterrupt.h"
#include "engine/VideoProcessor.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Reads the segments of each output stream one after the other as one
// timeline, leaving out the delete zones. Video segments and audio segments
// have readers of their own, so a jump over a zone in one stream never moves
// the other. Reading from the start again gives the same samples again.
class CConversionTask final : public IConversionTask, public IMediaReader {
public:
    CConversionTask() = default;
    ~CConversionTask() override;
    CConversionTask(const CConversionTask&) = delete;
    CConversionTask& operator=(const CConversionTask&) = delete;

    // IConversionTask
    HRESULT Prepare() override;
    std::int32_t GetFlags() override { return m_flags; }
    HRESULT SetFlags(std::int32_t flags) override;
    std::int32_t GetSplitSize() override { return m_splitSize; }
    HRESULT SetSplitSize(std::int32_t kilobytes) override;
    std::shared_ptr<IComponent> GetMarkers() override { return m_markers; }
    HRESULT SetMarkers(const std::shared_ptr<IComponent>& markers) override;
    std::shared_ptr<IProfile> GetProfile() override { return m_profile; }
    HRESULT SetProfile(const std::shared_ptr<IProfile>& profile) override;
    std::int32_t GetContainerType() override { return m_container; }
    HRESULT SetContainerType(std::int32_t container) override;
    std::shared_ptr<IMediaTags> GetTags() override { return m_tags; }
    HRESULT SetTags(const std::shared_ptr<IMediaTags>& tags) override;
    void RemoveAllSegments() override;
    HRESULT AddVideoSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input, double duration,
                            std::int32_t& segmentId) override;
    HRESULT AddAudioSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input, double duration,
                            std::int32_t& segmentId) override;
    std::shared_ptr<IVideoProcessor> GetSegmentProcessor(std::int32_t segmentId) override;
    HRESULT SetVideoDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones) override;
    HRESULT SetAudioDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones) override;
    std::int32_t GetCurrentSegmentId(std::int32_t stream) override;
    QStringList GetSourcePaths() override;

    // IMediaReader
    std::int32_t GetVideoStreamCount() override;
    std::int32_t GetAudioStreamCount() override;
    HRESULT SelectVideoStream(std::int32_t index) override;
    HRESULT SelectAudioStream(std::int32_t index) override;
    HRESULT SetVideoOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetVideoOutputFormat() override { return m_videoOutput; }
    HRESULT SetAudioOutputFormat(const CAudioStreamFormat& format) override;
    CAudioStreamFormat GetAudioOutputFormat() override;
    double GetVideoDuration() override;
    double GetAudioDuration() override;
    double GetVideoPosition() override { return m_videoPosition; }
    double GetAudioPosition() override { return m_audioPosition; }
    HRESULT Restart(double ms) override;
    HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) override;
    HRESULT ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample) override;
    void SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt) override;
    std::int32_t GetDecoderThreads() override;

private:
    using Zones = std::vector<std::pair<double, double>>; // sorted, merged, [start, end)

    struct Segment {
        std::int32_t id = 0;
        std::shared_ptr<IMediaInput> input;
        double duration = 0.0;
        double offset = 0.0; // start on the joined timeline
        std::shared_ptr<CVideoProcessor> processor;
        std::shared_ptr<IMediaReader> reader;
        HRESULT failure = S_OK; // why its reader could not be made: reading it fails so
        bool ended = false;
        std::shared_ptr<IMediaSample> last; // the last picture read, held when the sound goes on longer
        bool lookedForLast = false; // started past the picture's end: its last picture was looked for
    };
    struct Stream {
        std::vector<Segment> segments;
        Zones zones;
    };

    Stream* VideoStream();
    Stream* AudioStream();
    static double Length(const Stream& stream);
    static double ToOutput(const Zones& zones, double time);
    static double ToJoined(const Zones& zones, double time);
    static void Layout(Stream& stream);
    static Zones ReadZones(const std::shared_ptr<ITimeRangeList>& list);
    HRESULT StartSegment(Segment& segment, double at, bool audio);
    static HRESULT FindLastPicture(Segment& segment, double from);
    HRESULT HoldLastPicture(Segment& segment, std::shared_ptr<IMediaSample>& raw);
    HRESULT ReadSegmentPicture(Segment& segment, std::shared_ptr<IMediaSample>& raw, bool& held);
    HRESULT PositionStream(Stream& stream, std::size_t& index, double& joined, double output, bool audio);
    HRESULT ReadSegmentSound(Segment& segment, std::int64_t frames, std::int64_t wanted, const CAudioStreamFormat& out,
                             std::vector<std::uint8_t>& data, std::int64_t& taken);
    HRESULT ReadNextVideo(std::shared_ptr<IMediaSample>& sample, std::int32_t& segmentId,
                          CVideoProcessor*& processor, bool& held);
    void StartReadAhead();
    void StopReadAhead();
    void DecodeLoop();
    void ScaleLoop();

    std::int32_t m_flags = 0;
    std::int32_t m_splitSize = 0;
    std::shared_ptr<IComponent> m_markers;
    std::shared_ptr<IProfile> m_profile;
    std::int32_t m_container = -1;
    std::shared_ptr<IMediaTags> m_tags;
    std::vector<Stream> m_video;
    std::vector<Stream> m_audio;
    std::int32_t m_nextSegmentId = 1;
    int m_selectedVideo = 0;
    int m_selectedAudio = 0;
    CVideoStreamFormat m_videoOutput;
    CAudioStreamFormat m_audioOutput;

    std::size_t m_videoIndex = 0;
    std::size_t m_audioIndex = 0;
    double m_videoJoined = 0.0; // where video reading stands on the joined timeline
    double m_audioJoined = 0.0;
    double m_videoPosition = 0.0;
    double m_audioPosition = 0.0;
    std::int32_t m_currentVideoSegment = -1;
    bool m_videoRestarted = false; // the next picture is the first since the reading began where it stands
    // Where a single source's sound was found to end before its length (output
    // time); a picture held past it stands for nothing, as in a file cut short.
    std::atomic<double> m_soundEnd{std::numeric_limits<double>::infinity()};

    // Video is decoded on one thread and scaled on a few others, a whole
    // picture each, while the caller encodes; the samples come out in the
    // order they were decoded, the same as without them.
    struct ReadAheadItem {
        HRESULT hr;
        std::shared_ptr<IMediaSample> sample;
        std::int32_t segmentId;
        CVideoProcessor* processor; // of the sample's segment, until it is scaled
        std::size_t bytes = 0;      // of its picture
        bool ready = true;          // false while a scaler works on it
        bool held = false;          // the last picture again, after the source's pictures ended
    };
    std::thread m_decoder;
    std::vector<std::thread> m_scalers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReadAheadItem> m_decoded;
    std::deque<ReadAheadItem> m_ahead; // in order; a scaler fills its item in place
    std::size_t m_decodedBytes = 0;    // pictures in m_decoded
    std::size_t m_aheadBytes = 0;      // pictures ready in m_ahead
    bool m_scaledLast = false;         // the end (or a failure) has gone on to m_ahead
    bool m_stop = false;
    std::shared_ptr<CRunInterrupt> m_interrupt;
};
