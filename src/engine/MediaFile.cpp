/*
 * Opens a media file, a DVD or an image through a demuxer and a decoder, and keeps a Summary copy
 * of everything the window asks about, so the getters only take m_summaryMutex and never wait on
 * reading. Reading-side state is guarded by m_read, and Publish copies it into m_summary under
 * m_summaryMutex while keeping the output formats already stored there. Opening, DVD title
 * switches and indexed copies are framed by BeginOperation and EndOperation, which allow one
 * operation at a time, send progress to the advised listeners and stop when a listener cancels.
 * The ASF, FLV and DVD extension objects hold weak pointers back to the file. Readers are new
 * CMediaFile objects opened on the same path with the same streams selected.
 */
#include "engine/MediaFile.h"

#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/DvdSource.h"
#include "engine/EngineLog.h"
#include "engine/IndexedCopy.h"
#include "engine/MediaBuffer.h"
#include "engine/MediaDecoder.h"
#include "engine/MediaDemuxer.h"
#include "engine/MediaEngine.h"
#include "engine/OutputFiles.h"
#include "engine/RunInterrupt.h"
#include "engine/VideoFrame.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Matches the key exactly (flags 0) and trims the value; a missing key gives an empty string.
QString DictValue(const AVDictionary* dict, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dict, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

// Takes a snapshot of the tags when it is built, so later changes to the dictionary are not seen.
// "artist" falls back to "author", and "date" falls back to "year".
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
        // Only the first four characters count: "2004-05-01" gives 2004. Text that is not a number
        // gives 0.
        m_year = year.left(4).toInt();
        // A "track/total" value keeps what comes before the slash: "3/12" gives 3.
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

// The file holds its extension as a shared pointer, so a strong pointer back would form a cycle.
// Once the file is gone, the counts read 0 and SetTitle returns E_MEDIA_NOT_OPEN.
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

// Hands the copy to the file's WriteIndexedCopy, which refuses to run while another operation is
// going.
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

// Hands the request to the file's Reprobe, which opens the same path again and keeps the selected
// streams.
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
    // These are two 16-byte object identifiers. A match on either at the start of an object counts
    // as finding an index.
    static const unsigned char kSimpleIndex[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                                   0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
    static const unsigned char kIndex[16] = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                             0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 position = 0;
    // Walks the objects from the start of the file. Each header is a 16-byte identifier followed
    // by an 8-byte length. The walk stops after 64 objects or when a full 24-byte header no longer
    // fits.
    for (int object = 0; object < 64 && position + 24 <= size; ++object) {
        if (!file.seek(position))
            return false;
        unsigned char head[24];
        if (file.read(reinterpret_cast<char*>(head), 24) != 24)
            return false;
        if (std::memcmp(head, kSimpleIndex, 16) == 0 || std::memcmp(head, kIndex, 16) == 0)
            return true;
        quint64 length = 0;
        // The length is little-endian, with byte 16 as the lowest. Bytes 1E 00 00 00 00 00 00 00
        // give 30.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | head[16 + i];
        // A length shorter than the header would never move the position forward, and one larger
        // than the file cannot be right. Either ends the search with no index.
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
    // The form type sits at offset 8, after "RIFF" and the 4-byte size.
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "CDXA";
}

} // namespace

CMediaFile::CMediaFile()
{
    CMediaDemuxer::Hooks hooks;
    // The hooks capture this. That works because the demuxer and the decoder are members owned
    // here and are destroyed with the object.
    hooks.stopped = [this] { return Stopped(); };
    hooks.waiting = [this] { return m_interrupt && m_interrupt->Waiting(); };
    // Progress is told only while a caller waits for an open or a title switch.
    hooks.progress = [this](int percent) {
        if (Busy())
            FireProgress(percent);
    };
    m_demuxer = std::make_unique<CMediaDemuxer>(std::move(hooks));
    // The decoder is given a reference to the demuxer, so the demuxer must be built first.
    m_decoder = std::make_unique<CMediaDecoder>(*m_demuxer, [this] { return Stopped(); });
}

CMediaFile::~CMediaFile()
{
    // Stops read-ahead before the demuxer and decoder are torn down.
    StopReadAhead();
    CloseAll();
}

// ---------------------------------------------------------------- locks and listeners

bool CMediaFile::BeginOperation(Operation operation)
{
    // m_read is taken first, so any reading in progress finishes before the operation is marked.
    // This is the same lock order used by EndOperation and Publish. Resetting m_lastPercent lets
    // the new operation's first progress always reach listeners.
    const std::lock_guard read(m_read);
    const std::lock_guard lock(m_summaryMutex);
    if (m_operation != Operation::None)
        return false;
    m_operation = operation;
    m_cancel = false;
    m_lastPercent = -1;
    return true;
}

void CMediaFile::EndOperation()
{
    const std::lock_guard read(m_read);
    const std::lock_guard lock(m_summaryMutex);
    m_operation = Operation::None;
}

bool CMediaFile::Busy() const
{
    const std::lock_guard lock(m_summaryMutex);
    return m_operation != Operation::None;
}

bool CMediaFile::Stopped() const
{
    // True when a listener or Close has cancelled, or when the interrupt object asks for a stop.
    return m_cancel || (m_interrupt && m_interrupt->StopRequested());
}

bool CMediaFile::FireProgress(int percent)
{
    std::vector<Sink> sinks; // a listener may unadvise while called
    {
        const std::lock_guard lock(m_summaryMutex);
        // A repeated percent is skipped, except 100, so the final report always gets through. For
        // 40, 40, 100, 100, the second 40 is dropped and both 100s are sent.
        if (percent == m_lastPercent && percent != 100)
            return !m_cancel;
        m_lastPercent = percent;
        sinks = m_sinks;
    }
    for (const Sink& sink : sinks) {
        std::int16_t cancel = 0;
        CProgressEventArgs args;
        args.percent = percent;
        args.cancelRef = &cancel;
        sink.events->Invoke(kDispIdProgress, args);
        // Any one listener can cancel. The listeners after it are still called, and every later
        // call returns false until m_cancel is cleared.
        if (cancel != 0)
            m_cancel = true;
    }
    return !m_cancel;
}

HRESULT CMediaFile::Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie)
{
    const std::lock_guard lock(m_summaryMutex);
    // The cookie is set to 0 before the null check, so a refused sink leaves the caller holding 0.
    cookie = 0;
    if (!sink)
        return E_POINTER;
    cookie = m_nextCookie++;
    m_sinks.push_back({cookie, sink});
    return S_OK;
}

HRESULT CMediaFile::Unadvise(std::uint32_t cookie)
{
    const std::lock_guard lock(m_summaryMutex);
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [cookie](const Sink& s) { return s.cookie == cookie; });
    // An unknown or already removed cookie gives E_INVALIDARG. Only the first entry with that
    // cookie is erased.
    if (it == m_sinks.end())
        return E_INVALIDARG;
    m_sinks.erase(it);
    return S_OK;
}

// Copies what the window asks out of the reading side.
void CMediaFile::Publish()
{
    const std::lock_guard read(m_read);
    // The new summary is built while holding only m_read, and is swapped in under m_summaryMutex
    // at the end. This keeps the getters' lock short.
    Summary summary;
    summary.open = m_demuxer->IsOpen();
    summary.path = m_path;
    summary.container = m_container;
    summary.tags = m_tags;
    summary.extension = m_extension;
    summary.imageFile = m_imageFile;
    summary.useProtected = m_useProtected;
    summary.selectedVideo = m_selectedVideo;
    summary.selectedAudio = m_selectedAudio;
    if (summary.open) {
        for (int stream : m_demuxer->VideoStreams()) {
            summary.videoFormats.push_back(m_demuxer->VideoFormat(stream));
            double duration = m_demuxer->StreamDuration(stream);
            // A still picture with no stream duration reports one frame's duration.
            if (duration <= 0.0 && m_container == kContainerImage)
                duration = m_demuxer->FrameDurationMs(stream);
            summary.videoDurations.push_back(duration);
        }
        for (int stream : m_demuxer->AudioStreams()) {
            summary.audioFormats.push_back(m_demuxer->AudioFormat(stream));
            summary.audioDurations.push_back(m_demuxer->StreamDuration(stream));
            if (m_dvd) {
                // The low three bits of the DVD stream id choose the language slot: id 0x82 gives
                // 2. A slot past the list gives an empty name.
                const int number = m_demuxer->Format()->streams[stream]->id & 7;
                summary.audioLanguages.append(number < m_dvd->AudioLanguages().size() ? m_dvd->AudioLanguages()[number]
                                                                                      : QString());
            }
        }
        // Seeking needs all of these: the file is not an image, it is not an ASF file found
        // without an index, the demuxer can seek, and the demuxer keeps durations.
        summary.seekable = m_container != kContainerImage && !(m_container == kContainerAsf && !m_asfIndexed)
            && m_demuxer->CanSeek() && m_demuxer->KeepsDuration();
        // A download still coming asks how long the whole file will be.
        summary.totalDuration = m_demuxer->NamedDuration();
    }
    if (m_dvd) {
        summary.scrambled = m_dvd->IsScrambled();
        summary.dvdTitles = m_dvd->TitleCount();
        summary.dvdTitle = m_dvd->CurrentTitle();
        summary.dvdTitleBytes = m_dvd->CurrentTitleBytes();
    }
    const std::lock_guard lock(m_summaryMutex);
    // The output formats are set elsewhere and are not part of the reading state, so they carry
    // over from the old summary.
    summary.videoOutput = m_summary.videoOutput;
    summary.audioOutput = m_summary.audioOutput;
    m_summary = std::move(summary);
}

// ---------------------------------------------------------------- opening

HRESULT CMediaFile::Open(const QString& path)
{
    // Fails with E_UNEXPECTED while any other operation runs.
    if (!BeginOperation(Operation::Opening))
        return E_UNEXPECTED;
    // A listener may drop the last outside reference while events are out.
    const auto keepAlive = weak_from_this().lock();
    // Clears the previous file, then publishes the new path so the getters show it during the
    // open.
    CloseAll();
    m_path = path;
    Publish();
    HRESULT hr = FireProgress(0) ? OpenSource(path) : E_ABORT;
    if (SUCCEEDED(hr)) {
        // Picks the first video and audio stream, and publishes again so the getters see the
        // streams before the final progress.
        ChooseStreams(0, 0);
        Publish();
    }
    if (SUCCEEDED(hr) && !FireProgress(100))
        hr = E_ABORT;
    // On any failure, including a cancel at 0 or 100, partial state is wiped so the summary reads
    // as closed.
    if (FAILED(hr))
        CloseAll();
    EndOperation();
    if (FAILED(hr)) {
        if (hr == E_ABORT)
            EngineLog(QStringLiteral("open media file: cancelled"));
        // The result code is printed as eight zero-padded hex digits: 0x1F becomes 0000001f.
        EngineLog(QStringLiteral("open media file %1: fail (0x%2)").arg(path).arg(quint32(hr), 8, 16, QLatin1Char('0')));
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CMediaFile::OpenSource(const QString& path)
{
    const QFileInfo info(path);
    // A missing or empty path is reported as E_MEDIA_NOT_FOUND before anything else is tried.
    if (path.isEmpty() || !info.exists()) {
        EngineLog(QStringLiteral("media file %1 does not exist").arg(path));
        return E_MEDIA_NOT_FOUND;
    }
    // This comes before the folder test, so a path that IsDvdPath accepts is opened as a disc even
    // if it is a folder. In image mode the DVD test is skipped.
    if (!m_imageFile && CDvdSource::IsDvdPath(path))
        return OpenDvd(path);
    // Pipes are read as well as files; folders are not media.
    if (info.isDir())
        return E_MEDIA_UNSUPPORTED;
    HRESULT hr = m_demuxer->Open(path, nullptr, m_imageFile);
    if (FAILED(hr))
        return hr;
    m_tags = std::make_shared<CMediaTags>(m_demuxer->Format()->metadata);
    // The container type comes from the demuxer's name, with the file suffix given as well.
    m_container = ContainerFromDemuxer(m_demuxer->Format()->iformat->name, info.suffix().toLatin1().constData());
    if (m_imageFile)
        m_container = kContainerImage;
    // The CDXA header is only read from regular files, and it turns MPEG into VCD.
    if (m_container == kContainerMpeg && info.isFile() && IsCdxa(path))
        m_container = kContainerVcd;
    // Durations are scanned when the demuxer does not keep them, and a failed scan fails the open.
    // Images skip this.
    if (m_container != kContainerImage && !m_demuxer->KeepsDuration()) {
        hr = m_demuxer->ScanDurations();
        if (FAILED(hr))
            return hr;
    }
    if (m_container == kContainerAsf) {
        // Only a regular file whose index object is found counts as indexed. Otherwise Publish
        // reports the file as not seekable.
        m_asfIndexed = info.isFile() && AsfHasIndex(path);
        m_extension = std::make_shared<CAsfIndexer>(weak_from_this());
    } else if (m_container == kContainerFlv) {
        m_extension = std::make_shared<CStreamRefresh>(weak_from_this());
    }
    return S_OK;
}

HRESULT CMediaFile::OpenDvd(const QString& path)
{
    HRESULT hr = S_OK;
    m_dvd = CDvdSource::Open(path, hr);
    // A missing source with a success code still fails, as E_FAIL.
    if (!m_dvd)
        return FAILED(hr) ? hr : E_FAIL;
    // The longest title is selected before the demuxer opens the disc, so the demuxer reads that
    // title.
    hr = m_dvd->SelectTitle(m_dvd->LongestTitle());
    if (FAILED(hr))
        return hr;
    hr = m_demuxer->Open(path, m_dvd.get(), false);
    if (FAILED(hr))
        return hr;
    m_tags = std::make_shared<CMediaTags>(m_demuxer->Format()->metadata);
    m_container = kContainerDvd;
    m_extension = std::make_shared<CDvdNavigator>(weak_from_this());
    return S_OK;
}

void CMediaFile::CloseAll()
{
    // Read-ahead and the decoder stop before the demuxer they read from closes.
    StopReadAhead();
    m_decoder->Clear();
    // The demuxer reads the disc's blocks: it goes first.
    m_demuxer->Close();
    m_dvd.reset();
    m_container = 0;
    m_selectedVideo = -1;
    m_selectedAudio = -1;
    m_tags.reset();
    m_extension.reset();
    // Defaults to true, so only ASF files found without an index lose seeking.
    m_asfIndexed = true;
    m_currentFrame.reset();
    m_pendingFrame.reset();
    m_pcm.clear();
    // Publishes so the getters see the closed state at once.
    Publish();
}

HRESULT CMediaFile::Close()
{
    {
        const std::lock_guard lock(m_summaryMutex);
        // Closing from a listener while opening cancels the open instead.
        if (m_operation != Operation::None) {
            m_cancel = true;
            return S_OK;
        }
    }
    const std::lock_guard read(m_read);
    CloseAll();
    return S_OK;
}

HRESULT CMediaFile::Reprobe()
{
    const std::lock_guard read(m_read);
    // Refused during any operation. A DVD is refused too, because it reopens through its title.
    if (Busy())
        return E_UNEXPECTED;
    if (!m_demuxer->IsOpen() || m_dvd)
        return E_MEDIA_NOT_OPEN;
    StopReadAhead();
    const int video = m_selectedVideo;
    const int audio = m_selectedAudio;
    // Opens the same path again, so streams that appeared since the first open are found. The
    // previous stream choice is then tried again.
    HRESULT hr = m_demuxer->Open(m_path, nullptr, m_imageFile);
    if (SUCCEEDED(hr) && !m_demuxer->KeepsDuration())
        hr = m_demuxer->ScanDurations();
    if (FAILED(hr)) {
        // On failure everything is closed, not only the demuxer.
        CloseAll();
        return hr;
    }
    ChooseStreams(video, audio);
    m_currentFrame.reset();
    Publish();
    return S_OK;
}

// ---------------------------------------------------------------- DVD titles

std::int32_t CMediaFile::DvdTitleCount() const
{
    const std::lock_guard lock(m_summaryMutex);
    // Reads the summary, so the values are current only as of the last Publish.
    return m_summary.dvdTitles;
}

std::int32_t CMediaFile::DvdTitle() const
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.dvdTitle;
}

HRESULT CMediaFile::SelectDvdTitle(std::int32_t title)
{
    {
        // Checks are made under m_read, which is released before BeginOperation takes it again.
        const std::lock_guard read(m_read);
        if (!m_dvd)
            return E_MEDIA_NOT_OPEN;
        if (Busy())
            return E_UNEXPECTED;
        if (title < 0 || title >= m_dvd->TitleCount())
            return E_INVALIDARG;
        if (title == m_dvd->CurrentTitle())
            return S_OK;
    }
    if (!BeginOperation(Operation::SwitchingTitle))
        return E_UNEXPECTED;
    const auto keepAlive = weak_from_this().lock();
    const int previous = m_dvd->CurrentTitle();
    // The result is not checked. A cancel at this point reaches the demuxer through its stopped
    // hook.
    FireProgress(0);
    StopReadAhead();
    m_decoder->Clear();
    m_demuxer->Close();
    // The demuxer is closed before the title changes, because it reads the disc's blocks.
    HRESULT hr = m_dvd->SelectTitle(title);
    if (SUCCEEDED(hr))
        hr = m_demuxer->Open(m_path, m_dvd.get(), false);
    if (FAILED(hr)) {
        EngineLog(QStringLiteral("switch to DVD title %1: fail").arg(title));
        // Back to where it was, so the file stays usable.
        m_demuxer->Close();
        // The cancel that failed the switch is cleared first, so it cannot also stop the reopen of
        // the previous title.
        m_cancel = false;
        if (SUCCEEDED(m_dvd->SelectTitle(previous)))
            m_demuxer->Open(m_path, m_dvd.get(), false);
    }
    // Streams go back to the first ones whether the switch worked or not. The switch's own result
    // is returned even when going back to the previous title succeeds.
    ChooseStreams(0, 0);
    m_currentFrame.reset();
    Publish();
    EndOperation();
    // Sent after EndOperation. FireProgress does not check Busy, so listeners still get 100.
    FireProgress(100);
    // Cleared so a cancel does not leave Stopped true for later reading.
    m_cancel = false;
    return hr;
}

// ---------------------------------------------------------------- indexed copy

HRESULT CMediaFile::WriteIndexedCopy(const QString& target)
{
    {
        const std::lock_guard read(m_read);
        StopReadAhead();
        if (!m_demuxer->IsOpen() || m_dvd)
            return E_MEDIA_NOT_OPEN;
        if (Busy())
            return E_UNEXPECTED;
        // IsSameFile is also asked, for paths whose text differs. Writing onto the source is
        // refused.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath() || IsSameFile(target, m_path))
            return E_INVALIDARG;
    }
    if (!BeginOperation(Operation::Indexing))
        return E_UNEXPECTED;
    const auto keepAlive = weak_from_this().lock();
    FireProgress(0);
    CCopyHooks hooks;
    hooks.stopped = [this] { return Stopped(); };
    hooks.progress = [this](int percent) { FireProgress(percent); };
    // Progress during the copy goes to listeners. A listener's cancel stops the copy through the
    // stopped hook.
    const HRESULT hr = ::WriteIndexedCopy(m_path, target, hooks);
    EndOperation();
    // Only a successful copy reports 100.
    if (SUCCEEDED(hr))
        FireProgress(100);
    m_cancel = false;
    return hr;
}

// ---------------------------------------------------------------- what the window asks

std::int32_t CMediaFile::GetContainerType()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.container;
}

std::shared_ptr<IMediaTags> CMediaFile::GetTags()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.tags;
}

std::int32_t CMediaFile::GetVideoStreamCount()
{
    const std::lock_guard lock(m_summaryMutex);
    return static_cast<std::int32_t>(m_summary.videoFormats.size());
}

std::int32_t CMediaFile::GetAudioStreamCount()
{
    const std::lock_guard lock(m_summaryMutex);
    return static_cast<std::int32_t>(m_summary.audioFormats.size());
}

std::shared_ptr<IComponent> CMediaFile::GetExtension()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.extension;
}

QString CMediaFile::GetPath()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.path;
}

double CMediaFile::GetVideoDuration()
{
    const std::lock_guard lock(m_summaryMutex);
    // The selected index points into videoDurations. With no selection, -1, the result is 0.
    return m_summary.selectedVideo < 0 ? 0.0 : m_summary.videoDurations[m_summary.selectedVideo];
}

double CMediaFile::GetAudioDuration()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.selectedAudio < 0 ? 0.0 : m_summary.audioDurations[m_summary.selectedAudio];
}

HRESULT CMediaFile::GetVideoFormat(CVideoStreamFormat& format)
{
    const std::lock_guard lock(m_summaryMutex);
    // The format is reset first, so a failure always hands back an empty one.
    format = CVideoStreamFormat();
    if (!m_summary.open)
        return E_MEDIA_NOT_OPEN;
    if (m_summary.selectedVideo < 0)
        return E_FAIL;
    format = m_summary.videoFormats[m_summary.selectedVideo];
    return S_OK;
}

HRESULT CMediaFile::GetAudioFormat(CAudioStreamFormat& format)
{
    const std::lock_guard lock(m_summaryMutex);
    format = CAudioStreamFormat();
    if (!m_summary.open)
        return E_MEDIA_NOT_OPEN;
    if (m_summary.selectedAudio < 0)
        return E_FAIL;
    format = m_summary.audioFormats[m_summary.selectedAudio];
    return S_OK;
}

bool CMediaFile::IsSeekable()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.seekable;
}

CVideoStreamFormat CMediaFile::GetVideoOutputFormat()
{
    const std::lock_guard lock(m_summaryMutex);
    return m_summary.videoOutput;
}

CAudioStreamFormat CMediaFile::GetAudioOutputFormat()
{
    const std::lock_guard lock(m_summaryMutex);
    return OutputFormatOf(m_summary);
}

CAudioStreamFormat CMediaFile::OutputFormatOf(const Summary& summary)
{
    // Always 16-bit PCM. The rate and channel count come from the set output format when it has
    // them, and otherwise from the source, with channels capped at 8.
    const CAudioStreamFormat source =
        summary.selectedAudio >= 0 ? summary.audioFormats[summary.selectedAudio] : CAudioStreamFormat();
    CAudioStreamFormat format;
    format.codecId = AudioCodecIdFromFFmpeg(AV_CODEC_ID_PCM_S16LE);
    format.codecName = QStringLiteral("PCM");
    format.sampleRate = summary.audioOutput.sampleRate > 0 ? summary.audioOutput.sampleRate : source.sampleRate;
    format.channels = summary.audioOutput.channels > 0 ? summary.audioOutput.channels : std::min(source.channels, 8);
    format.bitsPerSample = 16;
    format.blockAlign = format.channels * 2;
    // Source 48000 Hz with 6 channels and no output set gives blockAlign 12 and bitrate 48000*12*8
    // = 4,608,000. With no audio selected, every value is 0.
    format.bitrate = format.sampleRate * format.blockAlign * 8;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, format.channels);
    // The mask is kept only for native-order layouts, trimmed to its low 18 bits. Otherwise the
    // default mask of CAudioStreamFormat stays.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        format.channelMask = std::uint32_t(layout.u.mask & 0x3FFFF);
    av_channel_layout_uninit(&layout);
    return format;
}

HRESULT CMediaFile::SetProperty(const QString& name, const QVariant& value)
{
    // Any nonzero number, or a value that converts to true, switches the property on.
    const bool on = value.toInt() != 0 || value.toBool();
    const std::lock_guard read(m_read);
    if (name == QLatin1String("ImageFile")) {
        // Read by OpenSource, so it takes effect at the next open.
        m_imageFile = on;
    } else if (name == QLatin1String("UseProtected")) {
        // Decryption is whatever the system's libdvdread can do; nothing to switch.
        m_useProtected = on;
    } else if (name == QLatin1String("Growing")) {
        // Growing, Background and Playing go straight to the demuxer or decoder, and return
        // without touching the summary.
        m_demuxer->SetGrowing(on);
        return S_OK;
    } else if (name == QLatin1String("Background")) {
        // Read where nobody waits: its decoders start from then on.
        m_decoder->SetUse(on ? CMediaDecoder::Use::Background : CMediaDecoder::Use::Looking);
        return S_OK;
    } else if (name == QLatin1String("Playing")) {
        // A decoder opened for a look (the thumbnail) would keep its threads:
        // it is let go, and the next read opens it anew where the reading stood.
        const CMediaDecoder::Use use = on ? CMediaDecoder::Use::Playing : CMediaDecoder::Use::Looking;
        // Acts only on a change. Decoders are freed only when they have video threads.
        if (m_decoder->GetUse() != use) {
            m_decoder->SetUse(use);
            if (m_decoder->VideoThreads() > 0)
                FreeDecoders();
        }
        return S_OK;
    } else {
        return E_INVALIDARG;
    }
    // Only ImageFile and UseProtected get here, and both are stored in the summary for
    // GetProperty.
    const std::lock_guard lock(m_summaryMutex);
    m_summary.imageFile = m_imageFile;
    m_summary.useProtected = m_useProtected;
    return S_OK;
}

HRESULT CMediaFile::GetProperty(const QString& name, QVariant& value)
{
    const std::lock_guard lock(m_summaryMutex);
    value = QVariant();
    if (name == QLatin1String("ImageFile")) {
        // Booleans are returned as a short: -1 for true, 0 for false.
        value = QVariant::fromValue<short>(m_summary.imageFile ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("UseProtected")) {
        value = QVariant::fromValue<short>(m_summary.useProtected ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("Protected")) {
        value = QVariant::fromValue<short>(m_summary.scrambled ? -1 : 0);
        return S_OK;
    }
    if (name == QLatin1String("LanguageName")) {
        // Only for DVDs with an audio stream selected. An index past the list gives an empty
        // string.
        if (m_summary.dvdTitles <= 0 || m_summary.selectedAudio < 0)
            return E_FAIL;
        value = m_summary.audioLanguages.value(m_summary.selectedAudio);
        return S_OK;
    }
    if (name == QLatin1String("TitleSize")) {
        // What a DVD title takes on the disc; its .IFO file is only its index.
        if (m_summary.dvdTitles <= 0)
            return E_INVALIDARG;
        value = QVariant::fromValue<qint64>(m_summary.dvdTitleBytes);
        return S_OK;
    }
    if (name == QLatin1String("TotalDuration")) {
        // The named duration is the demuxer's NamedDuration, stored by Publish.
        if (!m_summary.open)
            return E_MEDIA_NOT_OPEN;
        value = m_summary.totalDuration;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CMediaFile::CreateReader(std::shared_ptr<IMediaReader>& reader)
{
    return CreateStreamReader(reader, ReaderStreams::Both);
}

HRESULT CMediaFile::CreateStreamReader(std::shared_ptr<IMediaReader>& reader, ReaderStreams streams)
{
    reader.reset();
    Summary summary;
    {
        const std::lock_guard lock(m_summaryMutex);
        // Copies the summary so the new reader is set up without holding the lock.
        summary = m_summary;
    }
    if (!summary.open)
        return E_MEDIA_NOT_OPEN;
    // Made with make_shared, so weak_from_this works for the reader's own operations and
    // extensions.
    auto copy = std::make_shared<CMediaFile>();
    // Audio-only readers skip video, video-only readers skip audio, and Both reads both. These
    // flags must be set before Open.
    copy->m_readVideo = streams != ReaderStreams::Audio;
    copy->m_readAudio = streams != ReaderStreams::Video;
    copy->m_decoder->SetUse(CMediaDecoder::Use::Converting);
    copy->m_imageFile = summary.imageFile;
    copy->m_useProtected = summary.useProtected;
    HRESULT hr = copy->Open(summary.path);
    // The reader moves to this file's DVD title. A failure there, like a failed open, leaves the
    // reader empty.
    if (SUCCEEDED(hr) && summary.dvdTitles > 0)
        hr = copy->SelectDvdTitle(summary.dvdTitle);
    if (FAILED(hr))
        return hr;
    // The same streams are chosen as here. The results of these selections are not checked.
    if (summary.selectedVideo >= 0)
        copy->SelectVideoStream(summary.selectedVideo);
    if (summary.selectedAudio >= 0)
        copy->SelectAudioStream(summary.selectedAudio);
    reader = copy;
    return S_OK;
}
