#include "engine/MediaDemuxer.h"

#include "engine/CodecMap.h"
#include "engine/DvdSource.h"
#include "engine/EngineLog.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFileBuffer = 65536;
constexpr int kWaitSliceMs = 20; // a read that waits for data looks at the stop this often
constexpr int kProgressIntervalMs = 100;

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int32_t AspectOf(const AVCodecParameters* codec, AVRational sampleAspect, std::int32_t& aspectY)
{
    aspectY = 0;
    if (codec->width <= 0 || codec->height <= 0)
        return 0;
    if (sampleAspect.num <= 0 || sampleAspect.den <= 0)
        sampleAspect = AVRational{1, 1};
    int x = 0, y = 0;
    av_reduce(&x, &y, std::int64_t(codec->width) * sampleAspect.num, std::int64_t(codec->height) * sampleAspect.den,
              1 << 20);
    aspectY = y;
    return x;
}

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

// Where an AVI file says it ends: its first RIFF chunk holds the header
// and the pictures (a larger file goes on in further chunks).
SegmentEnd AviRiffEnd(int fd, std::int64_t fileSize)
{
    std::uint8_t head[12];
    if (fd < 0 || ::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "AVI ", 4) != 0)
        return SegmentEnd::Unknown;
    const std::uint64_t size = std::uint64_t(head[4]) | std::uint64_t(head[5]) << 8 | std::uint64_t(head[6]) << 16
        | std::uint64_t(head[7]) << 24;
    return size + 8 <= std::uint64_t(fileSize) ? SegmentEnd::Within : SegmentEnd::Past;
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

QString CodecName(AVCodecID id)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    if (!descriptor)
        return {};
    return QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name);
}

} // namespace

CMediaDemuxer::CMediaDemuxer(Hooks hooks) : m_hooks(std::move(hooks)) {}

CMediaDemuxer::~CMediaDemuxer()
{
    Close();
}

HRESULT CMediaDemuxer::Open(const QString& path, CDvdSource* dvd, bool imageFile)
{
    Close();
    m_path = path;
    m_dvd = dvd;
    m_imageFile = imageFile;
    return OpenContainer();
}

void CMediaDemuxer::Close()
{
    // The container goes before the reads it was given.
    m_format.reset();
    CloseFileIo();
    m_avio.reset();
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_scannedDurations.clear();
    m_heldEnds.clear();
    m_heldLength = 0.0;
    m_demuxVideo = m_demuxAudio = -1;
    m_startMs = 0.0;
}

HRESULT CMediaDemuxer::OpenContainer()
{
    m_format.reset();
    if (m_dvd) {
        m_avio = m_dvd->CreateAvio();
        if (!m_avio)
            return E_OUTOFMEMORY;
    } else if (!m_imageFile) {
        // Files (not pictures, which the picture demuxer opens itself) go through our own reads.
        const HRESULT hr = OpenFileIo();
        if (FAILED(hr))
            return hr;
    }
    AVDictionary* options = nullptr;
    QByteArray url;
    if (!m_dvd) {
        // Always the file protocol: a name is never taken as an address or a
        // protocol chain, and a playlist inside the file reaches no other protocol.
        url = "file:" + QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    // A picture's name is the file itself, never a numbered sequence.
    av_dict_set(&options, "pattern_type", "none", 0);
    const AVInputFormat* forced = m_imageFile ? av_find_input_format("image2") : nullptr;
    ReportProgress(0, 40);
    int error = OpenInput(m_format, url, forced, {&CMediaDemuxer::Interrupt, this}, m_avio.get(), &options);
    av_dict_free(&options);
    if (error < 0) {
        EndProgress();
        return MediaErrorResult(error, "open container", m_path, Stopped());
    }
    ReportProgress(40, 95);
    error = avformat_find_stream_info(m_format.get(), nullptr);
    EndProgress();
    if (error < 0)
        return MediaErrorResult(error, "read stream information", m_path, Stopped());
    if (Stopped())
        return E_ABORT;
    ListStreams();
    FindHeldEnds();
    if (m_videoStreams.empty() && m_audioStreams.empty()) {
        EngineLog(QStringLiteral("media file %1 holds no stream to read").arg(m_path));
        return E_MEDIA_NO_STREAMS;
    }
    return S_OK;
}

HRESULT CMediaDemuxer::OpenFileIo()
{
    CloseFileIo();
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    // Not blocking: a read that waits for a pipe or a slow drive comes back to
    // look at the stop instead of hanging in the system.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        EngineLog(QStringLiteral("open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
        return error == ENOENT ? E_MEDIA_NOT_FOUND : error == EACCES ? E_ACCESSDENIED : E_MEDIA_READ;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kFileBuffer));
    if (!buffer)
        return E_OUTOFMEMORY;
    m_avio.reset(avio_alloc_context(buffer, kFileBuffer, 0, this, &CMediaDemuxer::ReadFileIo, nullptr,
                                    &CMediaDemuxer::SeekFileIo));
    if (!m_avio) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    struct stat status {};
    const bool regular = fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    m_avio->seekable = regular ? AVIO_SEEKABLE_NORMAL : 0;
    return S_OK;
}

void CMediaDemuxer::CloseFileIo()
{
    if (m_fd < 0)
        return;
    m_avio.reset();
    ::close(m_fd);
    m_fd = -1;
}

int CMediaDemuxer::ReadFileIo(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<CMediaDemuxer*>(opaque);
    for (;;) {
        if (self->Stopped())
            return AVERROR_EXIT;
        const ssize_t got = ::read(self->m_fd, buffer, std::size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return AVERROR(errno);
        pollfd wait{self->m_fd, POLLIN, 0};
        ::poll(&wait, 1, kWaitSliceMs);
        if (self->m_hooks.waiting && self->m_hooks.waiting())
            return AVERROR_EXIT;
        if (self->m_reportProgress && Interrupt(self))
            return AVERROR_EXIT;
    }
}

std::int64_t CMediaDemuxer::SeekFileIo(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<CMediaDemuxer*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (fstat(self->m_fd, &status) != 0 || !S_ISREG(status.st_mode))
            return AVERROR(ENOSYS);
        return std::int64_t(status.st_size);
    }
    const off_t at = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

void CMediaDemuxer::ReportProgress(int from, int to)
{
    m_reportProgress = true;
    m_progressFrom = from;
    m_progressTo = to;
}

int CMediaDemuxer::Interrupt(void* opaque)
{
    auto* self = static_cast<CMediaDemuxer*>(opaque);
    if (self->Stopped())
        return 1;
    // Progress of an open comes from how far into the file the demuxer has read.
    if (self->m_reportProgress && self->m_hooks.progress && NowMs() - self->m_lastProgressMs >= kProgressIntervalMs) {
        self->m_lastProgressMs = NowMs();
        int percent = self->m_progressFrom;
        if (self->m_avio) {
            const std::int64_t size = avio_size(self->m_avio.get());
            const std::int64_t position = avio_tell(self->m_avio.get());
            if (size > 0 && position > 0)
                percent += int((self->m_progressTo - self->m_progressFrom) * std::min(1.0, double(position) / size));
        }
        self->m_hooks.progress(percent);
    }
    return self->Stopped() ? 1 : 0;
}

void CMediaDemuxer::ListStreams()
{
    m_videoStreams.clear();
    m_audioStreams.clear();
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* stream = m_format->streams[i];
        stream->discard = AVDISCARD_ALL;
        const AVCodecParameters* codec = stream->codecpar;
        if (codec->codec_id == AV_CODEC_ID_NONE)
            continue;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            && codec->width > 0 && codec->height > 0)
            m_videoStreams.push_back(int(i));
        else if (codec->codec_type == AVMEDIA_TYPE_AUDIO && codec->ch_layout.nb_channels > 0)
            m_audioStreams.push_back(int(i));
    }
    if (m_dvd)
        std::stable_sort(m_audioStreams.begin(), m_audioStreams.end(),
                         [this](int a, int b) { return (m_format->streams[a]->id & 7) < (m_format->streams[b]->id & 7); });
    m_startMs = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time / 1000.0 : 0.0;
}

void CMediaDemuxer::Demux(int video, int audio)
{
    m_demuxVideo = video;
    m_demuxAudio = audio;
    if (!m_format)
        return;
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = (int(i) == video || int(i) == audio) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

HRESULT CMediaDemuxer::ScanDurations()
{
    m_scannedDurations.assign(m_format->nb_streams, 0.0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = AVDISCARD_DEFAULT;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    ReportProgress(95, 99);
    for (;;) {
        const int error = av_read_frame(m_format.get(), packet.get());
        if (error == AVERROR_EXIT || Stopped()) {
            EndProgress();
            return E_ABORT;
        }
        if (error < 0)
            break;
        const unsigned index = unsigned(packet->stream_index);
        if (index < m_scannedDurations.size() && packet->pts != AV_NOPTS_VALUE) {
            const AVStream* stream = m_format->streams[index];
            const double end = TimeOf(stream, packet->pts + std::max<std::int64_t>(packet->duration, 0));
            m_scannedDurations[index] = std::max(m_scannedDurations[index], end);
        }
        av_packet_unref(packet.get());
    }
    EndProgress();
    const HRESULT hr = Seek(0.0);
    Demux(m_demuxVideo, m_demuxAudio);
    return hr;
}

std::vector<int> CMediaDemuxer::ReadStreams() const
{
    std::vector<int> streams = m_videoStreams;
    streams.insert(streams.end(), m_audioStreams.begin(), m_audioStreams.end());
    return streams;
}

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
// opening, so this one stays where it is. An AVI counts its times from its
// first block, so it is read from there.
bool CMediaDemuxer::FindHeldEndsFromTail(std::int64_t fileSize, double& latest)
{
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    if (!name || !KeepsDuration() || !CanSeek())
        return false;
    const bool fromStart = std::strcmp(name, "avi") == 0;
    SegmentEnd said = SegmentEnd::Unknown;
    if (std::strstr(name, "matroska"))
        said = MatroskaSegmentEnd(m_fd, fileSize);
    else if (std::strcmp(name, "flv") == 0)
        said = FlvNamedEnd(m_fd, fileSize);
    else if (fromStart)
        said = AviRiffEnd(m_fd, fileSize);
    else
        return false;
    // A file that ends within its size is whole; an AVI is read whole only when it is not.
    if (said == SegmentEnd::Within || (fromStart && said != SegmentEnd::Past))
        return false;
    EngineLog(QStringLiteral("media file %1 may be cut short: its end is read from its last blocks").arg(m_path));
    const double named = ContainerDuration();
    std::vector<double> ends(m_format->nb_streams, -1.0);
    if (!ReadBlockEnds(fileSize, fromStart, ends))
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
// one: from the end of the file back, wider until a block with a time comes,
// or from its start. A reading that found no cluster has ended for good:
// each width is read by an opening of its own.
bool CMediaDemuxer::ReadBlockEnds(std::int64_t fileSize, bool fromStart, std::vector<double>& ends)
{
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    // A container that makes its streams as it meets them numbers them in that order.
    const auto own = [this](const AVFormatContext* tail, const AVStream* stream) {
        const AVMediaType type = stream->codecpar->codec_type;
        if (tail->nb_streams == m_format->nb_streams)
            return m_format->streams[stream->index]->codecpar->codec_type == type ? stream->index : -1;
        for (const int index : ReadStreams()) {
            if (m_format->streams[index]->codecpar->codec_type == type && m_format->streams[index]->id == stream->id)
                return index;
        }
        return -1;
    };
    constexpr std::int64_t kFirstWindow = 256 * 1024;
    constexpr std::int64_t kLastWindow = 64 * 1024 * 1024;
    bool found = false;
    for (std::int64_t window = fromStart ? fileSize : kFirstWindow; !found && !Stopped(); window *= 4) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        FormatInputPtr tail;
        const int error = OpenInput(tail, url, m_format->iformat, {&CMediaDemuxer::Interrupt, this}, nullptr, &options);
        av_dict_free(&options);
        if (error < 0)
            return false;
        const std::int64_t from = std::max<std::int64_t>(0, fileSize - window);
        if (!fromStart && av_seek_frame(tail.get(), -1, from, AVSEEK_FLAG_BYTE) < 0)
            return false;
        while (av_read_frame(tail.get(), packet.get()) >= 0) {
            const AVStream* stream = unsigned(packet->stream_index) < tail->nb_streams
                ? tail->streams[packet->stream_index]
                : nullptr;
            const int index = stream ? own(tail.get(), stream) : -1;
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

bool CMediaDemuxer::KeepsDuration() const
{
    return m_format && m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0;
}

double CMediaDemuxer::ContainerDuration() const
{
    if (!KeepsDuration())
        return 0.0;
    double duration = m_format->duration / 1000.0;
    // Matroska counts its length from its own zero, not from its first
    // timestamp as the other containers do: content that begins late would
    // otherwise end in that much frozen picture and silence.
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    if (name && std::strstr(name, "matroska") && m_startMs > 0.0 && duration > m_startMs)
        duration -= m_startMs;
    return m_heldLength > 0.0 ? std::min(duration, m_heldLength) : duration;
}

bool CMediaDemuxer::CanSeek() const
{
    return m_format && m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

HRESULT CMediaDemuxer::Seek(double ms)
{
    const std::int64_t target = std::int64_t((ms + m_startMs) * 1000.0);
    // A read we stopped leaves its mark on the I/O context, and every later read
    // would fail on it; the stop is over once the reading moves on.
    if (m_format && m_format->pb && m_format->pb->error == AVERROR_EXIT) {
        m_format->pb->error = 0;
        m_format->pb->eof_reached = 0;
    }
    // Transport and program streams carry no index: a search by time for their
    // start can land past the first key picture, and a clip with one key picture
    // then gives no picture at all. Their start is found by bytes instead.
    if (ms <= 0.0 && m_format && StartsOverByBytes()
        && av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return S_OK;
    int error = avformat_seek_file(m_format.get(), -1, INT64_MIN, target, target, 0);
    if (error < 0)
        error = av_seek_frame(m_format.get(), -1, target, AVSEEK_FLAG_BACKWARD);
    if (error >= 0)
        return S_OK;
    // A seek cut by a stop fails alone: starting over would be cut as well
    // and leave the file closed for every later read.
    if (error == AVERROR_EXIT || Stopped())
        return E_ABORT;
    // Sources that cannot seek start over; the reader then decodes its way to the target.
    const HRESULT hr = OpenContainer();
    if (SUCCEEDED(hr))
        Demux(m_demuxVideo, m_demuxAudio);
    return hr;
}

bool CMediaDemuxer::StartsOverByBytes() const
{
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    return name && (std::strcmp(name, "mpegts") == 0 || std::strcmp(name, "mpeg") == 0)
        && !(m_format->iformat->flags & AVFMT_NO_BYTE_SEEK);
}

int CMediaDemuxer::ReadPacket(AVPacket* packet)
{
    return av_read_frame(m_format.get(), packet);
}

double CMediaDemuxer::TimeOf(const AVStream* stream, std::int64_t pts) const
{
    return pts * av_q2d(stream->time_base) * 1000.0 - m_startMs;
}

double CMediaDemuxer::StreamDuration(int stream) const
{
    if (!m_format || stream < 0)
        return 0.0;
    const double whole = WholeStreamDuration(stream);
    if (std::size_t(stream) < m_heldEnds.size() && m_heldEnds[std::size_t(stream)] > 0.0)
        return std::min(whole, m_heldEnds[std::size_t(stream)]);
    return whole;
}

double CMediaDemuxer::WholeStreamDuration(int stream) const
{
    if (std::size_t(stream) < m_scannedDurations.size() && m_scannedDurations[stream] > 0.0)
        return m_scannedDurations[stream];
    const AVStream* st = m_format->streams[stream];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        double length = st->duration * av_q2d(st->time_base) * 1000.0;
        // A stream that begins after the file does (a picture that starts
        // after its sound) ends that much later on the file's timeline.
        if (st->start_time != AV_NOPTS_VALUE) {
            const double lead = TimeOf(st, st->start_time);
            if (lead > 0.0 && (!KeepsDuration() || lead + length <= ContainerDuration() + 1.0))
                length += lead;
        }
        return length;
    }
    // Matroska names no length per stream in its headers, only in a tag of
    // each track: a sound track that stops early would otherwise last the file.
    if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0)) {
        std::int64_t us = 0;
        const double whole = ContainerDuration();
        if (av_parse_time(&us, tag->value, 1) == 0 && us > 0) {
            const double tagged = us / 1000.0 - m_startMs;
            if (tagged > 0.0)
                return whole > 0.0 ? std::min(tagged, whole) : tagged;
        }
    }
    return ContainerDuration();
}

double CMediaDemuxer::OwnFrameDurationMs(int stream, const AVFrame* frame) const
{
    if (!m_format || stream < 0 || unsigned(stream) >= m_format->nb_streams || !frame)
        return 0.0;
#if LIBAVUTIL_VERSION_MAJOR >= 58
    const std::int64_t length = frame->duration;
#else
    const std::int64_t length = frame->pkt_duration;
#endif
    if (length <= 0)
        return 0.0;
    const double ms = length * av_q2d(m_format->streams[stream]->time_base) * 1000.0;
    return std::isfinite(ms) ? ms : 0.0;
}

double CMediaDemuxer::FrameDurationMs(int stream) const
{
    if (!m_format || stream < 0)
        return 40.0;
    const AVRational rate = av_guess_frame_rate(m_format.get(), m_format->streams[stream], nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) < 1000.0)
        return 1000.0 / av_q2d(rate);
    return 40.0;
}

int CMediaDemuxer::Rotation(int stream) const
{
    if (!m_format || stream < 0)
        return 0;
    const std::uint8_t* matrix = av_stream_get_side_data(m_format->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double angle = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(angle))
        return 0;
    const long quarter = std::lround(angle / 90.0);
    return int(((quarter % 4) + 4) % 4) * 90;
}

CVideoStreamFormat CMediaDemuxer::VideoFormat(int index) const
{
    CVideoStreamFormat format;
    AVStream* stream = m_format->streams[index];
    const AVCodecParameters* codec = stream->codecpar;
    format.codecId = VideoCodecIdFromFFmpeg(codec->codec_id);
    format.fourCC = codec->codec_tag;
    format.codecName = CodecName(codec->codec_id);
    std::int64_t bitrate = codec->bit_rate;
    if (bitrate <= 0 && m_format->bit_rate > 0 && m_videoStreams.size() == 1) {
        // Containers rarely say the video's own rate: the whole less the audio.
        bitrate = m_format->bit_rate;
        for (int audio : m_audioStreams)
            bitrate -= m_format->streams[audio]->codecpar->bit_rate;
    }
    format.bitrate = std::int32_t(std::clamp<std::int64_t>(bitrate, 0, INT32_MAX));
    format.width = codec->width;
    format.height = codec->height;
    const AVRational rate = av_guess_frame_rate(m_format.get(), stream, nullptr);
    format.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    if (format.frameRate > 1000.0)
        format.frameRate = 0.0;
    const AVRational sampleAspect = av_guess_sample_aspect_ratio(m_format.get(), stream, nullptr);
    format.aspectX = AspectOf(codec, sampleAspect, format.aspectY);
    const int rotation = Rotation(index);
    if (rotation == 90 || rotation == 270) {
        std::swap(format.width, format.height);
        std::swap(format.aspectX, format.aspectY);
    }
    format.pixelFormat = PixelFormatCode(static_cast<AVPixelFormat>(codec->format));
    return format;
}

CAudioStreamFormat CMediaDemuxer::AudioFormat(int index) const
{
    CAudioStreamFormat format;
    const AVCodecParameters* codec = m_format->streams[index]->codecpar;
    format.codecId = AudioCodecIdFromFFmpeg(codec->codec_id);
    format.codecName = CodecName(codec->codec_id);
    format.sampleRate = codec->sample_rate;
    format.channels = codec->ch_layout.nb_channels;
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        // The first eighteen speaker bits are the same in both worlds.
        format.channelMask = std::uint32_t(codec->ch_layout.u.mask & 0x3FFFF);
    } else {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, format.channels);
        if (layout.order == AV_CHANNEL_ORDER_NATIVE)
            format.channelMask = std::uint32_t(layout.u.mask & 0x3FFFF);
        av_channel_layout_uninit(&layout);
    }
    format.bitsPerSample = codec->bits_per_coded_sample > 0 ? codec->bits_per_coded_sample : codec->bits_per_raw_sample;
    format.blockAlign = codec->block_align;
    std::int64_t bitrate = codec->bit_rate;
    // Only sound stored at a fixed size per sample has a rate that follows from
    // the sample size; for compressed sound that size is the decoder's, and a
    // rate made of it (3072 kbps for AAC in Matroska) would be no rate at all.
    const int storedBits = av_get_bits_per_sample(codec->codec_id);
    if (bitrate <= 0 && storedBits > 0)
        bitrate = std::int64_t(format.sampleRate) * format.channels * storedBits;
    format.bitrate = std::int32_t(std::clamp<std::int64_t>(bitrate, 0, INT32_MAX));
    return format;
}
