#include "engine/MediaFile.h"

#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"
#include "engine/DvdSource.h"
#include "engine/EngineLog.h"
#include "engine/FrameRotation.h"
#include "engine/MediaBuffer.h"
#include "engine/RunInterrupt.h"
#include "engine/VideoFrame.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxQueuedPackets = 4096; // more unread packets of one stream is an error, not a wait
constexpr int kFileBuffer = 65536;
constexpr int kWaitSliceMs = 20; // a read that waits for data looks at the stop this often
constexpr int kMaxDecodeErrors = 64;            // damaged packets in a row skipped before giving up
constexpr int kProgressIntervalMs = 100;
constexpr std::size_t kAudioAheadBytes = 1 << 20; // converted sound decoded before it is asked for

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString DictValue(const AVDictionary* dict, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dict, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

class CMediaTags final : public IMediaTags {
public:
    explicit CMediaTags(const AVDictionary* dict)
    {
        m_title = DictValue(dict, "title");
        m_author = DictValue(dict, "artist");
        if (m_author.isEmpty())
            m_author = DictValue(dict, "author");
        m_album = DictValue(dict, "album");
        m_genre = DictValue(dict, "genre");
        m_comment = DictValue(dict, "comment");
        m_copyright = DictValue(dict, "copyright");
        QString year = DictValue(dict, "date");
        if (year.isEmpty())
            year = DictValue(dict, "year");
        m_year = year.left(4).toInt();
        m_track = DictValue(dict, "track").section(QLatin1Char('/'), 0, 0).toInt();
    }
    QString GetTitle() override { return m_title; }
    QString GetAuthor() override { return m_author; }
    QString GetAlbum() override { return m_album; }
    QString GetGenre() override { return m_genre; }
    QString GetComment() override { return m_comment; }
    QString GetCopyright() override { return m_copyright; }
    std::int32_t GetYear() override { return m_year; }
    std::int32_t GetTrack() override { return m_track; }

private:
    QString m_title, m_author, m_album, m_genre, m_comment, m_copyright;
    std::int32_t m_year = 0;
    std::int32_t m_track = 0;
};

class CDvdNavigator final : public IDvdNavigator {
public:
    explicit CDvdNavigator(std::weak_ptr<CMediaFile> file) : m_file(std::move(file)) {}
    std::int32_t GetTitleCount() override
    {
        auto file = m_file.lock();
        return file ? file->DvdTitleCount() : 0;
    }
    std::int32_t GetTitle() override
    {
        auto file = m_file.lock();
        return file ? file->DvdTitle() : 0;
    }
    HRESULT SetTitle(std::int32_t title) override
    {
        auto file = m_file.lock();
        return file ? file->SelectDvdTitle(title) : E_MEDIA_NOT_OPEN;
    }

private:
    std::weak_ptr<CMediaFile> m_file;
};

class CAsfIndexer final : public IAsfIndexer {
public:
    explicit CAsfIndexer(std::weak_ptr<CMediaFile> file) : m_file(std::move(file)) {}
    HRESULT Index(const QString& target) override
    {
        auto file = m_file.lock();
        return file ? file->WriteIndexedCopy(target) : E_MEDIA_NOT_OPEN;
    }

private:
    std::weak_ptr<CMediaFile> m_file;
};

class CStreamRefresh final : public IStreamRefresh {
public:
    explicit CStreamRefresh(std::weak_ptr<CMediaFile> file) : m_file(std::move(file)) {}
    HRESULT Refresh() override
    {
        auto file = m_file.lock();
        return file ? file->Reprobe() : E_MEDIA_NOT_OPEN;
    }

private:
    std::weak_ptr<CMediaFile> m_file;
};

// Whether an ASF file carries an index object after its data: without one
// the file cannot be positioned.
bool AsfHasIndex(const QString& path)
{
    static const unsigned char kSimpleIndex[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                                   0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
    static const unsigned char kIndex[16] = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                             0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 position = 0;
    for (int object = 0; object < 64 && position + 24 <= size; ++object) {
        if (!file.seek(position))
            return false;
        unsigned char head[24];
        if (file.read(reinterpret_cast<char*>(head), 24) != 24)
            return false;
        if (std::memcmp(head, kSimpleIndex, 16) == 0 || std::memcmp(head, kIndex, 16) == 0)
            return true;
        quint64 length = 0;
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | head[16 + i];
        if (length < 24 || length > quint64(size))
            return false;
        position += qint64(length);
    }
    return false;
}

// A VCD track: an MPEG program stream in a RIFF CDXA wrapper.
bool IsCdxa(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "CDXA";
}

// Clockwise degrees (0, 90, 180, 270) a stream's display matrix turns its picture.
int RotationOf(const AVStream* stream)
{
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double angle = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(angle))
        return 0;
    const long quarter = std::lround(angle / 90.0);
    return int(((quarter % 4) + 4) % 4) * 90;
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

} // namespace

CMediaFile::CMediaFile() = default;

CMediaFile::~CMediaFile()
{
    StopAudioAhead();
    CloseAll();
}

// ---------------------------------------------------------------- state

std::int32_t CMediaFile::GetContainerType()
{
    const std::lock_guard access(m_access);
    return m_container;
}

std::shared_ptr<IMediaTags> CMediaFile::GetTags()
{
    const std::lock_guard access(m_access);
    return m_tags;
}

std::int32_t CMediaFile::GetVideoStreamCount()
{
    const std::lock_guard access(m_access);
    return static_cast<std::int32_t>(m_videoStreams.size());
}

std::int32_t CMediaFile::GetAudioStreamCount()
{
    const std::lock_guard access(m_access);
    return static_cast<std::int32_t>(m_audioStreams.size());
}

std::shared_ptr<IComponent> CMediaFile::GetExtension()
{
    const std::lock_guard access(m_access);
    return m_extension;
}

QString CMediaFile::GetPath()
{
    const std::lock_guard access(m_access);
    return m_path;
}

CVideoStreamFormat CMediaFile::GetVideoOutputFormat()
{
    const std::lock_guard access(m_access);
    return m_videoOutput;
}

double CMediaFile::GetVideoPosition()
{
    const std::lock_guard access(m_access);
    return m_videoPosition;
}

double CMediaFile::GetAudioPosition()
{
    const std::lock_guard access(m_access);
    return m_audioPosition;
}

void CMediaFile::SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt)
{
    const std::lock_guard access(m_access);
    StopAudioAhead();
    m_interrupt = interrupt;
}

// ---------------------------------------------------------------- opening

HRESULT CMediaFile::Open(const QString& path)
{
    const std::lock_guard access(m_access);
    if (m_busy)
        return E_UNEXPECTED;
    // A listener may drop the last outside reference while events are out.
    const auto keepAlive = weak_from_this().lock();
    CloseAll();
    m_path = path;
    m_cancel = false;
    m_busy = true;
    m_lastPercent = -1;
    HRESULT hr = FireProgress(0) ? OpenSource(path) : E_ABORT;
    if (SUCCEEDED(hr) && !FireProgress(100))
        hr = E_ABORT;
    m_busy = false;
    m_progressContext = nullptr;
    if (FAILED(hr)) {
        CloseAll();
        if (hr == E_ABORT)
            EngineLog(QStringLiteral("open media file: cancelled"));
        EngineLog(QStringLiteral("open media file %1: fail (0x%2)").arg(path).arg(quint32(hr), 8, 16, QLatin1Char('0')));
        return hr;
    }
    return S_OK;
}

HRESULT CMediaFile::OpenSource(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        EngineLog(QStringLiteral("media file %1 does not exist").arg(path));
        return E_MEDIA_NOT_FOUND;
    }
    if (!m_imageFile && CDvdSource::IsDvdPath(path)) {
        HRESULT hr = S_OK;
        m_dvd = CDvdSource::Open(path, hr);
        if (!m_dvd)
            return FAILED(hr) ? hr : E_FAIL;
        hr = m_dvd->SelectTitle(m_dvd->LongestTitle());
        if (FAILED(hr))
            return hr;
        m_avio = m_dvd->CreateAvio();
        if (!m_avio)
            return E_OUTOFMEMORY;
        hr = OpenDemuxer(m_avio.get());
        if (FAILED(hr))
            return hr;
        m_container = kContainerDvd;
        m_extension = std::make_shared<CDvdNavigator>(weak_from_this());
        return S_OK;
    }
    // Pipes are read as well as files; folders are not media.
    if (info.isDir())
        return E_MEDIA_UNSUPPORTED;
    const HRESULT hr = OpenDemuxer(nullptr);
    if (FAILED(hr))
        return hr;
    m_container = ContainerFromDemuxer(m_format->iformat->name, info.suffix().toLatin1().constData());
    if (m_imageFile)
        m_container = kContainerImage;
    if (m_container == kContainerMpeg && info.isFile() && IsCdxa(path))
        m_container = kContainerVcd;
    if (m_container != kContainerImage && (m_format->duration == AV_NOPTS_VALUE || m_format->duration <= 0)) {
        const HRESULT scanned = ScanDurations();
        if (FAILED(scanned))
            return scanned;
    }
    if (m_container == kContainerAsf) {
        m_asfIndexed = info.isFile() && AsfHasIndex(path);
        m_extension = std::make_shared<CAsfIndexer>(weak_from_this());
    } else if (m_container == kContainerFlv) {
        m_extension = std::make_shared<CStreamRefresh>(weak_from_this());
    }
    return S_OK;
}

HRESULT CMediaFile::OpenFileIo()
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
    m_avio.reset(avio_alloc_context(buffer, kFileBuffer, 0, this, &CMediaFile::ReadFileIo, nullptr,
                                    &CMediaFile::SeekFileIo));
    if (!m_avio) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    struct stat status {};
    const bool regular = fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    m_avio->seekable = regular ? AVIO_SEEKABLE_NORMAL : 0;
    return S_OK;
}

void CMediaFile::CloseFileIo()
{
    if (m_fd < 0)
        return;
    m_avio.reset();
    ::close(m_fd);
    m_fd = -1;
}

bool CMediaFile::Stopped() const
{
    return m_cancel || (m_interrupt && m_interrupt->StopRequested());
}

int CMediaFile::ReadFileIo(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<CMediaFile*>(opaque);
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
        if (self->m_interrupt && self->m_interrupt->Waiting())
            return AVERROR_EXIT;
        if (self->m_busy && Interrupt(self))
            return AVERROR_EXIT;
    }
}

std::int64_t CMediaFile::SeekFileIo(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<CMediaFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (fstat(self->m_fd, &status) != 0 || !S_ISREG(status.st_mode))
            return AVERROR(ENOSYS);
        return std::int64_t(status.st_size);
    }
    const off_t at = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

HRESULT CMediaFile::OpenDemuxer(AVIOContext* customIo)
{
    StopAudioAhead();
    CloseDemuxer();
    // Files (not pictures, which the picture reader opens itself) go through our own reads.
    if (!customIo && !m_imageFile) {
        const HRESULT hr = OpenFileIo();
        if (FAILED(hr))
            return hr;
        customIo = m_avio.get();
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return E_OUTOFMEMORY;
    context->interrupt_callback.callback = &CMediaFile::Interrupt;
    context->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    QByteArray url;
    if (customIo) {
        context->pb = customIo;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (!m_dvd) {
        // Always the file protocol: a name is never taken as an address or a
        // protocol chain, and a playlist inside the file reaches no other protocol.
        url = "file:" + QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
        av_dict_set(&options, "protocol_whitelist", "file", 0);
    }
    // A picture's name is the file itself, never a numbered sequence.
    av_dict_set(&options, "pattern_type", "none", 0);
    const AVInputFormat* forced = m_imageFile ? av_find_input_format("image2") : nullptr;
    m_progressContext = context;
    m_progressFrom = 0;
    m_progressTo = 40;
    int error = avformat_open_input(&context, url.constData(), forced, &options);
    av_dict_free(&options);
    if (error < 0) {
        m_progressContext = nullptr;
        return FromFFmpegError(error, "open container");
    }
    m_format.reset(context);
    m_progressFrom = 40;
    m_progressTo = 95;
    error = avformat_find_stream_info(m_format.get(), nullptr);
    m_progressContext = nullptr;
    if (error < 0)
        return FromFFmpegError(error, "read stream information");
    if (Stopped())
        return E_ABORT;
    ReadStreams();
    if (m_videoStreams.empty() && m_audioStreams.empty()) {
        EngineLog(QStringLiteral("media file %1 holds no stream to read").arg(m_path));
        return E_MEDIA_NO_STREAMS;
    }
    return S_OK;
}

void CMediaFile::ReadStreams()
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
    // DVD audio streams go in the order of their stream numbers, as the IFO lists them.
    if (m_dvd)
        std::stable_sort(m_audioStreams.begin(), m_audioStreams.end(),
                         [this](int a, int b) { return (m_format->streams[a]->id & 7) < (m_format->streams[b]->id & 7); });
    m_startMs = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time / 1000.0 : 0.0;
    m_tags = std::make_shared<CMediaTags>(m_format->metadata);
    if (m_selectedVideo < 0 || m_selectedVideo >= int(m_videoStreams.size()))
        m_selectedVideo = m_videoStreams.empty() ? -1 : 0;
    if (m_selectedAudio < 0 || m_selectedAudio >= int(m_audioStreams.size()))
        m_selectedAudio = m_audioStreams.empty() ? -1 : 0;
    PrepareStreams();
    ResetReading();
}

void CMediaFile::PrepareStreams()
{
    if (!m_format)
        return;
    const int video = m_selectedVideo >= 0 ? m_videoStreams[m_selectedVideo] : -1;
    const int audio = m_selectedAudio >= 0 ? m_audioStreams[m_selectedAudio] : -1;
    m_rotation = video >= 0 ? RotationOf(m_format->streams[video]) : 0;
    // A reader made for one role demuxes nothing of the other.
    const int readVideo = m_readVideo ? video : -1;
    const int readAudio = m_readAudio ? audio : -1;
    StopAudioAhead();
    if (m_video.stream != readVideo)
        m_video = Decoder();
    if (m_audio.stream != readAudio) {
        m_audio = Decoder();
        m_resampler.reset();
        m_pcm.clear();
    }
    m_video.stream = readVideo;
    m_audio.stream = readAudio;
    // Only the selected streams are demuxed.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = (int(i) == readVideo || int(i) == readAudio) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

void CMediaFile::CloseDemuxer()
{
    StopAudioAhead();
    ResetReading();
    m_video = Decoder();
    m_audio = Decoder();
    m_format.reset();
}

void CMediaFile::CloseAll()
{
    CloseDemuxer();
    CloseFileIo();
    m_avio.reset();
    m_dvd.reset();
    m_container = 0;
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_selectedVideo = -1;
    m_selectedAudio = -1;
    m_tags.reset();
    m_extension.reset();
    m_asfIndexed = true;
    m_currentFrame.reset();
    m_scannedDurations.clear();
}

HRESULT CMediaFile::Close()
{
    const std::lock_guard access(m_access);
    // Closing from a progress listener while opening cancels the open instead.
    if (m_busy) {
        m_cancel = true;
        return S_OK;
    }
    CloseAll();
    return S_OK;
}

HRESULT CMediaFile::FromFFmpegError(int error, const char* step)
{
    EngineLog(QStringLiteral("%1 of %2: %3").arg(QLatin1String(step), m_path, FFmpegErrorText(error)));
    if (error == AVERROR_EXIT || Stopped())
        return E_ABORT;
    if (error == AVERROR(ENOENT))
        return E_MEDIA_NOT_FOUND;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    if (error == AVERROR(EACCES))
        return E_ACCESSDENIED;
    if (error == AVERROR_INVALIDDATA || error == AVERROR_DEMUXER_NOT_FOUND)
        return E_MEDIA_UNSUPPORTED;
    return E_MEDIA_READ;
}

// ---------------------------------------------------------------- events

HRESULT CMediaFile::Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie)
{
    const std::lock_guard access(m_access);
    cookie = 0;
    if (!sink)
        return E_POINTER;
    cookie = m_nextCookie++;
    m_sinks.push_back({cookie, sink});
    return S_OK;
}

HRESULT CMediaFile::Unadvise(std::uint32_t cookie)
{
    const std::lock_guard access(m_access);
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const Sink& s) { return s.cookie == cookie; });
    if (it == m_sinks.end())
        return E_INVALIDARG;
    m_sinks.erase(it);
    return S_OK;
}

bool CMediaFile::FireProgress(int percent)
{
    if (percent == m_lastPercent && percent != 100)
        return !m_cancel;
    m_lastPercent = percent;
    m_lastProgressMs = NowMs();
    const std::vector<Sink> sinks = m_sinks; // a listener may unadvise while called
    for (const Sink& sink : sinks) {
        std::int16_t cancel = 0;
        CProgressEventArgs args;
        args.percent = percent;
        args.cancelRef = &cancel;
        sink.events->Invoke(kDispIdProgress, args);
        if (cancel != 0)
            m_cancel = true;
    }
    return !m_cancel;
}

int CMediaFile::Interrupt(void* opaque)
{
    auto* self = static_cast<CMediaFile*>(opaque);
    if (self->Stopped())
        return 1;
    // Progress of an open comes from how far into the file the demuxer has read.
    if (self->m_busy && self->m_progressContext && NowMs() - self->m_lastProgressMs >= kProgressIntervalMs) {
        self->m_lastProgressMs = NowMs();
        AVIOContext* pb = self->m_progressContext->pb;
        int percent = self->m_progressFrom;
        if (pb) {
            const std::int64_t size = avio_size(pb);
            const std::int64_t position = avio_tell(pb);
            if (size > 0 && position > 0)
                percent += int((self->m_progressTo - self->m_progressFrom) * std::min(1.0, double(position) / size));
        }
        self->FireProgress(percent);
    }
    return self->Stopped() ? 1 : 0;
}

// ---------------------------------------------------------------- streams

HRESULT CMediaFile::SelectVideoStream(std::int32_t index)
{
    const std::lock_guard access(m_access);
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (index < 0 || index >= GetVideoStreamCount())
        return E_INVALIDARG;
    if (index != m_selectedVideo) {
        m_selectedVideo = index;
        PrepareStreams();
        m_currentFrame.reset();
        m_pendingFrame.reset();
    }
    return S_OK;
}

HRESULT CMediaFile::SelectAudioStream(std::int32_t index)
{
    const std::lock_guard access(m_access);
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (index < 0 || index >= GetAudioStreamCount())
        return E_INVALIDARG;
    if (index != m_selectedAudio) {
        m_selectedAudio = index;
        PrepareStreams();
    }
    return S_OK;
}

// Some containers (SWF, raw streams) keep no duration: read the packets once
// to the end and take each stream's last time.
HRESULT CMediaFile::ScanDurations()
{
    m_scannedDurations.assign(m_format->nb_streams, 0.0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = AVDISCARD_DEFAULT;
    m_progressContext = m_format.get();
    m_progressFrom = 95;
    m_progressTo = 99;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    for (;;) {
        const int error = av_read_frame(m_format.get(), packet.get());
        if (error == AVERROR_EXIT || Stopped())
            return E_ABORT;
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
    m_progressContext = nullptr;
    const std::vector<double> durations = m_scannedDurations;
    const HRESULT hr = SeekDemuxer(0.0);
    m_scannedDurations = durations;
    PrepareStreams();
    return hr;
}

double CMediaFile::StreamDuration(int stream) const
{
    if (!m_format || stream < 0)
        return 0.0;
    if (std::size_t(stream) < m_scannedDurations.size() && m_scannedDurations[stream] > 0.0)
        return m_scannedDurations[stream];
    const AVStream* st = m_format->streams[stream];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return st->duration * av_q2d(st->time_base) * 1000.0;
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        return m_format->duration / 1000.0;
    return 0.0;
}

double CMediaFile::GetVideoDuration()
{
    const std::lock_guard access(m_access);
    if (m_selectedVideo < 0)
        return 0.0;
    double duration = StreamDuration(m_videoStreams[m_selectedVideo]);
    if (duration <= 0.0 && m_container == kContainerImage)
        duration = FrameDurationMs();
    return duration;
}

double CMediaFile::GetAudioDuration()
{
    const std::lock_guard access(m_access);
    return m_selectedAudio < 0 ? 0.0 : StreamDuration(m_audioStreams[m_selectedAudio]);
}

double CMediaFile::FrameDurationMs() const
{
    if (!m_format || m_selectedVideo < 0)
        return 40.0;
    AVStream* stream = m_format->streams[m_videoStreams[m_selectedVideo]];
    const AVRational rate = av_guess_frame_rate(m_format.get(), stream, nullptr);
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) < 1000.0)
        return 1000.0 / av_q2d(rate);
    return 40.0;
}

HRESULT CMediaFile::GetVideoFormat(CVideoStreamFormat& format)
{
    const std::lock_guard access(m_access);
    format = CVideoStreamFormat();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (m_selectedVideo < 0)
        return E_FAIL;
    AVStream* stream = m_format->streams[m_videoStreams[m_selectedVideo]];
    const AVCodecParameters* codec = stream->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    format.codecId = VideoCodecIdFromFFmpeg(codec->codec_id);
    format.fourCC = codec->codec_tag;
    format.codecName = descriptor ? QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name)
                                  : QString();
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
    if (m_rotation == 90 || m_rotation == 270) {
        std::swap(format.width, format.height);
        std::swap(format.aspectX, format.aspectY);
    }
    format.pixelFormat = PixelFormatCode(static_cast<AVPixelFormat>(codec->format));
    return S_OK;
}

HRESULT CMediaFile::GetAudioFormat(CAudioStreamFormat& format)
{
    const std::lock_guard access(m_access);
    format = CAudioStreamFormat();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (m_selectedAudio < 0)
        return E_FAIL;
    const AVCodecParameters* codec = m_format->streams[m_audioStreams[m_selectedAudio]]->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id);
    format.codecId = AudioCodecIdFromFFmpeg(codec->codec_id);
    format.codecName = descriptor ? QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name)
                                  : QString();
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
    if (bitrate <= 0 && format.bitsPerSample > 0)
        bitrate = std::int64_t(format.sampleRate) * format.channels * format.bitsPerSample;
    format.bitrate = std::int32_t(std::clamp<std::int64_t>(bitrate, 0, INT32_MAX));
    return S_OK;
}

bool CMediaFile::IsSeekable()
{
    const std::lock_guard access(m_access);
    if (!m_format || m_container == kContainerImage)
        return false;
    if (m_container == kContainerAsf && !m_asfIndexed)
        return false;
    if (!m_format->pb || !(m_format->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return false;
    return m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0;
}

// ---------------------------------------------------------------- properties

HRESULT CMediaFile::SetProperty(const QString& name, const QVariant& value)
{
    const std::lock_guard access(m_access);
    if (name == QLatin1String("ImageFile")) {
        m_imageFile = value.toInt() != 0 || value.toBool();
        return S_OK;
    }
    if (name == QLatin1String("UseProtected")) {
        // Decryption is whatever the system's libdvdread can do; nothing to switch.
        m_useProtected = value.toInt() != 0 || value.toBool();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CMediaFile::GetProperty(const QString& name, QVariant& value)
{
    const std::lock_guard access(m_access);
    value = QVariant();
    if (name == QLatin1String("ImageFile")) {
        value = QVariant::fromValue<short>(m_imageFile ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("UseProtected")) {
        value = QVariant::fromValue<short>(m_useProtected ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("Protected")) {
        value = QVariant::fromValue<short>(m_dvd && m_dvd->IsScrambled() ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("LanguageName")) {
        if (!m_dvd || m_selectedAudio < 0)
            return E_FAIL;
        const int number = m_format->streams[m_audioStreams[m_selectedAudio]]->id & 7;
        const QStringList& languages = m_dvd->AudioLanguages();
        value = number < languages.size() ? languages[number] : QString();
        return S_OK;
    }
    if (name == QLatin1String("TotalDuration")) {
        if (!m_format)
            return E_MEDIA_NOT_OPEN;
        value = m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0 ? m_format->duration / 1000.0 : 0.0;
        return S_OK;
    }
    return E_INVALIDARG;
}

// ---------------------------------------------------------------- DVD titles, refresh, index

std::int32_t CMediaFile::DvdTitleCount() const
{
    const std::lock_guard access(m_access);
    return m_dvd ? m_dvd->TitleCount() : 0;
}

std::int32_t CMediaFile::DvdTitle() const
{
    const std::lock_guard access(m_access);
    return m_dvd ? m_dvd->CurrentTitle() : 0;
}

HRESULT CMediaFile::SelectDvdTitle(std::int32_t title)
{
    const std::lock_guard access(m_access);
    if (!m_dvd)
        return E_MEDIA_NOT_OPEN;
    if (m_busy)
        return E_UNEXPECTED;
    if (title < 0 || title >= m_dvd->TitleCount())
        return E_INVALIDARG;
    if (title == m_dvd->CurrentTitle())
        return S_OK;
    const auto keepAlive = weak_from_this().lock();
    const int previous = m_dvd->CurrentTitle();
    m_busy = true;
    m_cancel = false;
    m_lastPercent = -1;
    FireProgress(0);
    CloseDemuxer();
    m_avio.reset();
    HRESULT hr = m_dvd->SelectTitle(title);
    if (SUCCEEDED(hr)) {
        m_avio = m_dvd->CreateAvio();
        hr = m_avio ? OpenDemuxer(m_avio.get()) : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        EngineLog(QStringLiteral("switch to DVD title %1: fail").arg(title));
        // Back to where it was, so the file stays usable.
        CloseDemuxer();
        m_avio.reset();
        m_cancel = false;
        if (SUCCEEDED(m_dvd->SelectTitle(previous)) && (m_avio = m_dvd->CreateAvio()))
            OpenDemuxer(m_avio.get());
    }
    m_selectedVideo = m_videoStreams.empty() ? -1 : 0;
    m_selectedAudio = m_audioStreams.empty() ? -1 : 0;
    m_busy = false;
    FireProgress(100);
    m_cancel = false;
    return hr;
}

HRESULT CMediaFile::Reprobe()
{
    const std::lock_guard access(m_access);
    if (!m_format || m_dvd)
        return E_MEDIA_NOT_OPEN;
    const int video = m_selectedVideo;
    const int audio = m_selectedAudio;
    m_scannedDurations.clear();
    HRESULT hr = OpenDemuxer(nullptr);
    if (SUCCEEDED(hr) && (m_format->duration == AV_NOPTS_VALUE || m_format->duration <= 0))
        hr = ScanDurations();
    if (FAILED(hr)) {
        CloseAll();
        return hr;
    }
    if (video >= 0 && video < GetVideoStreamCount())
        m_selectedVideo = video;
    if (audio >= 0 && audio < GetAudioStreamCount())
        m_selectedAudio = audio;
    m_currentFrame.reset();
    return S_OK;
}

HRESULT CMediaFile::WriteIndexedCopy(const QString& target)
{
    const std::lock_guard access(m_access);
    StopAudioAhead();
    if (!m_format || m_dvd)
        return E_MEDIA_NOT_OPEN;
    if (m_busy)
        return E_UNEXPECTED;
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath())
        return E_INVALIDARG;
    const auto keepAlive = weak_from_this().lock();
    m_busy = true;
    m_cancel = false;
    m_lastPercent = -1;
    FireProgress(0);

    // Written under a name of its own and renamed when whole, so the target
    // never holds half a copy.
    const QString partial = target + QStringLiteral(".part");
    HRESULT hr = S_OK;
    bool written = false;
    {
        AVFormatContext* input = avformat_alloc_context();
        FormatOutputPtr output;
        if (!input) {
            hr = E_OUTOFMEMORY;
        } else {
            input->interrupt_callback = {&CMediaFile::Interrupt, this};
            AVDictionary* options = nullptr;
            av_dict_set(&options, "protocol_whitelist", "file", 0);
            const QByteArray url = "file:" + QFile::encodeName(QFileInfo(m_path).absoluteFilePath());
            int error = avformat_open_input(&input, url.constData(), nullptr, &options);
            av_dict_free(&options);
            FormatInputPtr source(error < 0 ? nullptr : input);
            if (error >= 0)
                error = avformat_find_stream_info(source.get(), nullptr);
            AVFormatContext* raw = nullptr;
            if (error >= 0)
                error = avformat_alloc_output_context2(&raw, nullptr, "asf", nullptr);
            output.reset(raw);
            std::vector<int> map(source ? source->nb_streams : 0, -1);
            for (unsigned i = 0; error >= 0 && i < source->nb_streams; ++i) {
                const AVCodecParameters* codec = source->streams[i]->codecpar;
                if (codec->codec_type != AVMEDIA_TYPE_VIDEO && codec->codec_type != AVMEDIA_TYPE_AUDIO)
                    continue;
                AVStream* stream = avformat_new_stream(output.get(), nullptr);
                if (!stream) {
                    error = AVERROR(ENOMEM);
                    break;
                }
                error = avcodec_parameters_copy(stream->codecpar, codec);
                stream->time_base = source->streams[i]->time_base;
                map[i] = stream->index;
            }
            if (error >= 0) {
                av_dict_copy(&output->metadata, source->metadata, 0);
                AVDictionary* ioOptions = nullptr;
                av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
                const QByteArray targetUrl = "file:" + QFile::encodeName(QFileInfo(partial).absoluteFilePath());
                error = avio_open2(&output->pb, targetUrl.constData(), AVIO_FLAG_WRITE, &input->interrupt_callback,
                                   &ioOptions);
                av_dict_free(&ioOptions);
                written = error >= 0;
            }
            if (error >= 0)
                error = avformat_write_header(output.get(), nullptr);
            PacketPtr packet(av_packet_alloc());
            const double total = source && source->duration > 0 ? double(source->duration) : 0.0;
            while (error >= 0 && packet) {
                error = av_read_frame(source.get(), packet.get());
                if (error == AVERROR_EOF) {
                    error = av_write_trailer(output.get());
                    break;
                }
                if (error < 0)
                    break;
                const int index = packet->stream_index;
                if (index < 0 || index >= int(map.size()) || map[index] < 0) {
                    av_packet_unref(packet.get());
                    continue;
                }
                if (total > 0 && packet->pts != AV_NOPTS_VALUE && NowMs() - m_lastProgressMs >= kProgressIntervalMs) {
                    const double at = av_rescale_q(packet->pts, source->streams[index]->time_base, AV_TIME_BASE_Q);
                    FireProgress(std::clamp(int(99.0 * at / total), 0, 99));
                }
                if (m_cancel) {
                    error = AVERROR_EXIT;
                    break;
                }
                av_packet_rescale_ts(packet.get(), source->streams[index]->time_base,
                                     output->streams[map[index]]->time_base);
                packet->stream_index = map[index];
                packet->pos = -1;
                error = av_interleaved_write_frame(output.get(), packet.get());
            }
            if (error < 0)
                hr = FromFFmpegError(error, "write indexed copy");
        }
    }
    if (SUCCEEDED(hr)) {
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            EngineLog(QStringLiteral("write indexed copy %1: cannot rename: fail").arg(target));
            hr = E_ACCESSDENIED;
        }
    }
    if (FAILED(hr) && written)
        QFile::remove(partial);
    m_busy = false;
    if (SUCCEEDED(hr))
        FireProgress(100);
    m_cancel = false;
    return hr;
}

HRESULT CMediaFile::CreateReader(std::shared_ptr<IMediaReader>& reader)
{
    const std::lock_guard access(m_access);
    return CreateStreamReader(reader, ReaderStreams::Both);
}

HRESULT CMediaFile::CreateStreamReader(std::shared_ptr<IMediaReader>& reader, ReaderStreams streams)
{
    const std::lock_guard access(m_access);
    reader.reset();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    auto copy = std::make_shared<CMediaFile>();
    copy->m_readVideo = streams != ReaderStreams::Audio;
    copy->m_readAudio = streams != ReaderStreams::Video;
    copy->m_imageFile = m_imageFile;
    copy->m_useProtected = m_useProtected;
    HRESULT hr = copy->Open(m_path);
    if (SUCCEEDED(hr) && m_dvd)
        hr = copy->SelectDvdTitle(m_dvd->CurrentTitle());
    if (FAILED(hr))
        return hr;
    if (m_selectedVideo >= 0)
        copy->SelectVideoStream(m_selectedVideo);
    if (m_selectedAudio >= 0)
        copy->SelectAudioStream(m_selectedAudio);
    reader = copy;
    return S_OK;
}

// ---------------------------------------------------------------- reading

void CMediaFile::ResetReading()
{
    StopAudioAhead();
    for (Decoder* decoder : {&m_video, &m_audio}) {
        decoder->packets.clear();
        decoder->drained = false;
        decoder->ended = false;
        decoder->errors = 0;
        if (decoder->codec)
            avcodec_flush_buffers(decoder->codec.get());
    }
    m_demuxEnded = false;
    m_pendingFrame.reset();
    m_pcm.clear();
    m_resampler.reset();
    m_audioStarted = false;
    m_lastVideoTime = -1.0;
    m_firstVideoTime = -1.0;
}

HRESULT CMediaFile::OpenDecoder(Decoder& decoder)
{
    if (decoder.codec)
        return S_OK;
    const int stream = decoder.stream;
    if (stream < 0)
        return E_FAIL;
    AVStream* st = m_format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        EngineLog(QStringLiteral("no decoder for %1 in %2").arg(QLatin1String(avcodec_get_name(st->codecpar->codec_id)), m_path));
        return E_MEDIA_UNSUPPORTED;
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    int error = avcodec_parameters_to_context(context.get(), st->codecpar);
    if (error < 0)
        return FromFFmpegError(error, "set up decoder");
    context->pkt_timebase = st->time_base;
    context->thread_count = 0;
    error = avcodec_open2(context.get(), codec, nullptr);
    if (error < 0)
        return FromFFmpegError(error, "open decoder");
    decoder.codec = std::move(context);
    return S_OK;
}

// The decoder had no frame to give: note its end, count a damaged packet, or
// feed it the next packet (demuxing one when none waits, the end when the file
// has no more). S_OK asks the caller to try the decoder again.
HRESULT CMediaFile::FeedDecoder(Decoder& decoder, int error, const char* what)
{
    if (error == AVERROR_EOF) {
        decoder.ended = true;
        return S_FALSE;
    }
    if (error != AVERROR(EAGAIN)) {
        if (++decoder.errors > kMaxDecodeErrors)
            return FromFFmpegError(error, what);
        return S_OK;
    }
    if (!decoder.packets.empty()) {
        PacketPtr packet = std::move(decoder.packets.front());
        decoder.packets.pop_front();
        error = avcodec_send_packet(decoder.codec.get(), packet.get());
        if (error < 0 && error != AVERROR(EAGAIN) && ++decoder.errors > kMaxDecodeErrors)
            return FromFFmpegError(error, what);
        return S_OK;
    }
    if (m_demuxEnded) {
        if (decoder.drained)
            return S_FALSE;
        avcodec_send_packet(decoder.codec.get(), nullptr);
        decoder.drained = true;
        return S_OK;
    }
    const HRESULT hr = DemuxPacket();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CMediaFile::DemuxPacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    const int error = av_read_frame(m_format.get(), packet.get());
    if (error == AVERROR_EXIT || Stopped())
        return E_ABORT;
    if (error < 0) {
        // Damaged data at the end reads as the end: what came before stays usable.
        if (error != AVERROR_EOF)
            EngineLog(QStringLiteral("read %1: %2").arg(m_path, FFmpegErrorText(error)));
        m_demuxEnded = true;
        return S_OK;
    }
    for (Decoder* decoder : {&m_video, &m_audio}) {
        if (decoder->stream >= 0 && packet->stream_index == decoder->stream) {
            // Dropping packets would lose picture or sound without a word.
            if (decoder->packets.size() >= kMaxQueuedPackets) {
                EngineLog(QStringLiteral("read %1: more than %2 packets of stream %3 wait unread")
                              .arg(m_path)
                              .arg(kMaxQueuedPackets)
                              .arg(decoder->stream));
                return E_MEDIA_READ;
            }
            decoder->packets.push_back(std::move(packet));
            return S_OK;
        }
    }
    return S_OK;
}

double CMediaFile::TimeOf(const AVStream* stream, std::int64_t pts) const
{
    return pts * av_q2d(stream->time_base) * 1000.0 - m_startMs;
}

HRESULT CMediaFile::NextVideoFrame(FramePtr& result, double& timeMs)
{
    StopAudioAhead();
    result.reset();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (m_selectedVideo < 0)
        return E_FAIL;
    if (m_pendingFrame) {
        result = std::move(m_pendingFrame);
        timeMs = m_pendingTime;
        return S_OK;
    }
    HRESULT hr = OpenDecoder(m_video);
    if (FAILED(hr))
        return hr;
    const AVStream* stream = m_format->streams[m_video.stream];
    const double frameDuration = FrameDurationMs();
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return E_OUTOFMEMORY;
    for (;;) {
        if (Stopped())
            return E_ABORT;
        int error = avcodec_receive_frame(m_video.codec.get(), frame.get());
        if (error == 0) {
            m_video.errors = 0;
            const std::int64_t pts = frame->best_effort_timestamp;
            double time = m_lastVideoTime >= 0.0 ? m_lastVideoTime + frameDuration : m_videoSkipUntil;
            if (pts != AV_NOPTS_VALUE)
                time = TimeOf(stream, pts);
            if (m_firstVideoTime < 0.0)
                m_firstVideoTime = time;
            m_lastVideoTime = time;
            // Frames before the target of a restart are decoded only to reach it.
            if (time + frameDuration <= m_videoSkipUntil + 0.001) {
                av_frame_unref(frame.get());
                continue;
            }
            timeMs = time;
            if (m_rotation != 0) {
                // Turned before anything sizes it, so a portrait clip stays upright.
                FramePtr turned = RotateFrame(frame.get(), m_rotation);
                if (!turned)
                    return E_OUTOFMEMORY;
                frame = std::move(turned);
            }
            result = std::move(frame);
            return S_OK;
        }
        hr = FeedDecoder(m_video, error, "decode video");
        if (hr != S_OK)
            return hr;
    }
}

std::shared_ptr<IVideoFrame> CMediaFile::MakeFrame(const AVFrame* frame, double timeMs)
{
    CVideoStreamFormat format;
    GetVideoFormat(format);
    return std::make_shared<CVideoFrame>(frame, timeMs, format.aspectX, format.aspectY);
}

HRESULT CMediaFile::SeekDemuxer(double ms)
{
    StopAudioAhead();
    const std::int64_t target = std::int64_t((ms + m_startMs) * 1000.0);
    int error = avformat_seek_file(m_format.get(), -1, INT64_MIN, target, target, 0);
    if (error < 0)
        error = av_seek_frame(m_format.get(), -1, target, AVSEEK_FLAG_BACKWARD);
    if (error >= 0)
        return S_OK;
    // Sources that cannot seek start over; the reader then decodes its way to
    // the target.
    if (m_dvd) {
        m_format.reset();
        m_avio = m_dvd->CreateAvio();
        return m_avio ? OpenDemuxer(m_avio.get()) : E_OUTOFMEMORY;
    }
    return OpenDemuxer(nullptr);
}

HRESULT CMediaFile::Restart(double ms)
{
    const std::lock_guard access(m_access);
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (ms < 0.0 || !std::isfinite(ms))
        ms = 0.0;
    const int video = m_selectedVideo;
    const int audio = m_selectedAudio;
    double seekTo = ms;
    HRESULT hr = S_OK;
    // Seeking by byte position (program streams) may land after the target:
    // then go back further until the first frame is not later than the target.
    for (int attempt = 0; attempt < 6; ++attempt) {
        hr = SeekDemuxer(seekTo);
        if (FAILED(hr))
            return hr;
        m_selectedVideo = video;
        m_selectedAudio = audio;
        PrepareStreams();
        ResetReading();
        m_videoSkipUntil = ms;
        m_audioSkipUntil = ms;
        m_videoPosition = ms;
        m_audioPosition = ms;
        if (m_video.stream < 0 || ms <= 0.0)
            break;
        FramePtr frame;
        double time = 0.0;
        hr = NextVideoFrame(frame, time);
        if (FAILED(hr))
            return hr;
        const bool late = m_firstVideoTime > ms + 0.001 && seekTo > 0.0;
        if (!late || attempt == 5) {
            m_pendingFrame = std::move(frame);
            m_pendingTime = time;
            break;
        }
        seekTo = std::max(0.0, seekTo - 1000.0 * (1 << attempt));
    }
    return S_OK;
}

HRESULT CMediaFile::Seek(double ms)
{
    const std::lock_guard access(m_access);
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (m_selectedVideo < 0)
        return E_FAIL;
    HRESULT hr = Restart(ms);
    if (FAILED(hr))
        return hr;
    FramePtr frame;
    double time = 0.0;
    hr = NextVideoFrame(frame, time);
    if (FAILED(hr))
        return hr;
    if (!frame) {
        m_currentFrame.reset();
        return S_FALSE;
    }
    m_currentFrame = MakeFrame(frame.get(), time);
    // The reader hands the same frame out next.
    m_pendingFrame = std::move(frame);
    m_pendingTime = time;
    return S_OK;
}

HRESULT CMediaFile::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    const std::lock_guard access(m_access);
    frame.reset();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (!m_currentFrame) {
        const HRESULT hr = Seek(m_videoPosition);
        if (FAILED(hr))
            return hr;
    }
    if (!m_currentFrame)
        return S_FALSE;
    // Pictures in formats without a code go out as planar 4:2:0.
    if (m_currentFrame->GetFormat().pixelFormat == kPixelFormatSource) {
        CVideoProcessor converter;
        CVideoStreamFormat target;
        target.pixelFormat = kPixelFormatYuv420;
        converter.SetOutputFormat(target);
        std::shared_ptr<IVideoFrame> converted;
        if (SUCCEEDED(converter.Process(m_currentFrame, converted)) && converted)
            m_currentFrame = converted;
    }
    frame = m_currentFrame;
    return S_OK;
}

HRESULT CMediaFile::SetVideoOutputFormat(const CVideoStreamFormat& format)
{
    const std::lock_guard access(m_access);
    const HRESULT hr = m_processor.SetOutputFormat(format);
    if (SUCCEEDED(hr))
        m_videoOutput = format;
    return hr;
}

HRESULT CMediaFile::SetAudioOutputFormat(const CAudioStreamFormat& format)
{
    const std::lock_guard access(m_access);
    if (format.sampleRate < 0 || format.sampleRate > 384000 || format.channels < 0 || format.channels > 8)
        return E_INVALIDARG;
    StopAudioAhead();
    // Sound decoded ahead in the old format may reach seconds past what was
    // handed out: the new format starts where the sound stands instead.
    const bool decodedAhead = DecodesAudioAhead() && !m_pcm.empty();
    m_audioOutput = format;
    m_resampler.reset();
    m_pcm.clear();
    if (decodedAhead && FAILED(Restart(m_audioPosition)))
        EngineLog(QStringLiteral("read %1: the sound goes on after a gap").arg(m_path));
    return S_OK;
}

CAudioStreamFormat CMediaFile::GetAudioOutputFormat()
{
    const std::lock_guard access(m_access);
    CAudioStreamFormat source;
    GetAudioFormat(source);
    CAudioStreamFormat format;
    format.codecId = AudioCodecIdFromFFmpeg(AV_CODEC_ID_PCM_S16LE);
    format.codecName = QStringLiteral("PCM");
    format.sampleRate = m_audioOutput.sampleRate > 0 ? m_audioOutput.sampleRate : source.sampleRate;
    format.channels = m_audioOutput.channels > 0 ? m_audioOutput.channels : std::min(source.channels, 8);
    format.bitsPerSample = 16;
    format.blockAlign = format.channels * 2;
    format.bitrate = format.sampleRate * format.blockAlign * 8;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, format.channels);
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        format.channelMask = std::uint32_t(layout.u.mask & 0x3FFFF);
    av_channel_layout_uninit(&layout);
    return format;
}

HRESULT CMediaFile::ReadVideoSample(std::shared_ptr<IMediaSample>& sample)
{
    const std::lock_guard access(m_access);
    sample.reset();
    FramePtr frame;
    double time = 0.0;
    HRESULT hr = NextVideoFrame(frame, time);
    if (hr != S_OK)
        return hr;
    CVideoStreamFormat source;
    GetVideoFormat(source);
    std::shared_ptr<IVideoFrame> picture;
    hr = m_processor.ProcessFrame(frame.get(), source.aspectX, source.aspectY, time, picture);
    if (FAILED(hr))
        return hr;
    if (!picture)
        picture = std::make_shared<CVideoFrame>(frame.get(), time, source.aspectX, source.aspectY);
    const double duration = FrameDurationMs();
    auto buffer = std::make_shared<CMediaBuffer>(picture);
    buffer->SetStart(time);
    buffer->SetDuration(duration);
    buffer->SetEnd(time + duration);
    m_videoPosition = time + duration;
    m_currentFrame = picture;
    sample = buffer;
    return S_OK;
}

// Runs on the read-ahead thread as well: it calls nothing that takes the
// file's lock, and gets the output format from its caller.
HRESULT CMediaFile::DecodeAudio(std::vector<std::uint8_t>& pcm, const CAudioStreamFormat& out)
{
    HRESULT hr = OpenDecoder(m_audio);
    if (FAILED(hr))
        return hr;
    const AVStream* stream = m_format->streams[m_audio.stream];
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return E_OUTOFMEMORY;
    for (;;) {
        if (Stopped())
            return E_ABORT;
        int error = avcodec_receive_frame(m_audio.codec.get(), frame.get());
        if (error == 0) {
            m_audio.errors = 0;
            if (!m_resampler) {
                AVChannelLayout outLayout;
                av_channel_layout_default(&outLayout, out.channels);
                AVChannelLayout inLayout;
                if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
                else
                    av_channel_layout_copy(&inLayout, &frame->ch_layout);
                SwrContext* raw = nullptr;
                error = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, out.sampleRate, &inLayout,
                                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
                av_channel_layout_uninit(&outLayout);
                av_channel_layout_uninit(&inLayout);
                m_resampler.reset(raw);
                if (error < 0 || swr_init(m_resampler.get()) < 0) {
                    m_resampler.reset();
                    return FromFFmpegError(error < 0 ? error : AVERROR(EINVAL), "set up audio conversion");
                }
            }
            const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
            if (capacity < 0)
                return E_FAIL;
            // Converted straight onto the end of what waits to be handed out.
            const std::size_t before = pcm.size();
            pcm.resize(before + std::size_t(capacity) * out.blockAlign);
            std::uint8_t* outData[1] = {pcm.data() + before};
            const int got = swr_convert(m_resampler.get(), outData, capacity,
                                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            if (got < 0) {
                pcm.resize(before);
                return FromFFmpegError(got, "convert audio");
            }
            pcm.resize(before + std::size_t(got) * out.blockAlign);
            // The first block after a restart starts at its own time: cut what
            // lies before the target.
            if (!m_audioStarted) {
                m_audioStarted = true;
                const std::int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) {
                    const double start = TimeOf(stream, pts);
                    const double cut = m_audioSkipUntil - start;
                    if (cut > 0.0) {
                        const std::size_t bytes = std::size_t(cut * out.sampleRate / 1000.0) * out.blockAlign;
                        const auto from = pcm.begin() + std::ptrdiff_t(before);
                        pcm.erase(from, from + std::ptrdiff_t(std::min(bytes, pcm.size() - before)));
                        if (pcm.size() == before)
                            m_audioStarted = false;
                    }
                }
            }
            return S_OK;
        }
        hr = FeedDecoder(m_audio, error, "decode audio");
        if (hr != S_OK)
            return hr;
    }
}

HRESULT CMediaFile::ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample)
{
    const std::lock_guard access(m_access);
    sample.reset();
    if (!m_format)
        return E_MEDIA_NOT_OPEN;
    if (m_selectedAudio < 0)
        return E_FAIL;
    if (!(amountMs > 0.0) || !std::isfinite(amountMs))
        return E_INVALIDARG;
    const CAudioStreamFormat out = GetAudioOutputFormat();
    if (out.sampleRate <= 0 || out.channels <= 0)
        return E_FAIL;
    const std::size_t wanted = std::size_t(amountMs * out.sampleRate / 1000.0) * out.blockAlign;
    if (wanted == 0)
        return E_INVALIDARG;
    if (DecodesAudioAhead()) {
        const HRESULT hr = TakeAudioAhead(wanted);
        if (FAILED(hr))
            return hr;
    }
    while (m_pcm.size() < wanted && !m_audio.ended) {
        const HRESULT hr = DecodeAudio(m_pcm, out);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            break;
    }
    if (m_pcm.empty())
        return S_FALSE;
    const std::size_t bytes = std::min(wanted, m_pcm.size());
    auto buffer = std::make_shared<CMediaBuffer>();
    buffer->SetFormat(out);
    buffer->Data().assign(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(bytes));
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(bytes));
    const double duration = double(bytes / out.blockAlign) * 1000.0 / out.sampleRate;
    buffer->SetStart(m_audioPosition);
    buffer->SetDuration(duration);
    buffer->SetEnd(m_audioPosition + duration);
    m_audioPosition += duration;
    sample = buffer;
    return S_OK;
}

bool CMediaFile::DecodesAudioAhead() const
{
    // Discs and pipes can stall a read: those stay on the caller's thread,
    // where a stop and the window's wait hook reach them.
    return !m_readVideo && m_audio.stream >= 0 && !m_dvd && m_avio && m_avio->seekable == AVIO_SEEKABLE_NORMAL;
}

void CMediaFile::StartAudioAhead()
{
    if (m_audioAhead.joinable() || m_audio.ended)
        return;
    m_aheadStop = false;
    m_aheadDone = false;
    m_aheadResult = S_OK;
    m_audioAhead = std::thread([this, out = GetAudioOutputFormat()] { AudioAheadLoop(out); });
}

void CMediaFile::StopAudioAhead()
{
    if (!m_audioAhead.joinable() || m_audioAhead.get_id() == std::this_thread::get_id())
        return;
    {
        std::lock_guard<std::mutex> lock(m_aheadMutex);
        m_aheadStop = true;
    }
    m_aheadChanged.notify_all();
    m_audioAhead.join();
    // What was decoded ahead is still to be handed out, in its order.
    for (std::vector<std::uint8_t>& block : m_aheadBlocks)
        m_pcm.insert(m_pcm.end(), block.begin(), block.end());
    m_aheadBlocks.clear();
    m_aheadBytes = 0;
    m_aheadStop = false;
    m_aheadDone = false;
}

void CMediaFile::AudioAheadLoop(const CAudioStreamFormat& out)
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_aheadMutex);
            // Once full it waits until half is taken: one wake-up per many blocks.
            if (m_aheadBytes >= kAudioAheadBytes)
                m_aheadChanged.wait(lock, [this] { return m_aheadStop || m_aheadBytes <= kAudioAheadBytes / 2; });
            if (m_aheadStop)
                return;
        }
        std::vector<std::uint8_t> block;
        HRESULT hr = S_OK;
        try {
            hr = DecodeAudio(block, out);
        } catch (...) {
            hr = E_FAIL;
        }
        {
            std::lock_guard<std::mutex> lock(m_aheadMutex);
            if (!block.empty()) {
                m_aheadBytes += block.size();
                m_aheadBlocks.push_back(std::move(block));
            }
            if (hr != S_OK) {
                m_aheadResult = hr;
                m_aheadDone = true;
            }
        }
        m_aheadChanged.notify_all();
        if (hr != S_OK)
            return;
    }
}

// Moves what the thread decoded onto m_pcm until it holds wanted bytes or the
// thread has ended; the thread's error is handed on, as a read on this thread
// would have given it.
HRESULT CMediaFile::TakeAudioAhead(std::size_t wanted)
{
    StartAudioAhead();
    if (!m_audioAhead.joinable())
        return S_OK;
    HRESULT result = S_OK;
    {
        std::unique_lock<std::mutex> lock(m_aheadMutex);
        for (;;) {
            // No more than asked for: the rest stays counted against the thread's limit.
            while (!m_aheadBlocks.empty() && m_pcm.size() < wanted) {
                std::vector<std::uint8_t> block = std::move(m_aheadBlocks.front());
                m_aheadBlocks.pop_front();
                m_aheadBytes -= block.size();
                if (m_pcm.empty())
                    m_pcm = std::move(block);
                else
                    m_pcm.insert(m_pcm.end(), block.begin(), block.end());
            }
            if (m_aheadBytes <= kAudioAheadBytes / 2)
                m_aheadChanged.notify_all();
            if (m_pcm.size() >= wanted || (m_aheadDone && m_aheadBlocks.empty()))
                break;
            const bool ready = m_aheadChanged.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                                                       [this] { return !m_aheadBlocks.empty() || m_aheadDone; });
            if (!ready && m_interrupt) {
                // A slow disk: the window that owns the run stays alive meanwhile.
                lock.unlock();
                m_interrupt->Waiting();
                lock.lock();
            }
        }
        if (!m_aheadDone || !m_aheadBlocks.empty())
            return S_OK;
        result = m_aheadResult;
    }
    m_audioAhead.join();
    m_aheadDone = false;
    return FAILED(result) ? result : S_OK;
}

std::shared_ptr<IMediaFile> CreateMediaFile()
{
    // FFmpeg's own chatter about damaged data stays out of the way; the
    // engine logs each failure once itself.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    return CreateComponent<IMediaFile>(ComponentClass::MediaFile, [] { return std::make_shared<CMediaFile>(); });
}
