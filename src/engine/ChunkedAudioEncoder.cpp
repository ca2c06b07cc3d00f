#include "engine/ChunkedAudioEncoder.h"

#include "engine/AudioFrameStore.h"
#include "engine/PacketSpill.h"
#include "engine/VectorState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// LAME settles within a second of sound: from there on it writes what one
// encoder of the whole stream would. FFmpeg's AAC encoder adapts its rate
// slowly; six seconds bring it to the same quality. Every lead-in is sound
// encoded twice, and every piece opens an encoder of its own; with the sound
// in the store, all pieces in flight run at once, so the lengths are set by
// CPU and balance: long enough that lead-ins cost little (MP3 a twentieth,
// AAC a fifth), short enough that a stream of
// minutes makes several rounds of pieces on every core, so the last round
// leaves few cores idle. Each piece in flight also keeps its packets until
// joined, which longer pieces would make larger.
constexpr double kMp3PieceSeconds = 20.0;
constexpr double kMp3LeadSeconds = 1.0;
constexpr int kMp3TailFrames = 16; // joints are looked for in the first half
constexpr double kAacPieceSeconds = 30.0;
constexpr double kAacLeadSeconds = 6.0;
constexpr int kAacTailFrames = 2; // the encoder's look-ahead
// Frames an encoder that caught up waits for before it goes on.
constexpr std::size_t kWakeFrames = 32;
// Without a store, sound held in memory ahead of the encoders (and, for MP3,
// until joined): as many encoders run at once as this keeps fed. Both are
// held as 16-bit sound.
constexpr double kMp3HeldSeconds = 45.0;
constexpr double kAacHeldSeconds = 30.0;
// A stream whose length is known is cut into about one piece a thread, no
// longer than this: a piece keeps its packets until the one before it is
// joined, some 5 MB for two minutes at 320 kbit/s.
constexpr double kLongestPieceSeconds = 120.0;

bool IsLame(const AVCodecContext& codec)
{
    return codec.codec && codec.codec_id == AV_CODEC_ID_MP3 && std::strcmp(codec.codec->name, "libmp3lame") == 0;
}

bool IsFFmpegAac(const AVCodecContext& codec)
{
    return codec.codec && codec.codec_id == AV_CODEC_ID_AAC && std::strcmp(codec.codec->name, "aac") == 0;
}

// Where the main data of a Layer III frame starts in its packet, and how many
// main-data bytes before the frame its own data begins.
bool ParseLayer3(const AVPacket& packet, int& mainStart, int& backstep)
{
    const std::uint8_t* p = packet.data;
    if (packet.size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || ((p[1] >> 1) & 3) != 1)
        return false;
    const int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    if (version == 1)
        return false;
    const bool mpeg1 = version == 3;
    const bool mono = ((p[3] >> 6) & 3) == 3;
    const int crc = (p[1] & 1) ? 0 : 2;
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    mainStart = 4 + crc + sideInfo;
    if (mainStart > packet.size)
        return false;
    const std::uint8_t* side = p + 4 + crc;
    backstep = mpeg1 ? ((side[0] << 1) | (side[1] >> 7)) : side[0];
    return true;
}

// The places of the last `count` main-data bytes of these frames, in stream
// order; empty when they hold fewer.
std::vector<std::uint8_t*> MainDataTail(const std::vector<AVPacket*>& packets, int count)
{
    std::vector<std::uint8_t*> bytes;
    bytes.reserve(count);
    for (auto it = packets.rbegin(); it != packets.rend() && int(bytes.size()) < count; ++it) {
        int mainStart = 0;
        int backstep = 0;
        if (!ParseLayer3(**it, mainStart, backstep))
            return {};
        for (int i = (*it)->size - 1; i >= mainStart && int(bytes.size()) < count; --i)
            bytes.push_back((*it)->data + i);
    }
    if (int(bytes.size()) < count)
        return {};
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

bool CChunkedAudioEncoder::CanEncode(const AVCodecContext& codec)
{
    return codec.frame_size > 0 && (IsLame(codec) || IsFFmpegAac(codec));
}

AVSampleFormat CChunkedAudioEncoder::FeedFormat(const AVCodecContext& codec)
{
    return codec.sample_fmt == AV_SAMPLE_FMT_FLTP ? AV_SAMPLE_FMT_S16P : codec.sample_fmt;
}

CChunkedAudioEncoder::Layout CChunkedAudioEncoder::DefaultLayout(const AVCodecContext& codec)
{
    const bool lame = IsLame(codec);
    const double framesPerSecond = double(codec.sample_rate) / std::max(1, codec.frame_size);
    Layout layout;
    layout.pieceFrames = std::max(1, int((lame ? kMp3PieceSeconds : kAacPieceSeconds) * framesPerSecond));
    layout.leadFrames = int(std::ceil((lame ? kMp3LeadSeconds : kAacLeadSeconds) * framesPerSecond));
    layout.tailFrames = lame ? kMp3TailFrames : kAacTailFrames;
    const int bytesPerSecond =
        codec.sample_rate * codec.ch_layout.nb_channels * av_get_bytes_per_sample(FeedFormat(codec));
    layout.heldBytes = std::int64_t((lame ? kMp3HeldSeconds : kAacHeldSeconds) * bytesPerSecond);
    layout.longestPieceFrames = std::max(layout.pieceFrames, int(kLongestPieceSeconds * framesPerSecond));
    return layout;
}

CChunkedAudioEncoder::CChunkedAudioEncoder(const AVCodecContext& model, OpenEncoder open, PacketSink sink,
                                           int threads, Layout layout, std::function<void()> waiting)
    : m_codec(model.codec_id)
    , m_frameSize(std::max(1, model.frame_size))
    , m_delay(model.initial_padding)
    , m_open(std::move(open))
    , m_sink(std::move(sink))
    , m_threads(std::max(1, threads))
    , m_layout{std::max(1, layout.pieceFrames), std::max(0, layout.leadFrames), std::max(1, layout.tailFrames),
               std::max<std::int64_t>(0, layout.heldBytes), std::max(0, layout.longestPieceFrames)}
    , m_waiting(std::move(waiting))
    , m_store(std::make_unique<CAudioFrameStore>())
{
    if (!m_store->IsOpen())
        m_store.reset(); // no temp folder to write in: the sound is held in memory
}

void CChunkedAudioEncoder::UseStore(std::unique_ptr<CAudioFrameStore> store)
{
    m_store = store && store->IsOpen() ? std::move(store) : nullptr;
}

void CChunkedAudioEncoder::ExpectFrames(std::int64_t frames)
{
    if (!SpillsPackets() || m_received > 0 || frames <= 0)
        return;
    // A little over an even share: a stream a little longer than told ends
    // in a short last piece rather than one more round of pieces. The next
    // piece starts a lead-in before the last one ends: that far past the end.
    const std::int64_t even = (frames + frames / 50 + m_layout.leadFrames + m_threads - 1) / m_threads;
    m_layout.pieceFrames = int(std::clamp<std::int64_t>(even, m_layout.pieceFrames,
                                                        std::max(m_layout.pieceFrames, m_layout.longestPieceFrames)));
}

CChunkedAudioEncoder::~CChunkedAudioEncoder()
{
    Cancel();
}

void CChunkedAudioEncoder::Cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
        for (auto& piece : m_running)
            piece->wake.notify_all();
    }
    for (auto& piece : m_running) {
        if (piece->done.valid())
            piece->done.wait();
    }
    m_running.clear();
    m_joined.reset();
}

int CChunkedAudioEncoder::Add(FramePtr frame)
{
    if (m_cancel)
        return AVERROR_EXIT;
    if (!frame)
        return AVERROR(EINVAL);
    const std::int64_t index = m_received++;
    Entry entry{nullptr, index, frame->pts, frame->nb_samples};
    if (!m_store || !m_store->Append(*frame, index)) {
        // Held in memory until every piece that hears it has taken it.
        const std::int64_t bytes = std::max(0, av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels,
                                                                           frame->nb_samples,
                                                                           AVSampleFormat(frame->format), 1));
        m_held += bytes;
        entry.frame = SharedFrame(frame.release(), [this, bytes](const AVFrame* f) {
            AVFrame* owned = const_cast<AVFrame*>(f);
            av_frame_free(&owned);
            const std::int64_t before = m_held.fetch_sub(bytes);
            if (before > ResumeBelow() && before - bytes <= ResumeBelow())
                m_progress.notify_all(); // room for the caller
        });
    }
    frame.reset(); // stored: its buffer goes back to the caller's pool now
    while (index >= std::max<std::int64_t>(0, m_nextKeep - m_layout.leadFrames)) {
        // At most one encoder a thread: the oldest is waited for first.
        const int error = JoinReady(std::size_t(m_threads - 1));
        if (error < 0)
            return error;
        Open(m_nextKeep);
    }
    std::vector<Piece*> full;
    {
        std::lock_guard lock(m_mutex);
        for (auto& piece : m_running) {
            if (piece->closed || index < piece->first || index >= piece->end)
                continue;
            piece->queue.push_back(entry);
            if (piece->queue.size() == kWakeFrames)
                piece->wake.notify_one();
            if (index + 1 == piece->end)
                full.push_back(piece.get());
        }
    }
    for (Piece* piece : full)
        Close(*piece);
    const int error = WaitForRoom();
    return error < 0 ? error : JoinReady(std::numeric_limits<std::size_t>::max());
}

int CChunkedAudioEncoder::Finish()
{
    if (m_cancel)
        return AVERROR_EXIT;
    // A piece that would keep nothing is not needed: the one before it keeps the rest.
    while (m_running.size() > 1 && m_running.back()->keepFrom >= m_received) {
        Close(*m_running.back());
        m_running.back()->done.wait();
        m_running.pop_back();
    }
    for (auto& piece : m_running) {
        if (!piece->closed) {
            piece->end = m_received;
            Close(*piece);
        }
    }
    int error = JoinReady(0);
    if (error < 0)
        return error;
    if (m_joined)
        error = WriteUpTo(std::numeric_limits<std::int64_t>::max());
    m_joined.reset();
    return error;
}

void CChunkedAudioEncoder::Open(std::int64_t keepFrom)
{
    auto piece = std::make_unique<Piece>();
    piece->first = std::max<std::int64_t>(0, keepFrom - m_layout.leadFrames);
    piece->keepFrom = keepFrom;
    piece->end = keepFrom + m_layout.pieceFrames + m_layout.tailFrames;
    if (SpillsPackets()) {
        piece->spill = std::make_unique<CPacketSpill>();
        if (!piece->spill->IsOpen())
            piece->spill.reset();
    }
    Piece* raw = piece.get();
    try {
        piece->done = std::async(std::launch::async, [this, raw] {
            ClearUpperVectorState();
            Stream(*raw);
            raw->finished = true;
            m_progress.notify_all();
        });
    } catch (const std::system_error&) {
        raw->here = true; // no thread to be had: encoded once all its frames are in
    }
    m_running.push_back(std::move(piece));
    m_nextKeep = keepFrom + m_layout.pieceFrames;
    ++m_pieces;
}

void CChunkedAudioEncoder::Close(Piece& piece)
{
    {
        std::lock_guard lock(m_mutex);
        piece.closed = true;
        piece.wake.notify_all();
    }
    if (piece.here && !piece.done.valid()) {
        Stream(piece);
        piece.finished = true;
        std::promise<void> done;
        done.set_value();
        piece.done = done.get_future();
    }
}

int CChunkedAudioEncoder::WaitForRoom()
{
    using namespace std::chrono_literals;
    auto served = std::chrono::steady_clock::now();
    while (m_layout.heldBytes > 0 && m_held > m_layout.heldBytes) {
        // Joining lets go of the sound MP3 pieces keep for their neighbours.
        const int error = JoinReady(std::numeric_limits<std::size_t>::max());
        if (error < 0)
            return error;
        if (m_cancel)
            return AVERROR_EXIT;
        {
            std::unique_lock lock(m_mutex);
            if (m_held <= ResumeBelow() || !EncoderCanFree())
                return 0;
            m_progress.wait_for(lock, 20ms);
        }
        if (m_waiting && std::chrono::steady_clock::now() - served > 50ms) {
            m_waiting();
            served = std::chrono::steady_clock::now();
        }
    }
    return 0;
}

bool CChunkedAudioEncoder::EncoderCanFree() const
{
    for (const auto& piece : m_running) {
        if (piece->here)
            continue;
        // An encoder with fewer frames than it wakes for sleeps until the
        // caller goes on; MP3 pieces keep what they heard until joined.
        const bool consuming = m_codec != AV_CODEC_ID_MP3 && piece->queue.size() >= kWakeFrames;
        if (consuming || (piece->closed && !piece->finished))
            return true;
    }
    return false;
}

void CChunkedAudioEncoder::Stream(Piece& piece)
{
    Encode(piece, [&](Entry& entry) {
        std::unique_lock lock(m_mutex);
        // An encoder that caught up sleeps until some frames gather.
        if (piece.queue.empty())
            piece.wake.wait(lock, [&] { return m_cancel || piece.closed || piece.queue.size() >= kWakeFrames; });
        if (m_cancel || piece.queue.empty())
            return false;
        entry = std::move(piece.queue.front());
        piece.queue.pop_front();
        return true;
    });
}

void CChunkedAudioEncoder::Encode(Piece& piece, const std::function<bool(Entry&)>& next)
{
    int error = 0;
    CodecPtr codec = m_open(error);
    if (!codec) {
        piece.error = error < 0 ? error : AVERROR(EINVAL);
        return;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        piece.error = AVERROR(ENOMEM);
        return;
    }
    const auto drain = [&]() -> int {
        for (;;) {
            const int received = avcodec_receive_packet(codec.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return 0;
            if (received < 0)
                return received;
            if (piece.spill && piece.packets.empty() && piece.spill->Append(*packet)) {
                av_packet_unref(packet.get());
                continue;
            }
            PacketPtr out(av_packet_alloc());
            if (!out)
                return AVERROR(ENOMEM);
            av_packet_move_ref(out.get(), packet.get());
            piece.packets.push_back(std::move(out));
        }
    };
    SwrPtr convert;
    FramePtr read; // frames from the store are read into this one, again and again
    Entry entry;
    while (next(entry)) {
        const AVFrame* frame = entry.frame.get();
        if (!frame) {
            error = m_store ? m_store->Read(entry.index, entry.samples, entry.pts, read) : AVERROR_BUG;
            if (error < 0) {
                piece.error = error;
                return;
            }
            frame = read.get();
        }
        FramePtr converted;
        if (frame->format != codec->sample_fmt) {
            error = ToEncoderFormat(*codec, *frame, convert, converted);
            if (error < 0) {
                piece.error = error;
                return;
            }
        }
        error = SendToEncoder(codec.get(), converted ? converted.get() : frame);
        if (error >= 0)
            error = drain();
        if (error < 0) {
            piece.error = error;
            return;
        }
        // MP3 pieces may have to be encoded again with their neighbour.
        if (m_codec == AV_CODEC_ID_MP3)
            piece.heard.push_back(std::move(entry));
        entry = Entry{}; // a frame held in memory is let go before the next is waited for
    }
    if (m_cancel) {
        piece.error = AVERROR_EXIT;
        return;
    }
    error = SendToEncoder(codec.get(), nullptr);
    if (error >= 0)
        error = drain();
    piece.error = error < 0 ? error : 0;
}

int CChunkedAudioEncoder::ToEncoderFormat(const AVCodecContext& codec, const AVFrame& frame, SwrPtr& convert,
                                          FramePtr& converted)
{
    if (!convert) {
        SwrContext* raw = nullptr;
        // FFmpeg only reads the layouts; this version does not say so.
        int error = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&codec.ch_layout), codec.sample_fmt,
                                        codec.sample_rate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                                        AVSampleFormat(frame.format), codec.sample_rate, 0, nullptr);
        convert.reset(raw);
        if (error >= 0)
            error = swr_init(convert.get());
        if (error < 0)
            return error;
    }
    converted.reset(av_frame_alloc());
    if (!converted)
        return AVERROR(ENOMEM);
    converted->nb_samples = frame.nb_samples;
    converted->format = codec.sample_fmt;
    converted->sample_rate = codec.sample_rate;
    int error = av_channel_layout_copy(&converted->ch_layout, &codec.ch_layout);
    if (error >= 0)
        error = av_frame_get_buffer(converted.get(), 0);
    if (error < 0)
        return error;
    // Same rate: the conversion holds nothing back.
    error = swr_convert(convert.get(), converted->extended_data, frame.nb_samples,
                        const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (error < 0)
        return error;
    converted->pts = frame.pts;
    return 0;
}

int CChunkedAudioEncoder::JoinReady(std::size_t keepRunning)
{
    using namespace std::chrono_literals;
    while (!m_running.empty()) {
        Piece& oldest = *m_running.front();
        if (!oldest.done.valid())
            return 0; // encoded here once its frames are in
        if (!oldest.finished) {
            // A piece still taking frames cannot end before the caller goes on.
            if (m_running.size() <= keepRunning || !oldest.closed)
                return 0;
            while (oldest.done.wait_for(m_waiting ? 50ms : 1h) != std::future_status::ready) {
                if (m_waiting)
                    m_waiting();
            }
        }
        oldest.done.get();
        std::unique_ptr<Piece> piece = std::move(m_running.front());
        m_running.pop_front();
        const int error = Join(std::move(piece));
        if (error < 0)
            return error;
    }
    return 0;
}

int CChunkedAudioEncoder::Join(std::unique_ptr<Piece> piece)
{
    if (piece->error < 0)
        return piece->error;
    if (m_codec != AV_CODEC_ID_MP3) {
        // Each frame stands alone: the joint is where the next piece starts
        // keeping, so the packets before it go out now rather than wait for
        // that piece.
        m_joined = std::move(piece);
        return WriteUpTo(m_joined->keepFrom + m_layout.pieceFrames);
    }
    if (!m_joined) {
        m_joined = std::move(piece);
        return 0;
    }
    Piece& earlier = *m_joined;
    const std::int64_t joint = FindMp3Joint(earlier, *piece);
    if (joint < 0) {
        // The two encoders never agreed where to meet: the earlier piece is
        // encoded again up to the later one's end. It repeats the earlier
        // encoder packet for packet, so its own joint still holds.
        std::vector<Entry> frames(earlier.heard.begin(),
                                        earlier.heard.begin() + (piece->keepFrom - earlier.first));
        frames.insert(frames.end(), piece->heard.begin() + (piece->keepFrom - piece->first), piece->heard.end());
        auto merged = std::make_unique<Piece>();
        merged->first = earlier.first;
        merged->keepFrom = earlier.keepFrom;
        merged->end = piece->end;
        std::size_t next = 0;
        Encode(*merged, [&](Entry& entry) {
            if (next == frames.size())
                return false;
            entry = frames[next++];
            return true;
        });
        if (merged->error < 0)
            return merged->error;
        ++m_rejoined;
        m_joined = std::move(merged);
        return 0;
    }
    const int error = WriteUpTo(joint);
    m_joined = std::move(piece);
    return error;
}

int CChunkedAudioEncoder::WriteUpTo(std::int64_t end)
{
    bool past = false;
    const int spilled = WriteSpilledUpTo(*m_joined, end, past);
    if (spilled < 0)
        return spilled;
    for (std::size_t i = 0; !past && i < m_joined->packets.size(); ++i) {
        AVPacket& packet = *m_joined->packets[i];
        if (!packet.data)
            continue;
        const std::int64_t frame = FrameOf(packet);
        if (frame < m_written || frame >= end)
            continue;
        const int error = m_sink(packet);
        if (error < 0)
            return error;
        av_packet_unref(&packet);
        m_written = frame + 1;
    }
    if (end != std::numeric_limits<std::int64_t>::max())
        m_written = end;
    return 0;
}

int CChunkedAudioEncoder::WriteSpilledUpTo(Piece& piece, std::int64_t end, bool& past)
{
    // The packets on disk come before those in memory.
    while (piece.spill) {
        if (!piece.hasNext) {
            const int error = piece.spill->ReadNext(piece.next);
            if (error == AVERROR_EOF) {
                piece.spill.reset();
                break;
            }
            if (error < 0)
                return error;
            piece.hasNext = true;
        }
        const std::int64_t frame = FrameOf(*piece.next);
        if (frame >= end) {
            past = true; // kept for a later call: this and the rest lie beyond
            return 0;
        }
        piece.hasNext = false;
        if (frame < m_written)
            continue;
        const int error = m_sink(*piece.next);
        if (error < 0)
            return error;
        m_written = frame + 1;
    }
    return 0;
}

std::int64_t CChunkedAudioEncoder::FrameOf(const AVPacket& packet) const
{
    return (packet.pts + m_delay) / m_frameSize;
}

const AVPacket* CChunkedAudioEncoder::PacketAt(const Piece& piece, std::int64_t frame) const
{
    if (piece.packets.empty())
        return nullptr;
    const std::int64_t index = frame - FrameOf(*piece.packets.front());
    if (index < 0 || index >= std::int64_t(piece.packets.size()))
        return nullptr;
    const AVPacket* packet = piece.packets[std::size_t(index)].get();
    return packet->data && FrameOf(*packet) == frame ? packet : nullptr;
}

std::int64_t CChunkedAudioEncoder::FindMp3Joint(Piece& earlier, Piece& later) const
{
    // Frames the earlier encoder heard well past: its packets before them are
    // as they would be in one stream.
    const std::int64_t last = later.keepFrom + m_layout.tailFrames / 2;
    for (std::int64_t joint = later.keepFrom; joint < last; ++joint) {
        const AVPacket* mine = PacketAt(earlier, joint);
        const AVPacket* theirs = PacketAt(later, joint);
        int start = 0;
        int room = 0;
        int needed = 0;
        if (!mine || !theirs || !ParseLayer3(*mine, start, room) || !ParseLayer3(*theirs, start, needed))
            continue;
        if (room < needed)
            continue;
        // The later stream's bytes before the joint, and the earlier one's
        // packets not yet handed out, in which they go.
        std::vector<AVPacket*> before;
        for (const PacketPtr& packet : later.packets) {
            if (packet->data && FrameOf(*packet) < joint)
                before.push_back(packet.get());
        }
        std::vector<AVPacket*> into;
        for (const PacketPtr& packet : earlier.packets) {
            const std::int64_t frame = packet->data ? FrameOf(*packet) : -1;
            if (frame >= m_written && frame < joint)
                into.push_back(packet.get());
        }
        const std::vector<std::uint8_t*> from = MainDataTail(before, needed);
        if (int(from.size()) < needed || int(MainDataTail(into, needed).size()) < needed)
            continue;
        for (AVPacket* packet : into) {
            if (av_packet_make_writable(packet) < 0)
                return -1;
        }
        const std::vector<std::uint8_t*> to = MainDataTail(into, needed);
        for (int i = 0; i < needed; ++i)
            *to[std::size_t(i)] = *from[std::size_t(i)];
        return joint;
    }
    return -1;
}
