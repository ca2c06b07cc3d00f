#include "engine/ChunkedAudioEncoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// LAME settles within a second of sound: from there on it writes what one
// encoder of the whole stream would. FFmpeg's AAC encoder adapts its rate
// slowly; ten seconds bring it to the same quality.
constexpr double kMp3PieceSeconds = 10.0;
constexpr double kMp3LeadSeconds = 1.0;
constexpr int kMp3TailFrames = 16; // joints are looked for in the first half
constexpr double kAacPieceSeconds = 30.0;
constexpr double kAacLeadSeconds = 10.0;
constexpr int kAacTailFrames = 2; // the encoder's look-ahead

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

CChunkedAudioEncoder::Layout CChunkedAudioEncoder::DefaultLayout(const AVCodecContext& codec)
{
    const bool lame = IsLame(codec);
    const double framesPerSecond = double(codec.sample_rate) / std::max(1, codec.frame_size);
    Layout layout;
    layout.pieceFrames = std::max(1, int((lame ? kMp3PieceSeconds : kAacPieceSeconds) * framesPerSecond));
    layout.leadFrames = int(std::ceil((lame ? kMp3LeadSeconds : kAacLeadSeconds) * framesPerSecond));
    layout.tailFrames = lame ? kMp3TailFrames : kAacTailFrames;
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
    , m_layout{std::max(1, layout.pieceFrames), std::max(0, layout.leadFrames), std::max(1, layout.tailFrames)}
    , m_waiting(std::move(waiting))
{
}

CChunkedAudioEncoder::~CChunkedAudioEncoder()
{
    Cancel();
}

void CChunkedAudioEncoder::Cancel()
{
    m_cancel = true;
    for (auto& piece : m_running) {
        if (piece->done.valid())
            piece->done.wait();
    }
    m_running.clear();
    m_joined.reset();
    m_frames.clear();
}

int CChunkedAudioEncoder::Add(FramePtr frame)
{
    if (m_cancel)
        return AVERROR_EXIT;
    if (!frame)
        return AVERROR(EINVAL);
    m_frames.emplace_back(frame.release(), [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
    while (Received() >= m_nextKeep + m_layout.pieceFrames + m_layout.tailFrames) {
        // At most one encoder a thread: the oldest is waited for first.
        const int error = JoinReady(std::size_t(m_threads - 1));
        if (error < 0)
            return error;
        Submit(m_nextKeep + m_layout.pieceFrames, false);
    }
    return JoinReady(std::numeric_limits<std::size_t>::max());
}

int CChunkedAudioEncoder::Finish()
{
    if (m_cancel)
        return AVERROR_EXIT;
    if (Received() > m_nextKeep)
        Submit(std::numeric_limits<std::int64_t>::max(), true);
    int error = JoinReady(0);
    if (error < 0)
        return error;
    if (m_joined)
        error = WriteUpTo(std::numeric_limits<std::int64_t>::max());
    m_joined.reset();
    return error;
}

void CChunkedAudioEncoder::Submit(std::int64_t keepTo, bool last)
{
    auto piece = std::make_unique<Piece>();
    piece->first = std::max<std::int64_t>(0, m_nextKeep - m_layout.leadFrames);
    piece->keepFrom = m_nextKeep;
    const std::int64_t received = Received();
    const std::int64_t end = last ? received : std::min(received, keepTo + m_layout.tailFrames);
    for (std::int64_t i = piece->first; i < end; ++i)
        piece->frames.push_back(m_frames[std::size_t(i - m_framesFirst)]);
    Piece* raw = piece.get();
    try {
        piece->done = std::async(std::launch::async, [this, raw] { Encode(*raw); });
    } catch (const std::system_error&) {
        // No thread to be had: this piece is encoded here and now.
        Encode(*raw);
        std::promise<void> done;
        done.set_value();
        piece->done = done.get_future();
    }
    m_running.push_back(std::move(piece));
    m_nextKeep = keepTo;
    // The next piece's lead-in is all that must stay.
    const std::int64_t keep = last ? received : std::max<std::int64_t>(0, m_nextKeep - m_layout.leadFrames);
    while (m_framesFirst < keep && !m_frames.empty()) {
        m_frames.pop_front();
        ++m_framesFirst;
    }
}

void CChunkedAudioEncoder::Encode(Piece& piece)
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
            PacketPtr out(av_packet_alloc());
            if (!out)
                return AVERROR(ENOMEM);
            av_packet_move_ref(out.get(), packet.get());
            piece.packets.push_back(std::move(out));
        }
    };
    for (const SharedFrame& frame : piece.frames) {
        if (m_cancel) {
            piece.error = AVERROR_EXIT;
            return;
        }
        error = avcodec_send_frame(codec.get(), frame.get());
        if (error >= 0)
            error = drain();
        if (error < 0) {
            piece.error = error;
            return;
        }
    }
    error = avcodec_send_frame(codec.get(), nullptr);
    if (error >= 0)
        error = drain();
    piece.error = error < 0 ? error : 0;
    // MP3 pieces may have to be encoded again with their neighbour.
    if (m_codec != AV_CODEC_ID_MP3)
        piece.frames.clear();
}

int CChunkedAudioEncoder::JoinReady(std::size_t keepRunning)
{
    using namespace std::chrono_literals;
    while (!m_running.empty()) {
        std::future<void>& done = m_running.front()->done;
        if (done.wait_for(0s) != std::future_status::ready) {
            if (m_running.size() <= keepRunning)
                return 0;
            while (done.wait_for(m_waiting ? 50ms : 1h) != std::future_status::ready) {
                if (m_waiting)
                    m_waiting();
            }
        }
        done.get();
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
    if (!m_joined) {
        m_joined = std::move(piece);
        return 0;
    }
    Piece& earlier = *m_joined;
    std::int64_t joint = piece->keepFrom;
    if (m_codec == AV_CODEC_ID_MP3)
        joint = FindMp3Joint(earlier, *piece);
    if (joint < 0) {
        // The two encoders never agreed where to meet: the earlier piece is
        // encoded again up to the later one's end. It repeats the earlier
        // encoder packet for packet, so its own joint still holds.
        auto merged = std::make_unique<Piece>();
        merged->first = earlier.first;
        merged->keepFrom = earlier.keepFrom;
        merged->frames.assign(earlier.frames.begin(), earlier.frames.begin() + (piece->keepFrom - earlier.first));
        const std::int64_t from = piece->keepFrom - piece->first;
        merged->frames.insert(merged->frames.end(), piece->frames.begin() + from, piece->frames.end());
        Encode(*merged);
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
    for (PacketPtr& packet : m_joined->packets) {
        if (!packet->data)
            continue;
        const std::int64_t frame = FrameOf(*packet);
        if (frame < m_written || frame >= end)
            continue;
        const int error = m_sink(*packet);
        if (error < 0)
            return error;
        av_packet_unref(packet.get());
        m_written = frame + 1;
    }
    if (end != std::numeric_limits<std::int64_t>::max())
        m_written = end;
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
