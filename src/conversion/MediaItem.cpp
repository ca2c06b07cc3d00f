#include "conversion/MediaItem.h"

#include "conversion/OutputJob.h"
#include "conversion/OutputName.h"
#include "conversion/PendingPicture.h"
#include "profiles/ProfileManager.h"

#include "engine/EngineLog.h"
#include "engine/MediaEngine.h"
#include "framework/FileSize.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

constexpr std::int32_t kContainerVcd = 111;
constexpr std::int32_t kContainerDvd = 112;
constexpr std::int32_t kContainerAsf = 130;
constexpr std::int32_t kContainerFlv = 141;
constexpr unsigned kTextTrack = 20056;
constexpr int kPreviewWidth = 320;
// Up to this size a picture decodes to its thumbnail's place sooner than its
// file opens a second time: its thumbnail is made with the opening.
constexpr std::int64_t kSmallPicturePixels = 352 * 288;

CMediaItemServices& Services()
{
    static CMediaItemServices services;
    return services;
}

// The engine's log lines go to the program's log.
void ConnectEngineLog()
{
    static std::once_flag once;
    std::call_once(once, [] { SetEngineLogSink([](const QString& line) { AppLogText(line); }); });
}


// The frame shown at position, or null.
std::shared_ptr<IVideoFrame> FrameAt(IMediaFile& file, double position)
{
    file.Seek(position);
    std::shared_ptr<IVideoFrame> frame;
    file.GetCurrentFrame(frame);
    return frame;
}

// The thumbnail of a frame: made 32-bit at the preview's size, or the frame
// itself when the processor makes nothing.
std::shared_ptr<IVideoFrame> Thumbnail(const std::shared_ptr<IVideoFrame>& frame, IVideoProcessor* processor,
                                       const CVideoStreamFormat& target)
{
    if (!frame)
        return nullptr;
    std::shared_ptr<IVideoFrame> converted;
    if (processor && SUCCEEDED(processor->SetOutputFormat(target)))
        processor->Process(frame, converted);
    return converted ? converted : frame;
}

} // namespace

CVideoTrackInfo::~CVideoTrackInfo()
{
    if (m_preview)
        m_preview->GiveUp();
}

bool CVideoTrackInfo::HasPreview() const
{
    return m_preview && !m_preview->CameEmpty();
}

std::shared_ptr<IVideoFrame> CVideoTrackInfo::PreviewFrame() const
{
    return m_preview ? m_preview->Get() : nullptr;
}

void SetMediaItemServices(CMediaItemServices services)
{
    Services() = std::move(services);
}

CMediaItem::CMediaItem(CProfileManager* profileManager) : m_profileManager(profileManager)
{
    ConnectEngineLog();
    m_mediaFile = CreateMediaFile();
}

CMediaItem::~CMediaItem()
{
    m_videoTracks.clear();
    m_audioTracks.clear();
    Close();
    m_listeners.clear();
    if (m_progressSink) {
        m_progressSink->Unadvise(m_mediaFile);
        m_progressSink->DetachOwner();
        m_progressSink.reset();
    }
    m_outputJob.reset();
}

// ---------------------------------------------------------------- opening

int CMediaItem::Open(bool imageFile, const QString& path)
{
    try {
        return OpenInner(imageFile, path);
    } catch (const std::exception&) {
        AppLog("open media item: fail\n");
        return -1;
    }
}

int CMediaItem::OpenInner(bool imageFile, const QString& path)
{
    m_sourcePath = path;
    m_defaultOutputPath = path;
    m_imageFile = imageFile;
    if (!m_mediaFile)
        return -1;
    m_mediaFile->SetProperty(QStringLiteral("ImageFile"), QVariant::fromValue<short>(imageFile ? -1 : 0));
    m_mediaFile->SetProperty(QStringLiteral("Growing"), QVariant::fromValue<short>(m_growing ? -1 : 0));
    ConnectProgressSink(nullptr);
    const HRESULT hr = m_mediaFile->Open(path);
    if (FAILED(hr))
        return hr;
    m_containerId = m_mediaFile->GetContainerType();
    m_protected = false;

    m_mediaInput = Query<IMediaInput>(m_mediaFile);
    const std::shared_ptr<IComponent> extension = m_mediaInput ? m_mediaInput->GetExtension() : nullptr;
    if (m_containerId == kContainerDvd) {
        m_dvdNavigator = Query<IDvdNavigator>(extension);
        if (m_dvdNavigator) {
            m_titleCount = m_dvdNavigator->GetTitleCount();
            m_currentTitle = m_dvdNavigator->GetTitle();
        }
        QVariant value;
        if (SUCCEEDED(m_mediaFile->GetProperty(QStringLiteral("Protected"), value)) && value.toInt() != 0)
            m_protected = true;
    }
    if (m_containerId == kContainerAsf) {
        m_asfIndexer = Query<IAsfIndexer>(extension);
        if (!m_mediaFile->IsSeekable())
            m_indexed = false;
    }
    if (m_containerId == kContainerFlv)
        m_streamRefresh = Query<IStreamRefresh>(extension);

    const int tracks = ReadTracks(false);
    if (tracks != 0)
        return tracks;

    if (Services().makeOutputJob)
        m_outputJob = Services().makeOutputJob(*this, m_profileManager);

    m_mediaTags = m_mediaFile->GetTags();
    if (m_mediaTags)
        m_tagTitle = m_mediaTags->GetTitle();

    const OutputPath output = BuildDefaultOutputPath(m_sourcePath, m_containerId);
    m_defaultOutputPath = output.path;
    m_onCdDrive = output.onCdDrive;
    m_opened = true;
    return 0;
}

qint64 CMediaItem::SourceSize() const
{
    // A disc taken out, or a copy deleted, has no size left to tell.
    if (m_containerId == kContainerDvd && m_mediaFile && QFileInfo::exists(m_sourcePath)) {
        QVariant bytes;
        if (SUCCEEDED(m_mediaFile->GetProperty(QStringLiteral("TitleSize"), bytes)) && bytes.isValid())
            return bytes.toLongLong();
    }
    return QueryFileSize(m_sourcePath);
}

int CMediaItem::Close()
{
    m_opened = false;
    if (!m_mediaFile)
        return -1;
    try {
        return m_mediaFile->Close();
    } catch (const std::exception&) {
        return -1;
    }
}

int CMediaItem::Reopen()
{
    Close();
    const QString path = m_sourcePath;
    return Open(m_imageFile, path);
}

bool CMediaItem::Refresh()
{
    if (!m_streamRefresh || FAILED(m_streamRefresh->Refresh()))
        return false;
    return ReadTracks(true) == 0;
}

CMediaItem::OutputPath CMediaItem::BuildDefaultOutputPath(const QString& sourcePath, std::int32_t containerId)
{
    return COutputName::ForSource(sourcePath, containerId);
}

// ---------------------------------------------------------------- tracks

int CMediaItem::ReadTracks(bool refresh)
{
    return ReadTracksKeepingFile(refresh, false);
}

int CMediaItem::ReadTracksKeepingFile(bool refresh, bool keepOpen)
{
    try {
        const int result = ReadTracksInner(refresh);
        // An input whose tracks cannot be read is closed, unless the caller
        // can still go back to what the file held before.
        if (result != 0 && !keepOpen && m_mediaFile)
            m_mediaFile->Close();
        return result;
    } catch (const std::exception&) {
        return -1;
    }
}

int CMediaItem::ReadTracksInner(bool refresh)
{
    if (!m_mediaFile)
        return -1;
    if (!refresh) {
        m_videoTracks.clear();
        m_audioTracks.clear();
        m_videoStreamCount = m_mediaFile->GetVideoStreamCount();
        m_audioStreamCount = m_mediaFile->GetAudioStreamCount();
        if (m_videoStreamCount <= 0) {
            // Sound alone is nothing to convert into a video.
            AppLog("open media item: no video stream: fail\n");
            return -1;
        }
    }
    for (int i = 0; i < m_videoStreamCount; ++i) {
        m_mediaFile->SelectVideoStream(i);
        CVideoTrackInfo* track = nullptr;
        if (refresh) {
            if (i >= int(m_videoTracks.size()))
                break;
            track = m_videoTracks[i].get();
        } else {
            m_videoTracks.push_back(std::make_unique<CVideoTrackInfo>());
            track = m_videoTracks.back().get();
            CVideoStreamFormat format;
            if (FAILED(m_mediaFile->GetVideoFormat(format)))
                return -1;
            track->m_codecName = format.codecName;
            track->m_fourCC = format.fourCC;
            track->m_bitrate = format.bitrate;
            track->m_width = format.width;
            track->m_height = format.height;
            track->m_frameRate = format.frameRate;
            track->m_aspectX = format.aspectX;
            track->m_aspectY = format.aspectY;
            track->m_cropMode = 0;
        }
        track->m_duration = m_mediaFile->GetVideoDuration();
        if (!track->HasPreview())
            MakePreview(*track, i);
        track->m_frameCount = static_cast<std::int32_t>(track->m_frameRate * track->m_duration * 0.001);
    }
    for (int i = 0; i < m_audioStreamCount; ++i) {
        m_mediaFile->SelectAudioStream(i);
        CAudioTrackInfo* track = nullptr;
        if (refresh) {
            if (i >= int(m_audioTracks.size()))
                break;
            track = m_audioTracks[i].get();
        } else {
            m_audioTracks.push_back(std::make_unique<CAudioTrackInfo>());
            track = m_audioTracks.back().get();
            track->m_displayName = CProductApp::GetString(kTextTrack) + QLatin1Char(' ') + QString::number(i + 1);
            if (m_containerId == kContainerDvd) {
                QVariant language;
                m_mediaFile->GetProperty(QStringLiteral("LanguageName"), language);
                // A disc that names no language leaves the track its number
                // rather than an empty choice.
                if (!language.toString().isEmpty())
                    track->m_displayName = language.toString();
            }
            CAudioStreamFormat format;
            if (FAILED(m_mediaFile->GetAudioFormat(format)))
                return -1;
            track->m_codecName = format.codecName;
            track->m_bitrate = format.bitrate;
            track->m_sampleRate = format.sampleRate;
            track->m_channels = format.channels;
            track->m_channelMask = format.channelMask;
        }
        track->m_duration = m_mediaFile->GetAudioDuration();
    }
    m_selectedVideoStream = 0;
    m_selectedAudioStream = 0;
    m_mediaFile->SelectVideoStream(0);
    if (m_audioStreamCount > 0)
        m_mediaFile->SelectAudioStream(0);
    return 0;
}

void CMediaItem::MakePreview(CVideoTrackInfo& track, int stream)
{
    double position = 0.0;
    if (m_mediaFile->IsSeekable())
        position = std::min(track.m_duration * 0.5, 4000.0);
    int height = 240;
    if (track.m_width != 0)
        height = track.m_height * kPreviewWidth / track.m_width;
    if (track.m_aspectX != 0 && track.m_aspectY != 0)
        height = track.m_aspectY * kPreviewWidth / track.m_aspectX;
    height -= height % 16;
    // A very wide picture would leave no rows at all.
    height = std::clamp(height, 16, 4096);
    track.m_previewWidth = kPreviewWidth;
    track.m_previewHeight = height;

    CVideoStreamFormat target;
    target.pixelFormat = kPixelFormatRgb32;
    target.width = kPreviewWidth;
    target.height = height;
    target.aspectX = kPreviewWidth;
    target.aspectY = height;
    std::shared_ptr<IVideoProcessor> processor =
        Services().videoProcessor ? Services().videoProcessor(m_profileManager) : CreateVideoProcessor();

    // A disc is best read by one reader at a time, and a still picture or a
    // small one costs little: theirs come from the item's own file, at once.
    const bool small = std::int64_t(track.m_width) * track.m_height <= kSmallPicturePixels;
    if (m_containerId == kContainerDvd || m_imageFile || small) {
        const std::shared_ptr<IVideoFrame> frame = FrameAt(*m_mediaFile, position);
        // The conversion reads the file through readers of its own: the item's
        // decoders would only sit on their pictures until a preview plays.
        m_mediaFile->FreeDecoders();
        track.m_preview = CPendingPicture::Made(Thumbnail(frame, processor.get(), target));
        return;
    }
    // Decoding up to the position takes a large picture's file most of its
    // opening time; the list and a conversion need none of it. The file is
    // opened again for it, which leaves the item's own reader where it is.
    track.m_preview = CPendingPicture::Start(
        [path = m_sourcePath, stream, position, processor, target](bool background) -> std::shared_ptr<IVideoFrame> {
            const std::shared_ptr<IMediaFile> file = CreateMediaFile();
            if (!file)
                return nullptr;
            if (background)
                file->SetProperty(QStringLiteral("Background"), true);
            if (FAILED(file->Open(path)) || FAILED(file->SelectVideoStream(stream)))
                return nullptr;
            return Thumbnail(FrameAt(*file, position), processor.get(), target);
        });
}

// ---------------------------------------------------------------- DVD titles

int CMediaItem::SelectTitle(int title)
{
    if (title == m_currentTitle || !m_dvdNavigator)
        return 0;
    const int previous = m_currentTitle;
    const HRESULT switched = m_dvdNavigator->SetTitle(title);
    if (switched == S_OK) {
        if (ReadTracksKeepingFile(false, true) == 0) {
            m_currentTitle = title;
            ForgetEdits();
            return 0;
        }
        AppLog("DVD title tracks: fail\n");
    } else {
        AppLog("DVD title switch: fail\n");
    }
    RestoreTitle(previous);
    return switched == S_OK ? kTitleTracksUnreadable : (FAILED(switched) ? switched : E_FAIL);
}

// Cuts and markers were placed on the other title's timeline: on this one
// they would cut and split at times that mean nothing.
void CMediaItem::ForgetEdits()
{
    if (!m_outputJob)
        return;
    m_outputJob->CutRegions().clear();
    m_outputJob->Zones().clear();
    m_outputJob->EditedMarkers().clear();
    m_outputJob->SourceMarkers().clear();
    // The joined whole forgets them too, and the files after this one keep theirs.
    if (m_profileManager)
        m_profileManager->RebuildJoinList();
}

// Back to a title that worked, with its tracks: the same file when it can go
// back, else the disc opened afresh on that title.
void CMediaItem::RestoreTitle(int title)
{
    if (m_dvdNavigator && m_dvdNavigator->SetTitle(title) == S_OK && ReadTracksKeepingFile(false, true) == 0) {
        m_currentTitle = title;
        return;
    }
    AppLog("DVD title restore: reopen\n");
    std::shared_ptr<COutputJob> job = m_outputJob;
    if (Reopen() != 0)
        return;
    // The editor's work lives in the job: it stays with the item.
    if (job)
        m_outputJob = std::move(job);
    const int opened = m_currentTitle;
    if (opened == title || !m_dvdNavigator || m_dvdNavigator->SetTitle(title) != S_OK)
        return;
    if (ReadTracksKeepingFile(false, true) == 0) {
        m_currentTitle = title;
        return;
    }
    // Then the title the disc opened on.
    m_dvdNavigator->SetTitle(opened);
    ReadTracks(false);
}

// ---------------------------------------------------------------- progress

void CMediaItem::AddProgressListener(IProgressCallback* listener)
{
    m_listeners.push_back(listener);
}

IProgressCallback* CMediaItem::FirstProgressListener() const
{
    return m_listeners.empty() ? nullptr : m_listeners.front();
}

void CMediaItem::ConnectProgressSink(const std::shared_ptr<IComponent>& object)
{
    if (!m_mediaFile)
        return;
    if (m_progressSink) {
        m_progressSink->Unadvise(m_mediaFile);
        m_progressSink->DetachOwner();
        m_progressSink.reset();
    }
    m_progressSink = std::make_shared<CProgressEventSink>(this);
    m_progressSink->Advise(object ? object : std::static_pointer_cast<IComponent>(m_mediaFile));
}

