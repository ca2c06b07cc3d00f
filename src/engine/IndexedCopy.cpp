/*
 * Remuxes the video and audio streams of a source file, without re-encoding, into ASF under target
 * plus ".part", renamed onto target only on success. WriteIndexedCopy runs open, probe, muxer
 * set-up, stream mapping, file open, header and packet copy in turn, each only while no earlier
 * step failed, so one error code carries the first failure to the end. The caller's hooks serve as
 * FFmpeg's interrupt callback and as the stop and progress checks between packets.
 */
#include "engine/IndexedCopy.h"

#include "engine/EngineLog.h"
#include "engine/FFmpegPtr.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <vector>

namespace {

constexpr int kCopyProgressIntervalMs = 100;

// Non-zero makes FFmpeg's blocking calls give up; without a stopped hook it never does.
int Interrupt(void* opaque)
{
    const auto* hooks = static_cast<const CCopyHooks*>(opaque);
    return hooks->stopped && hooks->stopped() ? 1 : 0;
}

// The source's video and audio streams as new streams of the output; map
// gives each source stream its output index, -1 for those left out.
int AddStreams(AVFormatContext* source, AVFormatContext* output, std::vector<int>& map)
{
    // Every entry starts at -1, so streams of any other type are dropped.
    map.assign(source->nb_streams, -1);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVCodecParameters* codec = source->streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO && codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream)
            return AVERROR(ENOMEM);
        const int error = avcodec_parameters_copy(stream->codecpar, codec);
        if (error < 0)
            return error;
        stream->time_base = source->streams[i]->time_base;
        map[i] = stream->index;
    }
    return 0;
}

// Every packet of the mapped streams, then the trailer.
int CopyPackets(AVFormatContext* source, AVFormatContext* output, const std::vector<int>& map, const CCopyHooks& hooks)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    // In AV_TIME_BASE units; an unknown or zero duration turns progress reports off.
    const double total = source->duration > 0 ? double(source->duration) : 0.0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (;;) {
        int error = av_read_frame(source, packet.get());
        if (error == AVERROR_EOF)
            return av_write_trailer(output);
        if (error < 0)
            return error;
        const int index = packet->stream_index;
        // The bounds check also drops packets of streams that appear after AddStreams ran.
        if (index < 0 || index >= int(map.size()) || map[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (total > 0 && packet->pts != AV_NOPTS_VALUE && hooks.progress
            && sinceProgress.elapsed() >= kCopyProgressIntervalMs) {
            sinceProgress.restart();
            const double at = av_rescale_q(packet->pts, source->streams[index]->time_base, AV_TIME_BASE_Q);
            hooks.progress(std::clamp(int(99.0 * at / total), 0, 99));
        }
        if (hooks.stopped && hooks.stopped())
            return AVERROR_EXIT;
        // The output time base is read now because the muxer may change it while writing the
        // header; pos is cleared since source offsets mean nothing in the new file.
        av_packet_rescale_ts(packet.get(), source->streams[index]->time_base, output->streams[map[index]]->time_base);
        packet->stream_index = map[index];
        packet->pos = -1;
        error = av_interleaved_write_frame(output, packet.get());
        if (error < 0)
            return error;
    }
}

} // namespace

HRESULT WriteIndexedCopy(const QString& source, const QString& target, const CCopyHooks& hooks)
{
    const QString partial = target + QStringLiteral(".part");
    // const_cast only fits FFmpeg's void* slot; Interrupt reads the hooks back as const.
    AVIOInterruptCB interrupt{&Interrupt, const_cast<CCopyHooks*>(&hooks)};
    FormatInputPtr input;
    AVDictionary* inputOptions = nullptr;
    // Input and output are both limited to the file protocol.
    av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    int error = OpenInput(input, FileUrl(source), nullptr, interrupt, nullptr, &inputOptions);
    av_dict_free(&inputOptions);
    if (error >= 0)
        error = avformat_find_stream_info(input.get(), nullptr);
    FormatOutputPtr output;
    if (error >= 0) {
        AVFormatContext* raw = nullptr;
        error = avformat_alloc_output_context2(&raw, nullptr, "asf", nullptr);
        output.reset(raw);
    }
    std::vector<int> map;
    if (error >= 0)
        error = AddStreams(input.get(), output.get(), map);
    bool opened = false;
    if (error >= 0) {
        av_dict_copy(&output->metadata, input->metadata, 0);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        error = avio_open2(&output->pb, FileUrl(partial).constData(), AVIO_FLAG_WRITE, &interrupt, &options);
        av_dict_free(&options);
        opened = error >= 0;
    }
    if (error >= 0)
        error = avformat_write_header(output.get(), nullptr);
    if (error >= 0)
        error = CopyPackets(input.get(), output.get(), map, hooks);
    output.reset(); // closes the partial file before it is renamed or removed
    HRESULT hr = S_OK;
    if (error < 0)
        hr = MediaErrorResult(error, "write indexed copy", source, hooks.stopped && hooks.stopped());
    if (SUCCEEDED(hr)) {
        // The old target goes first because QFile::rename will not replace an existing file.
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            EngineLog(QStringLiteral("write indexed copy %1: cannot rename: fail").arg(target));
            hr = E_ACCESSDENIED;
        }
    }
    // A partial file is removed only if this run opened it, also when the rename failed.
    if (FAILED(hr) && opened)
        QFile::remove(partial);
    return hr;
}
