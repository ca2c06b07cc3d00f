/*
 * Drives CWebTask against a loopback HTTP server through analysing a page for its video, probing
 * the file's size, downloading anew or resuming, finding an expired file address again from the
 * page or a browser view, and saving thumbnails. A task run goes: start a worker, wait for it with
 * WaitForWorker or the receiver's worker-end message, then Stop, which lets go of the worker so a
 * later start runs. Progress arrives as posted events on a CProgressReceiver and is seen only when
 * the test delivers them. The last test checks the rules MakeFileName keeps when it turns a title
 * into a file name.
 */
#include "web/WebTask.h"

#include "framework/RefPtr.h"

#include "web/WebMessages.h"
#include "web/WebRequestWatch.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 307200 bytes, so the pauses and drops the tests set at 6000, 50000 and 100000 bytes all fall
// inside the file.
constexpr std::size_t kVideoSize = 300 * 1024;

// A browser view for the watch: what it "loads" it reports as the requests
// a real view would make.
class CFakeWatchView final : public IWebWatchView {
public:
    // The view holds references to the test's list and flag, so both must outlive it; the tests
    // clear the view factory before those locals go.
    CFakeWatchView(QStringList& loaded, QString media, std::atomic<bool>& navigated)
        : m_loaded(loaded), m_media(std::move(media)), m_navigated(navigated)
    {
    }
    // Every address is recorded, about:blank too, but only other addresses report requests: the
    // page as HTML, then the media, if any, as a media request. The flag is set last, so a test
    // that sees it true already has both reports made.
    void Navigate(const QString& url) override
    {
        m_loaded.append(url);
        if (url == QLatin1String("about:blank"))
            return;
        ReportWebRequest(url, QStringLiteral("text/html"), false);
        if (!m_media.isEmpty())
            ReportWebRequest(m_media, {}, true);
        m_navigated = true;
    }

private:
    QStringList& m_loaded;
    QString m_media;
    std::atomic<bool>& m_navigated;
};

// The title, og:image and video src are what analysis should find; the relative addresses resolve
// against the server, so "/thumb.jpg" comes back as QUrlText("/thumb.jpg").
std::string VideoPage(const std::string& title, const std::string& file)
{
    return "<html><head><title>" + title + "</title><meta property=\"og:image\" content=\"/thumb.jpg\"></head>"
           "<body><video src=\"" + file + "\"></video></body></html>";
}

class WebTaskTest : public ::testing::Test {
protected:
    // Each task test starts with /watch serving the page, /clip.mp4 serving 307200 bytes made from
    // seed 7, and the task pointed at /watch and saving to clip.mp4 in a temporary folder.
    void SetUp() override
    {
        // Pages here have their video in the page: the site program is never needed.
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        m_video = MakeBytes(kVideoSize, 7);
        m_server.ServeBytes("/watch", VideoPage("A clip", "/clip.mp4"), Html());
        m_server.ServeBytes("/clip.mp4", m_video);
        m_task = new CWebTask();
        m_task->SetTransferWait([] {});
        m_task->SetVideoURL(m_server.QUrlText("/watch"));
        m_task->SetDstFileName(m_folder.filePath(QStringLiteral("clip.mp4")));
        // The thumbnail folder is set on the class, not the task, so TearDown puts it back for the
        // next test.
        CWebTask::SetThumbnailFolder(m_folder.filePath(QStringLiteral("thumbs")));
    }
    void TearDown() override
    {
        // The fixture's reference goes first; then events still queued for m_receiver are
        // delivered while it exists. The class-wide settings are reset so no test sees another's
        // folder or analyser.
        m_task->Release();
        QCoreApplication::sendPostedEvents(&m_receiver);
        CWebTask::SetThumbnailFolder(QString());
        SetDefaultSiteAnalyzer(nullptr);
    }

    // The content type makes the task read an answer as a page rather than as a file.
    static LoopbackServeOptions Html()
    {
        LoopbackServeOptions options;
        options.contentType = "text/html; charset=utf-8";
        return options;
    }
    // Runs one worker to its end and lets go of it.
    void Finish()
    {
        ASSERT_TRUE(m_task->WaitForWorker(20000));
        m_task->Stop();
    }
    // WaitFor's result is dropped here; the ASSERT_EQ that follows each call catches a timeout.
    void WaitForBytes(qint64 bytes)
    {
        WaitFor([&] { return m_task->DownloadedSize() >= bytes; });
    }

    // Declared first, so destroyed last: after m_connection's destructor has joined the retired
    // workers that may still talk to it.
    CLoopbackHttpServer m_server;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    std::string m_video;
    CWebTask* m_task = nullptr;
    // Declared last, so destroyed first, after TearDown has delivered its queue.
    CProgressReceiver m_receiver;
};

} // namespace

TEST_F(WebTaskTest, AnalysesAPageThenDownloadsItsVideo)
{
    // The page's answer is held until the task has been seen busy: a quick worker would
    // otherwise have read it and ended already.
    LoopbackServeOptions held = Html();
    held.pauseAfter = 0;
    m_server.ServeBytes("/watch", VideoPage("A clip", "/clip.mp4"), held);
    m_task->StartAnalysis();
    // Busy at once only because the page's answer is held; without the pause the worker could
    // already have ended.
    EXPECT_TRUE(m_task->IsBusy());
    // Released until the worker ends: the server may not have begun its pause yet.
    ASSERT_TRUE(WaitFor([&] {
        m_server.ReleasePauses();
        return !m_task->IsBusy();
    }));
    // Not busy is not the end of the worker: it stays held until Finish stops it, and only then
    // may the next start run.
    Finish();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_FALSE(m_task->IsBusy());
    EXPECT_EQ(m_task->Title(), QStringLiteral("A clip"));
    EXPECT_EQ(m_task->FileURL(), m_server.QUrlText("/clip.mp4"));
    EXPECT_EQ(m_task->ThumbnailURL(), m_server.QUrlText("/thumb.jpg"));
    // A loopback address matches no known site.
    EXPECT_EQ(m_task->ServiceName(), QStringLiteral("Unknown"));
    m_task->SetStreamType(2);
    m_task->StartProbe();
    Finish();
    // The probe learns the full 307200 bytes before any download.
    EXPECT_EQ(m_task->FileSize(), qint64(kVideoSize));

    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_FALSE(m_task->GaveUp());
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
    EXPECT_EQ(m_task->DownloadedSize(), qint64(kVideoSize));
    // The messages include the plain value 10000 and kDownloadEnded, and kDownloadWorkerEnded is
    // the last one posted.
    EXPECT_TRUE(m_receiver.Has(10000));
    EXPECT_TRUE(m_receiver.Has(kDownloadEnded));
    EXPECT_EQ(m_receiver.m_values.back(), kDownloadWorkerEnded);
    // Every message must name the task itself as its source.
    for (const void* source : m_receiver.m_sources)
        EXPECT_EQ(source, static_cast<const void*>(m_task));
}

TEST_F(WebTaskTest, APageWithoutVideoFails)
{
    // No video in the page, and the site program at /nonexistent cannot help, so analysis ends
    // with Result 0 and no file address.
    m_server.ServeBytes("/empty", "<html><head><title>Nothing</title></head><body>text</body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/empty"));
    m_task->StartAnalysis();
    Finish();
    EXPECT_EQ(m_task->Result(), 0);
    EXPECT_TRUE(m_task->FileURL().isEmpty());
}

TEST_F(WebTaskTest, AStartWhileAWorkerIsHeldDoesNothing)
{
    m_task->StartAnalysis();
    // The first worker has ended but is still held, since no Stop has run.
    ASSERT_TRUE(m_task->WaitForWorker(20000));
    m_task->StartAnalysis();
    // A zero wait answers true at once because no new worker was started.
    EXPECT_TRUE(m_task->WaitForWorker(0)) << "no second worker";
    m_task->Stop();
    // One request shows the second start fetched nothing.
    EXPECT_EQ(m_server.RequestCount("/watch"), 1);
    EXPECT_FALSE(m_task->HasWorker());
    // After Stop a start runs again.
    m_task->StartAnalysis();
    Finish();
    EXPECT_EQ(m_server.RequestCount("/watch"), 2);
}

TEST_F(WebTaskTest, StopMidDownloadThenStartAgainResumes)
{
    LoopbackServeOptions stall;
    // The server sends 100000 bytes then holds the connection, so the count settles there exactly
    // and ASSERT_EQ may test it.
    stall.pauseAfter = 100000;
    m_server.ServeBytes("/clip.mp4", m_video, stall);
    m_task->SetFileURL(m_server.QUrlText("/clip.mp4"));
    m_task->SetStreamType(2);
    m_task->SetFileSize(kVideoSize);
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    WaitForBytes(100000);
    ASSERT_EQ(m_task->DownloadedSize(), 100000);
    // Stop while the worker waits on a held connection.
    m_task->Stop();
    EXPECT_FALSE(m_task->IsBusy());
    // Delivering the queue first means an end message, had one been posted, would now be in
    // m_values.
    QCoreApplication::sendPostedEvents(&m_receiver);
    EXPECT_FALSE(m_receiver.Has(kDownloadWorkerEnded)) << "a stopped download posts no end";
    EXPECT_FALSE(m_task->GaveUp());
    // The held connection is let go before /clip.mp4 is served again whole.
    m_server.ReleasePauses();

    m_server.ServeBytes("/clip.mp4", m_video);
    m_task->StartDownload(&m_receiver, DownloadStart::Resume);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    // Every byte counted before the stop was in the file when it went on.
    EXPECT_EQ(m_task->ResumeOffset(), 100000);
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
    const auto requests = m_server.Requests();
    ASSERT_FALSE(requests.empty());
    // The server names no version of its file: the bytes before the rest
    // are asked again, to show that the file is still the one begun.
    EXPECT_EQ(requests.back().RangeStart(), 100000 - kResumeOverlapBytes);
}

// The server's file between a stop and a resume: the same one, or another
// of the same size, named by its validators; whatever the server does with
// If-Range, the file comes out as the server holds it now, never joined.
TEST_F(WebTaskTest, AResumeNeverJoinsTwoVersionsOfTheFile)
{
    struct Case {
        const char* name;
        std::string oldTag, oldDate, newTag, newDate;
        bool ignoresIfRange;
        std::string ifRange; // what the resume sends
        bool changed;
    };
    const std::string d1 = "Tue, 15 Dec 2026 10:00:00 GMT";
    const std::string d2 = "Tue, 15 Dec 2026 11:00:00 GMT";
    // Old and new validators, whether the server honours If-Range, the If-Range the resume must
    // send, and whether the bytes change. A weak tag may not be sent in If-Range under HTTP, so
    // the resume falls back to the date.
    const Case cases[] = {
        {"entity tag", "\"a1\"", "", "\"b2\"", "", false, "\"a1\"", true},
        {"date only", "", d1, "", d2, false, d1, true},
        {"a weak tag goes by the date", "W/\"a1\"", d1, "W/\"b2\"", d2, false, d1, true},
        {"server ignores If-Range", "\"a1\"", "", "\"b2\"", "", true, "\"a1\"", true},
        {"unchanged file goes on", "\"a1\"", d1, "\"a1\"", d1, false, "\"a1\"", false},
    };
    // Same size as m_video but another seed, so only its content tells the versions apart.
    const std::string other = MakeBytes(kVideoSize, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and task for each case; AdoptRef lets the task go at the end of the
        // iteration.
        CLoopbackHttpServer server;
        CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetTransferWait([] {});
        task->SetDstFileName(m_folder.filePath(QStringLiteral("versions.mp4")));
        task->SetFileURL(server.QUrlText("/clip.mp4"));
        task->SetStreamType(2);
        task->SetFileSize(kVideoSize);

        LoopbackServeOptions before;
        before.etag = c.oldTag;
        before.lastModified = c.oldDate;
        before.pauseAfter = 100000;
        server.ServeBytes("/clip.mp4", m_video, before);
        task->StartDownload(&m_receiver, DownloadStart::Anew);
        // An ASSERT here ends the whole test, not only this case.
        ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= 100000; }));
        task->Stop();
        server.ReleasePauses();

        LoopbackServeOptions after;
        after.etag = c.newTag;
        after.lastModified = c.newDate;
        after.ignoreIfRange = c.ignoresIfRange;
        const std::string& now = c.changed ? other : m_video;
        server.ServeBytes("/clip.mp4", now, after);
        // Cleared so that WaitForWorkerEnd waits for this resume's end, not a message left from
        // before.
        m_receiver.m_values.clear();
        task->StartDownload(&m_receiver, DownloadStart::Resume);
        ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
        task->Stop();
        EXPECT_EQ(task->Result(), 1);
        EXPECT_EQ(Sha256(ReadWholeFile(task->DstFileName())), Sha256(now));
        const auto requests = server.Requests();
        ASSERT_GE(requests.size(), 2u);
        // With a validator to send, the resume asks from exactly 100000, with none of the overlap
        // the test above expects when the server names no version.
        EXPECT_EQ(requests[1].RangeStart(), 100000);
        EXPECT_EQ(requests[1].Header("if-range"), c.ifRange);
        // Only the rest comes when the file is the same.
        if (!c.changed) {
            // The rest is 307200 - 100000 = 207200 bytes.
            EXPECT_EQ(task->BytesReceived(), qint64(kVideoSize - 100000));
        }
    }
}

// The preview opens a file that is still coming as far as the task says it
// came: while the server pauses, every byte counted is in the file already.
TEST_F(WebTaskTest, WhatIsCountedAsDownloadedIsOnTheDisk)
{
    LoopbackServeOptions pause;
    // Paused early, at 6000 bytes, so the check runs while the file is still coming.
    pause.pauseAfter = 6000;
    m_server.ServeBytes("/clip.mp4", m_video, pause);
    m_task->SetFileURL(m_server.QUrlText("/clip.mp4"));
    m_task->SetStreamType(2);
    m_task->SetFileSize(kVideoSize);
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    WaitForBytes(6000);
    ASSERT_EQ(m_task->DownloadedSize(), 6000);
    // The file on disk must be exactly as long as the count and hold the first 6000 bytes of the
    // video.
    EXPECT_EQ(QFileInfo(m_task->DstFileName()).size(), 6000);
    EXPECT_TRUE(ReadWholeFile(m_task->DstFileName()) == m_video.substr(0, 6000));
    // Released until it ends: the server may not have begun its pause yet.
    ASSERT_TRUE(WaitFor([&] {
        m_server.ReleasePauses();
        return m_receiver.Has(kDownloadWorkerEnded);
    }));
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
}

TEST_F(WebTaskTest, AServerThatDropsEndsInAFailureTheNextStartMends)
{
    LoopbackServeOptions drop;
    // The server closes the connection after 50000 bytes, and no file size was set, so the task
    // has only the short answer to go by.
    drop.dropAfter = 50000;
    m_server.ServeBytes("/clip.mp4", m_video, drop);
    m_task->SetFileURL(m_server.QUrlText("/clip.mp4"));
    m_task->SetStreamType(2);
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    // A failed download still posts its worker end.
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd()) << "the page hears of the failure";
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 0);

    m_server.ServeBytes("/clip.mp4", m_video);
    // The failed run's end is still in m_values and would satisfy the next wait at once.
    m_receiver.m_values.clear();
    m_task->StartDownload(&m_receiver, DownloadStart::Resume);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    // Only that the resume starts past zero is checked, not where.
    EXPECT_GT(m_task->ResumeOffset(), 0);
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
}

TEST_F(WebTaskTest, AnExpiredFileAddressIsFoundAgainFromThePage)
{
    // The file address now answers with a page; the task goes back to /watch, set in SetUp, and
    // downloads /clip.mp4 found there.
    m_server.ServeBytes("/expired.mp4", "<html><body>Gone, see the page</body></html>", Html());
    m_task->SetFileURL(m_server.QUrlText("/expired.mp4"));
    m_task->SetStreamType(2);
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(m_task->FileURL(), m_server.QUrlText("/clip.mp4"));
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
}

TEST_F(WebTaskTest, APageThatNamesNoFileIsWatchedInABrowserView)
{
    m_server.ServeBytes("/expired.mp4", "<html><body>Gone</body></html>", Html());
    // /player names no video and the site program cannot run, so only the browser view's reported
    // media can give the file.
    m_server.ServeBytes("/player", "<html><head><title>Script player</title></head><body></body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/player"));
    m_task->SetFileURL(m_server.QUrlText("/expired.mp4"));
    QStringList loaded;
    std::atomic<bool> navigated{false};
    const QString media = m_server.QUrlText("/clip.mp4");
    // The lambda captures locals by reference; the factory is cleared before they go.
    SetWebWatchViewFactory([&] { return std::make_unique<CFakeWatchView>(loaded, media, navigated); });
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_task->Stop();
    SetWebWatchViewFactory(nullptr);
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(m_task->FileURL(), media);
    EXPECT_EQ(m_task->StreamType(), 2);
    EXPECT_EQ(m_task->Title(), QStringLiteral("Script player")) << "the page that led to the file names it";
    // The view is taken to the player, then back to about:blank when the watch ends.
    EXPECT_EQ(loaded, (QStringList{m_server.QUrlText("/player"), QStringLiteral("about:blank")}));
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
}

TEST_F(WebTaskTest, StopEndsABrowserWatchWithoutAnEndMessage)
{
    m_server.ServeBytes("/expired.mp4", "<html><body>Gone</body></html>", Html());
    m_server.ServeBytes("/player", "<html><body></body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/player"));
    m_task->SetFileURL(m_server.QUrlText("/expired.mp4"));
    QStringList loaded;
    std::atomic<bool> navigated{false};
    // No media is reported, so the watch never finds a file and only Stop can end it.
    SetWebWatchViewFactory([&] { return std::make_unique<CFakeWatchView>(loaded, QString(), navigated); });
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(WaitFor([&] { return navigated.load(); }));
    m_task->Stop();
    EXPECT_FALSE(m_task->IsBusy());
    // The stopped worker ends on its own, and soon: a join that hung would fail the test.
    JoinRetiredWorkerThreads();
    SetWebWatchViewFactory(nullptr);
    // Checked only after the join, since the view goes to about:blank as the stopped worker ends.
    EXPECT_EQ(loaded.size(), 2) << "the view is taken back to a blank page";
    QCoreApplication::sendPostedEvents(&m_receiver);
    EXPECT_FALSE(m_receiver.Has(kDownloadWorkerEnded));
}

TEST_F(WebTaskTest, WithoutAWatchAnExpiredAddressEndsInAFailure)
{
    m_server.ServeBytes("/expired.mp4", "<html><body>Gone</body></html>", Html());
    // No view factory is set here, so there is no browser watch to fall back on.
    m_server.ServeBytes("/player", "<html><head><title>Sign in</title></head><body></body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/player"));
    m_task->SetFileURL(m_server.QUrlText("/expired.mp4"));
    m_task->SetTitle(QStringLiteral("A clip"));
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 0);
    EXPECT_FALSE(QFileInfo::exists(m_task->DstFileName()));
    // The "Sign in" title of a page that gave no file is not taken.
    EXPECT_EQ(m_task->Title(), QStringLiteral("A clip")) << "a page that lost the file does not name the video";
}

TEST_F(WebTaskTest, AWorkerThatGivesUpStillPostsItsEnd)
{
    // The destination is a folder: the file cannot be written.
    const QString folder = m_folder.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folder));
    m_task->SetDstFileName(folder);
    m_task->SetFileURL(m_server.QUrlText("/clip.mp4"));
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(m_receiver.WaitForWorkerEnd());
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 0);
    EXPECT_TRUE(m_task->GaveUp());
}

TEST_F(WebTaskTest, ThumbnailsGetNumberedNamesInsideTheirFolder)
{
    // 4000 bytes made from seed 3.
    const std::string picture = MakeBytes(4000, 3);
    m_server.ServeBytes("/thumb.jpg", picture);
    m_task->SetThumbnailURL(m_server.QUrlText("/thumb.jpg"));
    m_task->SetTitle(QStringLiteral("../up/and: away?"));
    const QString folder = CWebTask::ThumbnailFolder();
    // Leading dots, the slash, the colon and the question mark each become "_"; the second and
    // third saves get _1 and _2 because the earlier files are still there.
    const QStringList expected = {folder + QStringLiteral("___up_and_ away_.jpg"),
                                  folder + QStringLiteral("___up_and_ away__1.jpg"),
                                  folder + QStringLiteral("___up_and_ away__2.jpg")};
    for (const QString& path : expected) {
        m_task->StartThumbnail();
        Finish();
        EXPECT_EQ(m_task->Result(), 1);
        EXPECT_EQ(m_task->DstThumbnailFileName(), path);
        EXPECT_EQ(ReadWholeFile(path), picture);
    }
    EXPECT_EQ(m_task->DownloadedSize(), 0) << "the picture leaves the video's numbers alone";

    // A picture broken off, or refused, leaves no file and names none.
    LoopbackServeOptions drop;
    // Cut after 1000 of the 4000 bytes; /missing.jpg is never served, so the server refuses it.
    drop.dropAfter = 1000;
    m_server.ServeBytes("/cut.jpg", picture, drop);
    for (const char* address : {"/cut.jpg", "/missing.jpg"}) {
        SCOPED_TRACE(address);
        m_task->SetThumbnailURL(m_server.QUrlText(address));
        m_task->StartThumbnail();
        Finish();
        EXPECT_EQ(m_task->Result(), 0);
        EXPECT_EQ(m_task->DstThumbnailFileName(), QString());
        // The folder still holds only the three good pictures.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), expected.size());
    }
}

struct FileNameCase {
    const char* label;
    QString title;
    QString suffix;
    QString expected; // empty: checked by the rules below only
};

TEST(MakeFileName, KeepsNamesSafeAndShort)
{
    // Each é is 2 UTF-8 bytes: 127 of them make 254 bytes, and one more would pass 255.
    const QString accents = QString(150, QChar(0x00E9));            // 300 bytes of UTF-8
    // Each character is 3 bytes; ".jpg" takes 4, leaving 251 bytes, so 83 characters (249 bytes)
    // fit.
    const QString cjk = QString(100, QChar(0x6F22));                 // 300 bytes
    // Each repetition is 4 UTF-8 bytes: 63 make 252, while 64 would make 256.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(70); // 280 bytes
    // Separators, control characters and symbols each become "_", direction controls vanish, and a
    // title left empty or blank becomes "FLVVideo". With "_12.jpg" (7 bytes) the 300 x's are cut
    // to 248.
    const FileNameCase cases[] = {
        {"separators", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j&k"), {}, QStringLiteral("a_b_c_d_e_f_g_h_i_j_k")},
        {"control characters", QStringLiteral("line\nbreak\ttab\x01\x7F"), {}, QStringLiteral("line_break_tab__")},
        {"leading dots", QStringLiteral(".."), {}, QStringLiteral("__")},
        {"hidden", QStringLiteral(".profile"), {}, QStringLiteral("_profile")},
        {"empty", QString(), {}, QStringLiteral("FLVVideo")},
        {"blank", QStringLiteral("   "), {}, QStringLiteral("FLVVideo")},
        {"symbols", QStringLiteral("\u00A9 2009 \u00AB\u00BB"), {}, QStringLiteral("_ 2009 __")},
        {"plain", QStringLiteral("Holiday 2010"), {}, QStringLiteral("Holiday 2010")},
        // Direction controls would show the name reversed, its suffix among it.
        {"right-to-left override", QStringLiteral("clip\u202Egpj.exe"), {}, QStringLiteral("clipgpj.exe")},
        {"every direction control", QStringLiteral("a\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069b"),
         {}, QStringLiteral("ab")},
        {"only direction controls", QStringLiteral("\u202E\u202C"), {}, QStringLiteral("FLVVideo")},
        {"300 ascii", QString(300, QLatin1Char('x')), {}, QString(255, QLatin1Char('x'))},
        {"300 ascii with suffix", QString(300, QLatin1Char('x')), QStringLiteral("_12.jpg"), QString(248, QLatin1Char('x'))},
        {"accents", accents, {}, QString(127, QChar(0x00E9))},
        {"cjk", cjk, QStringLiteral(".jpg"), QString(83, QChar(0x6F22))},
        {"emoji", emoji, {}, QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(63)},
    };
    for (const FileNameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = MakeFileName(c.title, c.suffix);
        EXPECT_EQ(name, c.expected);
        // The 255-byte limit is on the name and its suffix together, counted in UTF-8.
        EXPECT_LE((name + c.suffix).toUtf8().size(), 255);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        // A cut inside a UTF-8 sequence or between the two UTF-16 halves of a character would not
        // survive the round trip.
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "cut on a character boundary";
    }
}
