#include "web/BrowserView.h"

#include "web/HttpClient.h"
#include "web/WebMessages.h"
#include "web/WebTask.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr std::size_t kVideoSize = 64 * 1024;

class CEndReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != WM_DOWNLOAD_PROGRESS)
            return QObject::event(event);
        if (static_cast<CDownloadProgressEvent*>(event)->Value() == kDownloadWorkerEnded)
            m_ended = true;
        return true;
    }
    bool m_ended = false;
};

LoopbackServeOptions Html()
{
    LoopbackServeOptions options;
    options.contentType = "text/html; charset=utf-8";
    return options;
}

// The browser runs offscreen here, as root, without its sandbox and GPU.
class BrowserViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    void SetUp() override
    {
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        HttpCookies::Clear();
        m_video = MakeBytes(kVideoSize, 3);
        m_server.ServeBytes("/player/stream.mp4", m_video);
        m_server.ServeBytes("/expired.mp4", "<html><body>Gone</body></html>", Html());
        InstallBrowserWatch();
        m_task = AdoptRef(new CWebTask());
        m_task->SetTransferWait([] {});
        m_task->SetWatchLimits({20, 1000});
        m_task->SetFileURL(m_server.QUrlText("/expired.mp4"));
        m_task->SetStreamType(2);
        m_task->SetDstFileName(m_folder.filePath(QStringLiteral("clip.mp4")));
    }
    void TearDown() override
    {
        m_task.Reset();
        QCoreApplication::sendPostedEvents(&m_receiver);
        // Lets the watch's hidden view go before the next test.
        QCoreApplication::processEvents();
        SetWebWatchViewFactory(nullptr);
        SetBrowserViewFactory(nullptr);
        SetDefaultSiteAnalyzer(nullptr);
        HttpCookies::Clear();
    }

    CLoopbackHttpServer m_server;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    std::string m_video;
    CRefPtr<CWebTask> m_task;
    CEndReceiver m_receiver;
};

} // namespace

TEST_F(BrowserViewTest, ASignInInTheViewCarriesOverToDownloads)
{
    m_server.ServeBytes("/signin",
                        "<html><body onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"/login\">"
                        "<input name=\"user\" value=\"ann\"></form></body></html>",
                        Html());
    m_server.Route("/login", [](const LoopbackRequest&) {
        return LoopbackResponse::Redirect("/home").Header("Set-Cookie", "session=s3cr3t; Path=/; HttpOnly");
    });
    m_server.ServeBytes("/home", "<html><body>Welcome</body></html>", Html());
    m_server.ServeBytes("/file.bin", m_video);

    std::unique_ptr<IBrowserView> view = CreateBrowserView(nullptr, false);
    ASSERT_NE(view, nullptr);
    QStringList completed;
    view->SetDocumentComplete([&](const QString& url) { completed << url; });
    view->Navigate(m_server.QUrlText("/signin"));
    ASSERT_TRUE(WaitFor([&] { return completed.contains(m_server.QUrlText("/home")); }));
    ASSERT_TRUE(WaitFor([] {
        for (const std::string& line : HttpCookies::All())
            if (line.find("session") != std::string::npos)
                return true;
        return false;
    }));

    EXPECT_EQ(m_task->Download(m_server.QUrlText("/file.bin"), m_folder.filePath(QStringLiteral("f.bin")), 0, true),
              DownloadOk);
    int carried = 0;
    for (const LoopbackRequest& request : m_server.Requests())
        if (request.path == "/file.bin" && request.Cookie("session") == "s3cr3t")
            ++carried;
    EXPECT_GT(carried, 0);
}

TEST_F(BrowserViewTest, TheWatchFindsAVideoThePlayerAsksForByScript)
{
    // Nothing in the markup names the video: only the running page asks for it.
    m_server.ServeBytes("/watch",
                        "<html><head><title>Clip</title></head><body><script>"
                        "fetch('/player/' + 'stream' + '.mp4', {headers: {Range: 'bytes=0-1'}});"
                        "</script></body></html>",
                        Html());
    m_task->SetVideoURL(m_server.QUrlText("/watch"));
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(WaitFor([&] { return m_receiver.m_ended; }));
    m_task->Stop();
    EXPECT_EQ(m_task->FileURL(), m_server.QUrlText("/player/stream.mp4"));
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(Sha256(ReadWholeFile(m_task->DstFileName())), Sha256(m_video));
}

TEST_F(BrowserViewTest, StopDuringTheWatchEndsItAtOnce)
{
    m_server.ServeBytes("/quiet", "<html><body>No video here</body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/quiet"));
    // An hour between polls: only the stop can end the watch's wait.
    m_task->SetWatchLimits({3600000, 4500});
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    // The analysis reads the page once; the hidden view loads it again.
    ASSERT_TRUE(WaitFor([&] { return m_server.RequestCount("/quiet") >= 2; }));
    m_task->Stop();
    EXPECT_FALSE(m_task->HasWorker());
    // The watch ends at the stop, long before its 4500 polls: a join that
    // waited for them would time the test out. Once joined, the worker has let
    // go of the task: only the test holds it.
    JoinRetiredWorkerThreads();
    m_task->AddRef();
    EXPECT_EQ(m_task->Release(), 1);
    EXPECT_EQ(m_task->Result(), 0);
}

TEST_F(BrowserViewTest, ABrowserThatCannotStartLeavesTheGenericAnalysisWorking)
{
    int asked = 0;
    SetBrowserViewFactory([&](QWidget*, bool) -> std::unique_ptr<IBrowserView> {
        ++asked;
        return nullptr;
    });
    EXPECT_EQ(CreateBrowserView(nullptr, true), nullptr);

    // A page without a video: the watch has no view and finds nothing.
    m_server.ServeBytes("/quiet", "<html><body>No video here</body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/quiet"));
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(WaitFor([&] { return m_receiver.m_ended; }));
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 0);
    EXPECT_EQ(asked, 1);

    // A page that names its video still downloads.
    m_server.ServeBytes("/page", "<html><body><video src=\"/player/stream.mp4\"></video></body></html>", Html());
    m_task->SetVideoURL(m_server.QUrlText("/page"));
    m_receiver.m_ended = false;
    m_task->StartDownload(&m_receiver, DownloadStart::Anew);
    ASSERT_TRUE(WaitFor([&] { return m_receiver.m_ended; }));
    m_task->Stop();
    EXPECT_EQ(m_task->Result(), 1);
    EXPECT_EQ(m_task->FileURL(), m_server.QUrlText("/player/stream.mp4"));
}

// The style sheet keeps what it learned of each widget until the widget's
// end tells it to forget: a view that hid its end from the toolkit left a
// dangling widget that the next colour style polished.
TEST_F(BrowserViewTest, AViewThatGoesLeavesNothingForTheStyleSheetToTripOn)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    const auto plain = qScopeGuard([application] { application->setStyleSheet(QString()); });
    application->setStyleSheet(QStringLiteral("QWidget { color: #101010; }"));
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        auto parent = std::make_unique<QWidget>();
        std::unique_ptr<IBrowserView> view = CreateBrowserView(parent.get(), hidden);
        ASSERT_NE(view, nullptr);
        view->Navigate(m_server.QUrlText("/expired.mp4"));
        parent->ensurePolished();
        QCoreApplication::processEvents();
        bool endSeen = false;
        QObject::connect(view->Widget(), &QObject::destroyed, application, [&endSeen] { endSeen = true; });
        view.reset();
        EXPECT_TRUE(endSeen) << "the view's end was hidden from those who watch it";
        // A new colour style polishes every widget the style sheet has seen.
        application->setStyleSheet(QStringLiteral("QWidget { color: #202020; }"));
    }
}
