// The peer of pallendo-open-bench: opens every file named on the command line
// with the FFmpeg libraries alone and does the work the converter's media item
// does on opening, in one process: the container opened and its streams'
// information read, every stream's parameters and duration taken, and the
// picture the item takes for its thumbnail (the one at the middle of the first
// video stream, at most 4 s in, when the file can seek; a seek that lands after
// it goes back, as the item's does) decoded and scaled to 320 pixels wide in
// 32-bit RGB. Prints the wall and CPU seconds of the opening
// (the start and end of the process left out).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "CpuSeconds.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kThumbnailWidth = 320;

struct StreamFacts {
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t bitrate = 0;
    double seconds = 0.0;
};

// Decodes from where the demuxer stands to the first picture at or after
// target (the first picture at all when target is AV_NOPTS_VALUE); first gets
// the time of the first picture decoded.
bool DecodeTo(AVFormatContext* context, int index, AVCodecContext* decoder, AVPacket* packet, AVFrame* frame,
              std::int64_t target, std::int64_t& first)
{
    first = AV_NOPTS_VALUE;
    bool ended = false;
    for (;;) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            if (first == AV_NOPTS_VALUE)
                first = frame->best_effort_timestamp;
            // Pictures before the target are decoded for the ones after them.
            if (target != AV_NOPTS_VALUE && frame->best_effort_timestamp != AV_NOPTS_VALUE
                && frame->best_effort_timestamp < target && !ended) {
                av_frame_unref(frame);
                continue;
            }
            return true;
        }
        if (received != AVERROR(EAGAIN) || ended)
            return false;
        if (av_read_frame(context, packet) < 0) {
            avcodec_send_packet(decoder, nullptr);
            ended = true;
            continue;
        }
        if (packet->stream_index == index)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
    }
}

// Decodes the picture at the middle of the stream (at most 4 s in) and scales
// it to the thumbnail. Like the item, it lands on the picture at that time: a
// seek that lands after it (MPEG program and transport streams are positioned
// by their bytes) goes back further, 1 s, then 2 s, 4 s..., until the first
// picture decoded is not later than the target.
bool Thumbnail(AVFormatContext* context, int index, double seconds)
{
    const AVStream* stream = context->streams[index];
    const double middle = std::min(seconds * 0.5, 4.0);
    // Times count from the start of the file, as the item's do.
    const std::int64_t start = context->start_time != AV_NOPTS_VALUE
        ? av_rescale_q(context->start_time, AV_TIME_BASE_Q, stream->time_base)
        : 0;
    std::int64_t target = AV_NOPTS_VALUE;
    if (middle > 0.0 && context->pb && (context->pb->seekable & AVIO_SEEKABLE_NORMAL))
        target = std::int64_t(middle / av_q2d(stream->time_base)) + start;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool done = false;
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        std::int64_t seekTo = target;
        for (int attempt = 0;; ++attempt) {
            if (seekTo != AV_NOPTS_VALUE) {
                if (av_seek_frame(context, index, seekTo, AVSEEK_FLAG_BACKWARD) < 0)
                    target = seekTo = AV_NOPTS_VALUE;
                avcodec_flush_buffers(decoder);
                av_frame_unref(frame);
            }
            std::int64_t first = AV_NOPTS_VALUE;
            done = DecodeTo(context, index, decoder, packet, frame, target, first);
            const bool late = done && target != AV_NOPTS_VALUE && first != AV_NOPTS_VALUE && first > target
                && seekTo > start;
            if (!late || attempt == 5)
                break;
            const std::int64_t back = av_rescale_q(std::int64_t(1000) << attempt, AVRational{1, 1000}, stream->time_base);
            seekTo = std::max(start, seekTo - back);
        }
    }
    if (done && frame->width > 0 && frame->height > 0) {
        const int height = std::max(16, frame->height * kThumbnailWidth / frame->width / 16 * 16);
        SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                            kThumbnailWidth, height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                                            nullptr, nullptr);
        std::uint8_t* planes[4] = {};
        int strides[4] = {};
        done = scaler && av_image_alloc(planes, strides, kThumbnailWidth, height, AV_PIX_FMT_BGRA, 32) >= 0;
        if (done)
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        av_freep(&planes[0]);
        sws_freeContext(scaler);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    int failed = 0;
    int timed = 0; // streams with a length
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, argv[i], nullptr, nullptr) < 0) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            ++failed;
            continue;
        }
        if (avformat_find_stream_info(context, nullptr) < 0) {
            std::fprintf(stderr, "cannot read the streams of %s\n", argv[i]);
            ++failed;
            avformat_close_input(&context);
            continue;
        }
        int video = -1;
        double videoSeconds = 0.0;
        StreamFacts facts;
        for (unsigned s = 0; s < context->nb_streams; ++s) {
            const AVStream* stream = context->streams[s];
            const AVCodecParameters* parameters = stream->codecpar;
            facts.width = parameters->width;
            facts.height = parameters->height;
            facts.sampleRate = parameters->sample_rate;
            facts.channels = parameters->ch_layout.nb_channels;
            facts.bitrate = parameters->bit_rate;
            facts.seconds = stream->duration != AV_NOPTS_VALUE ? stream->duration * av_q2d(stream->time_base)
                                                                : context->duration / double(AV_TIME_BASE);
            if (facts.seconds > 0.0)
                ++timed;
            if (video < 0 && parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
                video = int(s);
                videoSeconds = facts.seconds;
            }
        }
        if (video < 0 || !Thumbnail(context, video, videoSeconds)) {
            std::fprintf(stderr, "no picture in %s\n", argv[i]);
            ++failed;
        }
        avformat_close_input(&context);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("opened: %d of %d, %d streams with a length\nseconds: %.4f\ncpu: %.4f\n", argc - 1 - failed,
                argc - 1, timed, seconds.count(), CpuSeconds() - cpuBefore);
    return failed == 0 ? 0 : 1;
}
