#include "engine/MediaDemuxer.h"

#include "engine/EngineLog.h"


#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <unistd.h>

// Where a file cut short on disk really ends: its index, or the size its
// header names against the file's, and then its last blocks.

namespace {

// Reads an EBML variable-size number at data[at]: an element's id keeps its
// length marker, a size drops it. Returns its length in bytes, 0 when it does
// not fit. A size of all ones is unknown.
int ReadEbmlNumber(const std::uint8_t* data, std::size_t size, std::size_t at, bool keepMarker,
                   std::uint64_t& value, bool& unknown)
{
    if (at >= size || data[at] == 0)
        return 0;
    int length = 1;
    while (!(data[at] & (0x80 >> (length - 1))))
        ++length;
    if (at + std::size_t(length) > size)
        return 0;
    const std::uint8_t marker = std::uint8_t(0x80 >> (length - 1));
    value = keepMarker ? data[at] : (data[at] & (marker - 1));
    bool allOnes = (data[at] & (marker - 1)) == marker - 1;
    for (int i = 1; i < length; ++i) {
        value = (value << 8) | data[at + std::size_t(i)];
        allOnes = allOnes && data[at + std::size_t(i)] == 0xff;
    }
    unknown = !keepMarker && allOnes;
    return length;
}

enum class SegmentEnd { Within, Past, Unknown };

// Where a Matroska file says its Segment ends, against the file's size.
SegmentEnd MatroskaSegmentEnd(int fd, std::int64_t fileSize)
{
    constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
    constexpr std::uint32_t kSegment = 0x18538067;
    std::uint8_t head[4096];
    const ssize_t got = fd >= 0 ? ::pread(fd, head, sizeof head, 0) : -1;
    if (got <= 0)
        return SegmentEnd::Unknown;
    const std::size_t size = std::size_t(got);
    std::size_t at = 0;
    bool first = true;
    while (at < size) {
        std::uint64_t id = 0, length = 0;
        bool unknown = false;
        const int idBytes = ReadEbmlNumber(head, size, at, true, id, unknown);
        if (idBytes == 0 || idBytes > 4)
            return SegmentEnd::Unknown;
        const int sizeBytes = ReadEbmlNumber(head, size, at + std::size_t(idBytes), false, length, unknown);
        if (sizeBytes == 0 || (first && id != kEbmlHeader))
            return SegmentEnd::Unknown;
        const std::uint64_t start = at + std::uint64_t(idBytes + sizeBytes);
        if (id == kSegment) {
            if (unknown)
                return SegmentEnd::Unknown;
            return start + length <= std::uint64_t(fileSize) ? SegmentEnd::Within : SegmentEnd::Past;
        }
        // The header, and any filler before the Segment.
        if (unknown || length >= std::uint64_t(size))
            return SegmentEnd::Unknown;
        at = std::size_t(start + length);
        first = false;
    }
    return SegmentEnd::Unknown;
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool Is(const std::uint8_t* p, const char* fourCC) { return std::memcmp(p, fourCC, 4) == 0; }

// Where an AVI file says it ends: its RIFF chunks one after another, the
// first with the header and a larger file's further ones (AVIX) each with
// more chunks of its streams.
SegmentEnd AviRiffEnd(int fd, std::int64_t fileSize)
{
    std::uint8_t head[12];
    std::int64_t at = 0;
    while (at + 12 <= fileSize) {
        if (fd < 0 || ::pread(fd, head, sizeof head, at) != ssize_t(sizeof head) || !Is(head, "RIFF")
            || !(Is(head + 8, at == 0 ? "AVI " : "AVIX")))
            return at == 0 ? SegmentEnd::Unknown : SegmentEnd::Within;
        const std::uint32_t size = Le32(head + 4);
        if (size == 0) // a writer that stopped before it noted the size
            return SegmentEnd::Past;
        at += 8 + std::int64_t(size) + (size & 1);
    }
    return at > fileSize + 1 ? SegmentEnd::Past : SegmentEnd::Within;
}

// The time base and sample size of each stream, from the header's stream headers.
struct AviStream {
    double unitMs = 0.0; // one unit of the stream's rate
    double startMs = 0.0;
    std::uint32_t sampleSize = 0; // 0: every chunk is one unit
    std::int64_t chunks = 0;
    std::int64_t bytes = 0;
};

void ReadAviStreamHeaders(const std::uint8_t* data, std::size_t size, std::vector<AviStream>& streams)
{
    std::size_t at = 0;
    while (at + 8 <= size) {
        const std::uint32_t length = Le32(data + at + 4);
        if (Is(data + at, "LIST")) {
            at += 12;
            continue;
        }
        if (Is(data + at, "strh") && length >= 48 && at + 8 + 48 <= size) {
            const std::uint8_t* strh = data + at + 8;
            AviStream stream;
            const std::uint32_t scale = Le32(strh + 20);
            const std::uint32_t rate = Le32(strh + 24);
            stream.unitMs = scale && rate ? 1000.0 * scale / rate : 0.0;
            stream.startMs = stream.unitMs * Le32(strh + 28);
            stream.sampleSize = Le32(strh + 44);
            streams.push_back(stream);
        }
        at += 8 + std::size_t(length) + (length & 1);
    }
}

// Where an FLV file says it ends: the file size that its writer noted
// among its first tag's values, when it noted one.
SegmentEnd FlvNamedEnd(int fd, std::int64_t fileSize)
{
    std::uint8_t head[4096];
    const ssize_t got = fd >= 0 ? ::pread(fd, head, sizeof head, 0) : -1;
    if (got < 13 || std::memcmp(head, "FLV", 3) != 0)
        return SegmentEnd::Unknown;
    static const std::uint8_t kKey[] = {0x00, 0x08, 'f', 'i', 'l', 'e', 's', 'i', 'z', 'e', 0x00};
    const std::uint8_t* end = head + got;
    const std::uint8_t* key = std::search(static_cast<const std::uint8_t*>(head), end, std::begin(kKey), std::end(kKey));
    if (end - key < std::ptrdiff_t(sizeof kKey + 8))
        return SegmentEnd::Unknown;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | key[sizeof kKey + std::size_t(i)];
    double named = 0.0;
    std::memcpy(&named, &bits, sizeof named);
    if (!std::isfinite(named) || named <= 0.0)
        return SegmentEnd::Unknown;
    return named <= double(fileSize) ? SegmentEnd::Within : SegmentEnd::Past;
}

} // namespace

// A file cut short on disk (a download that stopped) whose index came
// first still names its whole length there: a stream then ends at its first
// sample that lies past the end of the file.
void CMediaDemuxer::FindHeldEnds()
{
    m_heldEnds.assign(m_format->nb_streams, 0.0);
    m_heldLength = 0.0;
    if (m_dvd || m_imageFile)
        return;
    const std::int64_t fileSize = m_format->pb ? avio_size(m_format->pb) : -1;
    if (fileSize <= 0)
        return;
    bool cut = false;
    bool whole = false; // some stream's index lies within the file
    double latest = 0.0;
    for (const int index : ReadStreams()) {
        AVStream* stream = m_format->streams[index];
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0)
            continue;
        std::int64_t firstMissing = AV_NOPTS_VALUE;
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            if (!entry || entry->timestamp == AV_NOPTS_VALUE || entry->pos + entry->size <= fileSize)
                continue;
            if (firstMissing == AV_NOPTS_VALUE || entry->timestamp < firstMissing)
                firstMissing = entry->timestamp;
        }
        if (firstMissing == AV_NOPTS_VALUE) {
            whole = true;
            latest = std::max(latest, StreamDuration(index));
            continue;
        }
        cut = true;
        const double end = std::max(0.0, TimeOf(stream, firstMissing));
        m_heldEnds[std::size_t(index)] = std::max(end, 0.001);
        latest = std::max(latest, end);
    }
    // An index made while the file was read (FLV) says nothing of the
    // streams it did not find cut: their blocks tell.
    if (!m_growing && (!cut || whole)) {
        double read = 0.0;
        if (FindHeldEndsFromTail(fileSize, read)) {
            cut = true;
            latest = read;
        }
    }
    if (cut) {
        m_heldLength = std::max(latest, 0.001);
        EngineLog(QStringLiteral("media file %1 is cut short: it holds %2 ms of what its index names")
                      .arg(m_path)
                      .arg(m_heldLength, 0, 'f', 0));
    }
}

// Matroska keeps its index at the end, and AVI and FLV files written by
// many tools keep none: a file cut short still names its whole length at
// its start. Its last blocks say where it ends; they are read from a second
// opening, so this one stays where it is. An AVI's chunks carry no times: it
// counts them, from its chunk headers alone.
bool CMediaDemuxer::FindHeldEndsFromTail(std::int64_t fileSize, double& latest)
{
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    if (!name || !KeepsDuration() || !CanSeek())
        return false;
    const bool avi = std::strcmp(name, "avi") == 0;
    SegmentEnd said = SegmentEnd::Unknown;
    if (std::strstr(name, "matroska"))
        said = MatroskaSegmentEnd(m_fd, fileSize);
    else if (std::strcmp(name, "flv") == 0)
        said = FlvNamedEnd(m_fd, fileSize);
    else if (avi)
        said = AviRiffEnd(m_fd, fileSize);
    else
        return false;
    // A file that ends within its size is whole; an AVI is looked at only when it is not.
    if (said == SegmentEnd::Within || (avi && said != SegmentEnd::Past))
        return false;
    EngineLog(QStringLiteral("media file %1 may be cut short: its end is read from its last blocks").arg(m_path));
    const double named = ContainerDuration();
    std::vector<double> ends(m_format->nb_streams, -1.0);
    if (!(avi ? ReadAviChunkEnds(fileSize, ends) : ReadBlockEnds(fileSize, ends)))
        return false;
    const std::vector<int> streams = ReadStreams();
    double end = -1.0;
    for (const int index : streams)
        end = std::max(end, ends[std::size_t(index)]);
    // A whole file ends within a block of the length it names; one whose
    // size says it is cut ends where its blocks do.
    const double slackMs = said == SegmentEnd::Past ? 0.0 : 500.0;
    if (Stopped() || end <= 0.0 || end + slackMs >= named)
        return false;
    for (const int index : streams) {
        if (ends[std::size_t(index)] > 0.0)
            m_heldEnds[std::size_t(index)] = ends[std::size_t(index)];
    }
    latest = end;
    return true;
}

// The latest time the blocks of a second opening reach, by stream of this
// one: from the end of the file back, wider until a block with a time comes.
// A reading that found no cluster has ended for good: each width is read by
// an opening of its own.
bool CMediaDemuxer::ReadBlockEnds(std::int64_t fileSize, std::vector<double>& ends)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    constexpr std::int64_t kFirstWindow = 256 * 1024;
    constexpr std::int64_t kLastWindow = 64 * 1024 * 1024;
    bool found = false;
    for (std::int64_t window = kFirstWindow; !found && !Stopped(); window *= 4) {
        FormatInputPtr tail;
        if (!OpenSecond(tail))
            return false;
        const std::int64_t from = std::max<std::int64_t>(0, fileSize - window);
        if (av_seek_frame(tail.get(), -1, from, AVSEEK_FLAG_BYTE) < 0)
            return false;
        while (av_read_frame(tail.get(), packet.get()) >= 0) {
            const AVStream* stream = unsigned(packet->stream_index) < tail->nb_streams
                ? tail->streams[packet->stream_index]
                : nullptr;
            const int index = stream ? OwnStream(tail.get(), stream) : -1;
            if (index >= 0 && packet->pts != AV_NOPTS_VALUE) {
                const double end = TimeOf(stream, packet->pts + std::max<std::int64_t>(packet->duration, 0));
                ends[std::size_t(index)] = std::max(ends[std::size_t(index)], end);
                found = true;
            }
            av_packet_unref(packet.get());
        }
        if (from == 0 || window >= kLastWindow)
            break;
    }
    return found;
}

// Where each stream of an AVI ends, from the headers of its chunks up to the
// first one the file does not hold whole: a picture chunk is one frame, a
// sound chunk as many units as its bytes make samples. Only the headers are
// read, however large the file, through every RIFF chunk that follows the first.
bool CMediaDemuxer::ReadAviChunkEnds(std::int64_t fileSize, std::vector<double>& ends)
{
    constexpr std::uint32_t kLargestHeader = 1024 * 1024;
    std::vector<AviStream> streams;
    std::uint8_t head[12];
    std::int64_t at = 0;
    while (at + 8 <= fileSize && !Stopped()) {
        if (::pread(m_fd, head, sizeof head, at) < 8)
            break;
        const std::uint32_t size = Le32(head + 4);
        const bool list = Is(head, "RIFF") || Is(head, "LIST");
        if (list && at + 12 <= fileSize && (Is(head + 8, "AVI ") || Is(head + 8, "AVIX") || Is(head + 8, "movi")
                                            || Is(head + 8, "rec "))) {
            at += 12; // into the list
            continue;
        }
        if (at + 8 + std::int64_t(size) > fileSize)
            break; // the first chunk the file does not hold whole
        if (list && Is(head + 8, "hdrl") && size > 4 && size <= kLargestHeader) {
            std::vector<std::uint8_t> header(size - 4);
            if (::pread(m_fd, header.data(), header.size(), at + 12) != ssize_t(header.size()))
                break;
            ReadAviStreamHeaders(header.data(), header.size(), streams);
        }
        // Stream chunks are named by their stream's number and kind: 00dc, 01wb...
        const int number = (head[0] - '0') * 10 + (head[1] - '0');
        if (std::isdigit(head[0]) && std::isdigit(head[1]) && std::size_t(number) < streams.size()
            && !(head[2] == 'p' && head[3] == 'c') && !(head[2] == 'i' && head[3] == 'x')) {
            ++streams[std::size_t(number)].chunks;
            streams[std::size_t(number)].bytes += size;
        }
        at += 8 + std::int64_t(size) + (size & 1);
    }
    bool found = false;
    for (std::size_t i = 0; i < streams.size() && i < ends.size(); ++i) {
        const AviStream& stream = streams[i];
        const double units = stream.sampleSize ? double(stream.bytes / stream.sampleSize) : double(stream.chunks);
        if (stream.chunks == 0 || stream.unitMs <= 0.0)
            continue;
        ends[i] = stream.startMs + units * stream.unitMs - m_startMs;
        found = true;
    }
    return found && !Stopped();
}
