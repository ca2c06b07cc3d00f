/*
 * Tests X264VectorCodeFor, which turns CPU flags and a processor model into a value for libx264's
 * "asm" option. The value is non-empty only where AVX-512 is to be left out, and an empty value
 * leaves libx264 its own choice. The second test checks that the value works: it encodes thirty
 * moving pictures at 768 kbit/s once with libx264's own choice and once with the chosen value.
 * Each stream is decoded with the H.264 decoder, and the luma PSNR of both must agree.
 */
#include "engine/FFmpegPtr.h"
#include "engine/X264VectorCode.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The flags of a processor that has AVX2 and everything it builds on.
constexpr int kAvx2 = AV_CPU_FLAG_SSE2 | AV_CPU_FLAG_SSSE3 | AV_CPU_FLAG_SSE42 | AV_CPU_FLAG_AVX | AV_CPU_FLAG_AVX2;

struct VectorCodeCase {
    const char* processor;
    int flags;
    int intelModel;
    bool leavesAvx512Out;
};
// Only the first case expects a non-empty value. The same model without the AVX-512 flag gets
// none, and so do other models with it, so the flag and the model are both required.
const VectorCodeCase kVectorCodeCases[] = {
    {"Cascade Lake", kAvx2 | AV_CPU_FLAG_AVX512, 0x55, true},
    {"Ice Lake server", kAvx2 | AV_CPU_FLAG_AVX512, 0x6a, false},
    {"Zen 4", kAvx2 | AV_CPU_FLAG_AVX512, 0, false},
    {"Cascade Lake with AVX-512 off", kAvx2, 0x55, false},
};

TEST(X264VectorCode, AVX512IsLeftOutOnlyWhereItLowersTheClock)
{
    for (const VectorCodeCase& c : kVectorCodeCases) {
        SCOPED_TRACE(c.processor);
        const QString code = X264VectorCodeFor(c.flags, c.intelModel);
        // Empty means that nothing is to be left out.
        EXPECT_EQ(!code.isEmpty(), c.leavesAvx512Out);
        // Whatever is chosen never names any AVX-512 set.
        EXPECT_FALSE(code.contains(QLatin1String("512")));
    }
}

constexpr int kWidth = 480;
constexpr int kHeight = 272;
constexpr int kPictures = 30;

// Moving detail with grain, so the encoder has real work at a PSP bitrate.
std::uint8_t Luma(int x, int y, int t)
{
    // The hash is shifted right by 27, so only its top 5 bits remain and the grain lies between 0
    // and 31.
    const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u ^ unsigned(t) * 9973u) >> 27;
    // The wave ranges over 128±80, so 48 to 208; adding at most 31 of grain keeps the value at 239
    // or less, inside a byte. Each picture t shifts the wave by 3 columns and 2 rows.
    return std::uint8_t(128 + 80 * std::sin((x + 3 * t) * 0.05) * std::cos((y - 2 * t) * 0.07) + grain);
}

FramePtr Picture(int t)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    // Alignment 0 lets FFmpeg choose the padding, so rows are written by linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame->data[0][y * frame->linesize[0] + x] = Luma(x, y, t);
    // Each chroma plane is 240x136, with values from 128 to 143 that move with t.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < kHeight / 2; ++y)
            for (int x = 0; x < kWidth / 2; ++x)
                frame->data[p][y * frame->linesize[p] + x] = std::uint8_t(128 + ((x + y + t) & 15));
    // pts counts pictures in the encoder's time base.
    frame->pts = t;
    return frame;
}

// The luma PSNR of the pictures libx264 gives back at 768 kbit/s with its
// "asm" option set to code (its own choice where empty); 0 where it fails.
double EncodedLumaPsnr(const QString& code)
{
    // Without libx264 this is null, and the function returns 0 at the check below.
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    CodecPtr encoder(avcodec_alloc_context3(x264));
    CodecPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
    if (!x264 || !encoder || !decoder)
        return 0;
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // 1001/30000 gives about 29.97 pictures a second.
    encoder->time_base = {1001, 30000};
    encoder->bit_rate = 768000;
    // With B-frames the encoder emits packets out of display order, and the decoder puts them back
    // in order.
    encoder->max_b_frames = 2;
    AVDictionary* options = nullptr;
    // The option is passed only when a value was given, so an empty value leaves libx264 its own
    // choice.
    if (!code.isEmpty())
        av_dict_set(&options, "x264-params", ("asm=" + code).toUtf8().constData(), 0);
    const int opened = avcodec_open2(encoder.get(), x264, &options);
    // avcodec_open2 leaves unused entries in the dictionary, so it is freed whether or not the
    // encoder opened.
    av_dict_free(&options);
    // With a null codec, the decoder opens with the H.264 decoder it was allocated for.
    if (opened < 0 || avcodec_open2(decoder.get(), nullptr, nullptr) < 0)
        return 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    double squares = 0;
    int compared = 0;
    // Decoded pictures are paired with sources by their count alone, so the comparison relies on
    // the decoder returning all thirty in display order.
    const auto compare = [&] {
        while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int d = decoded->data[0][y * decoded->linesize[0] + x] - Luma(x, y, compared);
                    squares += d * d;
                }
            ++compared;
            av_frame_unref(decoded.get());
        }
    };
    // Each packet goes to the decoder as soon as the encoder gives it up, and whatever the decoder
    // has ready is then compared.
    const auto decode = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            compare();
        }
    };
    for (int t = 0; t < kPictures; ++t) {
        FramePtr picture = Picture(t);
        if (!picture || avcodec_send_frame(encoder.get(), picture.get()) < 0)
            return 0;
        decode();
    }
    // A null frame and then a null packet flush the encoder and the decoder, so the pictures held
    // back for B-frames come out too.
    avcodec_send_frame(encoder.get(), nullptr);
    decode();
    avcodec_send_packet(decoder.get(), nullptr);
    compare();
    // A stream that lost or gained a picture counts as a failure.
    if (compared != kPictures)
        return 0;
    // PSNR is 10*log10(255² * pixels / sum of squared errors); a mean squared error of 10 gives
    // 10*log10(6502.5), about 38.1 dB. The floor of 1 keeps a perfect match finite.
    return 10 * std::log10(255.0 * 255.0 * compared * kWidth * kHeight / std::max(squares, 1.0));
}

// Where AVX-512 is left out, libx264 must take the code it is given and
// make pictures as good as with its own choice.
TEST(X264VectorCode, PicturesAreAsGoodWithTheChosenCode)
{
    const int flags = av_get_cpu_flags();
    // Without AVX-512 there is nothing to leave out, and both runs would be the same.
    if (!(flags & AV_CPU_FLAG_AVX512))
        GTEST_SKIP() << "this processor has no AVX-512 to leave out";
    const double own = EncodedLumaPsnr(QString());
    // The model of the first case above, for which a non-empty value is chosen.
    const double chosen = EncodedLumaPsnr(X264VectorCodeFor(flags, 0x55));
    // A failed encode returns 0, so this also proves that libx264's own choice worked.
    EXPECT_GT(own, 25.0);
    EXPECT_NEAR(chosen, own, 0.05);
}

} // namespace
