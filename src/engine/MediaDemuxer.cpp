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
    m_rates.clear();
    m_demuxVideo = m_demuxAudio = -1;
    m_startMs = 0.0;
    m_dvdShiftUs = 0;
    m_lastDvdTimes.clear();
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
        // A playlist inside the file reaches no other protocol.
        url = FileUrl(m_path);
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
    WorkOutRates();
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
    m_openedBytes = regular ? qint64(status.st_size) : -1;
    return S_OK;
}

bool CMediaDemuxer::CutShortWhileOpen() const
{
    struct stat status {};
    return m_fd >= 0 && m_openedBytes > 0 && fstat(m_fd, &status) == 0 && qint64(status.st_size) < m_openedBytes;
}

void CMediaDemuxer::CloseFileIo()
{
    if (m_fd < 0)
        return;
    m_avio.reset();
    ::close(m_fd);
    m_fd = -1;
    m_openedBytes = -1;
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

bool CMediaDemuxer::KeepsDuration() const
{
    return m_format && m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0;
}

double CMediaDemuxer::ContainerDuration() const
{
    const double duration = NamedDuration();
    return m_heldLength > 0.0 ? std::min(duration, m_heldLength) : duration;
}

double CMediaDemuxer::NamedDuration() const
{
    // A title's cells may each start their clock again, so the last
    // timestamps tell only the last cell's length: the disc names the whole.
    if (m_dvd && m_dvd->CurrentTitleLengthMs() > 0.0)
        return m_dvd->CurrentTitleLengthMs();
    if (!KeepsDuration())
        return 0.0;
    double duration = m_format->duration / 1000.0;
    // Matroska counts its length from its own zero, not from its first
    // timestamp as the other containers do: content that begins late would
    // otherwise end in that much frozen picture and silence.
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    if (name && std::strstr(name, "matroska") && m_startMs > 0.0 && duration > m_startMs)
        duration -= m_startMs;
    return duration;
}

bool CMediaDemuxer::CanSeek() const
{
    return m_format && m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

HRESULT CMediaDemuxer::Seek(double ms)
{
    m_dvdShiftUs = 0;
    m_lastDvdTimes.clear();
    if (m_dvd && ms > 0.0 && m_format) {
        if (const CDvdSource::Cell* cell = m_dvd->CellAt(ms)) {
            const HRESULT hr = SeekDvd(ms, *cell);
            if (hr == S_OK || hr == E_ABORT)
                return hr;
            m_dvdShiftUs = 0;
        }
    }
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

// A title's clock may start again in any cell, and its timestamps then name
// several places at once: a place is found by the disc's own timing instead.
// The clock of the cell that plays it is read at the cell's first packet, and
// the reading starts a little before the place, as far into the cell by bytes
// as the place is by time; the reader decodes its way on from there.
HRESULT CMediaDemuxer::SeekDvd(double ms, const CDvdSource::Cell& cell)
{
    constexpr double kLeadMs = 3000.0;
    if (av_seek_frame(m_format.get(), -1, cell.firstByte, AVSEEK_FLAG_BYTE) < 0)
        return E_FAIL;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    std::int64_t clockUs = AV_NOPTS_VALUE;
    while (clockUs == AV_NOPTS_VALUE) {
        const int error = av_read_frame(m_format.get(), packet.get());
        if (error == AVERROR_EXIT || Stopped())
            return E_ABORT;
        if (error < 0)
            return E_FAIL;
        const std::int64_t raw = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (raw != AV_NOPTS_VALUE)
            clockUs = av_rescale_q(raw, m_format->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q);
        av_packet_unref(packet.get());
    }
    std::int64_t byte = cell.firstByte;
    const double into = ms - kLeadMs - cell.startMs;
    if (into > 0.0 && cell.lengthMs > 0.0 && cell.endByte > cell.firstByte)
        byte += std::int64_t(std::min(1.0, into / cell.lengthMs) * double(cell.endByte - cell.firstByte));
    if (av_seek_frame(m_format.get(), -1, byte, AVSEEK_FLAG_BYTE) < 0)
        return E_FAIL;
    m_dvdShiftUs = std::int64_t((cell.startMs + m_startMs) * 1000.0) - clockUs;
    m_lastDvdTimes.clear();
    return S_OK;
}

bool CMediaDemuxer::StartsOverByBytes() const
{
    const char* name = m_format->iformat ? m_format->iformat->name : nullptr;
    return name && (std::strcmp(name, "mpegts") == 0 || std::strcmp(name, "mpeg") == 0)
        && !(m_format->iformat->flags & AVFMT_NO_BYTE_SEEK);
}

int CMediaDemuxer::ReadPacket(AVPacket* packet)
{
    const int error = av_read_frame(m_format.get(), packet);
    if (error >= 0 && m_dvd)
        JoinDvdTimes(packet);
    return error;
}

// The cells of a DVD title set, and the titles in it, may each start their
// clock again. Read as one stream, a clock that jumps back (or far ahead) in
// one stream goes on one packet after where that stream stood, and every
// stream takes the same shift, so picture and sound stay together.
void CMediaDemuxer::JoinDvdTimes(AVPacket* packet)
{
    constexpr std::int64_t kBackUs = 500000;
    constexpr std::int64_t kAheadUs = 10000000;
    if (packet->stream_index < 0 || unsigned(packet->stream_index) >= m_format->nb_streams)
        return;
    if (m_lastDvdTimes.size() != m_format->nb_streams)
        m_lastDvdTimes.assign(m_format->nb_streams, AV_NOPTS_VALUE);
    const AVRational base = m_format->streams[packet->stream_index]->time_base;
    const std::int64_t raw = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (raw == AV_NOPTS_VALUE)
        return;
    std::int64_t shift = av_rescale_q(m_dvdShiftUs, AV_TIME_BASE_Q, base);
    std::int64_t at = av_rescale_q(raw + shift, base, AV_TIME_BASE_Q);
    std::int64_t& last = m_lastDvdTimes[std::size_t(packet->stream_index)];
    if (last != AV_NOPTS_VALUE && (at < last - kBackUs || at > last + kAheadUs)) {
        const std::int64_t step = packet->duration > 0 ? av_rescale_q(packet->duration, base, AV_TIME_BASE_Q) : 0;
        m_dvdShiftUs += last + step - at;
        shift = av_rescale_q(m_dvdShiftUs, AV_TIME_BASE_Q, base);
        at = av_rescale_q(raw + shift, base, AV_TIME_BASE_Q);
    }
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += shift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += shift;
    last = at;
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
    if (m_dvd && m_dvd->CurrentTitleLengthMs() > 0.0)
        return m_dvd->CurrentTitleLengthMs();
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
    format.bitrate = Rate(index);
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
    format.bitrate = Rate(index);
    return format;
}
