#pragma once

#include "engine/FFmpegPtr.h"
#include "engine/MediaInterfaces.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CMediaDemuxer;

// Decoding and resampling of a media file's chosen streams: packets from the
// demuxer go to the picture's or the sound's decoder, pictures come out with
// their times (upright, those before the target of a restart left out), sound
// as 16-bit PCM in the output format. One thread at a time uses it.
class CMediaDecoder {
public:
    CMediaDecoder(CMediaDemuxer& demuxer, std::function<bool()> stopped);

    // What the pictures are decoded for, which sets the threads of a large
    // picture's decoder: one per core to play or to convert, where every
    // picture is wanted as fast as it comes; fewer for a file only looked at
    // (a thumbnail, its information), which start sooner and hold less; one
    // for work in the background, which nobody waits for and which keeps its
    // memory low beside a conversion. Applies to decoders opened from then on.
    enum class Use { Looking, Playing, Converting, Background };
    void SetUse(Use use) { m_use = use; }
    Use GetUse() const { return m_use; }
    // The threads of the open picture decoder; 0 when none is open.
    int VideoThreads() const { return m_video.codec ? m_video.codec->thread_count : 0; }

    // The streams decoded (-1 for none); a decoder whose stream changes starts afresh.
    void SetStreams(int video, int audio);
    int VideoStream() const { return m_video.stream; }
    int AudioStream() const { return m_audio.stream; }
    // Back to nothing decoded, before the pictures of videoMs and the sound of
    // audioMs (after a demuxer seek to the earlier of the two).
    void Restart(double videoMs, double audioMs);
    void Clear(); // the decoders go too

    // The next picture: S_OK with it, S_FALSE at the end, or a failure.
    HRESULT NextVideoFrame(FramePtr& frame, double& timeMs);
    // Time of the first picture decoded since the restart; negative before it.
    double FirstVideoTime() const { return m_firstVideoTime; }
    // Appends the sound of the next decoded block to pcm in the output format:
    // S_OK, S_FALSE at the end of the sound, or a failure. May run on the
    // read-ahead thread: it touches nothing outside the decoder and the demuxer.
    HRESULT DecodeAudio(std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out);
    bool AudioEnded() const { return m_audio.ended; }
    void DropResampler(); // the sound's output format changed

private:
    struct Decoder {
        int stream = -1;
        CodecPtr codec;
        std::deque<PacketPtr> packets;
        bool drained = false; // the end was sent to the decoder
        bool ended = false;   // the decoder gave its last frame
        int errors = 0;
    };

    HRESULT OpenDecoder(Decoder& decoder);
    HRESULT FeedDecoder(Decoder& decoder, int error, const char* what);
    // The decoder's next frame, fed as it asks: S_OK with the frame, S_FALSE
    // at the decoder's end, E_ABORT at a stop, or a failure.
    HRESULT ReceiveFrame(Decoder& decoder, AVFrame* frame, const char* what);
    HRESULT DemuxPacket();
    bool WellBeforeTarget(const AVPacket& packet) const;
    HRESULT Resample(const AVFrame* frame, std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out);
    // A block of sound's rate, sample format and channels: a resampler made
    // for one shape reads the planes of that shape only.
    struct SoundShape {
        int rate = 0;
        int format = -1;
        int order = -1;
        int channels = 0;
        std::uint64_t mask = 0; // the channels of a layout in the usual order
        bool operator==(const SoundShape&) const = default;
    };
    static SoundShape ShapeOf(const AVFrame& frame);
    void CutBeforeTarget(const AVFrame* frame, std::vector<std::uint8_t>& pcm, std::size_t before,
                         const CAudioStreamFormat& out);
    HRESULT Failed(int error, const char* step);

    CMediaDemuxer& m_demuxer;
    std::function<bool()> m_stopped;
    Use m_use = Use::Looking;
    Decoder m_video;
    Decoder m_audio;
    int m_rotation = 0; // clockwise degrees the picture is turned
    bool m_demuxEnded = false;
    SwrPtr m_resampler;
    SoundShape m_resamplerShape; // the blocks m_resampler was made for
    bool m_audioStarted = false; // the first block since the restart was handed out
    double m_videoSkipUntil = 0.0;
    double m_audioSkipUntil = 0.0;
    double m_lastVideoTime = -1.0;
    double m_firstVideoTime = -1.0;
};
