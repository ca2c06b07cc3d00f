#pragma once

#include "engine/FFmpegPtr.h"

class CAudioFrameStore;
class CPacketSpill;

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

// Encodes one sound stream on several threads. The stream is cut into pieces
// of some seconds; each piece gets an encoder of its own, which first hears a
// lead-in of the sound before the piece (so it decides as the one encoder of
// the whole stream would) and goes on a little past its end. The packets are
// joined in order, one packet from each encoder at every joint, and the result
// decodes like the stream of one encoder.
//
// Only for encoders whose packets can be joined so: FFmpeg's AAC (each frame
// stands alone) and LAME's MP3, whose frames reach back into the bytes their
// neighbours leave unused: a joint is placed at a frame where the earlier
// encoder left at least as much room as the later one uses, and those bytes
// are copied over. Where no such frame comes, the two pieces are encoded again
// as one.
//
// Frames go in and packets come out on the caller's thread; the encoders run
// on threads of their own, as many at once as asked. The frames handed in go
// to a store on disk (an unlinked temporary file), from which each piece's
// encoder reads its own back, so the caller reads on while the encoders work
// and only waits while as many pieces are encoded as there are threads.
// Without a store (none can be made, or the disk is full) the frames are held
// in memory until their encoders take them, and the caller also waits while
// more sound is held than the layout allows; the packets are the same.
class CChunkedAudioEncoder {
public:
    // Lengths in encoder frames.
    struct Layout {
        int pieceFrames = 0; // packets kept from one encoder
        int leadFrames = 0;  // heard before the piece, their packets dropped
        int tailFrames = 0;  // heard after it; MP3 joints are looked for in them
        std::int64_t heldBytes = 0; // sound held in memory before the caller waits; 0: no bound
        int longestPieceFrames = 0; // a stream of known length may have pieces this long; 0: never longer
    };
    // Opens one more encoder with the settings of the stream's own.
    using OpenEncoder = std::function<CodecPtr(int& error)>;
    // Takes one packet of the joined stream (time base of the encoder); an FFmpeg error stops the run.
    using PacketSink = std::function<int(AVPacket& packet)>;

    // Whether the stream of this (opened) encoder can be encoded in pieces.
    static bool CanEncode(const AVCodecContext& codec);
    // The sample format frames are best handed in: 16-bit sound for an
    // encoder of floats is held in half the memory and turned into floats on
    // the encoder's thread. Frames in the encoder's own format are taken too.
    static AVSampleFormat FeedFormat(const AVCodecContext& codec);
    // Pieces long enough that their lead-ins cost little, and sound enough held
    // to keep the cores busy.
    static Layout DefaultLayout(const AVCodecContext& codec);

    // `waiting` (may be empty) is called now and then while the caller's
    // thread waits for an encoder, so that a window running the encode stays alive.
    CChunkedAudioEncoder(const AVCodecContext& model, OpenEncoder open, PacketSink sink, int threads,
                         Layout layout, std::function<void()> waiting = {});
    ~CChunkedAudioEncoder();
    CChunkedAudioEncoder(const CChunkedAudioEncoder&) = delete;
    CChunkedAudioEncoder& operator=(const CChunkedAudioEncoder&) = delete;

    // Puts the frames in this store instead of the one made in the system's
    // temp folder; none: they are held in memory. Only before the first Add.
    void UseStore(std::unique_ptr<CAudioFrameStore> store);
    // The stream will be about this many frames long. Where pieces keep
    // their packets on disk (AAC with a store), they are made longer, so that
    // each thread has about one (no longer than the layout allows): fewer
    // pieces spend fewer lead-ins, while the packets of a long piece waiting
    // for the one before it take no memory. Without a store the caller only
    // reads ahead as far as the sound held allows, and short pieces keep the
    // encoders fed; MP3 pieces keep their packets for the joints, and their
    // lead-in is short. Only before the first Add.
    void ExpectFrames(std::int64_t frames);

    // Takes the next frame of the encoder's size (only the last may be
    // shorter); hands out the packets of every piece done so far. Waits for the
    // oldest piece when as many are being encoded as there are threads, and
    // for the encoders while more sound is held than the layout allows.
    int Add(FramePtr frame);
    // Encodes the rest and hands out every packet.
    int Finish();
    // Stops every encoder; nothing more is handed out, and Add and Finish
    // answer AVERROR_EXIT.
    void Cancel();

    // How often two pieces had to be encoded again as one.
    int Rejoined() const { return m_rejoined; }
    // How many pieces were started so far (an encoder each).
    int Pieces() const { return m_pieces; }

private:
    using SharedFrame = std::shared_ptr<const AVFrame>;
    // A frame handed in: held in memory, or read back from the store by its index.
    struct Entry {
        SharedFrame frame; // null: in the store
        std::int64_t index = 0;
        std::int64_t pts = 0;
        int samples = 0;
    };
    struct Piece {
        std::int64_t first = 0;    // index of the first frame heard
        std::int64_t keepFrom = 0; // first frame whose packet is this piece's
        std::int64_t end = 0;      // one past the last frame heard
        std::deque<Entry> queue;       // handed in, not yet encoded (under m_mutex)
        bool closed = false;           // every frame is handed in (under m_mutex)
        bool here = false;             // no thread of its own: encoded on the caller's when closed
        std::condition_variable wake;
        std::vector<Entry> heard;       // MP3: every frame, for encoding again with its neighbour
        std::unique_ptr<CPacketSpill> spill; // AAC: the first packets of its encoder, on disk
        PacketPtr next;                     // read from the spill, not yet handed out
        bool hasNext = false;
        std::vector<PacketPtr> packets; // every packet of its encoder (after those spilled), in order
        int error = 0;
        std::atomic<bool> finished{false}; // seen without a call into the future
        std::future<void> done;
    };

    void Open(std::int64_t keepFrom);
    void Close(Piece& piece);
    int WaitForRoom();
    // A caller that had to wait goes on once this much is let go, not at every frame.
    std::int64_t ResumeBelow() const { return m_layout.heldBytes - m_layout.heldBytes / 8; }
    bool EncoderCanFree() const;
    void Stream(Piece& piece);
    void Encode(Piece& piece, const std::function<bool(Entry&)>& next);
    static int ToEncoderFormat(const AVCodecContext& codec, const AVFrame& frame, SwrPtr& convert,
                               FramePtr& converted);
    int JoinReady(std::size_t keepRunning);
    int Join(std::unique_ptr<Piece> piece);
    int WriteUpTo(std::int64_t end);
    int WriteSpilledUpTo(Piece& piece, std::int64_t end, bool& past);
    // Whether pieces keep their packets on disk until joined.
    bool SpillsPackets() const { return m_store && m_codec != AV_CODEC_ID_MP3; }
    std::int64_t FrameOf(const AVPacket& packet) const;
    const AVPacket* PacketAt(const Piece& piece, std::int64_t frame) const;
    std::int64_t FindMp3Joint(Piece& earlier, Piece& later) const;

    const AVCodecID m_codec;
    const int m_frameSize;
    const int m_delay; // samples the encoder puts before the sound
    OpenEncoder m_open;
    PacketSink m_sink;
    const int m_threads;
    Layout m_layout;
    std::function<void()> m_waiting;
    std::unique_ptr<CAudioFrameStore> m_store; // null: frames are held in memory

    std::int64_t m_received = 0; // index of the next frame
    std::int64_t m_nextKeep = 0; // where the next piece starts keeping
    std::deque<std::unique_ptr<Piece>> m_running; // in stream order; the newest may still take frames
    std::unique_ptr<Piece> m_joined;   // the piece whose end is not decided yet
    std::int64_t m_written = 0;       // frame index of the next packet handed out
    std::mutex m_mutex;
    std::condition_variable m_progress; // an encoder took a frame or ended, or sound was let go
    std::atomic<std::int64_t> m_held{0}; // bytes of the frames alive
    std::atomic<bool> m_cancel{false};
    int m_rejoined = 0;
    int m_pieces = 0;
};
