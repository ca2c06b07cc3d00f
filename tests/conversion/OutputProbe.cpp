/*
 * Measures a written media file for the conversion tests. ProbeOutput opens it with libavformat to
 * report its container, streams, codecs and sizes, and decodes its first video stream with
 * libavcodec to learn about reference frames and reordering. The other functions run the ffmpeg
 * command-line tool to decode one stream to raw samples or tiny pictures on its standard output.
 * Each derives a single number from that output: a pitch, the time of the first bright picture or
 * loud sound, or how far the first picture's colour strays from grey. When a file cannot be read,
 * each returns a neutral value: an unopened probe, 0 or -1.
 */
#include "OutputProbe.h"

#include <QProcess>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

OutputProbe ProbeOutput(const QString& path)
{
    OutputProbe probe;
    AVFormatContext* format = nullptr;
    // On failure the probe keeps opened false and every count at zero.
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        // The input is open by now, so it must be closed before returning.
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    probe.formatName = QString::fromLatin1(format->iformat->name);
    if (const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0))
        probe.brand = QString::fromLatin1(brand->value);
    // Indices of the first video and first audio stream, or -1 when there is none; later streams
    // of a kind are only counted.
    int video = -1;
    int audio = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++probe.videoStreams;
            if (video < 0)
                video = int(i);
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++probe.audioStreams;
            if (audio < 0)
                audio = int(i);
        }
    }
    if (video >= 0) {
        const AVStream* stream = format->streams[video];
        probe.videoCodec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        probe.videoProfile = QString::fromLatin1(avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile));
        probe.videoLevel = stream->codecpar->level;
        probe.width = stream->codecpar->width;
        probe.height = stream->codecpar->height;
        probe.frameRate = av_q2d(stream->avg_frame_rate);
        // The duration is in the stream's time base: 90000 ticks at 1/90000 give 1.0 s. A stream
        // without a known duration keeps 0.
        if (stream->duration != AV_NOPTS_VALUE)
            probe.videoSeconds = stream->duration * av_q2d(stream->time_base);
    }
    if (audio >= 0) {
        const AVStream* stream = format->streams[audio];
        probe.audioCodec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        probe.sampleRate = stream->codecpar->sample_rate;
        probe.channels = stream->codecpar->ch_layout.nb_channels;
        if (stream->duration != AV_NOPTS_VALUE)
            probe.audioSeconds = stream->duration * av_q2d(stream->time_base);
    }
    // The decoder learns the reference count and frame reordering from the stream itself.
    AVCodecContext* decoder = nullptr;
    if (video >= 0) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        // When there is no decoder, or it cannot be set up and opened, decoder ends up null.
        // Packets are then still counted, but referenceFrames and bFrames keep their defaults.
        if (decoder && (avcodec_parameters_to_context(decoder, format->streams[video]->codecpar) < 0 ||
                        avcodec_open2(decoder, codec, nullptr) < 0))
            avcodec_free_context(&decoder);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        probe.bytes += packet->size;
        // Without a video stream, video is -1, which no packet's stream index matches.
        if (packet->stream_index == video) {
            ++probe.videoFrames;
            probe.videoBytes += packet->size;
            if (decoder && avcodec_send_packet(decoder, packet) >= 0) {
                while (avcodec_receive_frame(decoder, frame) >= 0) {
                    // refs and has_b_frames are read after each decoded frame, once the decoder
                    // has taken them from the stream. The largest refs is kept, and a single
                    // reordering sign sets bFrames for good.
                    probe.referenceFrames = std::max(probe.referenceFrames, decoder->refs);
                    probe.bFrames = probe.bFrames || decoder->has_b_frames > 0 ||
                                    frame->pict_type == AV_PICTURE_TYPE_B;
                }
            }
        }
        // The packet is reused by the next av_read_frame, so its data must be released first.
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return probe;
}

double SoundPitch(const QString& path)
{
    QProcess ffmpeg;
    // Asks for the first audio stream mixed to one channel at 8000 Hz, as raw signed 16-bit
    // little-endian samples on standard output.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
                                            QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("8000"),
                                            QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    // A run that takes over 60 seconds or exits with an error gives 0.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return 0.0;
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const int count = int(pcm.size() / 2);
    // Fewer than 800 samples, a tenth of a second at 8 kHz, are too few for a pitch.
    if (count < 800)
        return 0.0;
    int crossings = 0;
    std::int16_t last = 0;
    for (int i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        // A crossing is a change of sign between neighbouring samples; zero counts as positive.
        if (i > 0 && (last < 0) != (sample < 0))
            ++crossings;
        last = sample;
    }
    // Each cycle crosses zero twice, and count / 8000 is the length in seconds. A 440 Hz tone
    // lasting one second gives about 880 crossings: 880 / 2 / 1 = 440.
    return crossings / 2.0 / (count / 8000.0);
}

namespace {

QByteArray Decoded(const QString& path, const QStringList& output)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                       QStringLiteral("-i"), path} + output + QStringList{"-"});
    // On a timeout or failure the result is empty, so each caller below finds nothing and returns
    // -1.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

} // namespace

double FirstBrightPicture(const QString& path, double frameRate)
{
    // Each picture shrunk to 8 x 8 grey values.
    const QByteArray pictures = Decoded(path, {"-map", "0:v:0", "-vf", "scale=8:8,format=gray", "-f", "rawvideo"});
    // Each picture takes 64 bytes; an incomplete last picture is ignored.
    for (int i = 0; (i + 1) * 64 <= pictures.size(); ++i) {
        int sum = 0;
        for (int j = 0; j < 64; ++j)
            sum += static_cast<unsigned char>(pictures[i * 64 + j]);
        // The mean is truncated, so a picture must average 129 or more to count as bright. Picture
        // 25 at 25 pictures per second gives 1.0.
        if (sum / 64 > 128)
            return i / frameRate;
    }
    return -1.0;
}

int ColourSpread(const QString& path)
{
    // The first picture shrunk to 16 x 16 in planar 4:2:0: 256 grey values, then 64 of each colour plane.
    const QByteArray picture = Decoded(path, {"-map", "0:v:0", "-frames:v", "1", "-vf", "scale=16:16,format=yuv420p",
                                              "-f", "rawvideo"});
    // Fewer bytes than the grey plane and both colour planes means no picture was decoded.
    if (picture.size() < 256 + 128)
        return -1;
    int spread = 0;
    // Bytes 256 to 383 are the two colour planes, where 128 is grey, so the spread runs from 0 to
    // 128.
    for (int i = 256; i < 256 + 128; ++i)
        spread = std::max(spread, std::abs(static_cast<unsigned char>(picture[i]) - 128));
    return spread;
}

double FirstLoudSound(const QString& path)
{
    const QByteArray pcm = Decoded(path, {"-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le"});
    for (int i = 0; (i + 1) * 2 <= pcm.size(); ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, pcm.constData() + 2 * i, 2);
        // std::abs works on the sample promoted to int, so -32768 does not overflow. Sample 4000
        // gives 0.5 s.
        if (std::abs(sample) > 1000)
            return i / 8000.0;
    }
    return -1.0;
}
