#include "web/HttpClient.h"

#include "support/LoopbackHttpServer.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

QUrl Url(const std::string& text) { return QUrl(QString::fromStdString(text)); }

struct AddressCase {
    const char* text;
    const char* address; // as sent; empty when refused
};
const AddressCase kAddressCases[] = {
    {"www.site.com/videos/1.flv?x=2", "http://www.site.com/videos/1.flv?x=2"},
    {"  HTTPS://Secure.site.com/a ", "https://secure.site.com/a"},
    {"http://host:8080/p", "http://host:8080/p"},
    {"http://user:secret@host/p", "http://user:secret@host/p"},
    {"http://[::1]:81/p", "http://[::1]:81/p"},
    {"http://host:0/p", "http://host/p"},
    {"https://host:0/p", "https://host/p"},
    {"http://site.com/watch?v=a%20b#t=1", "http://site.com/watch?v=a%20b#t=1"},
    {"http://site.com/caf\xc3\xa9 bar", "http://site.com/caf%C3%A9%20bar"},
    {"ftp://files.site.com/pub", ""},
    {"gopher://site.com/", ""},
    {"http:///nohost", ""},
    {"", ""},
};

TEST(ParseWebAddress, OneReadingForEveryAddress)
{
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.text);
        const QUrl url = ParseWebAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(QString::fromLatin1(url.toEncoded()), QString::fromLatin1(c.address));
        EXPECT_EQ(url.isValid(), *c.address != '\0');
    }
    EXPECT_FALSE(ParseWebAddress(QStringLiteral("http://") + QString(257, QLatin1Char('h')) + QStringLiteral("/")).isValid());
    EXPECT_FALSE(ParseWebAddress(QStringLiteral("http://h/") + QString(2049, QLatin1Char('p'))).isValid());
    EXPECT_TRUE(ParseWebAddress(QStringLiteral("http://h/") + QString(2040, QLatin1Char('p'))).isValid());
}

TEST(HttpClient, OpenAcceptsOnlyWebAndFileServers)
{
    CHttpClient client;
    EXPECT_FALSE(client.Open(Url("gopher://127.0.0.1/"), kHttpUserAgent));
    EXPECT_FALSE(client.Open(Url("/relative"), kHttpUserAgent));
    ASSERT_TRUE(client.Open(Url("ftp://127.0.0.1/pub"), kHttpUserAgent));
    EXPECT_FALSE(client.SendRequest(Url("/pub"), kHttpGet, nullptr, 0)) << "FTP connects but sends no requests";
    ASSERT_TRUE(client.Open(Url("HTTPS://127.0.0.1:0/x"), kHttpUserAgent));
    EXPECT_EQ(client.Server(), Url("HTTPS://127.0.0.1:0/x"));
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
        return client.Open(Url(m_server.Origin()), kHttpUserAgent);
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
    ASSERT_TRUE(client.SendRequest(Url("/clip.flv?id=1"), kHttpGet, "http://ref.example/", 0));
    EXPECT_EQ(client.Address(), Url(m_server.Url("/clip.flv?id=1")));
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
    ASSERT_TRUE(client.SendRequest(Url("/f"), kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client), "0123456789");
    ASSERT_TRUE(client.SendRequest(Url("/f"), kHttpGet, nullptr, 1));
    EXPECT_EQ(client.GetContentLength(), 9);
    EXPECT_EQ(ReadAll(client), "123456789");
    ASSERT_TRUE(client.SendRequest(Url("/f"), kHttpGet, nullptr, qint64(5) << 32));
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
    ASSERT_TRUE(client.SendRequest(Url("/empty"), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_EQ(ReadAll(client), "");
    ASSERT_TRUE(client.SendRequest(Url("/nolength"), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_EQ(ReadAll(client), "streamed");
    ASSERT_TRUE(client.SendRequest(Url("/error"), kHttpGet, nullptr, 0)) << "an error page is an answer";
    EXPECT_EQ(client.GetContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(ReadAll(client), "<html>gone</html>");
    client.Close();
}

TEST_F(HttpClientLoopback, FailedRequestsLeaveNothingToRead)
{
    CHttpClient client;
    char buffer[16];
    EXPECT_FALSE(client.SendRequest(Url("/"), kHttpGet, nullptr, 0)) << "not connected";
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0);

    // A port nobody listens on: a server that went away.
    int closedPort;
    {
        CLoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    ASSERT_TRUE(client.Open(Url("http://127.0.0.1:" + std::to_string(closedPort) + "/"), kHttpUserAgent));
    EXPECT_FALSE(client.SendRequest(Url("/"), kHttpGet, nullptr, 0));
    EXPECT_FALSE(client.HasRequest());
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(client.GetContentLength(), 0);
    EXPECT_TRUE(client.ServerUnreachable());
    EXPECT_FALSE(client.ErrorText().isEmpty());
    EXPECT_TRUE(client.IsConnected()) << "another request may follow";
    EXPECT_FALSE(client.SendRequest(Url("/"), 7, nullptr, 0));
    client.Close();
}

TEST_F(HttpClientLoopback, FollowsRedirectsButNotALoop)
{
    m_server.ServeBytes("/target", "arrived");
    m_server.Route("/moved", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/target", 301); });
    m_server.Route("/loop", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/loop"); });
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest(Url("/moved"), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetRawHeaders().rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(client.GetEffectiveUrl(), m_server.Url("/target"));
    EXPECT_EQ(ReadAll(client), "arrived");
    EXPECT_FALSE(client.SendRequest(Url("/loop"), kHttpGet, nullptr, 0));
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
    EXPECT_FALSE(client.SendRequest(Url("/endless"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/drop"), kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client).size(), 3000u);
    EXPECT_FALSE(client.HasRequest());
    ASSERT_TRUE(client.SendRequest(Url("/short"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/slow"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/stall"), kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(client).size(), 10u);
    EXPECT_FALSE(client.HasRequest());
    client.Close();
}

// A server that takes the connection and then says nothing: the request is
// given up after the receive time-out, not after the connect time-out too.
TEST_F(HttpClientLoopback, ASilentServerIsGivenUpAfterTheReceiveTimeOut)
{
    // The server's thread may still be answering when the test has ended:
    // what it waits on lives as long as it needs it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    m_server.Route("/silent", [gate](const LoopbackRequest&) {
        // Answers at last, long after the receive time-out.
        std::unique_lock lock(gate->mutex);
        gate->released.wait_for(lock, std::chrono::seconds(5), [&] { return gate->release; });
        return LoopbackResponse::Html("late");
    });
    const auto releaseServer = qScopeGuard([gate] {
        std::lock_guard lock(gate->mutex);
        gate->release = true;
        gate->released.notify_all();
    });
    CHttpClient client;
    client.SetTimeouts(10000, 250);
    ASSERT_TRUE(OpenServer(client));
    EXPECT_FALSE(client.SendRequest(Url("/silent"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/stall"), kHttpGet, nullptr, 0));
    char buffer[100];
    ASSERT_EQ(client.Read(buffer, sizeof buffer), 10);
    std::thread stopper([&stop] { stop = true; });
    EXPECT_EQ(client.Read(buffer, sizeof buffer), 0) << "the stall lasts until the server ends";
    stopper.join();
    EXPECT_FALSE(client.HasRequest());
    EXPECT_FALSE(client.SendRequest(Url("/stall"), kHttpGet, nullptr, 0)) << "still cancelled";
    client.Close();
}

TEST_F(HttpClientLoopback, CancelFromAnotherThreadEndsAWaitForHeaders)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = 0;
    m_server.ServeBytes("/never", "x", stall);
    CHttpClient client;
    ASSERT_TRUE(OpenServer(client));
    ASSERT_TRUE(client.SendRequest(Url("/never"), kHttpGet, nullptr, 0));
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
        ASSERT_TRUE(client.SendRequest(Url("/login"), kHttpGet, nullptr, 0));
        ReadAll(client);
        client.Close();
    }
    CHttpClient other;
    ASSERT_TRUE(OpenServer(other));
    other.AddCookie("pref", "hd");
    ASSERT_TRUE(other.SendRequest(Url("/page"), kHttpGet, nullptr, 0));
    EXPECT_EQ(ReadAll(other), "abc123|hd");
    other.Close();

    HttpCookies::AddSetCookieLine("127.0.0.1", "session=fromBrowser; path=/");
    ASSERT_TRUE(OpenServer(other));
    EXPECT_TRUE(other.Arguments().empty());
    ASSERT_TRUE(other.SendRequest(Url("/page"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/form"), kHttpPostForm, nullptr, 0));
    EXPECT_EQ(ReadAll(client), "POST application/x-www-form-urlencoded ");
    client.AddArgument("user name", "a&b=c");
    client.AddArgument("x", "1");
    EXPECT_EQ(client.BuildFormBody(), "user%20name=a%26b%3Dc&x=1");
    ASSERT_TRUE(client.SendRequest(Url("/form"), kHttpPostForm, nullptr, 0));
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
    ASSERT_TRUE(client.SendRequest(Url("/upload"), kHttpPostMultipart, nullptr, 0));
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
    m_server.Route("/inside", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/private"); });

    const QString link = QStringLiteral("http://alice:S3cretPW@127.0.0.1:%1/private").arg(m_server.Port());
    const QString kept = HttpCredentials::TakeFromLink(link);
    EXPECT_FALSE(kept.contains(QStringLiteral("S3cretPW"))) << kept.toStdString();
    EXPECT_EQ(kept, QStringLiteral("http://alice@127.0.0.1:%1/private").arg(m_server.Port()));
    EXPECT_EQ(HttpCredentials::TakeFromLink(QStringLiteral("http://127.0.0.1/plain")),
              QStringLiteral("http://127.0.0.1/plain")) << "a link without a password stays as written";

    for (const QString& address : {kept, m_server.QUrlText("/private")}) {
        SCOPED_TRACE(address.toStdString());
        CHttpClient client;
        ASSERT_TRUE(client.Open(QUrl(address), kHttpUserAgent));
        ASSERT_TRUE(client.SendRequest(Url("/private"), kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(client), "<html>welcome</html>");
        // A redirect on the same server keeps the sign-in, but the address that answered never holds it.
        ASSERT_TRUE(client.SendRequest(Url("/inside"), kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(client), "<html>welcome</html>");
        EXPECT_EQ(client.GetEffectiveUrl(), m_server.Url("/private"));
        ASSERT_TRUE(client.SendRequest(Url("/away"), kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(client), "elsewhere");
        EXPECT_EQ(m_server.Requests().back().Header("host"), "localhost:" + std::to_string(m_server.Port()));
        EXPECT_EQ(m_server.Requests().back().Header("authorization"), "") << "no credentials to another host";
    }

    // A user name alone signs in to nothing, not with an empty password.
    {
        CHttpClient userOnly;
        ASSERT_TRUE(userOnly.Open(QUrl(kept), kHttpUserAgent));
        HttpCredentials::Clear();
        ASSERT_TRUE(userOnly.SendRequest(QUrl(kept), kHttpGet, nullptr, 0));
        EXPECT_EQ(ReadAll(userOnly), "<html>sign in</html>");
        EXPECT_EQ(m_server.Requests().back().Header("authorization"), "");
        EXPECT_FALSE(userOnly.ServerUnreachable()) << "a server answered";
    }

    HttpCredentials::Clear();
    CHttpClient forgotten;
    ASSERT_TRUE(forgotten.Open(Url(m_server.Origin()), kHttpUserAgent));
    ASSERT_TRUE(forgotten.SendRequest(Url("/private"), kHttpGet, nullptr, 0));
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
    ASSERT_TRUE(client.Open(Url(server.Url("/site/index.html")), kHttpUserAgent));
    ASSERT_TRUE(client.SendRequest(client.Server(), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(ReadAll(client), "<html><video src=\"clip.flv\"></video></html>");
    ASSERT_TRUE(client.SendRequest(Url("/site/clip.flv"), kHttpGet, nullptr, 3));
    EXPECT_NE(client.GetRawHeaders().find("Content-Range: bytes 3-9/10"), std::string::npos);
    EXPECT_EQ(ReadAll(client), std::string("\x01\x05\x00rest", 7));
    ASSERT_TRUE(client.SendRequest(Url("/site/../outside"), kHttpGet, nullptr, 0));
    EXPECT_EQ(client.GetRawHeaders().rfind("HTTP/1.1 404", 0), 0u);
    client.Close();
}

} // namespace
