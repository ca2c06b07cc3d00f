/*
 * Drives AnalyseVideoPage against a loopback HTTP server, either with a scripted analyser that
 * answers from a table keyed by page address and logs what it is asked, or with CWebVideoService
 * applying its own page rules. Each test routes pages on the server, scripts what the analyser
 * reports, runs the analysis into one CVideoPageFields with a stop flag, and checks the fields,
 * the server's request counts and the analyser's logs. The cases cover links and further pages,
 * loops and the bound of twenty pages, sign-in answers, piecewise reading and its size bound,
 * network failures and their reasons, charsets, and links that answer with a file.
 */
#include "web/VideoPageAnalysis.h"

#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "web/WebTestSupport.h"
#include "web/WebVideoAnalyzer.h"
#include "web/WebVideoService.h"
#include "web/YtDlpRunner.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// What the scripted analyser says about one page.
struct ScriptedPage {
    // Id that AnalyzeUrl reports for the page; 0 is an unknown site.
    int service = 0;
    // Addresses handed out through GetLinkCount and GetLink.
    QStringList links;
    // The video file's address, or, when further is set, the next page to read.
    QString fileUrl;
    // Set when fileUrl names another page to read instead of a file.
    bool further = false;
    // With further set, decides whether the next page is also passed to AnalyzeUrl (see
    // AFurtherPageIsReadAndIdentifiedOnlyWhenFound).
    bool found = false;
    // Makes AnalyzePage report done on every call, so reading ends after the first piece.
    bool doneAtFirstPiece = false;
    // Makes NeedsLogin report true until SetCredentials has given a password.
    bool wantsLogin = false;
    QString title;
};

// A page whose file the analyser knows.
ScriptedPage FileAt(const QString& fileUrl, int service = 0)
{
    // The page itself holds the file: found is set and further is not.
    ScriptedPage page;
    page.service = service;
    page.fileUrl = fileUrl;
    page.found = true;
    return page;
}

// A page that leads to another one.
ScriptedPage FurtherTo(const QString& page, bool found)
{
    // The page leads on to page; found decides whether that page gets identified.
    ScriptedPage script;
    script.fileUrl = page;
    script.further = true;
    script.found = found;
    return script;
}

// An analyser that answers from a script and records what it was asked.
class CScriptedAnalyzer final : public CAnalyzerStub {
public:
    // Builds the name from the id, so a test can tell which id it came from, such as "Site 31".
    HRESULT GetServiceName(int serviceId, QString& name) override
    {
        name = QStringLiteral("Site %1").arg(serviceId);
        return S_OK;
    }
    HRESULT GetSignUpUrl(int, QString& url) override
    {
        url = QStringLiteral("https://signup.example/");
        return S_OK;
    }
    // Logs every address passed for identification; the fetch address is the page itself, and
    // unscripted pages get id 0.
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override
    {
        m_identified.append(pageUrl);
        fetchUrl = pageUrl;
        serviceId = m_pages.value(pageUrl).service;
        return S_OK;
    }
    // m_seen keeps only the size from the last call for each page, and the tests expect it to
    // reach the page's whole length, so each call gets the text read so far; m_handed keeps every
    // call's size in order.
    HRESULT AnalyzePage(const QString& pageUrl, const QString& text, bool& done) override
    {
        m_current = pageUrl;
        m_handed.append(text.size());
        m_seen[pageUrl] = text.size();
        if (text.size() >= 32)
            m_tail = text.right(32);
        // The script alone decides done; a page without a script is never done early.
        done = m_pages.value(pageUrl).doneAtFirstPiece;
        return S_OK;
    }
    // Logged as "links" so a test can check that links are asked before the file.
    HRESULT GetLinkCount(int& count) override
    {
        m_afterPage.append(QStringLiteral("links"));
        count = static_cast<int>(Page().links.size());
        return S_OK;
    }
    HRESULT GetLink(int index, QString& url) override
    {
        url = Page().links.value(index);
        return S_OK;
    }
    HRESULT GetTitle(QString& title) override
    {
        title = Page().title;
        return S_OK;
    }
    // Only a call that asks for the address is logged as "file"; calls that pass null for it, to
    // read only the flags, leave no record.
    HRESULT GetFileUrl(QString* url, bool* further, bool* found) override
    {
        if (url) {
            m_afterPage.append(QStringLiteral("file"));
            *url = Page().fileUrl;
        }
        if (further)
            *further = Page().further;
        if (found)
            *found = Page().found;
        return S_OK;
    }
    // A javascript: address, which the analysis must not keep as the thumbnail.
    HRESULT GetThumbnailUrl(QString& url) override
    {
        url = QStringLiteral("javascript:thumb()");
        return S_OK;
    }
    // Once SetCredentials has given a password, the same page stops asking, which lets an accepted
    // sign-in go on.
    HRESULT NeedsLogin(bool& needsLogin) override
    {
        needsLogin = Page().wantsLogin && m_password.isEmpty();
        return S_OK;
    }
    HRESULT SetCredentials(const QString& login, const QString& password) override
    {
        m_login = login;
        m_password = password;
        return S_OK;
    }
    // Answers for the page last handed to AnalyzePage; a page without a script gives a default
    // entry with nothing found.
    ScriptedPage Page() const { return m_pages.value(m_current); }

    // Keyed by the full address that Url builds, so scripts must use Url(path) as well.
    QMap<QString, ScriptedPage> m_pages;
    QString m_current;
    // Order in which AnalyzeUrl saw pages.
    QStringList m_identified;
    QList<qsizetype> m_handed;
    QMap<QString, qsizetype> m_seen;
    QString m_tail;
    // Log of "links" and "file" requests made after a page was read.
    QStringList m_afterPage;
    QString m_login;
    QString m_password;
};

class VideoPageAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs the loopback server, so nothing runs if it failed to start.
        ASSERT_TRUE(m_server.IsListening());
    }

    QString Url(const char* path) const { return m_server.QUrlText(path); }
    // The HTML is captured by value, since the route outlives this call.
    void Page(const char* path, const std::string& html) { m_server.Route(path, [html](const LoopbackRequest&) {
        return LoopbackResponse::Html(html);
    }); }
    // Returns a reference to the entry, creating it, so an assignment and later field changes land
    // in the same script.
    ScriptedPage& Script(const char* path) { return m_analyzer->m_pages[Url(path)]; }

    // Uses the scripted analyser unless another is given; m_fields and m_stop carry over between
    // calls in a test unless a test resets them.
    bool Analyse(const QString& address, const SiteSignIn& signIn = {}, std::shared_ptr<IWebVideoAnalyzer> analyzer = {})
    {
        if (!analyzer)
            analyzer = m_analyzer;
        return AnalyseVideoPage(analyzer, address, m_fields, m_stop, signIn);
    }

    CLoopbackHttpServer m_server;
    // The analysis fails once a test sets m_connected to false (see
    // ALostConnectionFailsEvenWithAnAddress).
    CFakeConnectionState m_connection;
    std::shared_ptr<CScriptedAnalyzer> m_analyzer = std::make_shared<CScriptedAnalyzer>();
    CVideoPageFields m_fields;
    // Set by the analysis when the whole task should stop, as after a refused sign-in; tests clear
    // it before the next call.
    std::atomic<bool> m_stop{false};
};

} // namespace

TEST_F(VideoPageAnalysis, AnUnknownSiteKeepsItsNameAndIsStillRead)
{
    Page("/a", "<html>page a</html>");
    Script("/a") = FileAt(QStringLiteral("http://cdn.example/a.flv"));
    Script("/a").title = QStringLiteral("A");
    m_fields.serviceName = QStringLiteral("Before");
    // Id 0 leaves serviceName as it was, while videoUrl becomes the page address and the page is
    // fetched once.
    EXPECT_TRUE(Analyse(Url("/a")));
    EXPECT_EQ(m_fields.service, 0);
    EXPECT_EQ(m_fields.serviceName, QStringLiteral("Before"));
    EXPECT_EQ(m_fields.videoUrl, Url("/a"));
    EXPECT_EQ(m_fields.fileUrl, QStringLiteral("http://cdn.example/a.flv"));
    EXPECT_EQ(m_fields.title, QStringLiteral("A"));
    // Only web addresses are kept.
    EXPECT_TRUE(m_fields.thumbnailUrl.isEmpty());
    EXPECT_EQ(m_server.RequestCount("/a"), 1);

    // With a known id the name comes from GetServiceName.
    Script("/a").service = 31;
    EXPECT_TRUE(Analyse(Url("/a")));
    EXPECT_EQ(m_fields.service, 31);
    EXPECT_EQ(m_fields.serviceName, QStringLiteral("Site 31"));
}

TEST_F(VideoPageAnalysis, TheFirstOfTwoLinksIsReadNextAndTheSecondStays)
{
    Page("/list", "<html>list</html>");
    Page("/one", "<html>one</html>");
    // Only the first link is read; the second web link is kept as furtherLinks and the mailto:
    // link is dropped.
    Script("/list").links = {Url("/one"), Url("/two"), QStringLiteral("mailto:someone@example")};
    Script("/one") = FileAt(QStringLiteral("http://cdn.example/1.mp4"), 164);
    EXPECT_TRUE(Analyse(Url("/list")));
    EXPECT_EQ(m_fields.fileUrl, QStringLiteral("http://cdn.example/1.mp4"));
    EXPECT_EQ(m_fields.furtherLinks, QStringList{Url("/two")});
    EXPECT_EQ(m_analyzer->m_identified, QStringList({Url("/list"), Url("/one")}));
    // The service is that of the page that gave the file, not of the list.
    EXPECT_EQ(m_fields.service, 164);
    EXPECT_EQ(m_server.RequestCount("/two"), 0);
}

TEST_F(VideoPageAnalysis, AFurtherPageIsReadAndIdentifiedOnlyWhenFound)
{
    Page("/p1", "<html>1</html>");
    Page("/p2", "<html>2</html>");
    Page("/p3", "<html>3</html>");
    Script("/p1") = FurtherTo(Url("/p2"), false);
    Script("/p2") = FurtherTo(Url("/p3"), true);
    Script("/p3") = FileAt(QStringLiteral("https://cdn.example/3.wmv"));
    // /p2 is read but not identified, because its script says not found; /p3 is identified, so
    // only /p1 and /p3 reach AnalyzeUrl.
    EXPECT_TRUE(Analyse(Url("/p1")));
    EXPECT_EQ(m_fields.fileUrl, QStringLiteral("https://cdn.example/3.wmv"));
    EXPECT_EQ(m_analyzer->m_identified, QStringList({Url("/p1"), Url("/p3")}));
    EXPECT_EQ(m_server.RequestCount("/p2"), 1);
}

TEST_F(VideoPageAnalysis, PagesThatLeadBackOrOnForeverEnd)
{
    Page("/self", "<html>self</html>");
    Script("/self").links = {Url("/self")};
    // An address already read is not fetched again, and the failure does not set the stop flag.
    EXPECT_FALSE(Analyse(Url("/self")));
    EXPECT_FALSE(m_stop);
    EXPECT_EQ(m_server.RequestCount("/self"), 1);

    // A chain of pages, each leading to the next: twenty are read.
    for (int i = 0; i < 30; ++i) {
        const std::string path = "/chain/" + std::to_string(i);
        Page(path.c_str(), "<html>chain</html>");
        // The last page links to /chain/30, which is never routed, but the bound of twenty pages
        // ends the chain first.
        Script(path.c_str()) = FurtherTo(Url(("/chain/" + std::to_string(i + 1)).c_str()), false);
    }
    EXPECT_FALSE(Analyse(Url("/chain/0")));
    int read = 0;
    for (int i = 0; i < 30; ++i)
        read += m_server.RequestCount("/chain/" + std::to_string(i));
    EXPECT_EQ(read, 20);
}

// Each step reuses the same scripted page through the reference page.
TEST_F(VideoPageAnalysis, SignInNeeds)
{
    Page("/private", "<html>private</html>");
    ScriptedPage& page = Script("/private");
    page = FileAt(QStringLiteral("https://cdn.example/p.mp4"), 180);
    page.wantsLogin = true;
    int asked = 0;
    QString askedPage;
    QString askedSignUp;
    const SiteSignIn refuse = [&](const QString& shown, const QString& signUp, QString&, QString&) {
        ++asked;
        askedPage = shown;
        askedSignUp = signUp;
        return SignInAnswer::Refused;
    };

    // The site whose sign-in only the browser gives: no dialog, the task stops.
    EXPECT_FALSE(Analyse(Url("/private"), refuse));
    // Id 180 gives needPassword 1 and sets stop without calling the callback.
    EXPECT_EQ(m_fields.needPassword, 1);
    EXPECT_TRUE(m_stop);
    EXPECT_EQ(asked, 0);

    // Another site: the dialog, refused.
    m_stop = false;
    m_fields = {};
    // With id 31 the callback gets the page address and the address from GetSignUpUrl; a refusal
    // sets stop and leaves needPassword at 0.
    page.service = 31;
    EXPECT_FALSE(Analyse(Url("/private"), refuse));
    EXPECT_TRUE(m_stop);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedPage, Url("/private"));
    EXPECT_EQ(askedSignUp, QStringLiteral("https://signup.example/"));
    EXPECT_EQ(m_fields.needPassword, 0);

    // Accepted: the analyser gets the login and the same piece again.
    m_stop = false;
    // Cleared so the first two sizes belong to this run: after the credentials the same piece is
    // handed again, so both sizes match.
    m_analyzer->m_handed.clear();
    const SiteSignIn accept = [](const QString&, const QString&, QString& login, QString& password) {
        login = QStringLiteral("me");
        password = QStringLiteral("secret");
        return SignInAnswer::Given;
    };
    EXPECT_TRUE(Analyse(Url("/private"), accept));
    EXPECT_FALSE(m_fields.signInNeedsHttps);
    EXPECT_EQ(m_analyzer->m_password, QStringLiteral("secret"));
    ASSERT_GE(m_analyzer->m_handed.size(), 2);
    EXPECT_EQ(m_analyzer->m_handed[0], m_analyzer->m_handed[1]);

    // A login that would go over plain HTTP: the analysis ends without the
    // user's refusal, saying why, and nothing more is read or asked.
    m_fields = {};
    m_analyzer->m_password.clear();
    m_analyzer->m_handed.clear();
    m_analyzer->m_afterPage.clear();
    int insecure = 0;
    const SiteSignIn notSecure = [&](const QString&, const QString&, QString&, QString&) {
        ++insecure;
        return SignInAnswer::NotSecure;
    };
    // NotSecure fails without setting stop, flags signInNeedsHttps, passes no password, and asks
    // neither links nor file.
    EXPECT_FALSE(Analyse(Url("/private"), notSecure));
    EXPECT_TRUE(m_fields.signInNeedsHttps);
    EXPECT_FALSE(m_stop) << "not the user's cancel";
    EXPECT_EQ(insecure, 1);
    EXPECT_TRUE(m_fields.fileUrl.isEmpty());
    EXPECT_TRUE(m_analyzer->m_password.isEmpty());
    EXPECT_TRUE(m_analyzer->m_afterPage.isEmpty()) << "no file is taken from a page that wants a login";
}

TEST_F(VideoPageAnalysis, WithoutDoneTheWholePageIsReadThenLinksAndFileAreAsked)
{
    // "<html>" is 6 bytes; 500 rounds of 10 reach 5006, and "</html>" makes 5013 bytes, several
    // pieces of at most 1024.
    std::string html = "<html>";
    while (html.size() < 5000)
        html += "0123456789";
    html += "</html>";
    Page("/long", html);
    Script("/long") = FileAt(QStringLiteral("http://cdn.example/l.mp4"));
    EXPECT_TRUE(Analyse(Url("/long")));
    EXPECT_EQ(m_analyzer->m_seen.value(Url("/long")), qsizetype(html.size()));
    // Links are asked before the file, each once, and only after the whole page was read.
    EXPECT_EQ(m_analyzer->m_afterPage, QStringList({QStringLiteral("links"), QStringLiteral("file")}));

    // Done at the first piece: reading ends there.
    Script("/long").doneAtFirstPiece = true;
    m_analyzer->m_seen.clear();
    EXPECT_TRUE(Analyse(Url("/long")));
    // Done at the first piece means no more than one piece of at most 1024 bytes was read.
    EXPECT_LE(m_analyzer->m_seen.value(Url("/long")), 1024);
}

TEST_F(VideoPageAnalysis, ALostConnectionFailsEvenWithAnAddress)
{
    LoopbackServeOptions drop;
    drop.contentType = "text/html";
    // The connection breaks after 3000 of 10000 bytes, and the analysis fails although the script
    // would give a file; this is not a user's cancel, so stop stays clear.
    drop.dropAfter = 3000;
    m_server.ServeBytes("/dropped", std::string(10000, 'x'), drop);
    Script("/dropped") = FileAt(QStringLiteral("http://cdn.example/d.mp4"));
    EXPECT_FALSE(Analyse(Url("/dropped")));
    EXPECT_FALSE(m_stop);

    // So does a computer that went offline.
    Page("/fine", "<html>fine</html>");
    Script("/fine") = FileAt(QStringLiteral("http://cdn.example/f.mp4"));
    m_connection.m_connected = false;
    EXPECT_FALSE(Analyse(Url("/fine")));
}

TEST_F(VideoPageAnalysis, APageBeyondTheBoundIsReadNoFurther)
{
    const std::string head = "<html><title>big</title>";
    // Over 9 MiB of padding puts the video tag past the 8 MiB reading bound.
    std::string html = head + std::string(9 * 1024 * 1024, ' ') + "<video src=\"/late.mp4\"></video></html>";
    LoopbackServeOptions options;
    options.contentType = "text/html";
    m_server.ServeBytes("/big", html, options);
    Script("/big") = FileAt(QStringLiteral("http://cdn.example/b.mp4"));
    EXPECT_TRUE(Analyse(Url("/big")));
    const qsizetype seen = m_analyzer->m_seen.value(Url("/big"));
    EXPECT_GE(seen, 8 * 1024 * 1024);
    // Reading stops at 8 MiB, overshooting by less than two pieces.
    EXPECT_LT(seen, 8 * 1024 * 1024 + 2048);

    // Our own rules never see the video past the bound.
    auto service = std::make_shared<CWebVideoService>(nullptr);
    EXPECT_FALSE(Analyse(Url("/big"), {}, service));
    // The title, in the head before the bound, is still found.
    EXPECT_EQ(m_fields.title, QStringLiteral("big"));
}

TEST_F(VideoPageAnalysis, RefusesWhatItCannotOrMayNotFetch)
{
    // A null analyser fails at once.
    EXPECT_FALSE(AnalyseVideoPage(nullptr, Url("/a"), m_fields, m_stop, {}));
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Analyse(QString::fromLatin1(address)));
    }
    // Addresses that are not http or https, and the empty one, are refused before any request.
    EXPECT_TRUE(m_server.Requests().empty());
    // Nobody listens at port 9 of the loopback.
    EXPECT_FALSE(Analyse(QStringLiteral("http://127.0.0.1:9/page.html")));
}

TEST_F(VideoPageAnalysis, APageThatCannotBeReadTellsWhy)
{
    // Each route produces one way a page fails: a 404, a redirect to itself, an answer after 600
    // ms, and below a pause and a drop after 100 bytes.
    m_server.Route("/missing", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>gone</html>", 404); });
    m_server.Route("/loop", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/loop"); });
    m_server.Route("/silent", [](const LoopbackRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return LoopbackResponse::Html("<html>late</html>");
    });
    Page("/fine", "<html><title>fine</title></html>");
    // A page that reads well but leads to one that does not: that one is named.
    Page("/leads", "<html><head><meta property=\"og:video\" content=\"" + m_server.Url("/loop") +
                       "\"></head></html>");
    // Pages whose body breaks off after its first bytes.
    const std::string begun = "<html><head><title>Begun</title></head><body>" + std::string(4000, ' ') + "</body></html>";
    LoopbackServeOptions stalls;
    stalls.contentType = "text/html";
    stalls.pauseAfter = 100;
    m_server.ServeBytes("/stalls", begun, stalls);
    LoopbackServeOptions drops;
    drops.contentType = "text/html";
    drops.dropAfter = 100;
    m_server.ServeBytes("/drops", begun, drops);
    const struct {
        const char* path;
        // The reasons are those of the HTTP transfer, taken as they are.
        const char* reason;   // empty: the page was read
        const char* failedAt; // the page the reason is about
    } cases[] = {
        {"/missing", "HTTP 404 Not Found", "/missing"},
        {"/loop", "Number of redirects hit maximum amount", "/loop"},
        {"/silent", "Timeout was reached", "/silent"},
        {"/stalls", "Timeout was reached", "/stalls"},
        {"/drops", "Transferred a partial file", "/drops"},
        {"/leads", "Number of redirects hit maximum amount", "/loop"},
        {"/fine", "", nullptr},
    };
    CVideoPageLimits limits;
    // 200 ms is below both the 600 ms delay and the pause of /stalls, so both end in a timeout.
    limits.stallLimitMs = 200;
    auto service = std::make_shared<CWebVideoService>(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Preset so each case shows that pageError is replaced every run, even with an empty text
        // for /fine.
        m_fields.pageError = QStringLiteral("left over");
        // Even /fine fails, since it has no video, yet it gives no reason.
        EXPECT_FALSE(AnalyseVideoPage(service, Url(c.path), m_fields, m_stop, {}, limits));
        EXPECT_EQ(m_fields.pageError, QString::fromLatin1(c.reason));
        EXPECT_EQ(m_fields.pageErrorAddress, c.failedAt ? Url(c.failedAt) : QString());
        // No network failure sets the stop flag.
        EXPECT_FALSE(m_stop);
    }
}

TEST_F(VideoPageAnalysis, OurRulesFindTheVideoOfALoopbackPage)
{
    Page("/watch/7", R"(<html><head><title>Several candidates</title>
        <meta property="og:image" content="/thumbs/7.jpg">
        <meta property="og:video:url" content="../media/declared.mp4"></head>
        <body><video src="/media/trailer.flv"></video><a href="/media/other.wmv">other</a></body></html>)");
    auto service = std::make_shared<CWebVideoService>(nullptr);
    EXPECT_TRUE(Analyse(Url("/watch/7"), {}, service));
    EXPECT_EQ(m_fields.service, 0);
    EXPECT_EQ(m_fields.serviceName, QStringLiteral("Unknown"));
    // The declared og:video:url wins over the <video> and <a> candidates, and
    // "../media/declared.mp4" resolved against /watch/7 gives /media/declared.mp4.
    EXPECT_EQ(m_fields.fileUrl, Url("/media/declared.mp4"));
    EXPECT_EQ(m_fields.thumbnailUrl, Url("/thumbs/7.jpg"));
    EXPECT_EQ(m_fields.title, QStringLiteral("Several candidates"));
    QVariant type;
    service->GetStreamType(type);
    // The stream type follows the .mp4 extension of the chosen file.
    EXPECT_EQ(type.toInt(), kWebStreamMp4);

    // A video served under an address without an extension: its content type says so.
    LoopbackServeOptions flv;
    flv.contentType = "video/x-flv";
    m_server.ServeBytes("/get", "FLV\x01\x05" + std::string(4000, '\0'), flv);
    // With no extension in the address, fileUrl stays the address itself, query included, and the
    // type comes from video/x-flv.
    EXPECT_TRUE(Analyse(Url("/get") + QStringLiteral("?id=5"), {}, service));
    EXPECT_EQ(m_fields.fileUrl, Url("/get") + QStringLiteral("?id=5"));
    service->GetStreamType(type);
    EXPECT_EQ(type.toInt(), kWebStreamFlv);
}

TEST_F(VideoPageAnalysis, DecodesThePageByItsCharset)
{
    // "Привет мир" in windows-1251, named in the Content-Type.
    m_server.Route("/cp1251", [](const LoopbackRequest&) {
        LoopbackResponse response;
        response.body = "<html><title>\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0</title><video src=\"v.mp4\"></video></html>";
        response.Header("Content-Type", "text/html; charset=windows-1251");
        return response;
    });
    auto service = std::make_shared<CWebVideoService>(nullptr);
    EXPECT_TRUE(Analyse(Url("/cp1251"), {}, service));
    EXPECT_EQ(m_fields.title, QStringLiteral("Привет мир"));

    // A UTF-8 title of two-byte letters behind an odd number of bytes:
    // pieces of 1024 bytes end in the middle of a letter.
    const std::string letters = [] {
        std::string text;
        for (int i = 0; i < 1500; ++i)
            text += "\xd1\x91"; // ё
        return text;
    }();
    // The 1500 letters take 3000 bytes, so the title spans several 1024-byte pieces and must come
    // out whole.
    Page("/utf8", "<html><title>x" + letters + "</title><video src=\"v.mp4\"></video></html>");
    EXPECT_TRUE(Analyse(Url("/utf8"), {}, service));
    EXPECT_EQ(m_fields.title, QStringLiteral("x") + QString(1500, QChar(u'ё')));

    // A page whose Content-Type names no charset is read as UTF-8, as a
    // plain file server sends pages written today.
    m_server.Route("/bare", [](const LoopbackRequest&) {
        LoopbackResponse response;
        response.body = "<html><title>Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac</title>"
                        "<video src=\"v.mp4\"></video></html>";
        response.Header("Content-Type", "text/html");
        return response;
    });
    EXPECT_TRUE(Analyse(Url("/bare"), {}, service));
    EXPECT_EQ(m_fields.title, QStringLiteral("Café déjà vu — 日本"));
}

TEST_F(VideoPageAnalysis, ANulByteInThePageHidesNoLinkBehindIt)
{
    // The length 66 is given because the pointer constructor would stop at the NUL; 23 bytes come
    // before the NUL's end and 43 after.
    Page("/nul", std::string("<html><title>t</title>\0<video src=\"/after-nul.mp4\"></video></html>", 66));
    auto service = std::make_shared<CWebVideoService>(nullptr);
    EXPECT_TRUE(Analyse(Url("/nul"), {}, service));
    EXPECT_EQ(m_fields.fileUrl, Url("/after-nul.mp4"));
}

TEST_F(VideoPageAnalysis, ALinkIsTakenForWhatAnswersAtIt)
{
    auto service = std::make_shared<CWebVideoService>(nullptr);
    LoopbackServeOptions mp4;
    mp4.contentType = "video/mp4";
    // The file's name holds an escaped space, which the title shows decoded.
    m_server.ServeBytes("/files/Holiday%20clip.mp4", std::string(4000, '\0'), mp4);

    // A link that redirects to the file is named by the file, not by itself.
    m_server.Route("/go", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/files/Holiday%20clip.mp4"); });
    EXPECT_TRUE(Analyse(Url("/go") + QStringLiteral("?id=5"), {}, service));
    // fileUrl stays the link given, while the title comes from the redirect target's file name
    // without its extension.
    EXPECT_EQ(m_fields.fileUrl, Url("/go") + QStringLiteral("?id=5"));
    EXPECT_EQ(m_fields.title, QStringLiteral("Holiday clip"));

    // A server's own name for the file wins over the address.
    m_server.Route("/download.mp4", [](const LoopbackRequest&) {
        LoopbackResponse response;
        response.body = std::string(4000, '\0');
        response.Header("Content-Type", "application/octet-stream");
        // The Content-Disposition file name, less its extension, wins over the address as the
        // title.
        response.Header("Content-Disposition", "attachment; filename=\"Evening news.mp4\"");
        return response;
    });
    EXPECT_TRUE(Analyse(Url("/download.mp4") + QStringLiteral("?id=7"), {}, service));
    EXPECT_EQ(m_fields.title, QStringLiteral("Evening news"));

    // An address that looks like a file but answers with a page is read as one.
    Page("/watch/clip.mp4", R"(<html><head><title>The page's own title</title>
        <meta property="og:video" content="/files/Holiday%20clip.mp4"></head></html>)");
    // The .mp4 address answers with HTML, so it is read as a page and its og:video and title are
    // used.
    EXPECT_TRUE(Analyse(Url("/watch/clip.mp4"), {}, service));
    EXPECT_EQ(m_fields.fileUrl, Url("/files/Holiday%20clip.mp4"));
    EXPECT_EQ(m_fields.title, QStringLiteral("The page's own title"));

    // A file that is gone answers with an error page: still a file, whose
    // download tells the status.
    EXPECT_TRUE(Analyse(Url("/gone/clip.mp4"), {}, service));
    EXPECT_EQ(m_fields.fileUrl, Url("/gone/clip.mp4"));
}

namespace {

// The site program, for a page whose video it gives only to a signed-in user.
class CSignInSite final : public ISiteAnalyzer {
public:
    bool IsAvailable() override { return true; }
    // Counts calls and always reports a login as needed, with no media.
    CSiteMedia Analyze(const QString&, bool, const QString&, const QString&, const std::atomic<bool>*) override
    {
        ++m_asked;
        CSiteMedia media;
        media.needsLogin = true;
        return media;
    }
    int m_asked = 0;
};

} // namespace

TEST_F(VideoPageAnalysis, ASiteWithoutRulesThatWantsALoginAsksForIt)
{
    // Nothing on the page for the rules: the site program is asked once the page is read.
    Page("/members", "<html><head><title>Members only</title></head></html>");
    auto site = std::make_shared<CSignInSite>();
    const auto analyzer = std::make_shared<CWebVideoService>(site);
    int asked = 0;
    const SiteSignIn refuse = [&](const QString&, const QString&, QString&, QString&) {
        ++asked;
        return SignInAnswer::Refused;
    };
    // The rules find nothing, so the site program is asked after the page is read, and its login
    // request brings up the callback; a refusal sets stop.
    EXPECT_FALSE(Analyse(Url("/members"), refuse, analyzer));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_stop) << "a refused login ends the analysis";

    // Given, the page is read again and the site asked with it; refused the second time.
    m_stop = false;
    asked = 0;
    site->m_asked = 0;
    const SiteSignIn acceptOnce = [&](const QString&, const QString&, QString& login, QString& password) {
        login = QStringLiteral("me");
        password = QStringLiteral("secret");
        // Gives credentials the first time and refuses the second.
        return ++asked == 1 ? SignInAnswer::Given : SignInAnswer::Refused;
    };
    EXPECT_FALSE(Analyse(Url("/members"), acceptOnce, analyzer));
    EXPECT_EQ(asked, 2);
    // The site program is asked twice, once before the sign-in and once with the credentials, and
    // as it still wants a login the second request is refused.
    EXPECT_EQ(site->m_asked, 2);
}
