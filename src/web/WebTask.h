#pragma once

#include "web/ResumableTransfer.h"
#include "web/VideoPageAnalysis.h"

#include "controls/ListViewSelItem.h"
#include "framework/RefPtr.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CMediaItem;
class CWorkerChannel;
class CProfileManager;
class IWebVideoAnalyzer;
class QObject;

// States of a download task. The queue file stores them as 0 to 3 in this
// order (WebQueue.cpp); nothing else knows their numbers.
enum class WebTaskState { Downloading, Waiting, Stopped, Done };

// How a download goes on from what its destination holds.
enum class DownloadStart {
    Anew,           // the whole file, written over whatever the destination holds
    Resume,         // after the bytes its own downloads wrote, the file known as theirs; proved
                    // as below unless the server vouches for their version by its validator
    ResumeIfProven, // likewise once the server's bytes before them match the file's
                    // (CResumableTransfer::SetProveFile); else nothing is written
};

// Why a download left the bytes at its destination as they were, and wrote none.
enum class DestinationRefusal {
    None,
    NotOwn,        // bytes it could not show to be its own
    HeldByAnother, // the file another download writes into, whatever way led there
};

// The high-quality value of a task, as the queue file stores it.
constexpr int kWebTaskHighQuality = 18;

// A file name made from a page title: the characters a path cannot hold, or
// that the shell treats specially, become "_", the controls of the text's
// direction are left out (they would show the name other than it is), and
// the name with its suffix fits in 255 bytes of UTF-8. The result is never
// empty, never starts with a dot and holds no separator, so it always stays
// inside the folder it joins.
QString MakeFileName(const QString& title, const QString& suffix = {});

// A hidden browser view that loads a page so that the analyser can watch the
// requests it makes for the video file. The download worker calls it from
// its own thread; the view does its work on the thread that owns widgets.
class IWebWatchView {
public:
    virtual ~IWebWatchView() = default;
    virtual void Navigate(const QString& url) = 0;
    // True once the view could not be made: the watch has nothing to wait for.
    virtual bool Refused() const { return false; }
};
// Makes a watch view for a page whose file address expired; none by default,
// which leaves the watch finding nothing.
using WebWatchViewFactory = std::function<std::unique_ptr<IWebWatchView>()>;
void SetWebWatchViewFactory(WebWatchViewFactory factory);

// How long the browser watch polls the analyser, and how often.
struct CWebWatchLimits {
    int pollMs = 40;
    int maxPolls = 4500;
};

// One entry of the download queue: the page the user gave, what its analysis
// found, where the file goes and how far it came. It is shared by reference
// count between the download queue, the link dialog, the preview and its
// own worker. One worker runs at a time: page analysis,
// file download, thumbnail or probe.
//
// Numbers that the window reads while a worker writes them are atomics;
// texts sit under the task's lock (every accessor takes it). It is the object
// of its row in the download list, which draws it bold while a worker runs.
class CWebTask : public CListViewSelItem, public CRefCounted {
public:
    explicit CWebTask(CProfileManager* profileManager = nullptr);

    // Workers. Each start does nothing while an earlier worker is held: the
    // owner calls Stop first (also after a worker that ended by itself).
    // ended, when given, is called from the worker's thread once its work is
    // over, unless the owner stopped it first; after Stop it is never called.
    void StartAnalysis(std::function<void()> ended = {});
    void StartThumbnail(std::function<void()> ended = {});
    void StartProbe(std::function<void()> ended = {});
    // Loads the page in a hidden browser view and takes the video file it
    // asks for (WatchBrowser below).
    void StartWatch(std::function<void()> ended = {});
    // Progress goes to notify as CDownloadProgressEvent, through a channel
    // of this worker's own; a resume continues after the bytes its own
    // downloads put in the destination (DownloadedSize, as far as the file
    // still holds them).
    void StartDownload(QObject* notify, DownloadStart start);
    // Asks the worker to stop and lets go of it without waiting, for the
    // worker nor for the disk: from now on nothing of it reaches notify. A
    // worker that still runs keeps the task alive until it ends on its own; a
    // new start runs after it. Nor does it open, create or write its file
    // any more: a piece already on its way to the disk (a disk that stalls)
    // lands, and is the last. So the owner may remove the file at once, and
    // finds it as the task's DestinationStamp says: settled, or taken
    // "writing" while that last piece was under way.
    void Stop();

    // True while the held worker runs.
    bool IsBusy() const;
    bool IsRowBusy() const override { return IsBusy(); }
    // True when a worker is held (started and not yet stopped).
    bool HasWorker() const;
    // Nonzero when the last worker succeeded.
    int Result() const { return m_result.load(); }
    // The last worker gave up by itself (a sign-in it cannot give, a file it
    // cannot write) rather than being stopped by its owner.
    bool GaveUp() const { return m_gaveUp.load(); }
    // The error status the server answered the last file download with; 0
    // when it gave none.
    int HttpErrorStatus() const { return m_httpErrorStatus.load(); }
    // Why the last download left its destination as it was; None when it did not.
    DestinationRefusal DestinationRefused() const { return m_destinationRefused.load(); }
    // Why the last download failed: its file could not be written ("No
    // space left on device"), or the server could not be reached or broke
    // off ("Timeout was reached"); empty when it did not fail or gave no reason.
    QString DownloadErrorText() const;
    // Waits until the held worker has ended; for tests and for the owner
    // that must read the texts at once.
    bool WaitForWorker(int timeoutMs);

    // The work of each worker, on the calling thread.
    bool AnalysePage(const QString& address);
    DownloadResult Download(const QString& address, const QString& destination, qint64 resumeOffset,
                            bool refusePages);
    bool Probe(const QString& address);

    // The page analysis asks the user for a site's login through this; with
    // none a login is refused.
    void SetSignIn(SiteSignIn signIn);
    // For tests: the wait between transfer attempts, the watch's pace and the
    // page bounds.
    void SetTransferWait(std::function<void()> wait);
    void SetWatchLimits(CWebWatchLimits limits) { m_watchLimits = limits; }
    void SetPageLimits(CVideoPageLimits limits) { m_pageLimits = limits; }
    // The folder thumbnails go to (ends with a slash).
    static void SetThumbnailFolder(const QString& folder);
    static QString ThumbnailFolder();

    // The analyser, shared with whoever sets its options; null when the
    // component is missing.
    const std::shared_ptr<IWebVideoAnalyzer>& Analyzer() const { return m_analyzer; }
    void SetAnalyzer(std::shared_ptr<IWebVideoAnalyzer> analyzer);
    // The downloaded video as an item of the converter; owned by the task.
    CMediaItem* MediaItem() const { return m_mediaItem.get(); }

    // Stored fields.
    WebTaskState State() const { return m_mode.load(); }
    void SetState(WebTaskState state) { m_mode = state; }
    int Service() const { return m_service.load(); }
    void SetService(int id) { m_service = id; }
    int NeedPassword() const { return m_needPassword.load(); }
    void SetNeedPassword(int value) { m_needPassword = value; }
    int StreamType() const { return m_streamType.load(); }
    void SetStreamType(int type) { m_streamType = type; }
    int HDVideo() const { return m_hdVideo.load(); }
    void SetHDVideo(int value) { m_hdVideo = value; }
    qint64 FileSize() const { return m_fields.FileSize.load(); }
    void SetFileSize(qint64 size) { m_fields.FileSize = size; }
    int Duration() const { return m_fields.Duration.load(); }
    void SetDuration(int seconds) { m_fields.Duration = seconds; }
    int Width() const { return m_fields.Width.load(); }
    void SetWidth(int width) { m_fields.Width = width; }
    int Height() const { return m_fields.Height.load(); }
    void SetHeight(int height) { m_fields.Height = height; }
    // The bytes of the destination that this task's downloads wrote: what
    // a resume goes on after. Never those of a file that stood there before.
    qint64 DownloadedSize() const { return m_fields.DownloadedSize.load(); }
    void SetDownloadedSize(qint64 size) { m_fields.DownloadedSize = size; }
    qint64 BytesReceived() const { return m_fields.BytesReceived.load(); }
    // The version of the file its bytes on the disk came from, as the server
    // named it: kept with the queue, so that a resume after a restart still
    // takes only the rest of that version. Empty when the server named none.
    std::string FileValidator() const { return m_fields.Validator(); }
    void SetFileValidator(std::string validator) { m_fields.SetValidator(std::move(validator)); }
    // The destination as this task's transfers last left it (or as it was
    // when the user chose to replace it): only a file that still bears this
    // stamp is taken for the task's own. Kept with the queue.
    FileStamp DestinationStamp() const { return m_fields.Stamp(); }
    void SetDestinationStamp(const FileStamp& stamp) { m_fields.SetStamp(stamp); }
    // Asked to download anew: the next start fetches the whole file, whatever
    // the disk holds. Kept with the queue until that start.
    bool StartsOver() const { return m_startOver.load(); }
    void SetStartsOver(bool startOver) { m_startOver = startOver; }
    // Where the last download started in the file, once its worker has begun.
    qint64 ResumeOffset() const { return m_resumeOffset.load(); }

    QString ServiceName() const;
    void SetServiceName(const QString& name);
    QString VideoURL() const;
    void SetVideoURL(const QString& url);
    QString ThumbnailURL() const;
    void SetThumbnailURL(const QString& url);
    QString FileURL() const;
    void SetFileURL(const QString& url);
    QString Title() const;
    void SetTitle(const QString& title);
    QString DstFileName() const;
    void SetDstFileName(const QString& path);
    QString DstThumbnailFileName() const;
    void SetDstThumbnailFileName(const QString& path);
    // Why the last page the analysis read could not be read (no answer, a
    // time-out, a redirect loop, an error status); empty when it was read.
    QString PageError() const;
    // The page that could not be read: the address given, or a page it led to.
    QString PageErrorAddress() const;
    // The last analysis ended because its site wanted a login for a page on
    // plain HTTP, where none is sent.
    bool SignInNeedsHttps() const { return m_signInNeedsHttps.load(); }
    // The last download's page, read again for an expired file address,
    // named no file any more, nor did a browser watching it.
    bool PageLostFile() const { return m_pageLostFile.load(); }
    // Pages beyond the one the analysis followed; the page makes tasks of them.
    QStringList FurtherLinks() const;
    void SetFurtherLinks(const QStringList& links);

protected:
    ~CWebTask() override;

private:
    // One worker: its own stop flags, so that a worker left running after
    // Stop keeps its request while a new one starts with clear flags.
    struct Worker {
        std::atomic<bool> stop{false};
        std::atomic<bool> stopRequested{false}; // by the owner, not by the work
        std::atomic<bool> finished{false};      // its work is over
        // What the worker does on its file goes through it, and Stop closes
        // it without waiting: once stopped, the worker touches the file no
        // more, beyond a piece already on its way to the disk.
        CFileGate fileGate;
        std::shared_ptr<CWorkerChannel> channel;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::function<void()> onEnded; // called under mutex, unless stopRequested
        std::thread thread;
    };
    enum class Job { Analysis, Download, Thumbnail, Probe, Watch };

    void Start(Job job, std::shared_ptr<CWorkerChannel> channel = nullptr, std::function<void()> ended = {});
    void Run(Job job, Worker& worker);
    bool RunDownload(Worker& worker);
    bool RunThumbnail(Worker& worker);
    bool WatchBrowser(Worker& worker);
    // A report of the worker to whoever listens on its channel.
    void Report(Worker& worker, qint64 value);
    bool PageAnalysis(const QString& address, std::atomic<bool>& stop);
    bool ProbeWith(const QString& address, std::atomic<bool>& stop);
    std::function<void()> TransferWait() const;
    DownloadResult Transfer(TransferFields& fields, const QString& address, const QString& destination,
                            qint64 resumeOffset, bool refusePages, std::atomic<bool>& stop, Worker* reporter,
                            CFileGate* fileGate = nullptr, bool proveFile = false);

    std::unique_ptr<CMediaItem> m_mediaItem;
    std::shared_ptr<IWebVideoAnalyzer> m_analyzer;

    std::atomic<WebTaskState> m_mode{WebTaskState::Downloading};
    std::atomic<int> m_service{0};
    std::atomic<int> m_needPassword{0};
    std::atomic<int> m_streamType{0};
    std::atomic<int> m_hdVideo{0};
    TransferFields m_fields;
    std::atomic<DownloadStart> m_start{DownloadStart::Anew}; // of the next download
    std::atomic<bool> m_startOver{false};
    std::atomic<qint64> m_resumeOffset{0};
    std::atomic<int> m_result{0};
    std::atomic<bool> m_gaveUp{false};
    std::atomic<bool> m_signInNeedsHttps{false};
    std::atomic<bool> m_pageLostFile{false};
    std::atomic<int> m_httpErrorStatus{0};
    std::atomic<DestinationRefusal> m_destinationRefused{DestinationRefusal::None};
    QString m_downloadErrorText; // under m_textLock

    mutable std::mutex m_textLock;
    QString m_serviceName = QStringLiteral("Unknown");
    QString m_videoUrl;
    QString m_thumbnailUrl;
    QString m_fileUrl;
    QString m_title;
    QString m_dstFileName;
    QString m_dstThumbnailFileName;
    QStringList m_furtherLinks;
    QString m_pageError;
    QString m_pageErrorAddress;
    SiteSignIn m_signIn;
    std::function<void()> m_transferWait;

    // The held worker; only the user-interface thread changes it.
    std::shared_ptr<Worker> m_worker;
    // Held by a worker for its whole work, so that a new worker starts its
    // work only after one that outlived Stop has ended.
    std::mutex m_runLock;
    // The flag the work of the current worker looks at; a calling thread
    // outside any worker uses its own.
    std::atomic<bool> m_ownStop{false};

    CWebWatchLimits m_watchLimits;
    CVideoPageLimits m_pageLimits;
};
