#include "player/PlayListItem.h"

#include "conversion/MediaItem.h"
#include "engine/MediaEngine.h"
#include "framework/Formatting.h"
#include "platform/DriveInfoSource.h"
#include "player/MediaOpenThread.h"

#include <QFile>

#include <algorithm>
#include <exception>

namespace {

constexpr int kMaxNamePart = 255;
constexpr int kMaxVolumeLabel = 256;

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Index of the last '/' or '\', or -1. Lists written on Windows use backslashes.
qsizetype LastSeparator(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (IsSeparator(path[i]))
            return i;
    }
    return -1;
}

QString AfterLastSeparator(const QString& path)
{
    return path.mid(LastSeparator(path) + 1);
}

// A-Z to a-z, then a first a-z to its capital; nothing else changes.
QString LowerWithCapital(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    if (!result.isEmpty() && result[0] >= QLatin1Char('a') && result[0] <= QLatin1Char('z'))
        result[0] = QChar(result[0].unicode() - ('a' - 'A'));
    return result;
}

bool IsDiscContainer(std::int32_t container)
{
    return container == kPlayerContainerDvd || container == kPlayerContainerVcd;
}

} // namespace

CPlayListItem::CPlayListItem()
{
    try {
        m_mediaFile = CreateMediaFile();
    } catch (const std::exception&) {
        m_mediaFile.reset();
    }
}

CPlayListItem::CPlayListItem(std::shared_ptr<IMediaFile> file) : m_mediaFile(std::move(file)) {}

CPlayListItem::~CPlayListItem()
{
    m_videoTracks.clear();
    m_audioTracks.clear();
    m_listeners.clear();
    DisconnectProgressSink();
    // Released, never closed: a shared media object is still the converter's.
    m_navigator.reset();
    m_mediaFile.reset();
    m_tags.reset();
}

// ---------------------------------------------------------------- opening

int CPlayListItem::Open(const QString& path)
{
    ForgetDetails();
    if (m_opened) {
        if (m_openResult == 0 && !m_sharedMedia && !m_mediaOpen) {
            try {
                m_openResult = Reopen();
            } catch (const std::exception&) {
                m_openResult = -1;
            }
        }
        return m_openResult;
    }
    m_opened = true;
    try {
        m_openResult = OpenInner(path);
    } catch (const std::exception&) {
        m_openResult = -1;
    }
    return m_openResult;
}

int CPlayListItem::OpenInner(const QString& path)
{
    m_path = path;
    m_protected = false;
    // An entry made without a media object, or whose object went to a worker, reads with a new one.
    if (!m_mediaFile && !m_sharedMedia)
        m_mediaFile = CreateMediaFile();
    if (IsSwfFile(path)) {
        m_isSwf = true;
        m_containerType = kPlayerContainerSwf;
        // The engine may still play it; an SWF it cannot read simply shows nothing.
        if (m_mediaFile && !m_sharedMedia) {
            ConnectProgressSink();
            m_mediaOpen = SUCCEEDED(CMediaOpenThread::Open(*m_mediaFile, path));
        }
    } else {
        if (!m_mediaFile)
            return -1;
        if (!m_sharedMedia) {
            // Connected before the open, so a listener sees the progress of a long open.
            ConnectProgressSink();
            if (FAILED(CMediaOpenThread::Open(*m_mediaFile, path)))
                return -1;
            m_mediaOpen = true;
        }
        m_containerType = m_mediaFile->GetContainerType();
    }

    if (IsDiscContainer(m_containerType)) {
        m_isDvd = m_containerType == kPlayerContainerDvd;
        const auto input = Query<IMediaInput>(m_mediaFile);
        const std::shared_ptr<IComponent> extension = input ? input->GetExtension() : nullptr;
        if (auto navigator = Query<IDvdNavigator>(extension)) {
            m_navigator = navigator;
            m_titleCount = navigator->GetTitleCount();
            m_currentTitle = navigator->GetTitle();
        }
        QVariant value;
        m_mediaFile->GetProperty(QStringLiteral("Protected"), value);
        if (value.toInt() != 0)
            m_protected = true;
    }

    if (!m_isSwf) {
        const int tracks = ReadTracks();
        if (tracks != 0)
            return tracks;
        if (auto tags = m_mediaFile->GetTags()) {
            m_tags = tags;
            // The list's title stays where the file names neither title nor
            // author, so the list saved again keeps it. It often holds the
            // author already: with the file's author it would be written twice.
            const QString title = NormalizeLabel(tags->GetTitle());
            m_author = NormalizeLabel(tags->GetAuthor());
            if (!title.isEmpty() || !m_author.isEmpty() || !m_listTitle)
                m_title = title;
            m_album = NormalizeLabel(tags->GetAlbum());
            m_genre = NormalizeLabel(tags->GetGenre());
            m_comment = NormalizeLabel(tags->GetComment());
            m_trackNumber = tags->GetTrack();
            m_year = tags->GetYear();
        }
    }

    const QString name = AfterLastSeparator(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    m_fileName = dot < 0 ? name.left(kMaxNamePart)
                         : name.left(dot).left(kMaxNamePart) + name.mid(dot).left(kMaxNamePart);

    if (m_title.isEmpty())
        MakeTitle();
    if (!m_progressSink)
        ConnectProgressSink();
    return 0;
}

// The entry read before, in a media object of its own again, on the title and
// streams it had.
int CPlayListItem::Reopen()
{
    m_mediaFile = CreateMediaFile();
    if (!m_mediaFile)
        return m_isSwf ? 0 : -1;
    ConnectProgressSink();
    if (FAILED(CMediaOpenThread::Open(*m_mediaFile, m_path)))
        return m_isSwf ? 0 : -1;
    m_mediaOpen = true;
    if (IsDiscContainer(m_containerType)) {
        const auto input = Query<IMediaInput>(m_mediaFile);
        m_navigator = Query<IDvdNavigator>(input ? input->GetExtension() : nullptr);
        // A disc opens on its longest title.
        if (m_navigator && m_navigator->GetTitle() != m_currentTitle && m_navigator->SetTitle(m_currentTitle) != S_OK) {
            CloseMedia();
            return -1;
        }
    }
    m_mediaFile->SelectVideoStream(m_selectedVideoTrack);
    m_mediaFile->SelectAudioStream(m_selectedAudioTrack);
    return 0;
}

void CPlayListItem::CloseMedia()
{
    // Never read, the entry keeps its media object for its first Open.
    if (!m_opened || m_sharedMedia)
        return;
    // Let go as well as closed: an entry waiting in a long list keeps only what was read of it.
    DisconnectProgressSink();
    m_navigator.reset();
    if (m_mediaOpen)
        CMediaOpenThread::Close(*m_mediaFile);
    m_mediaFile.reset();
    m_mediaOpen = false;
}

std::shared_ptr<IMediaFile> CPlayListItem::HandOutMediaForDetails(std::shared_ptr<const std::atomic<bool>>& wanted)
{
    if (m_opened || m_sharedMedia) {
        wanted = std::make_shared<const std::atomic<bool>>(false);
        return nullptr;
    }
    m_detailsPending = true;
    m_detailsWanted = std::make_shared<std::atomic<bool>>(true);
    wanted = m_detailsWanted;
    return std::move(m_mediaFile);
}

void CPlayListItem::ForgetDetails()
{
    m_detailsPending = false;
    if (m_detailsWanted)
        m_detailsWanted->store(false);
    m_detailsWanted.reset();
}

CRefPtr<CPlayListItem> CPlayListItem::ReadDetails(std::shared_ptr<IMediaFile> file, const QString& path,
                                                  const QString& title, bool listTitle)
{
    if (!file) {
        try {
            file = CreateMediaFile();
        } catch (const std::exception&) {
            file.reset();
        }
    }
    CRefPtr<CPlayListItem> read = AdoptRef(new CPlayListItem(std::move(file)));
    read->m_title = title;
    read->m_listTitle = listTitle;
    read->m_path = path;
    // No media object to read with (none could be made): unopenable, as on the spot.
    if (!read->m_mediaFile) {
        read->m_opened = true;
        read->m_openResult = -1;
        return read;
    }
    read->Open(path);
    read->CloseMedia();
    return read;
}

bool CPlayListItem::TakeDetails(const CPlayListItem& read)
{
    if (!m_detailsPending || m_opened)
        return false;
    ForgetDetails();
    // Copied, not shared: the texts were made on the worker's heap, which a
    // string every entry keeps would pin.
    auto copy = [](const QString& text) { return QString(text.constData(), text.size()); };
    m_path = copy(read.m_path);
    m_fileName = copy(read.m_fileName);
    m_title = copy(read.m_title);
    m_author = copy(read.m_author);
    m_album = copy(read.m_album);
    m_genre = copy(read.m_genre);
    m_comment = copy(read.m_comment);
    m_trackNumber = read.m_trackNumber;
    m_year = read.m_year;
    m_containerType = read.m_containerType;
    m_videoStreamCount = read.m_videoStreamCount;
    m_selectedVideoTrack = read.m_selectedVideoTrack;
    m_videoTracks.clear();
    for (const auto& track : read.m_videoTracks) {
        m_videoTracks.push_back(std::make_unique<CPlayListVideoTrack>(*track));
        m_videoTracks.back()->m_codecName = copy(track->m_codecName);
    }
    m_audioStreamCount = read.m_audioStreamCount;
    m_selectedAudioTrack = read.m_selectedAudioTrack;
    m_audioTracks.clear();
    for (const auto& track : read.m_audioTracks) {
        m_audioTracks.push_back(std::make_unique<CPlayListAudioTrack>(*track));
        m_audioTracks.back()->m_name = copy(track->m_name);
        m_audioTracks.back()->m_codecName = copy(track->m_codecName);
    }
    m_opened = true;
    m_openResult = read.m_openResult;
    m_protected = read.m_protected;
    m_isSwf = read.m_isSwf;
    m_isDvd = read.m_isDvd;
    m_titleCount = read.m_titleCount;
    m_currentTitle = read.m_currentTitle;
    m_tags = read.m_tags;
    // Closed like an entry read on the spot: the next Open makes a media object anew.
    m_mediaFile.reset();
    m_mediaOpen = false;
    return true;
}

void CPlayListItem::MakeTitle()
{
    QString name = AfterLastSeparator(m_path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    m_title = NormalizeLabel(name);

    if (IsDiscContainer(m_containerType) && DriveInfoSource().IsOpticalDrive(m_path)) {
        QString label;
        if (DriveInfoSource().GetVolumeLabel(m_path, label)) {
            const QString normalized = NormalizeLabel(label.left(kMaxVolumeLabel));
            if (!normalized.isEmpty())
                m_title = normalized;
        } else {
            m_title = QStringLiteral("DVDVideo");
        }
        return;
    }
    if (m_containerType != kPlayerContainerDvd)
        return;
    // A copied disc: name it after the folder that holds VIDEO_TS.
    const qsizetype folderEnd = LastSeparator(m_path);
    if (folderEnd < 0)
        return;
    const QString folder = m_path.left(folderEnd);
    const qsizetype parentEnd = LastSeparator(folder);
    if (parentEnd < 0 || folder.mid(parentEnd + 1).compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) != 0)
        return;
    const QString parentName = AfterLastSeparator(folder.left(parentEnd));
    if (!parentName.isEmpty())
        m_title = LowerWithCapital(parentName);
}

// ---------------------------------------------------------------- tracks

int CPlayListItem::ReadTracks()
{
    try {
        return ReadTracksInner();
    } catch (const std::exception&) {
        m_videoStreamCount = static_cast<std::int32_t>(m_videoTracks.size());
        m_audioStreamCount = static_cast<std::int32_t>(m_audioTracks.size());
        m_selectedVideoTrack = 0;
        m_selectedAudioTrack = 0;
        return -1;
    }
}

int CPlayListItem::ReadTracksInner()
{
    m_videoTracks.clear();
    m_audioTracks.clear();
    if (!m_mediaFile) {
        m_videoStreamCount = 0;
        m_audioStreamCount = 0;
        return -1;
    }
    m_videoStreamCount = m_mediaFile->GetVideoStreamCount();
    m_audioStreamCount = m_mediaFile->GetAudioStreamCount();

    // After a failure the counts follow the records read so far, so nothing
    // that walks the records by count or by the selected index reads past them.
    auto fail = [this] {
        // The converter's media object stays open: only what is the entry's own closes.
        if (!m_sharedMedia) {
            CMediaOpenThread::Close(*m_mediaFile);
            m_mediaOpen = false;
        }
        m_videoStreamCount = static_cast<std::int32_t>(m_videoTracks.size());
        m_audioStreamCount = static_cast<std::int32_t>(m_audioTracks.size());
        m_selectedVideoTrack = 0;
        m_selectedAudioTrack = 0;
        return -1;
    };

    for (int i = 0; i < m_videoStreamCount; ++i) {
        m_mediaFile->SelectVideoStream(i);
        m_videoTracks.push_back(std::make_unique<CPlayListVideoTrack>());
        CPlayListVideoTrack& track = *m_videoTracks.back();
        track.m_duration = m_mediaFile->GetVideoDuration();
        CVideoStreamFormat format;
        if (FAILED(m_mediaFile->GetVideoFormat(format)))
            return fail();
        // Copied, not shared: the name was made on the open thread, where a
        // string every entry keeps would pin that thread's heap.
        track.m_codecName = QString(format.codecName.constData(), format.codecName.size());
        track.m_bitrate = format.bitrate;
        track.m_width = format.width;
        track.m_height = format.height;
        track.m_frameRate = format.frameRate;
        track.m_aspectX = format.aspectX;
        track.m_aspectY = format.aspectY;
    }
    for (int k = 0; k < m_audioStreamCount; ++k) {
        m_mediaFile->SelectAudioStream(k);
        m_audioTracks.push_back(std::make_unique<CPlayListAudioTrack>());
        CPlayListAudioTrack& track = *m_audioTracks.back();
        track.m_duration = m_mediaFile->GetAudioDuration();
        track.m_name = QStringLiteral("Track ") + IntToString(k);
        if (IsDiscContainer(m_containerType)) {
            QVariant language;
            m_mediaFile->GetProperty(QStringLiteral("LanguageName"), language);
            track.m_name = language.toString();
        }
        CAudioStreamFormat format;
        if (FAILED(m_mediaFile->GetAudioFormat(format)))
            return fail();
        track.m_codecName = QString(format.codecName.constData(), format.codecName.size());
        track.m_bitrate = format.bitrate;
        track.m_sampleRate = format.sampleRate;
        track.m_channels = format.channels;
    }
    m_selectedVideoTrack = 0;
    m_selectedAudioTrack = 0;
    m_mediaFile->SelectVideoStream(0);
    m_mediaFile->SelectAudioStream(0);
    return 0;
}

const CPlayListVideoTrack* CPlayListItem::SelectedVideoRecord() const
{
    if (m_selectedVideoTrack < 0 || m_selectedVideoTrack >= static_cast<int>(m_videoTracks.size()))
        return nullptr;
    return m_videoTracks[m_selectedVideoTrack].get();
}

const CPlayListAudioTrack* CPlayListItem::SelectedAudioRecord() const
{
    if (m_selectedAudioTrack < 0 || m_selectedAudioTrack >= static_cast<int>(m_audioTracks.size()))
        return nullptr;
    return m_audioTracks[m_selectedAudioTrack].get();
}

double CPlayListItem::GetDuration() const
{
    // The file plays as long as its longer stream: the last picture stays
    // while the sound goes on, and the sound is silent past its end.
    double longest = -1.0;
    if (m_opened && m_videoStreamCount > 0) {
        if (const CPlayListVideoTrack* track = SelectedVideoRecord())
            longest = track->m_duration;
    }
    if (m_opened && m_audioStreamCount > 0 && (m_videoStreamCount == 0 || longest >= 0.0)) {
        if (const CPlayListAudioTrack* track = SelectedAudioRecord())
            longest = std::max(longest, track->m_duration);
    }
    return longest >= 0.0 ? longest : static_cast<double>(m_durationHint);
}

// ---------------------------------------------------------------- titles

void CPlayListItem::SelectTitle(int index)
{
    if (index == m_currentTitle || !m_navigator)
        return;
    if (m_navigator->SetTitle(index) == S_OK && ReadTracks() == 0) {
        m_currentTitle = index;
        return;
    }
    m_navigator->SetTitle(m_currentTitle);
}

void CPlayListItem::AttachMediaItem(CMediaItem* mediaItem)
{
    if (!mediaItem)
        return;
    m_mediaFile.reset();
    m_mediaFile = Query<IMediaFile>(mediaItem->MediaInput());
    if (!m_mediaFile)
        m_mediaFile = mediaItem->MediaFile();
    m_sharedMedia = true;
    Open(mediaItem->SourcePath());
    // The converter's choice, kept within the records this item has.
    m_selectedVideoTrack = std::clamp<std::int32_t>(mediaItem->SelectedVideoStream(), 0,
                                                    std::max<std::int32_t>(0, m_videoTracks.size() - 1));
    m_selectedAudioTrack = std::clamp<std::int32_t>(mediaItem->SelectedAudioStream(), 0,
                                                    std::max<std::int32_t>(0, m_audioTracks.size() - 1));
    if (m_mediaFile) {
        m_mediaFile->SelectVideoStream(m_selectedVideoTrack);
        m_mediaFile->SelectAudioStream(m_selectedAudioTrack);
    }
}

bool CPlayListItem::IsSwfFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(3);
    return head.size() == 3 && (head[0] == 'F' || head[0] == 'C') && head[1] == 'W' && head[2] == 'S';
}

QString CPlayListItem::NormalizeLabel(const QString& text)
{
    QString result = text.trimmed();
    if (result.isEmpty())
        return result;
    result = LowerWithCapital(result);
    result.replace(QLatin1Char('_'), QLatin1Char(' '));
    return result;
}

// ---------------------------------------------------------------- progress

void CPlayListItem::ConnectProgressSink()
{
    if (!m_mediaFile)
        return;
    DisconnectProgressSink();
    m_progressSink = std::make_shared<CProgressEventSink>(this);
    m_progressSink->Advise(m_mediaFile);
}

void CPlayListItem::DisconnectProgressSink()
{
    if (!m_progressSink)
        return;
    m_progressSink->Unadvise(m_mediaFile);
    // A component that still holds the sink reaches nobody after this.
    m_progressSink->DetachOwner();
    m_progressSink.reset();
}

void CPlayListItem::RemoveProgressListener(IProgressCallback* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

IProgressCallback* CPlayListItem::FirstProgressListener() const
{
    return m_listeners.empty() ? nullptr : m_listeners.front();
}
