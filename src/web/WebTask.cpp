#include "web/WebTask.h"

#include "web/Connection.h"
#include "web/WebMessages.h"
#include "web/WebVideoAnalyzer.h"

#include "conversion/MediaItem.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kStopWaitMs = 5000;
// What a title gives when nothing of it is left.
const QString kFallbackName = QStringLiteral("FLVVideo");

WebWatchViewFactory& WatchViewFactory()
{
    static WebWatchViewFactory factory;
    return factory;
}

std::mutex s_folderLock;
QString& ThumbnailFolderSetting()
{
    static QString folder;
    return folder;
}

bool IsReplaced(char32_t c)
{
    switch (c) {
    case U'<': case U'>': case U'&': case U'"': case U'|': case U'\\': case U':': case U'*': case U'?': case U'/':
    // Symbols the shell of old took for markup in names.
    case 0x00A7: case 0x00A9: case 0x00AB: case 0x00AE: case 0x00B1: case 0x00B6: case 0x00BB:
        return true;
    default:
        break;
    }
    // Control characters: C0, DEL and C1, and the line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Marks and embeddings that change the direction text is shown in: a name
// holding them shows other than it is, its extension among it.
bool IsDirectionControl(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString MakeFileName(const QString& title, const QString& suffix)
{
    QString name;
    name.reserve(title.size());
    for (char32_t c : title.toUcs4()) {
        if (IsDirectionControl(c))
            continue;
        if (IsReplaced(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            name += QLatin1Char('_');
        else
            name += QString::fromUcs4(&c, 1);
    }
    // A leading dot hides the file, and "." or ".." would name a folder.
    for (qsizetype i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    if (name.trimmed().isEmpty())
        name = kFallbackName;

    // The whole name, suffix included, fits in one path component, cut on a
    // character boundary.
    const qsizetype budget = kFileNameBytes - suffix.toUtf8().size();
    if (budget <= 0)
        return kFallbackName.left(1);
    return CutToBytes(name, budget);
}

void SetWebWatchViewFactory(WebWatchViewFactory factory) { WatchViewFactory() = std::move(factory); }

CWebTask::CWebTask(CProfileManager* profileManager)
    : m_mediaItem(std::make_unique<CMediaItem>(profileManager))
    , m_analyzer(CreateWebVideoAnalyzer())
{
    // Its file is shown while it downloads.
    m_mediaItem->SetGrowing(true);
}

CWebTask::~CWebTask()
{
    Stop();
}

void CWebTask::SetThumbnailFolder(const QString& folder)
{
    std::lock_guard lock(s_folderLock);
    ThumbnailFolderSetting() = folder;
}

QString CWebTask::ThumbnailFolder()
{
    std::lock_guard lock(s_folderLock);
    QString folder = ThumbnailFolderSetting();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        folder += QStringLiteral("/Kestrune/");
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void CWebTask::SetAnalyzer(std::shared_ptr<IWebVideoAnalyzer> analyzer) { m_analyzer = std::move(analyzer); }

void CWebTask::SetSignIn(SiteSignIn signIn)
{
    std::lock_guard lock(m_textLock);
    m_signIn = std::move(signIn);
}

void CWebTask::SetTransferWait(std::function<void()> wait)
{
    std::lock_guard lock(m_textLock);
    m_transferWait = std::move(wait);
}

#define WEB_TASK_TEXT(Name, member)                                                                                    \
    QString CWebTask::Name() const                                                                                     \
    {                                                                                                                  \
        std::lock_guard lock(m_textLock);                                                                              \
        return member;                                                                                                 \
    }                                                                                                                  \
    void CWebTask::Set##Name(const QString& value)                                                                     \
    {                                                                                                                  \
        std::lock_guard lock(m_textLock);                                                                              \
        member = value;                                                                                                \
    }

WEB_TASK_TEXT(ServiceName, m_serviceName)
WEB_TASK_TEXT(VideoURL, m_videoUrl)
WEB_TASK_TEXT(ThumbnailURL, m_thumbnailUrl)
WEB_TASK_TEXT(FileURL, m_fileUrl)
WEB_TASK_TEXT(Title, m_title)
WEB_TASK_TEXT(DstFileName, m_dstFileName)
WEB_TASK_TEXT(DstThumbnailFileName, m_dstThumbnailFileName)

#undef WEB_TASK_TEXT

QStringList CWebTask::FurtherLinks() const
{
    std::lock_guard lock(m_textLock);
    return m_furtherLinks;
}

QString CWebTask::DownloadErrorText() const
{
    std::lock_guard lock(m_textLock);
    return m_downloadErrorText;
}

QString CWebTask::PageError() const
{
    std::lock_guard lock(m_textLock);
    return m_pageError;
}

QString CWebTask::PageErrorAddress() const
{
    std::lock_guard lock(m_textLock);
    return m_pageErrorAddress;
}

void CWebTask::SetFurtherLinks(const QStringList& links)
{
    std::lock_guard lock(m_textLock);
    m_furtherLinks = links;
}

void CWebTask::StartAnalysis(std::function<void()> ended) { Start(Job::Analysis, nullptr, std::move(ended)); }
void CWebTask::StartThumbnail(std::function<void()> ended) { Start(Job::Thumbnail, nullptr, std::move(ended)); }
void CWebTask::StartProbe(std::function<void()> ended) { Start(Job::Probe, nullptr, std::move(ended)); }
void CWebTask::StartWatch(std::function<void()> ended) { Start(Job::Watch, nullptr, std::move(ended)); }

void CWebTask::StartDownload(QObject* notify, DownloadStart start)
{
    if (m_worker)
        return;
    m_start = start;
    m_resumeOffset = 0;
    Start(Job::Download, notify ? std::make_shared<CWorkerChannel>(notify) : nullptr);
}

bool CWebTask::HasWorker() const { return m_worker != nullptr; }

bool CWebTask::IsBusy() const
{
    const std::shared_ptr<Worker> worker = m_worker;
    return worker && !worker->finished.load();
}

void CWebTask::Start(Job job, std::shared_ptr<CWorkerChannel> channel, std::function<void()> ended)
{
    m_result = 0;
    m_gaveUp = false;
    if (m_worker)
        return;
    auto worker = std::make_shared<Worker>();
    worker->channel = std::move(channel);
    worker->onEnded = std::move(ended);
    m_worker = worker;
    // The worker holds the task until its very end: an owner that lets go
    // while it still runs cannot pull the task from under it.
    worker->thread = std::thread([this, self = CRefPtr<CWebTask>(this), worker, job]() mutable {
        {
            std::lock_guard run(m_runLock);
            Run(job, *worker);
        }
        worker->finished = true;
        // The end comes after the result, so that whoever hears it reads the result.
        if (job == Job::Download && !worker->stopRequested.load())
            Report(*worker, kDownloadWorkerEnded);
        {
            // Under the lock Stop takes: once Stop has returned, no owner hears of it.
            std::lock_guard lock(worker->mutex);
            if (worker->onEnded && !worker->stopRequested.load())
                worker->onEnded();
            worker->onEnded = nullptr;
        }
        self.Reset();
        std::lock_guard lock(worker->mutex);
        worker->done = true;
        worker->ended.notify_all();
    });
}

bool CWebTask::WaitForWorker(int timeoutMs)
{
    const std::shared_ptr<Worker> worker = m_worker;
    if (!worker)
        return true;
    std::unique_lock lock(worker->mutex);
    return worker->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return worker->done; });
}

void CWebTask::Stop()
{
    const std::shared_ptr<Worker> worker = std::move(m_worker);
    m_worker.reset();
    if (!worker)
        return;
    worker->stopRequested = true;
    worker->stop = true;
    // Once this returns the worker opens and writes no file: its owner may
    // remove it. With no piece under way the last stamp is the file as the
    // download leaves it; a piece under way settles it as it lands.
    worker->fileGate.Close([this] {
        if (FileStamp stamp = m_fields.Stamp(); stamp.writing) {
            stamp.writing = false;
            m_fields.SetStamp(stamp);
        }
    });
    if (worker->channel)
        worker->channel->Close();
    if (worker->thread.get_id() == std::this_thread::get_id()) {
        // The worker let go of the last reference: it is ending already.
        worker->thread.detach();
        return;
    }
    {
        std::lock_guard lock(worker->mutex);
        worker->onEnded = nullptr;
        worker->ended.notify_all(); // ends a watch's wait between polls
    }
    // Never waited for here: it ends within one piece or one wait, and is
    // joined once it has. A new start runs after it.
    RetireWorkerThread(std::move(worker->thread), [worker] {
        std::lock_guard lock(worker->mutex);
        return worker->done;
    });
}

void CWebTask::Run(Job job, Worker& worker)
{
    bool ok = false;
    switch (job) {
    case Job::Analysis:
        ok = PageAnalysis(VideoURL(), worker.stop);
        m_fields.DownloadedSize = 0;
        break;
    case Job::Download:
        ok = RunDownload(worker);
        break;
    case Job::Thumbnail:
        ok = RunThumbnail(worker);
        break;
    case Job::Probe:
        ok = ProbeWith(FileURL(), worker.stop);
        break;
    case Job::Watch:
        ok = WatchBrowser(worker);
        break;
    }
    m_result = ok ? 1 : 0;
    m_gaveUp = worker.stop.load() && !worker.stopRequested.load();
}

bool CWebTask::RunDownload(Worker& worker)
{
    const QString destination = DstFileName();
    // Only the bytes this task's own downloads wrote are taken on, never an
    // old file that stood under the name. Measured here, not at the start: a
    // stopped worker of this task may still be writing its last piece, and
    // the run lock waits for it.
    const DownloadStart start = m_start.load();
    const qint64 offset =
        start != DownloadStart::Anew ? std::min(m_fields.DownloadedSize.load(), QFileInfo(destination).size()) : 0;
    const bool prove = start == DownloadStart::ResumeIfProven;
    m_resumeOffset = offset;
    m_httpErrorStatus = 0;
    m_destinationRefused = DestinationRefusal::None;
    // What an earlier analysis of the page ran into is no reason for this
    // download's end; a new reading of the page sets them again.
    m_signInNeedsHttps = false;
    m_pageLostFile = false;
    {
        std::lock_guard lock(m_textLock);
        m_pageError.clear();
        m_pageErrorAddress.clear();
    }
    const DownloadResult first =
        Transfer(m_fields, FileURL(), destination, offset, true, worker.stop, &worker, &worker.fileGate, prove);
    bool ok = first == DownloadOk;
    if (first == DownloadHtmlPage) {
        // The stored address has expired: the page names the file anew.
        const QString title = Title();
        bool found = PageAnalysis(VideoURL(), worker.stop);
        // A page that no longer leads to the file (a sign-in, an error page)
        // does not name the video the task holds, unless a browser finds the
        // file there after all.
        const QString pageTitle = Title();
        if (!found)
            SetTitle(title);
        if (!worker.stop.load()) {
            // A page that could not be read has nothing for a browser either,
            // nor has one whose site wants a login we do not send.
            if (!found && PageError().isEmpty() && !SignInNeedsHttps()) {
                found = WatchBrowser(worker);
                if (found)
                    SetTitle(pageTitle);
                m_pageLostFile = !found && !worker.stop.load();
            }
            if (!worker.stop.load() && found)
                ok = Transfer(m_fields, FileURL(), destination, offset, true, worker.stop, &worker,
                              &worker.fileGate, prove) == DownloadOk;
        }
    }
    // A worker that gave up ends with a failure the page hears of, so the
    // queue moves on; one its owner stopped is heard of by nobody.
    if (worker.stop.load())
        ok = false;
    return ok;
}

bool CWebTask::RunThumbnail(Worker& worker)
{
    const QString folder = ThumbnailFolder();
    QDir().mkpath(folder);
    const QString title = Title();
    QString path = folder + MakeFileName(title, QStringLiteral(".jpg")) + QStringLiteral(".jpg");
    for (int number = 1; QFileInfo::exists(path); ++number) {
        const QString suffix = QStringLiteral("_%1.jpg").arg(number);
        path = folder + MakeFileName(title, suffix) + suffix;
    }
    SetDstThumbnailFileName(path);
    // The picture has fields of its own: the video's sizes stay as they are.
    TransferFields scratch;
    scratch.Service = m_service.load();
    if (Transfer(scratch, ThumbnailURL(), path, 0, true, worker.stop, nullptr, &worker.fileGate) == DownloadOk)
        return true;
    // Half a picture is none: the name was new, so nothing of the user's goes,
    // and the task shows its stock picture instead.
    QFile::remove(path);
    SetDstThumbnailFileName(QString());
    return false;
}

bool CWebTask::WatchBrowser(Worker& worker)
{
    const std::shared_ptr<IWebVideoAnalyzer> analyzer = m_analyzer;
    if (!analyzer || !WatchViewFactory())
        return false;
    std::unique_ptr<IWebWatchView> view = WatchViewFactory()();
    if (!view)
        return false;
    const QString page = VideoURL();
    analyzer->StartSniffing(1);
    analyzer->SetSniffPage(page);
    view->Navigate(page);
    bool found = false;
    for (int poll = 0; poll < m_watchLimits.maxPolls; ++poll) {
        analyzer->GetFileUrl(nullptr, nullptr, &found);
        if (found || worker.stop.load() || view->Refused() || !ConnectionState().IsConnected())
            break;
        std::unique_lock lock(worker.mutex);
        worker.ended.wait_for(lock, std::chrono::milliseconds(m_watchLimits.pollMs),
                              [&] { return worker.stop.load(); });
    }
    analyzer->StopSniffing();
    analyzer->StartSniffing(0);
    view->Navigate(QStringLiteral("about:blank"));
    view.reset();

    QString address;
    found = false;
    analyzer->GetFileUrl(&address, nullptr, &found);
    if (!found || address.isEmpty())
        return false;
    QVariant type;
    analyzer->GetStreamType(type);
    m_streamType = type.toInt();
    SetFileURL(address);
    return !worker.stop.load();
}

void CWebTask::Report(Worker& worker, qint64 value)
{
    if (worker.channel)
        worker.channel->Post(new CDownloadProgressEvent(this, value, worker.channel));
}

bool CWebTask::AnalysePage(const QString& address)
{
    m_ownStop = false;
    return PageAnalysis(address, m_ownStop);
}

bool CWebTask::PageAnalysis(const QString& address, std::atomic<bool>& stop)
{
    if (!m_analyzer)
        return false;
    CVideoPageFields fields;
    SiteSignIn signIn;
    {
        std::lock_guard lock(m_textLock);
        fields.service = m_service.load();
        fields.serviceName = m_serviceName;
        fields.videoUrl = m_videoUrl;
        fields.title = m_title;
        fields.fileUrl = m_fileUrl;
        fields.thumbnailUrl = m_thumbnailUrl;
        fields.needPassword = m_needPassword.load();
        fields.furtherLinks = m_furtherLinks;
        signIn = m_signIn;
    }
    const bool ok = AnalyseVideoPage(m_analyzer, address, fields, stop, signIn, m_pageLimits);
    std::lock_guard lock(m_textLock);
    m_service = fields.service;
    m_serviceName = fields.serviceName;
    m_videoUrl = fields.videoUrl;
    m_title = fields.title;
    m_fileUrl = fields.fileUrl;
    m_thumbnailUrl = fields.thumbnailUrl;
    m_needPassword = fields.needPassword;
    m_furtherLinks = fields.furtherLinks;
    m_pageError = fields.pageError;
    m_pageErrorAddress = fields.pageErrorAddress;
    m_signInNeedsHttps = fields.signInNeedsHttps;
    return ok;
}

DownloadResult CWebTask::Download(const QString& address, const QString& destination, qint64 resumeOffset,
                                  bool refusePages)
{
    m_ownStop = false;
    return Transfer(m_fields, address, destination, resumeOffset, refusePages, m_ownStop, nullptr);
}

bool CWebTask::Probe(const QString& address)
{
    m_ownStop = false;
    return ProbeWith(address, m_ownStop);
}

bool CWebTask::ProbeWith(const QString& address, std::atomic<bool>& stop)
{
    m_fields.Service = m_service.load();
    m_fields.StreamType = m_streamType.load();
    CResumableTransfer transfer(m_fields, stop);
    if (std::function<void()> wait = TransferWait())
        transfer.SetWait(wait);
    return transfer.Probe(address);
}

std::function<void()> CWebTask::TransferWait() const
{
    std::lock_guard lock(m_textLock);
    return m_transferWait;
}

DownloadResult CWebTask::Transfer(TransferFields& fields, const QString& address, const QString& destination,
                                  qint64 resumeOffset, bool refusePages, std::atomic<bool>& stop, Worker* reporter,
                                  CFileGate* fileGate, bool proveFile)
{
    fields.Service = m_service.load();
    fields.StreamType = &fields == &m_fields ? m_streamType.load() : -1;
    fields.BytesReceived = 0;
    CResumableTransfer transfer(fields, stop);
    transfer.SetFileGate(fileGate);
    transfer.SetProveFile(proveFile);
    if (std::function<void()> wait = TransferWait())
        transfer.SetWait(wait);
    if (reporter)
        transfer.SetProgressSink([this, reporter](qint64 value) { Report(*reporter, value); });
    const DownloadResult result = transfer.Download(address, destination, resumeOffset, refusePages);
    // A refused range that found the file whole already is no error.
    if (reporter) {
        m_httpErrorStatus =
            result != DownloadOk && IsHttpErrorStatus(transfer.HttpStatus()) ? transfer.HttpStatus() : 0;
        m_destinationRefused = result == DownloadNotOwnFile    ? DestinationRefusal::NotOwn
                               : result == DownloadFileTaken ? DestinationRefusal::HeldByAnother
                                                             : DestinationRefusal::None;
        std::lock_guard lock(m_textLock);
        if (result == DownloadFileError)
            m_downloadErrorText = transfer.FileErrorText();
        else if (result == DownloadOk || result == DownloadStopped)
            m_downloadErrorText.clear();
        else
            m_downloadErrorText = transfer.ConnectionErrorText();
    }
    // A write that failed stops the transfer by itself.
    if (transfer.GaveUp())
        stop = true;
    return result;
}
