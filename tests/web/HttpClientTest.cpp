#include "web/HttpClient.h"

#include "support/LoopbackHttpServer.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

std::string ReadAll(CHttpClient& client)
{
    std::string body;
    char buffer[1024];
    while (const qint64 n = client.Read(buffer, sizeof buffer))
        body.append(buffer, std::size_t(n));
    return body;
}

struct ParseCase {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* path;
};
const ParseCase kParseCases[] = {
    {"www.site.com/videos/1.flv?x=2", "http", "", "", "www.site.com", 80, "/videos/1.flv?x=2"},
    {"www.site.com", "http", "", "", "www.site.com", 80, "/"},
    {"https://secure.site.com/a", "https", "", "", "secure.site.com", 443, "/a"},
    {"ftp://files.site.com/pub", "ftp", "", "", "files.site.com", 21, "/pub"},
    {"http://host:8080/p", "http", "", "", "host", 8080, "/p"},
    {"https://host:0/p", "https", "", "", "host", 0, "/p"},
    {"http://host:/p", "http", "", "", "host", 0, "/p"},
    {"http://user:secret@host/p", "http", "user", "secret", "host", 80, "/p"},
    {"http://user@host/p", "http", "", "", "host", 80, "/p"},
    {"HTTP://host/p", "HTTP", "", "", "host", 80, "/p"},
    {"http://[::1]:81/p", "http", "", "", "::1", 81, "/p"},
};

TEST(ParseUrl, SplitsAddressesByTheRules)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.url);
        ParsedUrl parts;
        ASSERT_TRUE(ParseUrl(c.url, parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(ParseUrl, RefusesOverlongComponents)
{
    ParsedUrl parts;
    EXPECT_FALSE(ParseUrl("http://" + std::string(1024, 'h') + "/p", parts));
    EXPECT_TRUE(ParseUrl("http://" + std::string(1023, 'h') + "/p", parts));
}

struct SplitCase {
    const char* url;
    bool ok;
    const char* host;
    const char* path;
    const char* origin;
};
const SplitCase kSplitCases[] = {
    {"http://www.site.com/watch?v=abc#t=1", true, "www.site.com", "/watch?v=abc#t=1", "http://www.site.com"},
    {"www.site.com/watch?v=a%20b", true, "www.site.com", "/watch?v=a%20b", "http://www.site.com"},
    {"https://site.com:8443", true, "site.com", "/", "https://site.com:8443"},
    {"http://site.com?q=1", true, "site.com", "/?q=1", "http://site.com"},
    {"", false, "", "", ""},
    {"http:///nohost", false, "", "", ""},
};

TEST(SplitUrl, GivesHostPathAndOrigin)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.url);
        QString host, path, origin;
        ASSERT_EQ(SplitUrl(QString::fromUtf8(c.url), host, path, &origin), c.ok);
        EXPECT_EQ(host, QString::fromUtf8(c.host));
        EXPECT_EQ(path, QString::fromUtf8(c.path));
        EXPECT_EQ(origin, QString::fromUtf8(c.origin));
    }
    QString host, path;
    EXPECT_FALSE(SplitUrl(QStringLiteral("http://") + QString(257, QLatin1Char('h')) + QStringLiteral("/"), host, path));
    EXPECT_FALSE(SplitUrl(QStringLiteral("http://h/") + QString(2049, QLatin1Char('p')), host, path));
}

TEST(CookieUrl, NamesThePortOnlyWhenItIsNotTheSchemes)
{
    EXPECT_EQ(CookieUrl(kHttpSchemeHttp, "h", 8080, "/a"), "http://h:8080/a");
    EXPECT_EQ(CookieUrl(kHttpSchemeHttp, "h", 80, "/a"), "http://h/a");
    EXPECT_EQ(CookieUrl(kHttpSchemeHttps, "h", 443, "/a"), "https://h/a");
    EXPECT_EQ(CookieUrl(kHttpSchemeHttps, "h", 80, "/a"), "https://h:80/a");
}

TEST(HttpClient, OpenAcceptsOnlyKnownSchemesAsWritten)
{
    CHttpClient client;
    EXPECT_FALSE(client.Open("HTTP://127.0.0.1/", nullptr, nullptr, kHttpUserAgent));
    EXPECT_FALSE(client.Open("gopher://127.0.0.1/", nullptr, nullptr, kHttpUserAgent));
    ASSERT_TRUE(client.Open("ftp://127.0.0.1/pub", nullptr, nullptr, kHttpUserAgent));
    EXPECT_EQ(client.Scheme(), kHttpSchemeFtp);
    EXPECT_EQ(client.Port(), 21);
    EXPECT_FALSE(client.SendRequest("/pub", kHttpGet, nullptr, 0)) << "FTP connects but sends no requests";
    ASSERT_TRUE(client.Open("https://127.0.0.1:0/x", nullptr, nullptr, kHttpUserAgent));
    EXPECT_EQ(client.Port(), 443);
    EXPECT_EQ(client.Path(), "/x");
    client.Close();
}

class HttpClientLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.IsListening());
        HttpCookies::Clear();
    }
    bool OpenServer(CHttpClient& client)
    {
        return client.Open(m_server.Origin(), nullptr, nullptr, kHttpUserAgent);
    }
    CLoopbackHttpServer m_server;
};

TEST_F(HttpClientLoopback, GetReturnsHeadersAndBody)
{
    LoopbackServeOptions flv;
    flv.contentType = "video/x-flv";
    m_server.ServeBytes("/clip.flv", std::string(5000, 'x'), flv);
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/clip.flv?id=1", kHttpGet, "http://ref.example/", 0));
    EXPECT_EQ(client.Path(), "/clip.flv?id=1");
    EXPECT_EQ(client.GetContentLength(), 5000);
    EXPECT_EQ(client.GetContentType(), "video/x-flv");
    const std::string headers = client.GetRawHeaders();
    EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;
    EXPECT_NE(headers.find("Content-Length: 5000\r\n"), std::string::npos);
    char small[64];
    EXPECT_EQ(client.GetRawHeaders(small, sizeof small), 63);
    EXPECT_EQ(ReadAll(client), std::string(5000, 'x'));
    EXPECT_EQ(client.Read(small, sizeof small), 0);
    EXPECT_TRUE(client.HasRequest());
    client.Close();

    const LoopbackRequest request = m_server.Requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/clip.flv?id=1");
    EXPECT_EQ(request.Header("user-agent"), kHttpUserAgent);
    EXPECT_EQ(request.Header("accept"), "*/*");
    EXPECT_EQ(request.Header("referer"), "http://ref.example/");
    EXPECT_EQ(request.Header("range"), "");
}

TEST_F(HttpClientLoopback, RangeHeaderOnlyFromOneOn)
{
    m_server.ServeBytes("/f", "0123456789");
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/f", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client), "0123456789");
    ASSERT_TRUE(client.SendRequest("/f", kHttpGet, nullptr, 1));
    EXPECT_EQ(client.GetContentLength(), 9);
    EXPECT_EQ(ReadAll(client), "123456789");
    ASSERT_TRUE(client.SendRequest("/f", kHttpGet, nullptr, qint64(5) << 32));
    EXPECT_EQ(client.GetRawHeaders().rfind("HTTP/1.1 416", 0), 0u);
    client.Close();
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("range"), "");
    EXPECT_EQ(requests[1].Header("range"), "bytes=1-");
    EXPECT_EQ(requests[2].Header("range"), "bytes=21474836480-");
    EXPECT_EQ(m_server.Connections(), 1) << "one connection carries the requests";
}

TEST_F(HttpClientLoopback, AnswersWithoutLengthOrBody)
{
    m_server.ServeBytes("/empty", "");
    LoopbackServeOptions noLength;
    noLength.sendContentLength = false;
    m_server.ServeBytes("/nolength", "streamed", noLength);
    m_server.Route("/error", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>gone</html>", 404); });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/empty", kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_EQ(ReadAll(client), "");
    ASSERT_TRUE(client.SendRequest("/nolength", kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_EQ(ReadAll(client), "streamed");
    ASSERT_TRUE(client.SendRequest("/error", kHttpGet, nullptr, 0)) << "an error page is an answer";
    EXPECT_EQ(client.GetContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(ReadAll(client), "<html>gone</html>");
    client.Close();
}

TEST_F(HttpClientLoopback, FailedRequestsLeaveNothingToRead)
{
    CHttpClient client;
    char buffer[16];
    EXPECT_FALSE(client.SendRequest("/", kHttpGet, nullptr, 0)) << "not connected";
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0);

    // A port nobody listens on: a server that went away.
    int closedPort;
    {
        CLoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    ASSERT_TRUE(client.Open("http://127.0.0.1:" + std::to_string(closedPort) + "/", nullptr, nullptr, kHttpUserAgent));
    EXPECT_FALSE(client.SendRequest("/", kHttpGet, nullptr, 0));
    EXPECT_FALSE(client.HasRequest());
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_TRUE(client.IsConnected()) << "another request may follow";
    EXPECT_FALSE(client.SendRequest("/", 7, nullptr, 0));
    client.Close();
}

TEST_F(HttpClientLoopback, FollowsRedirectsButNotALoop)
{
    m_server.ServeBytes("/target", "arrived");
    m_server.Route("/moved", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/target", 301); });
    m_server.Route("/loop", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/loop"); });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/moved", kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetRawHeaders().rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(client.GetEffectiveUrl(), m_server.Url("/target"));
    EXPECT_EQ(ReadAll(client), "arrived");
    EXPECT_FALSE(client.SendRequest("/loop", kHttpGet, nullptr, 0));
    EXPECT_LE(m_server.RequestCount("/loop"), 12);
    client.Close();
}

TEST_F(HttpClientLoopback, EndlessHeadersEndTheRequest)
{
    m_server.Route("/endless", [](const LoopbackRequest&) {
        LoopbackResponse response;
        response.endlessHeaders = true;
        return response;
    });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    EXPECT_FALSE(client.SendRequest("/endless", kHttpGet, nullptr, 0));
    client.Close();
}

TEST_F(HttpClientLoopback, BodyBrokenOffEndsTheRequest)
{
    LoopbackServeOptions drop;
    drop.dropAfter = 3000;
    m_server.ServeBytes("/drop", std::string(10000, 'd'), drop);
    LoopbackServeOptions longer;
    longer.contentLengthDelta = 500;
    m_server.ServeBytes("/short", std::string(1000, 's'), longer);
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/drop", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client).size(), 3000u);
    EXPECT_FALSE(client.HasRequest());
    ASSERT_TRUE(client.SendRequest("/short", kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentLength(), 1500);
    EXPECT_EQ(ReadAll(client).size(), 1000u);
    EXPECT_FALSE(client.HasRequest());
    client.Close();
}

TEST_F(HttpClientLoopback, SlowBodyIsWaitedFor)
{
    LoopbackServeOptions slow;
    slow.throttleBytes = 100;
    slow.throttleMs = 5;
    m_server.ServeBytes("/slow", std::string(1000, 'w'), slow);
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/slow", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client), std::string(1000, 'w'));
    client.Close();
}

TEST_F(HttpClientLoopback, StalledBodyTimesOut)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 10;
    m_server.ServeBytes("/stall", std::string(100, 'z'), stall);
    CHttpClient client;
    client.SetTimeouts(10000, 250);
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/stall", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client).size(), 10u);
    EXPECT_FALSE(client.HasRequest());
    client.Close();
}

TEST_F(HttpClientLoopback, CancelEndsAWaitingRead)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 10;
    m_server.ServeBytes("/stall", std::string(100, 'z'), stall);
    std::atomic<bool> stop{false};
    CHttpClient client;
    client.SetCancelFlag(&stop);
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/stall", kHttpGet, nullptr, 0));
    char buffer[100];
    ASSERT_EQ(client.Read(buffer, sizeof buffer), 10);
    std::thread stopper([&stop] { stop = true; });
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0) << "the stall lasts until the server ends";
    stopper.join();
    EXPECT_FALSE(client.HasRequest());
    EXPECT_FALSE(client.SendRequest("/stall", kHttpGet, nullptr, 0)) << "still cancelled";
    client.Close();
}

TEST_F(HttpClientLoopback, CancelFromAnotherThreadEndsAWaitForHeaders)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 0;
    m_server.ServeBytes("/never", "x", stall);
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/never", kHttpGet, nullptr, 0));
    std::thread canceller([&client] { client.Cancel(); });
    char buffer[4];
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0);
    canceller.join();
    client.Close();
}

TEST_F(HttpClientLoopback, CookiesGoOutAndComeBackThroughOneStore)
{
    m_server.Route("/login", [](const LoopbackRequest&) {
        return LoopbackResponse::Html("ok").Header("Set-Cookie", "session=abc123; Path=/");
    });
    m_server.Route("/page", [](const LoopbackRequest& request) {
        return LoopbackResponse::Html(request.Cookie("session") + "|" + request.Cookie("pref"));
    });
    {
        CHttpClient client;
        ASSERT_TRUE(OpenServer(client));
        ASSERT_TRUE(client.SendRequest("/login", kHttpGet, nullptr, 0));
        ReadAll(client);
        client.Close();
    }
    CHttpClient other;
    ASSERT_TRUE(OpenServer(other));
    other.AddCookie("pref", "hd");
    ASSERT_TRUE(other.SendRequest("/page", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(other), "abc123|hd");
    other.Close();

    HttpCookies::AddSetCookieLine("127.0.0.1", "session=fromBrowser; path=/");
    ASSERT_TRUE(OpenServer(other));
    EXPECT_TRUE(other.Arguments().empty());
    ASSERT_TRUE(other.SendRequest("/page", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(other), "fromBrowser|hd");
    other.Close();
    EXPECT_FALSE(HttpCookies::All().empty());
    HttpCookies::Clear();
    EXPECT_TRUE(HttpCookies::All().empty());
}

TEST_F(HttpClientLoopback, FormBodyIsUrlEncoded)
{
    m_server.Route("/form", [](const LoopbackRequest& request) {
        return LoopbackResponse::Html(request.method + " " + request.Header("content-type") + " " + request.body);
    });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest("/form", kHttpPostForm, nullptr, 0));
    EXPECT_EQ(ReadAll(client), "POST application/x-www-form-urlencoded ");
    client.AddArgument("user name", "a&b=c");
    client.AddArgument("x", "1");
    EXPECT_EQ(client.BuildFormBody(), "user%20name=a%26b%3Dc&x=1");
    ASSERT_TRUE(client.SendRequest("/form", kHttpPostForm, nullptr, 0));
    EXPECT_EQ(ReadAll(client), "POST application/x-www-form-urlencoded user%20name=a%26b%3Dc&x=1");
    client.Close();
}

TEST_F(HttpClientLoopback, MultipartSendsFilesAndNamesMissingOnes)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("part.bin"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("FILEBYTES");
    }
    m_server.Route("/upload", [](const LoopbackRequest& request) {
        return LoopbackResponse::Html(request.Header("content-type") + "\n" + request.body);
    });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    client.AddArgument("title", "My clip");
    client.AddArgument("video", file.toStdString(), true);
    client.AddArgument("missing", folder.filePath(QStringLiteral("none.bin")).toStdString(), true);
    ASSERT_TRUE(client.SendRequest("/upload", kHttpPostMultipart, nullptr, 0));
    const std::string echo = ReadAll(client);
    EXPECT_EQ(echo.rfind("multipart/form-data; boundary=", 0), 0u) << echo;
    EXPECT_NE(echo.find("name=\"title\"\r\n\r\nMy clip\r\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("FILEBYTES"), std::string::npos);
    EXPECT_NE(echo.find("name=\"missing\"; filename=\"none.bin\"\r\n\r\n\r\n"), std::string::npos) << echo;
    client.Close();
}

// A link's user name and password: its own server gets them as a sign-in,
// the link keeps no password, and a redirect to another host carries nothing.
TEST_F(HttpClientLoopback, ALinksPasswordGoesToItsServerAlone)
{
    const auto forget = qScopeGuard([] { HttpCredentials::Clear(); });
    m_server.Route("/private", [](const LoopbackRequest& request) {
        // "alice:S3cretPW"
        if (request.Header("authorization") != "Basic YWxpY2U6UzNjcmV0UFc=")
            return LoopbackResponse::Html("<html>sign in</html>", 401);
        return LoopbackResponse::Html("<html>welcome</html>");
    });
    m_server.Route("/away", [this](const LoopbackRequest&) {
        return LoopbackResponse::Redirect("http://localhost:" + std::to_string(m_server.Port()) + "/elsewhere");
    });
    m_server.ServeBytes("/elsewhere", "elsewhere");

    const QString link = QStringLiteral("http://alice:S3cretPW@127.0.0.1:%1/private").arg(m_server.Port());
    const QString kept = HttpCredentials::TakeFromLink(link);
    EXPECT_FALSE(kept.contains(QStringLiteral("S3cretPW"))) << kept.toStdString();
    EXPECT_EQ(kept, QStringLiteral("http://alice@127.0.0.1:%1/private").arg(m_server.Port()));
    EXPECT_EQ(HttpCredentials::TakeFromLink(QStringLiteral("http://127.0.0.1/plain")),
              QStringLiteral("http://127.0.0.1/plain")) << "a link without a password stays as written";

    for (const QString& address : {kept, m_server.QUrlText("/private")}) {
        SCOPED_TRACE(address.toStdString());
        CHttpClient client;
        ASSERT_TRUE(client.Open(address.toStdString(), nullptr, nullptr, kHttpUserAgent));
        ASSERT_TRUE(client.SendRequest("/private", kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(client), "<html>welcome</html>");
        ASSERT_TRUE(client.SendRequest("/away", kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(client), "elsewhere");
        EXPECT_EQ(m_server.Requests().back().Header("host"), "localhost:" + std::to_string(m_server.Port()));
        EXPECT_EQ(m_server.Requests().back().Header("authorization"), "") << "no credentials to another host";
    }

    HttpCredentials::Clear();
    CHttpClient forgotten;
    ASSERT_TRUE(forgotten.Open(m_server.Origin(), nullptr, nullptr, kHttpUserAgent));
    ASSERT_TRUE(forgotten.SendRequest("/private", kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(forgotten), "<html>sign in</html>");
}

TEST(LoopbackHttpServer, ServesFoldersWithPagesAndRanges)
{
    QTemporaryDir folder;
    {
        QFile page(folder.filePath(QStringLiteral("index.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><video src=\"clip.flv\"></video></html>");
        QFile clip(folder.filePath(QStringLiteral("clip.flv")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray("FLV\x01\x05\x00rest", 10));
    }
    CLoopbackHttpServer server;
    server.ServeFolder("/site/", folder.path());
    CHttpClient client;
    ASSERT_TRUE(client.Open(server.Url("/site/index.html"), nullptr, nullptr, kHttpUserAgent));
    ASSERT_TRUE(client.SendRequest(client.Path(), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(ReadAll(client), "<html><video src=\"clip.flv\"></video></html>");
    ASSERT_TRUE(client.SendRequest("/site/clip.flv", kHttpGet, nullptr, 3));
    EXPECT_NE(client.GetRawHeaders().find("Content-Range: bytes 3-9/10"), std::string::npos);
    EXPECT_EQ(ReadAll(client), std::string("\x01\x05\x00rest", 7));
    ASSERT_TRUE(client.SendRequest("/site/../outside", kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetRawHeaders().rfind("HTTP/1.1 404", 0), 0u);
    client.Close();
}

} // namespace
