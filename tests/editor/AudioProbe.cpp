/*
 * Opens a file with libavformat, counts its video and audio streams and reads the first audio
 * stream's codec, sample rate and channel count. It then decodes every packet of that stream and
 * flushes the decoder, summing the samples of each frame. The length is that total divided by the
 * last frame's sample rate. A file that cannot be opened or analysed yields a default AudioProbe
 * with opened false; a missing or unopenable decoder leaves seconds at zero.
 */
#include "AudioProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

AudioProbe ProbeAudio(const QString& path)
{
    AudioProbe probe;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input leaves format null, so nothing needs closing here.
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    probe.formatName = QString::fromLatin1(format->iformat->name);
    int audio = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVMediaType type = format->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO)
            ++probe.videoStreams;
        // The post-increment counts every audio stream but picks only the first one's index for
        // decoding.
        if (type == AVMEDIA_TYPE_AUDIO && probe.audioStreams++ == 0)
            audio = int(i);
    }
    AVCodecContext* decoder = nullptr;
    if (audio >= 0) {
        const AVCodecParameters* parameters = format->streams[audio]->codecpar;
        probe.codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
        probe.sampleRate = parameters->sample_rate;
        probe.channels = parameters->ch_layout.nb_channels;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // On a failed parameter copy or open the context is freed and decoder becomes null, which
        // skips both decode loops below.
        if (decoder && (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, codec, nullptr) < 0))
            avcodec_free_context(&decoder);
    }
    std::int64_t samples = 0;
    int rate = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Pulls every frame the decoder has ready after one send; the rate is taken from the latest
    // frame, so a mid-stream rate change uses the last value for the whole count.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            samples += frame->nb_samples;
            rate = frame->sample_rate;
        }
    };
    while (decoder && av_read_frame(format, packet) >= 0) {
        // Packets of other streams are skipped, and a packet the decoder refuses is dropped
        // without stopping the loop.
        if (packet->stream_index == audio && avcodec_send_packet(decoder, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet puts the decoder into draining mode, so frames held back by decoder delay are
    // counted too.
    if (decoder && avcodec_send_packet(decoder, nullptr) >= 0)
        drain();
    // Rate stays zero when no frame was decoded, which avoids a division by zero and leaves
    // seconds at 0.0.
    if (rate > 0)
        probe.seconds = double(samples) / rate;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return probe;
}
