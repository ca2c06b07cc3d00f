#include "engine/MediaDemuxer.h"

#include "engine/CodecMap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// The bitrate of each stream: what the stream or its container states, and
// for the streams that state none, their share of the whole file's rate.

namespace {

// MPEG-1 and MPEG-2 pictures write a rate field of all ones for a variable
// rate: that is no rate at all (104857 kbps for MPEG-1).
bool IsVariableRateMarker(const AVCodecParameters* codec)
{
    if (codec->codec_id != AV_CODEC_ID_MPEG1VIDEO && codec->codec_id != AV_CODEC_ID_MPEG2VIDEO)
        return false;
    return codec->bit_rate == 0x3FFFFLL * 400 || codec->bit_rate == 0x3FFFFFFFLL * 400;
}

// Matroska muxers note each track's statistics among its tags ("BPS", in
// some files with a language behind it).
std::int64_t TaggedRate(const AVStream* stream)
{
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "BPS", nullptr, AV_DICT_IGNORE_SUFFIX);
    while (tag && tag->key[3] != '\0' && tag->key[3] != '-')
        tag = av_dict_get(stream->metadata, "BPS", tag, AV_DICT_IGNORE_SUFFIX);
    if (!tag)
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(tag->value, &end, 10);
    return end != tag->value && value > 0 ? value : 0;
}

} // namespace

bool CMediaDemuxer::IsStillPicture() const
{
    const char* name = m_format && m_format->iformat ? m_format->iformat->name : nullptr;
    return m_imageFile || (name && ContainerFromDemuxer(name, nullptr) == kContainerImage);
}

std::int64_t CMediaDemuxer::StatedRate(int index) const
{
    const AVStream* stream = m_format->streams[index];
    const AVCodecParameters* codec = stream->codecpar;
    if (codec->bit_rate > 0 && !IsVariableRateMarker(codec))
        return codec->bit_rate;
    if (const std::int64_t tagged = TaggedRate(stream))
        return tagged;
    // Only sound stored at a fixed size per sample has a rate that follows from
    // the sample size; for compressed sound that size is the decoder's, and a
    // rate made of it (3072 kbps for AAC in Matroska) would be no rate at all.
    const int storedBits = av_get_bits_per_sample(codec->codec_id);
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && storedBits > 0)
        return std::int64_t(codec->sample_rate) * codec->ch_layout.nb_channels * storedBits;
    return 0;
}

// A still picture has no rate: the container's, its size over one frame's
// time, says nothing. A stream whose container states no rate of its own
// takes what the file's rate leaves over; several such streams share it by
// the bytes their packets take at the start of the file.
void CMediaDemuxer::WorkOutRates()
{
    m_rates.assign(m_format->nb_streams, 0);
    if (IsStillPicture())
        return;
    std::int64_t left = m_format->bit_rate;
    // A file cut short holds less time than its header names.
    const std::int64_t fileSize = m_format->pb ? avio_size(m_format->pb) : -1;
    if (m_heldLength > 0.0 && fileSize > 0)
        left = std::int64_t(double(fileSize) * 8000.0 / m_heldLength);
    std::vector<int> unstated;
    for (const int index : ReadStreams()) {
        m_rates[std::size_t(index)] = StatedRate(index);
        left -= m_rates[std::size_t(index)];
        if (m_rates[std::size_t(index)] <= 0)
            unstated.push_back(index);
    }
    if (unstated.empty() || left <= 0)
        return;
    if (unstated.size() == 1) {
        m_rates[std::size_t(unstated.front())] = left;
        return;
    }
    std::vector<std::int64_t> bytes(m_format->nb_streams, 0);
    if (!CountStartBytes(bytes))
        return;
    std::int64_t total = 0;
    for (const int index : unstated)
        total += bytes[std::size_t(index)];
    if (total <= 0)
        return;
    for (const int index : unstated)
        m_rates[std::size_t(index)] = std::int64_t(double(left) * double(bytes[std::size_t(index)]) / double(total));
}

// The bytes of each stream's packets over the first megabytes of the file,
// by stream of this opening, read from a second opening so this one stays
// where it is.
bool CMediaDemuxer::CountStartBytes(std::vector<std::int64_t>& bytes)
{
    constexpr std::int64_t kMeasuredBytes = 4 * 1024 * 1024;
    constexpr int kMeasuredPackets = 5000;
    if (m_dvd || !CanSeek())
        return false;
    FormatInputPtr second;
    if (!OpenSecond(second))
        return false;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    std::int64_t read = 0;
    for (int count = 0; count < kMeasuredPackets && read < kMeasuredBytes && !Stopped(); ++count) {
        if (av_read_frame(second.get(), packet.get()) < 0)
            break;
        const int index = unsigned(packet->stream_index) < second->nb_streams
            ? OwnStream(second.get(), second->streams[packet->stream_index])
            : -1;
        if (index >= 0) {
            bytes[std::size_t(index)] += packet->size;
            read += packet->size;
        }
        av_packet_unref(packet.get());
    }
    return read > 0;
}

bool CMediaDemuxer::OpenSecond(FormatInputPtr& second)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int error = OpenInput(second, FileUrl(m_path), m_format->iformat, {&CMediaDemuxer::Interrupt, this}, nullptr, &options);
    av_dict_free(&options);
    return error >= 0;
}

// A container that makes its streams as it meets them numbers them in that order.
int CMediaDemuxer::OwnStream(const AVFormatContext* second, const AVStream* stream) const
{
    const AVMediaType type = stream->codecpar->codec_type;
    if (second->nb_streams == m_format->nb_streams)
        return m_format->streams[stream->index]->codecpar->codec_type == type ? stream->index : -1;
    for (const int index : ReadStreams()) {
        if (m_format->streams[index]->codecpar->codec_type == type && m_format->streams[index]->id == stream->id)
            return index;
    }
    return -1;
}

std::int32_t CMediaDemuxer::Rate(int index) const
{
    if (index < 0 || std::size_t(index) >= m_rates.size())
        return 0;
    return std::int32_t(std::clamp<std::int64_t>(m_rates[std::size_t(index)], 0, INT32_MAX));
}
