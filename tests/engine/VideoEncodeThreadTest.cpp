/*
 * Checks that CVideoEncodeThread yields the same packets, timestamps and first-pass statistics as
 * encoding on the caller's own thread, and that an encoder error reaches the caller. The first
 * test encodes forty pictures directly as a reference. It then encodes them again through the
 * thread, takes packets both midway and after Finish, and drains the rest on the caller's thread.
 * The second test gives the thread a context that was never opened and expects a negative Finish,
 * no packets and a refused Add afterwards.
 */
#include "engine/VideoEncodeThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Both sides are even, so the 4:2:0 chroma planes come out whole at 32x24.
constexpr int kEncodeTestWidth = 64;
constexpr int kEncodeTestHeight = 48;

// MPEG-4 with B-frames and first-pass statistics: packets come late and out
// of picture order, each with its own statistics line.
CodecPtr OpenEncodeTestEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    CodecPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context)
        return nullptr;
    context->width = kEncodeTestWidth;
    context->height = kEncodeTestHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Each picture's pts is its index, so one pts step is one 1/25 s frame.
    context->time_base = AVRational{1, 25};
    context->gop_size = 12;
    context->max_b_frames = 2;
    context->bit_rate = 100000;
    context->flags |= AV_CODEC_FLAG_PASS1;
    // A failed open gives null, which each caller asserts against.
    return avcodec_open2(context.get(), codec, nullptr) < 0 ? nullptr : std::move(context);
}

// A gradient that moves a little from picture to picture.
FramePtr EncodeTestPicture(int index)
{
    FramePtr frame(av_frame_alloc());
    frame->width = kEncodeTestWidth;
    frame->height = kEncodeTestHeight;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half each side: 32 by 24 against luma's 64 by 48.
        const int w = plane ? kEncodeTestWidth / 2 : kEncodeTestWidth;
        const int h = plane ? kEncodeTestHeight / 2 : kEncodeTestHeight;
        for (int y = 0; y < h; ++y) {
            // For example, plane 1 at x=1, y=2 in picture 3 gets 3+4+15+40 = 62. The mask keeps
            // every value in one byte.
            for (int x = 0; x < w; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = std::uint8_t((x * 3 + y * 2 + index * 5 + plane * 40) & 0xff);
        }
    }
    frame->pts = index;
    return frame;
}

struct EncodeTestOutput {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::int64_t> pts;
    std::vector<QByteArray> stats;

    void Add(const AVPacket& packet, const QByteArray& line)
    {
        // The bytes are copied because the caller unrefs the packet right after Add.
        bytes.emplace_back(packet.data, packet.data + packet.size);
        pts.push_back(packet.pts);
        stats.push_back(line);
    }
};

// What is left in the encoder, drained on the caller's thread as the writer does at the close.
void DrainEncodeTestEncoder(AVCodecContext& codec, EncodeTestOutput& output)
{
    PacketPtr packet(av_packet_alloc());
    // A null frame puts the encoder in draining mode, so receive gives the held B-frame packets
    // until end of stream.
    avcodec_send_frame(&codec, nullptr);
    while (avcodec_receive_packet(&codec, packet.get()) >= 0) {
        // stats_out is read right after each receive, pairing the packet with the line current at
        // that moment. Null becomes an empty line.
        output.Add(*packet, codec.stats_out ? QByteArray(codec.stats_out) : QByteArray());
        av_packet_unref(packet.get());
    }
}

} // namespace

TEST(VideoEncodeThread, GivesThePacketsAndStatisticsOfTheCallersOwnEncoding)
{
    constexpr int kPictures = 40;
    EncodeTestOutput expected;
    {
        CodecPtr codec = OpenEncodeTestEncoder();
        ASSERT_TRUE(codec);
        PacketPtr packet(av_packet_alloc());
        for (int i = 0; i < kPictures; ++i) {
            ASSERT_GE(avcodec_send_frame(codec.get(), EncodeTestPicture(i).get()), 0);
            while (avcodec_receive_packet(codec.get(), packet.get()) >= 0) {
                expected.Add(*packet, codec->stats_out ? QByteArray(codec->stats_out) : QByteArray());
                av_packet_unref(packet.get());
            }
        }
        DrainEncodeTestEncoder(*codec, expected);
    }
    // One packet per picture: reordering changes the order, never the count.
    ASSERT_EQ(expected.pts.size(), std::size_t(kPictures));

    CodecPtr codec = OpenEncodeTestEncoder();
    ASSERT_TRUE(codec);
    EncodeTestOutput threaded;
    std::deque<CVideoEncodeThread::Encoded> packets;
    {
        CVideoEncodeThread thread(codec.get(), true);
        for (int i = 0; i < kPictures; ++i) {
            ASSERT_EQ(thread.Add(EncodeTestPicture(i), nullptr), 0);
            // Takes at i = 0, 7, 14, 21, 28 and 35 interleave with the thread's work.
            if (i % 7 == 0)
                thread.Take(packets); // taken while the thread works, as the writer does
        }
        int waits = 0;
        EXPECT_EQ(thread.Finish([&] { ++waits; }), 0);
        thread.Take(packets);
    }
    // Thread packets come before the caller-side drain, matching the reference order.
    for (const auto& encoded : packets)
        threaded.Add(*encoded.packet, encoded.stats);
    DrainEncodeTestEncoder(*codec, threaded);
    EXPECT_EQ(threaded.pts, expected.pts);
    EXPECT_EQ(threaded.stats, expected.stats);
    EXPECT_TRUE(threaded.bytes == expected.bytes);
}

TEST(VideoEncodeThread, AFailureOfTheEncoderReachesTheCaller)
{
    // An encoder that was never opened refuses every picture.
    CodecPtr codec(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4)));
    ASSERT_TRUE(codec);
    CVideoEncodeThread thread(codec.get(), false);
    int error = 0;
    // Stops at the first nonzero result, after at most twenty pictures.
    for (int i = 0; i < 20 && error == 0; ++i)
        error = thread.Add(EncodeTestPicture(i), nullptr);
    const int finished = thread.Finish(nullptr);
    EXPECT_LT(finished, 0);
    // The error may show only at Finish. If Add already reported one, it must be the same code.
    EXPECT_TRUE(error == 0 || error == finished);
    std::deque<CVideoEncodeThread::Encoded> packets;
    thread.Take(packets);
    EXPECT_TRUE(packets.empty());
    EXPECT_LT(thread.Add(EncodeTestPicture(0), nullptr), 0); // nothing is taken after the end
}
