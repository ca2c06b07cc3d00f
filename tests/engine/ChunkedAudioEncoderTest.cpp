/*
 * Checks that the chunked audio encoder, which splits one stream into pieces and encodes them on
 * several threads with separately opened encoders, hands out packets with the same timing as one
 * encoder, decodes without errors and keeps close to one encoder's quality and size. The helpers
 * build a synthetic stereo signal in frames, encode it once through a single encoder as the
 * reference, and encode it again through CChunkedAudioEncoder with an optional layout, frame store
 * and length hint. Decode replays packets through a strict decoder and counts both refused packets
 * and logged errors. The last two tests use CPacketSpill and CAudioFrameStore directly, with
 * subclasses whose writes start failing with ENOSPC.
 */
#include "engine/ChunkedAudioEncoder.h"

#include "engine/AudioFrameStore.h"
#include "engine/PacketSpill.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

// Opens the named encoder for 48 kHz stereo at the given bitrate. It returns null if the codec is
// not found or cannot be allocated, and then `error` is left untouched. It also returns null when
// avcodec_open2 fails, and then `error` holds the negative code.
CodecPtr OpenEncoder(const char* name, std::int64_t bitrate, int& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    CodecPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context)
        return nullptr;
    context->sample_rate = kRate;
    av_channel_layout_default(&context->ch_layout, 2);
    // Takes the encoder's first listed sample format; Frames then writes S32P as integers and any
    // other format as float planes.
    context->sample_fmt = codec->sample_fmts[0];
    context->bit_rate = bitrate;
    context->time_base = AVRational{1, kRate};
    error = avcodec_open2(context.get(), codec, nullptr);
    return error < 0 ? nullptr : std::move(context);
}

// Sound with something for the encoder to decide on: two gliding tones, a
// high tone that swells and fades, and clicks of noise.
double Signal(int channel, std::int64_t sample)
{
    const double t = double(sample) / kRate;
    const double glide = 0.3 * std::sin(2 * M_PI * (200.0 + 30.0 * channel + 20.0 * t) * t);
    const double swell = 0.1 * std::sin(2 * M_PI * 3000.0 * t) * std::sin(2 * M_PI * 0.5 * t);
    const double period = channel ? 0.53 : 0.37;
    // For the first 20 ms of each period (0.37 s left, 0.53 s right) a pseudo-random value from
    // the sample index, mod 1000, is mapped into ±0.125. For example, sample 0 on channel 0 gives
    // 0.25 × (0 − 0.5) = −0.125.
    const double click = std::fmod(t, period) < 0.02
        ? 0.25 * (double((sample * 2654435761u + channel) % 1000) / 1000.0 - 0.5)
        : 0.0;
    return glide + swell + click;
}

// The signal in frames of the encoder's size; the last one is shorter.
std::vector<FramePtr> Frames(const AVCodecContext& codec, double seconds)
{
    // For example, 2.0 s is 96000 samples; with 1024-sample frames that is 93 whole frames and a
    // last one of 768, and 20 s gives the 938 frames a later test relies on.
    const std::int64_t total = std::llround(seconds * kRate);
    std::vector<FramePtr> frames;
    for (std::int64_t start = 0; start < total; start += codec.frame_size) {
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = int(std::min<std::int64_t>(codec.frame_size, total - start));
        frame->format = codec.sample_fmt;
        frame->sample_rate = kRate;
        av_channel_layout_copy(&frame->ch_layout, &codec.ch_layout);
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frame->nb_samples; ++i) {
                const double value = Signal(c, start + i);
                if (codec.sample_fmt == AV_SAMPLE_FMT_S32P)
                    reinterpret_cast<std::int32_t*>(frame->extended_data[c])[i] = std::int32_t(value * 2147483647.0);
                else
                    reinterpret_cast<float*>(frame->extended_data[c])[i] = float(value);
            }
        }
        // pts counts samples, matching the encoder's 1/kRate time base.
        frame->pts = start;
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A new frame sharing the same buffers, so the encoder can take ownership without emptying the
// caller's vector.
FramePtr Ref(const FramePtr& frame)
{
    FramePtr copy(av_frame_alloc());
    av_frame_ref(copy.get(), frame.get());
    return copy;
}

// The reference: one encoder, draining after every frame and once more after the null-frame flush.
// This leaves the context flushed, so a test that needs another reference opens a fresh encoder.
std::vector<PacketPtr> EncodeInOne(AVCodecContext& codec, const std::vector<FramePtr>& frames)
{
    std::vector<PacketPtr> packets;
    const auto drain = [&] {
        PacketPtr packet(av_packet_alloc());
        while (avcodec_receive_packet(&codec, packet.get()) >= 0) {
            // The vector took the packet, so a new one is allocated for the next receive.
            packets.push_back(std::move(packet));
            packet.reset(av_packet_alloc());
        }
    };
    for (const FramePtr& frame : frames) {
        EXPECT_GE(avcodec_send_frame(&codec, frame.get()), 0);
        drain();
    }
    avcodec_send_frame(&codec, nullptr);
    drain();
    return packets;
}

// What one chunked run gave: cloned packets in the order handed out, plus the encoder's Rejoined()
// and Pieces() counts.
struct Chunked {
    std::vector<PacketPtr> packets;
    int rejoined = 0;
    int pieces = 0;
};

// A store on a disk that fills up after `room` frames.
class CFillingStore : public CAudioFrameStore {
public:
    // Each WriteAt spends one unit of `room`; with a room of 150, the first 150 writes go through
    // and every later one fails.
    explicit CFillingStore(int room)
        : m_room(room)
    {
    }

protected:
    ssize_t WriteAt(const iovec* parts, int count, off_t at) override
    {
        // The count keeps falling after it reaches zero, so the disk never recovers.
        if (m_room-- <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return CAudioFrameStore::WriteAt(parts, count, at);
    }

private:
    int m_room;
};

using MakeStore = std::function<std::unique_ptr<CAudioFrameStore>()>;

// `store` (when given) makes the store the frames go to; null: they are held
// in memory. With `told`, the encoder is told how many frames come.
Chunked EncodeInPieces(const char* name, std::int64_t bitrate, const std::vector<FramePtr>& frames,
                       const CChunkedAudioEncoder::Layout* layout = nullptr, const MakeStore& store = {},
                       bool told = false)
{
    // `model` supplies the parameters and the default layout; each piece gets its own encoder from
    // the factory lambda, which reports failures through `failure`.
    int error = 0;
    CodecPtr model = OpenEncoder(name, bitrate, error);
    Chunked result;
    // The lambdas capture `name`, `bitrate` and `result` by reference, which holds because Finish
    // runs before this function returns.
    CChunkedAudioEncoder encoder(
        *model, [&](int& failure) { return OpenEncoder(name, bitrate, failure); },
        [&](AVPacket& packet) {
            result.packets.emplace_back(av_packet_clone(&packet));
            return 0;
        },
        4, layout ? *layout : CChunkedAudioEncoder::DefaultLayout(*model));
    // The store and the length hint are given before the first Add.
    if (store)
        encoder.UseStore(store());
    if (told)
        encoder.ExpectFrames(std::int64_t(frames.size()));
    for (const FramePtr& frame : frames)
        EXPECT_EQ(encoder.Add(Ref(frame)), 0);
    // The counts are read only after Finish has returned.
    EXPECT_EQ(encoder.Finish(), 0);
    result.rejoined = encoder.Rejoined();
    result.pieces = encoder.Pieces();
    return result;
}

// Decoded sound, channel by channel, without the encoder's delay; counts the
// packets the decoder refused or found damaged.
struct Decoded {
    // Samples are read as float planes, two channels.
    std::vector<float> channel[2];
    int errors = 0;
};

// Global because the log callback is process-wide and gets no pointer to the Decoded being filled;
// Decode resets it before each run.
int s_complaints = 0; // errors the decoder logged

// Lower levels are more severe, so this counts errors and worse.
void CountComplaint(void*, int level, const char*, va_list)
{
    if (level <= AV_LOG_ERROR)
        ++s_complaints;
}

// Builds a decoder from the encoder's parameters by way of AVCodecParameters and opens it with
// strict error recognition, so damaged packets are refused or logged. It drops the encoder's
// initial_padding samples, spread across as many frames as needed.
Decoded Decode(const AVCodecContext& encoder, const std::vector<PacketPtr>& packets)
{
    Decoded decoded;
    const AVCodec* codec = avcodec_find_decoder(encoder.codec_id);
    CodecPtr context(avcodec_alloc_context3(codec));
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(parameters, &encoder);
    avcodec_parameters_to_context(context.get(), parameters);
    avcodec_parameters_free(&parameters);
    // AV_EF_EXPLODE makes the decoder stop on minor errors, so joint damage shows up as errors
    // instead of being concealed.
    context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    EXPECT_GE(avcodec_open2(context.get(), codec, nullptr), 0);
    FramePtr frame(av_frame_alloc());
    std::int64_t skip = encoder.initial_padding;
    const auto take = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            // For example, with a padding of 2048 and 1024-sample frames, the first frame is
            // skipped whole, the second too, and the third is kept from sample 0.
            const std::int64_t from = std::min<std::int64_t>(skip, frame->nb_samples);
            skip -= from;
            for (int c = 0; c < 2; ++c) {
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
                decoded.channel[c].insert(decoded.channel[c].end(), samples + from, samples + frame->nb_samples);
            }
        }
    };
    s_complaints = 0;
    // The callback is swapped in only around the decode and restored afterwards.
    av_log_set_callback(CountComplaint);
    for (const PacketPtr& packet : packets) {
        if (avcodec_send_packet(context.get(), packet.get()) < 0)
            ++decoded.errors;
        take();
    }
    avcodec_send_packet(context.get(), nullptr);
    take();
    av_log_set_callback(av_log_default_callback);
    // Refused sends and logged complaints are added into one count.
    decoded.errors += s_complaints;
    return decoded;
}

// Signal-to-error ratio of each second of the left channel, in dB.
std::vector<double> SecondsSnr(const Decoded& decoded)
{
    // Works only because Decode removed the encoder delay, so decoded index i lines up with
    // Signal(0, i). A trailing partial second is ignored: 12 s gives 12 values and 64.3 s gives
    // 64.
    std::vector<double> snr;
    const std::vector<float>& left = decoded.channel[0];
    for (std::size_t start = 0; start + kRate <= left.size(); start += kRate) {
        double signal = 0.0;
        double error = 0.0;
        for (std::size_t i = start; i < start + kRate; ++i) {
            const double wanted = Signal(0, std::int64_t(i));
            signal += wanted * wanted;
            error += (left[i] - wanted) * (left[i] - wanted);
        }
        // The 1e-12 floor keeps a perfect match from dividing by zero.
        snr.push_back(10.0 * std::log10(signal / std::max(error, 1e-12)));
    }
    return snr;
}

// Same packet times and lengths as the stream of one encoder.
void ExpectSameTiming(const std::vector<PacketPtr>& pieces, const std::vector<PacketPtr>& whole)
{
    // These fatal assertions return from this helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(pieces[i]->pts, whole[i]->pts) << i;
        ASSERT_EQ(pieces[i]->duration, whole[i]->duration) << i;
    }
}

// True only for equal packet counts with equal sizes and contents, pair by pair.
bool SameBytes(const std::vector<PacketPtr>& a, const std::vector<PacketPtr>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->size != b[i]->size || std::memcmp(a[i]->data, b[i]->data, std::size_t(a[i]->size)) != 0)
            return false;
    }
    return true;
}

// The encoders' statistics stay out of the test's output.
const bool kQuiet = [] {
    // Runs during static initialisation, before any test, so encoder statistics below error level
    // are not printed.
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

} // namespace

TEST(ChunkedAudioEncoder, Mp3InPiecesDecodesAsTheStreamOfOneEncoder)
{
    int error = 0;
    CodecPtr whole = OpenEncoder("libmp3lame", 192000, error);
    ASSERT_TRUE(whole);
    const std::vector<FramePtr> frames = Frames(*whole, 64.3);
    const std::vector<PacketPtr> one = EncodeInOne(*whole, frames);
    CChunkedAudioEncoder::Layout layout = CChunkedAudioEncoder::DefaultLayout(*whole);
    layout.pieceFrames = 420; // pieces of ten seconds: six joints
    const Chunked pieces = EncodeInPieces("libmp3lame", 192000, frames, &layout);
    ExpectSameTiming(pieces.packets, one);
    // Different bytes show the stream was really cut and joined rather than passed through.
    EXPECT_FALSE(SameBytes(pieces.packets, one)); // the pieces were joined, not encoded in one

    // Both streams go through the same decoder settings, so the comparison below is sample by
    // sample.
    const Decoded expected = Decode(*whole, one);
    const Decoded decoded = Decode(*whole, pieces.packets);
    EXPECT_EQ(decoded.errors, 0);
    // Every frame after a joint finds the bytes it reaches back for.
    ASSERT_EQ(decoded.channel[0].size(), expected.channel[0].size());
    // Largest absolute difference over both channels must stay under 1e-3.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < expected.channel[c].size(); ++i)
            worst = std::max(worst, std::fabs(decoded.channel[c][i] - expected.channel[c][i]));
    }
    EXPECT_LT(worst, 1e-3f);
}

TEST(ChunkedAudioEncoder, Mp3PiecesThatFindNoJointAreEncodedAgainAsOne)
{
    int error = 0;
    CodecPtr whole = OpenEncoder("libmp3lame", 128000, error);
    ASSERT_TRUE(whole);
    const std::vector<FramePtr> frames = Frames(*whole, 6.0);
    // No frame after a piece's end is looked at for a joint.
    const CChunkedAudioEncoder::Layout layout{60, 20, 1};
    // The first Layout field is pieceFrames and the second the lead-in. With LAME's 1152-sample
    // frames at 48 kHz, 6 s is 250 frames: five pieces of 60 (the last 10), so four joints, each
    // encoded again, giving bytes equal to one encoder.
    const Chunked pieces = EncodeInPieces("libmp3lame", 128000, frames, &layout);
    EXPECT_EQ(pieces.rejoined, 4);
    EXPECT_TRUE(SameBytes(pieces.packets, EncodeInOne(*whole, frames)));
}

struct QualityCase {
    const char* encoder;
    std::int64_t bitrate;
    double seconds;
    CChunkedAudioEncoder::Layout layout; // zero: the default
    bool told = false; // the encoder knows the stream's length
};
// A pieceFrames of zero selects DefaultLayout in the loop below.
const QualityCase kQualityCases[] = {
    {"aac", 128000, 65.0, {}}, // the default layout: joints every 30 s, two of them and a short last piece
    // Told the length: a piece for each of the four threads, their packets on disk.
    {"aac", 128000, 65.0, {200, 282, 2, 0, 2000}, true},
    // A lead too short for LAME to settle: the joints' borrowed bytes differ
    // between the two encoders and must be copied over.
    {"libmp3lame", 192000, 12.0, {100, 2, 16}},
    {"libmp3lame", 64000, 12.0, {100, 2, 16}},
};

TEST(ChunkedAudioEncoder, PiecesKeepTheQualityAndLengthOfOneEncoder)
{
    // Each case uses a CAudioFrameStore for the frames and the case's length hint.
    for (const auto& c : kQualityCases) {
        SCOPED_TRACE(c.encoder + std::to_string(c.bitrate));
        int error = 0;
        CodecPtr whole = OpenEncoder(c.encoder, c.bitrate, error);
        ASSERT_TRUE(whole);
        const std::vector<FramePtr> frames = Frames(*whole, c.seconds);
        const std::vector<PacketPtr> one = EncodeInOne(*whole, frames);
        const Chunked pieces = EncodeInPieces(c.encoder, c.bitrate, frames, c.layout.pieceFrames ? &c.layout : nullptr,
                                              [] { return std::make_unique<CAudioFrameStore>(); }, c.told);
        ExpectSameTiming(pieces.packets, one);
        EXPECT_FALSE(SameBytes(pieces.packets, one));

        const auto bytes = [](const std::vector<PacketPtr>& packets) {
            return std::accumulate(packets.begin(), packets.end(), 0.0,
                                   [](double sum, const PacketPtr& p) { return sum + p->size; });
        };
        // Total size within 2% of the single encoder's.
        EXPECT_NEAR(bytes(pieces.packets) / bytes(one), 1.0, 0.02);

        const Decoded decoded = Decode(*whole, pieces.packets);
        EXPECT_EQ(decoded.errors, 0);
        const std::vector<double> mine = SecondsSnr(decoded);
        const std::vector<double> theirs = SecondsSnr(Decode(*whole, one));
        ASSERT_EQ(mine.size(), theirs.size());
        double sum = 0.0;
        for (std::size_t s = 0; s < mine.size(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_GT(mine[s], theirs[s] - 3.0); // no second much worse, joints included
            sum += mine[s] - theirs[s];
        }
        // Averaged over all seconds, the pieces may lose at most 0.3 dB.
        EXPECT_GT(sum / double(mine.size()), -0.3);
    }
}

// The writer hands 16-bit sound to an encoder of floats: each piece turns it
// into the very floats the encoder would have had.
TEST(ChunkedAudioEncoder, SixteenBitFramesEncodeAsTheFloatsTheyHold)
{
    // The aac encoder is fed 16-bit planes, while the test frames hold floats.
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    ASSERT_EQ(CChunkedAudioEncoder::FeedFormat(*model), AV_SAMPLE_FMT_S16P);
    std::vector<FramePtr> floats = Frames(*model, 10.0);
    std::vector<FramePtr> shorts;
    for (FramePtr& frame : floats) {
        FramePtr short16(av_frame_alloc());
        short16->nb_samples = frame->nb_samples;
        short16->format = AV_SAMPLE_FMT_S16P;
        short16->sample_rate = kRate;
        short16->pts = frame->pts;
        av_channel_layout_copy(&short16->ch_layout, &frame->ch_layout);
        ASSERT_GE(av_frame_get_buffer(short16.get(), 0), 0);
        for (int c = 0; c < 2; ++c) {
            auto* f = reinterpret_cast<float*>(frame->extended_data[c]);
            auto* s16 = reinterpret_cast<std::int16_t*>(short16->extended_data[c]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                // Each float is rounded to 16 bits and then replaced by what that integer means.
                // For example, 0.5 becomes 16384 and back 0.5, while 1.0 would clamp to 32767, so
                // both inputs carry the same sound.
                s16[i] = std::int16_t(std::clamp(std::lrint(f[i] * 32768.0f), -32768L, 32767L));
                f[i] = float(s16[i]) / 32768.0f;
            }
        }
        shorts.push_back(std::move(short16));
    }
    const CChunkedAudioEncoder::Layout layout{100, 20, 2};
    const Chunked fromShorts = EncodeInPieces("aac", 128000, shorts, &layout);
    const Chunked fromFloats = EncodeInPieces("aac", 128000, floats, &layout);
    ASSERT_FALSE(fromFloats.packets.empty());
    // Equal bytes show the piece encoders turn the shorts into exactly the floats they would
    // otherwise have been given.
    EXPECT_TRUE(SameBytes(fromShorts.packets, fromFloats.packets));
}

// Frames alive anywhere: each test frame carries a counted tag that goes with its last reference.
std::atomic<int> s_liveFrames{0};

// The tag buffer's free callback only decrements the count. Every reference the encoder takes with
// av_frame_ref shares opaque_ref, so the count falls only when the last one goes; the counter is
// atomic because that can happen on an encoder thread.
FramePtr Counted(const FramePtr& frame)
{
    // av_buffer_create needs some data pointer; this byte is never read or freed.
    static std::uint8_t tag = 0;
    FramePtr copy = Ref(frame);
    copy->opaque_ref = av_buffer_create(&tag, 1, [](void*, std::uint8_t*) { --s_liveFrames; }, nullptr, 0);
    ++s_liveFrames;
    return copy;
}

TEST(ChunkedAudioEncoder, HoldsNoMoreSoundThanItsLayoutAllows)
{
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    const std::vector<FramePtr> frames = Frames(*model, 30.0);
    // Bytes of one whole frame: for 1024 samples of 4-byte float planes, 1024 × 2 × 4 = 8192, so
    // the held bound of 100 frames is 819,200 bytes.
    const int frameBytes = model->frame_size * 2 * av_get_bytes_per_sample(model->sample_fmt);
    // Pieces of 200 frames with 50 of lead-in, 100 frames held: four whole
    // pieces at once would be a thousand.
    const CChunkedAudioEncoder::Layout layout{200, 50, 2, 100 * std::int64_t(frameBytes)};
    struct Case {
        bool store;
        int most; // frames alive at once
    };
    // With a store each frame is let go once written; held in memory, the
    // caller may run past the bound by what a caught-up encoder waits for.
    for (const Case c : {Case{true, 0}, Case{false, 100 + 2 * 32 + 4}}) {
        std::vector<PacketPtr> packets;
        CChunkedAudioEncoder encoder(
            *model, [](int& failure) { return OpenEncoder("aac", 128000, failure); },
            [&](AVPacket& packet) {
                packets.emplace_back(av_packet_clone(&packet));
                return 0;
            },
            4, layout);
        // A null store makes the encoder hold frames in memory.
        encoder.UseStore(c.store ? std::make_unique<CAudioFrameStore>() : nullptr);
        int most = 0;
        for (const FramePtr& frame : frames) {
            ASSERT_EQ(encoder.Add(Counted(frame)), 0);
            // Sampled right after each Add returns, so a store case passes only if every frame has
            // been written and released by then.
            most = std::max(most, s_liveFrames.load());
        }
        EXPECT_EQ(encoder.Finish(), 0);
        EXPECT_LE(most, c.most) << c.store;
        // After Finish no frame is left anywhere.
        EXPECT_EQ(s_liveFrames, 0);
        // A fresh reference encoder, since EncodeInOne leaves its context flushed.
        CodecPtr whole = OpenEncoder("aac", 128000, error);
        ExpectSameTiming(packets, EncodeInOne(*whole, frames));
    }
}

TEST(ChunkedAudioEncoder, CancelStopsEveryEncoderAndHandsOutNothingMore)
{
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    const std::vector<FramePtr> frames = Frames(*model, 12.0);
    int handedOut = 0;
    auto encoder = std::make_unique<CChunkedAudioEncoder>(
        *model, [](int& failure) { return OpenEncoder("aac", 128000, failure); },
        [&](AVPacket&) {
            ++handedOut;
            return 0;
        },
        4, CChunkedAudioEncoder::Layout{50, 20, 2});
    for (const FramePtr& frame : frames)
        ASSERT_EQ(encoder->Add(Ref(frame)), 0);
    // Cancel comes after 12 s of frames (563 of them) were all added, while pieces may still be
    // encoding.
    encoder->Cancel();
    const int atCancel = handedOut;
    // Finish reports AVERROR_EXIT once cancelled, and destroying the encoder afterwards must hand
    // out no further packets.
    EXPECT_EQ(encoder->Finish(), AVERROR_EXIT);
    encoder.reset();
    EXPECT_EQ(handedOut, atCancel);
    // Fewer packets than frames shows the run really stopped early.
    EXPECT_LT(handedOut, int(frames.size()));
}

TEST(ChunkedAudioEncoder, TheCallerKeepsItsWindowAliveWhileItWaitsForAnEncoder)
{
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    const std::vector<FramePtr> frames = Frames(*model, 2.0);
    // The encoder starts only once the caller's thread has served its window.
    std::atomic<int> served{0};
    CChunkedAudioEncoder encoder(
        *model,
        [&](int& failure) {
            // Blocks the first piece's encoder for up to about ten seconds until the last
            // constructor argument, the serve callback, has been called on the caller's thread.
            for (int i = 0; i < 1000 && served == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return OpenEncoder("aac", 128000, failure);
        },
        [](AVPacket&) { return 0; }, 2, CChunkedAudioEncoder::Layout{20, 5, 2}, [&] { ++served; });
    for (const FramePtr& frame : frames)
        ASSERT_EQ(encoder.Add(Ref(frame)), 0);
    // Finish can only succeed here if the caller's thread calls the serve callback while it waits
    // on encoders.
    EXPECT_EQ(encoder.Finish(), 0);
    EXPECT_GT(served, 0);
}

TEST(ChunkedAudioEncoder, AFailingEncoderStopsTheRun)
{
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    const std::vector<FramePtr> frames = Frames(*model, 3.0);
    CChunkedAudioEncoder encoder(
        *model,
        [](int& failure) {
            // Every encoder the factory opens fails, so no piece can start.
            failure = AVERROR(ENOMEM);
            return CodecPtr();
        },
        [](AVPacket&) { return 0; }, 2, CChunkedAudioEncoder::Layout{20, 5, 2});
    int result = 0;
    for (const FramePtr& frame : frames) {
        // Add stops being called after its first negative result; the error may come back from Add
        // or from Finish, and either must be ENOMEM.
        if (result >= 0)
            result = encoder.Add(Ref(frame));
    }
    if (result >= 0)
        result = encoder.Finish();
    EXPECT_EQ(result, AVERROR(ENOMEM));
}

TEST(ChunkedAudioEncoder, WithoutItsStoreItGivesTheSamePackets)
{
    // MP3 pieces this short find no joint and are encoded again as one from
    // what they heard: read back from the store, from memory, or both.
    struct Case {
        const char* encoder;
        std::int64_t bitrate;
        CChunkedAudioEncoder::Layout layout;
    };
    for (const Case& c : {Case{"aac", 128000, {100, 20, 2}}, Case{"libmp3lame", 128000, {60, 20, 1}}}) {
        int error = 0;
        CodecPtr model = OpenEncoder(c.encoder, c.bitrate, error);
        ASSERT_TRUE(model);
        const std::vector<FramePtr> frames = Frames(*model, 12.0);
        const Chunked stored =
            EncodeInPieces(c.encoder, c.bitrate, frames, &c.layout, [] { return std::make_unique<CAudioFrameStore>(); });
        const Chunked held = EncodeInPieces(c.encoder, c.bitrate, frames, &c.layout, [] { return nullptr; });
        // The store runs out after 150 writes; the packets must not change.
        const Chunked diskFull =
            EncodeInPieces(c.encoder, c.bitrate, frames, &c.layout, [] { return std::make_unique<CFillingStore>(150); });
        // The store cannot open, so every frame has to stay in memory.
        const Chunked noFolder = EncodeInPieces(c.encoder, c.bitrate, frames, &c.layout,
                                                [] { return std::make_unique<CAudioFrameStore>("/nonexistent/folder"); });
        ASSERT_FALSE(stored.packets.empty());
        EXPECT_TRUE(SameBytes(stored.packets, held.packets)) << c.encoder;
        EXPECT_TRUE(SameBytes(stored.packets, diskFull.packets)) << c.encoder;
        EXPECT_TRUE(SameBytes(stored.packets, noFolder.packets)) << c.encoder;
        // Only MP3 is checked for rejoining; the aac case uses longer pieces.
        if (std::strcmp(c.encoder, "libmp3lame") == 0) {
            EXPECT_GT(stored.rejoined, 0);
        }
    }
}

TEST(ChunkedAudioEncoder, AStreamOfKnownLengthIsCutIntoAPieceAThread)
{
    // 938 frames; pieces of 100 unless told, four threads.
    const CChunkedAudioEncoder::Layout layout{100, 30, 2, 0, 1000};
    // Of the first 20 s in 1024-sample frames, 938 frames; without the hint, pieces of 100 give
    // ceil(938 / 100) = 10.
    const auto store = [] { return std::make_unique<CAudioFrameStore>(); };
    const auto none = [] { return std::unique_ptr<CAudioFrameStore>(); };
    int error = 0;
    CodecPtr model = OpenEncoder("aac", 128000, error);
    ASSERT_TRUE(model);
    const std::vector<FramePtr> frames = Frames(*model, 20.0);
    const Chunked told = EncodeInPieces("aac", 128000, frames, &layout, store, true);
    // Told the length with a store, the stream becomes one piece for each of the four threads.
    EXPECT_EQ(told.pieces, 4);
    EXPECT_EQ(EncodeInPieces("aac", 128000, frames, &layout, store).pieces, 10);
    // Held in memory, the sound ahead of the encoders is bounded: short pieces keep them fed.
    EXPECT_EQ(EncodeInPieces("aac", 128000, frames, &layout, none, true).pieces, 10);
    // The packets kept on disk come back as the same pieces held in memory give them.
    CChunkedAudioEncoder::Layout stretched = layout;
    // 938 frames in pieces of 247 give 247 + 247 + 247 + 197, again four pieces.
    stretched.pieceFrames = 247;
    const Chunked held = EncodeInPieces("aac", 128000, frames, &stretched, none);
    EXPECT_EQ(held.pieces, 4);
    // The told run's packets, kept on disk, match these held ones byte for byte, so both cut at
    // the same places.
    EXPECT_TRUE(SameBytes(told.packets, held.packets));
    ExpectSameTiming(told.packets, held.packets);

    // MP3 pieces keep their packets for the joints: they stay short.
    CodecPtr mp3 = OpenEncoder("libmp3lame", 128000, error);
    ASSERT_TRUE(mp3);
    const std::vector<FramePtr> mp3Frames = Frames(*mp3, 20.0);
    const CChunkedAudioEncoder::Layout mp3Layout{100, 20, 16, 0, 1000};
    // For MP3 the hint must not change the count of pieces.
    EXPECT_EQ(EncodeInPieces("libmp3lame", 128000, mp3Frames, &mp3Layout, store, true).pieces,
              EncodeInPieces("libmp3lame", 128000, mp3Frames, &mp3Layout, store).pieces);
}

namespace {

// A spill on a disk that fills up after `room` writes.
class CFillingSpill : public CPacketSpill {
public:
    // Counts writes, not packets: once `room` writes are spent, every later write fails with
    // ENOSPC.
    explicit CFillingSpill(int room)
        : m_room(room)
    {
    }

protected:
    ssize_t WriteAt(const void* data, std::size_t size, off_t at) override
    {
        if (m_room-- <= 0) {
            errno = ENOSPC;
            return -1;
        }
        return CPacketSpill::WriteAt(data, size, at);
    }

private:
    int m_room;
};

// Packet i is sized 0 when i is a multiple of 7 and 70000 when i % 50 == 1; otherwise 100 + (i ×
// 13) % 700, e.g. i = 2 gives 126. Its bytes come from i and the offset. pts starts at −1024, the
// last packet is 500 long, and every third is a key.
PacketPtr MadePacket(int i)
{
    PacketPtr packet(av_packet_alloc());
    // Sizes from none to past a whole batch of writing.
    const int size = i % 7 == 0 ? 0 : i % 50 == 1 ? 70000 : 100 + i * 13 % 700;
    EXPECT_EQ(av_new_packet(packet.get(), size), 0);
    for (int b = 0; b < size; ++b)
        packet->data[b] = std::uint8_t(i * 31 + b);
    packet->pts = 1024 * i - 1024;
    packet->dts = packet->pts;
    packet->duration = i == 99 ? 500 : 1024;
    packet->flags = i % 3 == 0 ? AV_PKT_FLAG_KEY : 0;
    return packet;
}

} // namespace

TEST(PacketSpill, PacketsReadBackAsTheyCameEvenWhenTheDiskFills)
{
    struct Case {
        std::unique_ptr<CPacketSpill> spill;
        int kept; // packets the spill takes
    };
    // A kept value of −1 means the count is not fixed; more than two packets must get in before
    // the disk fills.
    Case cases[] = {{std::make_unique<CPacketSpill>(), 100},
                    // The batch that could not be written stays readable; the rest is refused.
                    {std::make_unique<CFillingSpill>(2), -1}};
    for (Case& c : cases) {
        ASSERT_TRUE(c.spill->IsOpen());
        std::vector<PacketPtr> made;
        int kept = 0;
        for (int i = 0; i < 100; ++i) {
            made.push_back(MadePacket(i));
            // A refused packet ends the run, so `kept` counts the accepted prefix.
            if (c.spill->Append(*made.back()))
                kept = i + 1;
            else
                break;
        }
        if (c.kept >= 0)
            EXPECT_EQ(kept, c.kept);
        else
            EXPECT_GT(kept, 2);
        EXPECT_LT(kept + 0, 101);
        PacketPtr read;
        for (int i = 0; i < kept; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(c.spill->ReadNext(read), 0);
            EXPECT_EQ(read->pts, made[std::size_t(i)]->pts);
            EXPECT_EQ(read->dts, made[std::size_t(i)]->dts);
            EXPECT_EQ(read->duration, made[std::size_t(i)]->duration);
            EXPECT_EQ(read->flags, made[std::size_t(i)]->flags);
            ASSERT_EQ(read->size, made[std::size_t(i)]->size);
            EXPECT_EQ(std::memcmp(read->data, made[std::size_t(i)]->data, std::size_t(read->size)), 0);
        }
        // Once every accepted packet is read back, the next read gives AVERROR_EOF.
        EXPECT_EQ(c.spill->ReadNext(read), AVERROR_EOF);
        EXPECT_FALSE(c.spill->Append(*made.front())); // read: it takes no more
    }
    // Side data is not kept: such a packet stays with the caller.
    CPacketSpill spill;
    // Packet 1 is the 70000-byte one, given skip-samples side data.
    PacketPtr packet = MadePacket(1);
    ASSERT_NE(av_packet_new_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, 10), nullptr);
    EXPECT_FALSE(spill.Append(*packet));
}

TEST(AudioFrameStore, FramesReadBackAsTheyWereWritten)
{
    // Three layouts: two 16-bit planes, 16-bit interleaved in one plane, and float planes.
    constexpr int kSamples = 1024;
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP}) {
        CAudioFrameStore store;
        ASSERT_TRUE(store.IsOpen());
        // Five whole frames and a shorter last one, each byte telling its frame and place.
        std::vector<FramePtr> written;
        for (int i = 0; i < 6; ++i) {
            FramePtr frame(av_frame_alloc());
            frame->format = format;
            frame->sample_rate = kRate;
            frame->nb_samples = i < 5 ? kSamples : 300;
            frame->pts = 1000 + i * kSamples;
            av_channel_layout_default(&frame->ch_layout, 2);
            ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
            const int planes = av_sample_fmt_is_planar(format) ? 2 : 1;
            // A packed frame puts both channels in one plane, so it has twice the bytes. For
            // example, 1024 samples of packed S16 are 4096 bytes in one plane, and of S16P 2048
            // bytes in each of two.
            const int bytes = frame->nb_samples * av_get_bytes_per_sample(format) * (planes == 1 ? 2 : 1);
            for (int p = 0; p < planes; ++p) {
                for (int b = 0; b < bytes; ++b)
                    frame->extended_data[p][b] = std::uint8_t(i * 31 + p * 7 + b * 13);
            }
            // Each frame is appended with its index.
            ASSERT_TRUE(store.Append(*frame, i)) << i;
            written.push_back(std::move(frame));
        }
        // Nothing goes after the shorter frame, nor in another layout.
        EXPECT_FALSE(store.Append(*written[0], 6));
        // The refused append did not change the count.
        EXPECT_EQ(store.Count(), 6);
        FramePtr read;
        for (const int i : {5, 0, 3, 4, 1, 2}) {
            const AVFrame& wanted = *written[std::size_t(i)];
            // Reads in a shuffled order, each by index with the expected length and pts, and must
            // give back the same format, layout and bytes.
            ASSERT_EQ(store.Read(i, wanted.nb_samples, wanted.pts, read), 0);
            ASSERT_EQ(read->nb_samples, wanted.nb_samples);
            EXPECT_EQ(read->pts, wanted.pts);
            EXPECT_EQ(read->format, format);
            EXPECT_EQ(av_channel_layout_compare(&read->ch_layout, &wanted.ch_layout), 0);
            const int planes = av_sample_fmt_is_planar(format) ? 2 : 1;
            const int bytes = wanted.nb_samples * av_get_bytes_per_sample(format) * (planes == 1 ? 2 : 1);
            for (int p = 0; p < planes; ++p) {
                EXPECT_EQ(std::memcmp(read->extended_data[p], wanted.extended_data[p], std::size_t(bytes)), 0)
                    << format << " frame " << i << " plane " << p;
            }
        }
        // Index 6 was never stored, so the read fails.
        EXPECT_LT(store.Read(6, kSamples, 0, read), 0);
    }
    // A store in a folder that does not exist does not open.
    EXPECT_FALSE(CAudioFrameStore("/nonexistent/folder").IsOpen());
}
