/*
 * Runs the link dialog (CWebRequest) end to end against a loopback HTTP server and checks what it
 * leaves in its task. The fixture serves a watch page, its video and a thumbnail. It puts the
 * thumbnails in a temporary folder and swaps the browser sign-in for a counter, and TearDown
 * resets every global hook and store the tests touch. Each dialog test opens the dialog without
 * blocking, waits for `finished`, then checks the result, the Cancelled flag and the task's title,
 * file URL, size and thumbnail. The sign-in tests also drive the site sign-in pages, the cookie
 * store, the credentials dialog and the sign-up link opener.
 */
#include "web/WebRequest.h"

#include "web/BrowserView.h"
#include "web/HttpClient.h"
#include "web/SiteSignIn.h"
#include "web/VideoPageAnalysis.h"
#include "web/WebVideoAnalyzer.h"
#include "web/WebTask.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Serving options that label a route's bytes as UTF-8 HTML; every page route below passes them,
// while the video and thumbnail routes do not.
LoopbackServeOptions Html()
{
    LoopbackServeOptions options;
    options.contentType = "text/html; charset=utf-8";
    return options;
}

// The site whose downloads need the browser's sign-in: its pages ask for it
// until told otherwise, then name the file.
class CSignInSiteAnalyzer final : public CAnalyzerStub {
public:
    // m_file is the file address that GetFileUrl reports once the analysis no longer asks for
    // sign-in.
    explicit CSignInSiteAnalyzer(QString file) : m_file(std::move(file)) {}

    HRESULT GetServiceName(int, QString& name) override
    {
        name = QStringLiteral("YouTube");
        return S_OK;
    }
    // Counts every analysis, so a test can tell whether a second one ran after the sign-in. It
    // returns the page address unchanged and names kBrowserSignInService as the service.
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override
    {
        ++m_analyses;
        fetchUrl = pageUrl;
        serviceId = kBrowserSignInService;
        return S_OK;
    }
    HRESULT GetTitle(QString& title) override
    {
        title = QStringLiteral("Signed");
        return S_OK;
    }
    // Each out-pointer is written only when non-null; further false and found true report one
    // final file.
    HRESULT GetFileUrl(QString* url, bool* further, bool* found) override
    {
        if (url)
            *url = m_file;
        if (further)
            *further = false;
        if (found)
            *found = true;
        return S_OK;
    }
    // m_wantsSignIn starts true, so the first analysis always asks for sign-in; the table test's
    // runner then sets it to the case's siteAsksAgain.
    HRESULT NeedsLogin(bool& needsLogin) override
    {
        needsLogin = m_wantsSignIn.load();
        return S_OK;
    }

    const QString m_file;
    std::atomic<bool> m_wantsSignIn{true};
    std::atomic<int> m_analyses{0};
};

class WebRequestTest : public ::testing::Test {
protected:
    // Set once, before any test of the suite creates a web view: QtWebEngine runs without its
    // sandbox and without GPU use.
    static void SetUpTestSuite()
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    void SetUp() override
    {
        // The default analyzer is a yt-dlp runner pointed at a path that does not exist, so no
        // installed yt-dlp takes part in these tests.
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        CWebTask::SetThumbnailFolder(m_folder.filePath(QStringLiteral("thumbs")));
        // The video body is 32768 bytes; tests compare the task's FileSize with this length.
        m_video = MakeBytes(32 * 1024, 5);
        m_server.ServeBytes("/clip.mp4", m_video);
        m_server.ServeBytes("/thumb.jpg", MakeBytes(2000, 9));
        // The watch page supplies the title, a relative og:image thumbnail and a relative video
        // source; the first test expects both addresses resolved against this server.
        m_server.ServeBytes("/watch",
                            "<html><head><title>A clip</title><meta property=\"og:image\" content=\"/thumb.jpg\">"
                            "</head><body><video src=\"/clip.mp4\"></video></body></html>",
                            Html());
        // No browser opens for sign-in: the runner counts its calls and reports success. The first
        // test expects the count to stay zero.
        CWebRequest::SetSignInBrowserRunner([this](QWidget*) {
            ++m_browserSignIns;
            return true;
        });
    }
    void TearDown() override
    {
        // Lets any paused response go before the global hooks are reset.
        m_server.ReleasePauses();
        CWebRequest::SetSignInBrowserRunner(nullptr);
        SetAuthenticationRunner(nullptr);
        SetLinkOpener(nullptr);
        CWebTask::SetThumbnailFolder(QString());
        SetDefaultSiteAnalyzer(nullptr);
        RememberedSignIn() = {};
        SetSignInPages({});
        HttpCookies::Clear();
    }
    // Shows the dialog and waits for it to end by itself.
    static int RunToEnd(CWebRequest& dialog)
    {
        bool ended = false;
        // Connected before open() so that a dialog which finishes quickly is still seen. The
        // dialog's result is returned even when the wait times out, since EXPECT_TRUE does not
        // return early.
        QObject::connect(&dialog, &QDialog::finished, [&] { ended = true; });
        dialog.open();
        EXPECT_TRUE(WaitFor([&] { return ended; }));
        return dialog.result();
    }

    CLoopbackHttpServer m_server;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    std::string m_video;
    int m_browserSignIns = 0;
};

} // namespace

// The dialog shows three state radios with the second checked for a Waiting task. Clicking the
// third sets the task to Stopped at once, and the dialog then accepts by itself. Title, file URL
// and size come from the watch page, and the thumbnail is named after the title inside the thumbs
// folder.
TEST_F(WebRequestTest, RunsEveryStepAndKeepsTheChosenState)
{
    CWebRequest dialog;
    dialog.SetPageAddress(m_server.QUrlText("/watch"));
    dialog.Task()->SetState(WebTaskState::Waiting);
    bool ended = false;
    QObject::connect(&dialog, &QDialog::finished, [&] { ended = true; });
    dialog.open();
    const QList<QRadioButton*> radios = dialog.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[1]->isChecked());
    radios[2]->click();
    EXPECT_EQ(dialog.Task()->State(), WebTaskState::Stopped);
    ASSERT_TRUE(WaitFor([&] { return ended; }));

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Cancelled());
    CWebTask* task = dialog.Task();
    EXPECT_EQ(task->Title(), QStringLiteral("A clip"));
    EXPECT_EQ(task->FileURL(), m_server.QUrlText("/clip.mp4"));
    EXPECT_EQ(task->FileSize(), qint64(m_video.size()));
    EXPECT_EQ(task->DstThumbnailFileName(), m_folder.filePath(QStringLiteral("thumbs/A clip.jpg")));
    EXPECT_FALSE(task->HasWorker());
    EXPECT_EQ(m_browserSignIns, 0);
}

TEST_F(WebRequestTest, CancelDuringTheAnalysisEndsAtOnce)
{
    // The response stalls after its first 10 bytes (pauseMs -1), so the analysis is still fetching
    // when the cancel arrives.
    m_server.Route("/slow", [](const LoopbackRequest&) {
        LoopbackResponse response = LoopbackResponse::Html("<html><body>" + std::string(4000, 'x') + "</body></html>");
        response.pauseAfter = 10;
        response.pauseMs = -1;
        return response;
    });
    CWebRequest dialog;
    dialog.SetPageAddress(m_server.QUrlText("/slow"));
    QPushButton* cancel = dialog.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // The steps run inside the dialog's own waits: the user's click comes from there.
    QString status;
    QTimer user;
    // Polls every 10 ms until the server has seen a request for /slow, then records the status
    // text and clicks cancel once; stopping the timer keeps it from clicking twice.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (m_server.RequestCount("/slow") == 0)
            return;
        user.stop();
        status = dialog.StatusText();
        cancel->click();
    });
    user.start(10);
    bool ended = false;
    QObject::connect(&dialog, &QDialog::finished, [&] { ended = true; });
    dialog.open();
    ASSERT_TRUE(WaitFor([&] { return ended; }, 5000));
    // A user cancel must end the dialog within 5000 ms as Rejected with Cancelled set, and the
    // status seen must be the service search.
    EXPECT_TRUE(status.startsWith(QStringLiteral("video service searching"))) << status.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Cancelled());
}

TEST_F(WebRequestTest, ThePageWatchFindsTheFileTheAnalysisMissed)
{
    // No thumbnail and no video in the markup: the running page asks for it.
    m_server.ServeBytes("/scripted",
                        "<html><head><title>Scripted</title></head><body><script>"
                        "fetch('/' + 'clip' + '.mp4', {headers: {Range: 'bytes=0-1'}});</script></body></html>",
                        Html());
    // The watch the program installs at its start: the dialog runs the task's own.
    InstallBrowserWatch();
    // Resets the watch view factory even when an assertion leaves the test early.
    const auto uninstall = qScopeGuard([] { SetWebWatchViewFactory(nullptr); });
    CWebRequest dialog;
    dialog.SetPageAddress(m_server.QUrlText("/scripted"));
    EXPECT_EQ(RunToEnd(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.Task()->FileURL(), m_server.QUrlText("/clip.mp4"));
    EXPECT_EQ(dialog.Task()->FileSize(), qint64(m_video.size()));
    // The page has no og:image, so no thumbnail file name is set.
    EXPECT_TRUE(dialog.Task()->DstThumbnailFileName().isEmpty());
}

TEST_F(WebRequestTest, APageWithNothingToFindEndsWithoutTheCancelledFlag)
{
    // With no browser view, nothing runs the page's scripts, so the markup alone has no file to
    // offer.
    SetBrowserViewFactory([](QWidget*, bool) -> std::unique_ptr<IBrowserView> { return nullptr; });
    m_server.ServeBytes("/empty", "<html><body>Nothing</body></html>", Html());
    CWebRequest dialog;
    dialog.SetPageAddress(m_server.QUrlText("/empty"));
    EXPECT_EQ(RunToEnd(dialog), QDialog::Rejected);
    // A failed search rejects the dialog but leaves Cancelled false, which tells it apart from a
    // user cancel.
    EXPECT_FALSE(dialog.Cancelled());
    SetBrowserViewFactory(nullptr);
}

TEST_F(WebRequestTest, TheSiteSignInCarriesItsCookieToTheDownloads)
{
    // The sign-in page posts its form on load; /login answers with a redirect to /home that sets
    // the SID cookie.
    m_server.ServeBytes("/signin",
                        "<html><body onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"/login\">"
                        "<input name=\"user\" value=\"ann\"></form></body></html>",
                        Html());
    m_server.Route("/login", [](const LoopbackRequest&) {
        return LoopbackResponse::Redirect("/home").Header("Set-Cookie", "SID=abc123; Path=/");
    });
    m_server.ServeBytes("/home", "<html><body>Welcome</body></html>", Html());
    // Settings: the site's pages where the test's server has them. The home
    // page is known whatever the letters' case.
    EXPECT_EQ(SignInPages().home, QStringLiteral("https://www.youtube.com/"));
    CSignInPages pages;
    pages.signIn = m_server.QUrlText("/signin");
    pages.home = m_server.QUrlText("/HOME");
    SetSignInPages(pages);

    CInetBrowser browser;
    // Rejects the browser after 20 s, so a sign-in that never reaches the home page fails instead
    // of hanging.
    QTimer::singleShot(20000, &browser, &QDialog::reject);
    EXPECT_EQ(browser.exec(), QDialog::Accepted);
    // Waits until the shared cookie store holds the SID line set by /login.
    ASSERT_TRUE(WaitFor([] {
        for (const std::string& line : HttpCookies::All())
            if (line.find("SID") != std::string::npos)
                return true;
        return false;
    }));

    CWebRequest dialog;
    dialog.SetPageAddress(m_server.QUrlText("/watch"));
    EXPECT_EQ(RunToEnd(dialog), QDialog::Accepted);
    bool carried = false;
    // Passes only when the download of /clip.mp4 sent SID=abc123, the value from the sign-in.
    for (const LoopbackRequest& request : m_server.Requests())
        carried = carried || (request.path == "/clip.mp4" && request.Cookie("SID") == "abc123");
    EXPECT_TRUE(carried);
}

TEST_F(WebRequestTest, TheSiteSignInIsShownOnceAndAnyOtherEndCancels)
{
    struct Case {
        const char* name;
        bool browserOk;         // the sign-in reached the site's home page
        bool cancelWhileShown;  // the user cancelled the link dialog meanwhile
        bool siteAsksAgain;     // the analysis after the sign-in still wants it
        int analyses;
        int result;
    };
    // Worked cases: in "signed in" the first analysis asks and the runner clears the flag, so a
    // second analysis finds the file (2 analyses, Accepted). In "asked a second time" the flag
    // stays set after that second analysis, and the sign-in is not shown again (Rejected). A
    // failed browser or a reject from inside the runner stops after the first analysis.
    const Case cases[] = {
        {"signed in", true, false, false, 2, QDialog::Accepted},
        {"asked a second time", true, false, true, 2, QDialog::Rejected},
        {"sign-in closed", false, false, false, 1, QDialog::Rejected},
        {"link dialog cancelled meanwhile", true, true, false, 1, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto site = std::make_shared<CSignInSiteAnalyzer>(m_server.QUrlText("/clip.mp4"));
        int shown = 0;
        // parent is the CWebRequest being run, which lets the runner reject it while the sign-in
        // is shown. The runner also sets what the next analysis will report.
        CWebRequest::SetSignInBrowserRunner([&](QWidget* parent) {
            ++shown;
            site->m_wantsSignIn = c.siteAsksAgain;
            if (c.cancelWhileShown)
                static_cast<CWebRequest*>(parent)->reject();
            return c.browserOk;
        });
        CWebRequest dialog;
        dialog.SetPageAddress(m_server.QUrlText("/watch"));
        dialog.Task()->SetAnalyzer(site);
        EXPECT_EQ(RunToEnd(dialog), c.result);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(site->m_analyses.load(), c.analyses);
        // Cancelled is set whenever the dialog is not accepted, including a failed or repeated
        // sign-in.
        EXPECT_EQ(dialog.Cancelled(), c.result != QDialog::Accepted);
        EXPECT_FALSE(dialog.Task()->HasWorker());
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(dialog.Task()->Service(), kBrowserSignInService);
            EXPECT_EQ(dialog.Task()->FileSize(), qint64(m_video.size()));
        }
    }
}

// With the checkbox cleared, only the login is remembered and the next dialog starts with it and
// an empty password. With it checked the password is kept too, and a rejected dialog leaves the
// stored login unchanged.
TEST(SiteSignIn, RemembersTheLoginAndThePasswordOnlyWhenAsked)
{
    {
        CAuthentication dialog;
        auto edits = dialog.findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        edits[0]->setText(QStringLiteral("ann"));
        edits[1]->setText(QStringLiteral("pw"));
        EXPECT_EQ(edits[1]->echoMode(), QLineEdit::Password);
        dialog.findChild<QCheckBox*>()->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.Password(), QStringLiteral("pw"));
    }
    CAuthentication again;
    auto edits = again.findChildren<QLineEdit*>();
    EXPECT_EQ(edits[0]->text(), QStringLiteral("ann"));
    EXPECT_TRUE(edits[1]->text().isEmpty());
    edits[1]->setText(QStringLiteral("pw2"));
    again.findChild<QCheckBox*>()->setChecked(true);
    again.accept();
    EXPECT_EQ(RememberedSignIn().password, QStringLiteral("pw2"));
    // Cancel remembers nothing.
    CAuthentication cancelled;
    cancelled.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("bob"));
    cancelled.reject();
    EXPECT_EQ(RememberedSignIn().login, QStringLiteral("ann"));
    RememberedSignIn() = {};
}

TEST(SiteSignIn, GivesCredentialsOnlyToHttpsPagesAndOpensOnlyWebLinks)
{
    int asked = 0;
    // The runner fills in a login and accepts, and it counts how often credentials were actually
    // asked for.
    SetAuthenticationRunner([&](CAuthentication& dialog) {
        ++asked;
        dialog.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("ann"));
        dialog.accept();
        return true;
    });
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const SiteSignIn signIn = MakeAuthenticationSignIn(nullptr, cancelled);
    QString login;
    QString password;
    // A plain-http page gets NotSecure without the dialog being shown; only the https request
    // raises the count.
    EXPECT_EQ(signIn(QStringLiteral("http://site.example/v"), QString(), login, password), SignInAnswer::NotSecure);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(signIn(QStringLiteral("https://site.example/v"), QString(), login, password), SignInAnswer::Given);
    EXPECT_EQ(login, QStringLiteral("ann"));
    // Once the shared cancel flag is set, the sign-in answers Refused without asking, so the count
    // stays at 1.
    cancelled->store(true);
    EXPECT_EQ(signIn(QStringLiteral("https://site.example/v"), QString(), login, password), SignInAnswer::Refused);
    EXPECT_EQ(asked, 1);
    SetAuthenticationRunner(nullptr);
    RememberedSignIn() = {};

    QStringList opened;
    SetLinkOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // Script, file, empty and ftp links are all refused and never reach the opener; only the https
    // link is passed on.
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "", "ftp://x.example/"})
        EXPECT_FALSE(OpenSignUpLink(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(OpenSignUpLink(QStringLiteral("https://site.example/signup")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://site.example/signup")});
    SetLinkOpener(nullptr);
}
