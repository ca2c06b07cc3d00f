/*
 * Encodes one BGRA picture as a single-frame GIF held in memory. Each pixel is mapped onto a fixed
 * 6x7x6 colour cube, 252 of the 256 palette entries, and stored as a PAL8 frame; FFmpeg's gif
 * encoder and muxer then write through a custom AVIO context whose callback appends to a
 * QByteArray.
 */
#include "engine/GifImage.h"

#include "engine/FFmpegPtr.h"
#include "engine/VectorState.h"

#include <cstring>

namespace {

constexpr int kReds = 6;
constexpr int kGreens = 7;
constexpr int kBlues = 6;

// Nearest of levels steps for a 0..255 channel, e.g. 200 with 6 levels gives (1000 + 127) / 255 =
// 4.
inline int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }
// Back to 0..255: step 4 of 6 gives 204, and the top step gives 255.
inline int Value(int level, int levels) { return level * 255 / (levels - 1); }

constexpr int kIoBufferSize = 64 * 1024;

// Returning size reports every byte as taken.
int AppendBytes(void* opaque, std::uint8_t* data, int size)
{
    static_cast<QByteArray*>(opaque)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

// The muxer writes into memory through our own context, which it must not
// close as a file of its own.
struct CustomIo {
    AVFormatContext* output;
    AvioPtr io;
    // Runs before output is freed, custom being declared after it; clearing pb keeps
    // FormatOutputDeleter from closing the context, which io then frees with its buffer.
    ~CustomIo() { output->pb = nullptr; }
};

// The picture (32-bit BGRA rows) in the frame's fixed palette of 6 x 7 x 6 colours.
void FillPalettedPicture(AVFrame& frame, const std::uint8_t* pixels, int stride)
{
    // In a PAL8 frame data[1] holds 256 32-bit ARGB entries; the four past the cube stay zero.
    auto* palette = reinterpret_cast<std::uint32_t*>(frame.data[1]);
    std::memset(palette, 0, 256 * 4);
    for (int r = 0; r < kReds; ++r)
        for (int g = 0; g < kGreens; ++g)
            for (int b = 0; b < kBlues; ++b)
                palette[(r * kGreens + g) * kBlues + b] = 0xFF000000u | std::uint32_t(Value(r, kReds)) << 16
                                                          | std::uint32_t(Value(g, kGreens)) << 8
                                                          | std::uint32_t(Value(b, kBlues));
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* in = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
        for (int x = 0; x < frame.width; ++x, in += 4)
            out[x] = static_cast<std::uint8_t>((Level(in[2], kReds) * kGreens + Level(in[1], kGreens)) * kBlues
                                               + Level(in[0], kBlues));
    }
}

bool Encode(QByteArray& out, const std::uint8_t* pixels, int width, int height, int stride)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec)
        return false;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "gif", nullptr) < 0 || !raw)
        return false;
    FormatOutputPtr output(raw);
    // Once avio_alloc_context succeeds, AvioDeleter frees this buffer with the context; only when
    // it fails is the buffer freed here.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return false;
    CustomIo custom{output.get(), AvioPtr(avio_alloc_context(buffer, kIoBufferSize, 1, &out, nullptr, &AppendBytes, nullptr))};
    if (!custom.io) {
        av_free(buffer);
        return false;
    }
    output->pb = custom.io.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    CodecPtr encoder(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return false;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = AVRational{1, 100};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return false;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return false;
    stream->time_base = encoder->time_base;

    frame->format = AV_PIX_FMT_PAL8;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    FillPalettedPicture(*frame, pixels, stride);
    frame->pts = 0;

    if (avformat_write_header(output.get(), nullptr) < 0)
        return false;
    // The frame and then a null are sent before any packet is read; the loop drains until
    // AVERROR_EOF, and any other error fails the encode.
    bool ok = SendToEncoder(encoder.get(), frame.get()) >= 0 && SendToEncoder(encoder.get(), nullptr) >= 0;
    while (ok) {
        const int ret = avcodec_receive_packet(encoder.get(), packet.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            ok = false;
            break;
        }
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ok = av_interleaved_write_frame(output.get(), packet.get()) >= 0;
    }
    // The trailer is written even after a failed packet, and both results count.
    ok = av_write_trailer(output.get()) >= 0 && ok;
    // Flushing moves the last buffered bytes into out, and an error the I/O context recorded fails
    // the result.
    avio_flush(custom.io.get());
    return ok && custom.io->error == 0;
}

} // namespace

QByteArray EncodeGifImage(const std::uint8_t* pixels, int width, int height, int stride)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return {};
    QByteArray bytes;
    if (!Encode(bytes, pixels, width, height, stride))
        return {};
    return bytes;
}
