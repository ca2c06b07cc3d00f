/*
 * Tests CWebVideoService, which takes a video page in pieces and names the file, title, thumbnail
 * and stream type it finds. CFakeSite, in place of the site analysis program, records what it is
 * asked and answers a scripted CSiteMedia, so the tests show when that program is asked: first for
 * known sites, and for others only after the generic page rules find nothing. ReadPage replays a
 * page reader's order of calls: AnalyzeUrl, then AnalyzePage with the growing text until done or
 * further, then the getters. Further tests cover the component factory, site names, direct media
 * addresses, logins over https, request sniffing and setting options from another thread.
 */
#include "web/WebVideoService.h"

#include "engine/ComponentFactory.h"
#include "web/WebRequestWatch.h"
#include "web/YtDlpRunner.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Stands in for the site analysis program.
class CFakeSite final : public ISiteAnalyzer {
public:
    bool IsAvailable() override { return m_available; }
    // Records the address, quality and credentials; the stop flag is ignored. When
    // m_loginNeededUntilGiven is set and no login came, it answers an empty media that asks for a
    // login instead.
    CSiteMedia Analyze(const QString& pageUrl, bool highQuality, const QString& login, const QString& password,
                       const std::atomic<bool>*) override
    {
        m_asked.append(pageUrl);
        m_highQuality = highQuality;
        m_login = login;
        m_password = password;
        CSiteMedia media = m_answer;
        if (m_loginNeededUntilGiven && login.isEmpty()) {
            media = {};
            media.needsLogin = true;
        }
        return media;
    }

    bool m_available = true;
    bool m_loginNeededUntilGiven = false;
    CSiteMedia m_answer;
    QStringList m_asked;
    bool m_highQuality = false;
    QString m_login;
    QString m_password;
};

struct PageAnswer {
    QString fileUrl;
    bool further = false;
    bool found = false;
    QString title;
    QString thumbnail;
    // Stays -1 unless the stream type is read.
    int streamType = -1;
    QStringList links;
};

// Hands the page over as the page reader does, in pieces, until done.
PageAnswer ReadPage(IWebVideoAnalyzer& analyzer, const QString& url, const QString& html, int* pieces = nullptr)
{
    QString fetch;
    int service = -1;
    analyzer.AnalyzeUrl(url, fetch, service);
    QString text;
    int handed = 0;
    // Every call gets all the text so far, growing by 16 characters: a 40-character page is handed
    // 16, 32, then 40 characters, 3 pieces, which is (40 + 15) / 16. The loop stops early on done
    // or further.
    for (qsizetype at = 0; at < html.size(); at += 16) {
        text += html.mid(at, 16);
        bool done = false;
        analyzer.AnalyzePage(fetch, text, done);
        ++handed;
        bool further = false;
        // Null outputs stand for values the caller does not need.
        analyzer.GetFileUrl(nullptr, &further, nullptr);
        if (done || further)
            break;
    }
    if (pieces)
        *pieces = handed;
    PageAnswer answer;
    int count = 0;
    analyzer.GetLinkCount(count);
    for (int i = 0; i < count; ++i) {
        QString link;
        analyzer.GetLink(i, link);
        answer.links.append(link);
    }
    analyzer.GetFileUrl(&answer.fileUrl, &answer.further, &answer.found);
    analyzer.GetTitle(answer.title);
    analyzer.GetThumbnailUrl(answer.thumbnail);
    QVariant type;
    analyzer.GetStreamType(type);
    answer.streamType = type.toInt();
    return answer;
}

// Both addresses are relative and resolve against the page's address.
const QString kGenericPage = QStringLiteral(R"(<html><head><title>Generic clip</title>
<meta property="og:image" content="/thumb.jpg"></head>
<body><video src="/clip.flv"></video></body></html>)");

} // namespace

TEST(WebVideoService, TheFactoryCanRefuseAndBothInterfacesComeFromOneComponent)
{
    SetDefaultSiteAnalyzer(std::make_shared<CFakeSite>());
    auto analyzer = CreateWebVideoAnalyzer();
    ASSERT_TRUE(analyzer);
    auto info = CreateWebServiceInfo();
    ASSERT_TRUE(info);
    QString name;
    EXPECT_EQ(info->GetServiceName(180, name), S_OK);
    EXPECT_EQ(name, QStringLiteral("YouTube"));
    // An unknown id gives S_FALSE and clears the name.
    EXPECT_EQ(info->GetServiceName(50, name), S_FALSE);
    EXPECT_TRUE(name.isEmpty());

    // The override answers only for the analyser class, and with null; the service info failing
    // too shows it is made through that same class.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::WebVideoAnalyzer;
        return nullptr;
    });
    EXPECT_FALSE(CreateWebVideoAnalyzer());
    EXPECT_FALSE(CreateWebServiceInfo());
    SetComponentOverride(nullptr);
    SetDefaultSiteAnalyzer(nullptr);
}

TEST(WebVideoService, NamesTheSiteOfAnAddress)
{
    CWebVideoService service(nullptr);
    struct Case {
        const char* url;
        const char* fetch;
        int id;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abc", "http://www.youtube.com/watch?v=abc", 180},
        {"  vimeo.com/123 ", "http://vimeo.com/123", 164},
        {"http://127.0.0.1:8080/page.html", "http://127.0.0.1:8080/page.html", 0},
        {"https://unknown.example/v", "https://unknown.example/v", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QString fetch;
        int id = -1;
        EXPECT_EQ(service.AnalyzeUrl(QString::fromLatin1(c.url), fetch, id), S_OK);
        EXPECT_EQ(fetch, QString::fromLatin1(c.fetch));
        EXPECT_EQ(id, c.id);
    }
    QString signUp;
    EXPECT_EQ(service.GetSignUpUrl(180, signUp), S_OK);
    EXPECT_TRUE(signUp.startsWith(QLatin1String("https://")));
    EXPECT_EQ(service.GetSignUpUrl(31, signUp), S_FALSE);
    EXPECT_TRUE(signUp.isEmpty());
}

TEST(WebVideoService, ReadsAnUnknownSitesPageWithTheGenericRules)
{
    auto site = std::make_shared<CFakeSite>();
    CWebVideoService service(site);
    int pieces = 0;
    const PageAnswer answer = ReadPage(service, QStringLiteral("http://pages.example/v/1"), kGenericPage, &pieces);
    EXPECT_EQ(answer.fileUrl, QStringLiteral("http://pages.example/clip.flv"));
    EXPECT_TRUE(answer.found);
    EXPECT_FALSE(answer.further);
    EXPECT_EQ(answer.title, QStringLiteral("Generic clip"));
    EXPECT_EQ(answer.thumbnail, QStringLiteral("http://pages.example/thumb.jpg"));
    EXPECT_EQ(answer.streamType, kWebStreamFlv);
    // Done once the page's end came, and the program never asked.
    EXPECT_EQ(pieces, (kGenericPage.size() + 15) / 16);
    EXPECT_TRUE(site->m_asked.isEmpty());
}

TEST(WebVideoService, AsksTheSiteProgramWhenTheRulesFindNothing)
{
    auto site = std::make_shared<CFakeSite>();
    site->m_answer.found = true;
    site->m_answer.fileUrl = QStringLiteral("https://cdn.example/found.mp4");
    site->m_answer.streamType = kWebStreamMp4;
    CWebVideoService service(site);
    const QString page = QStringLiteral("<html><head><title>Only a title</title></head></html>");
    const PageAnswer answer = ReadPage(service, QStringLiteral("http://pages.example/v/2"), page);
    // The program is asked once, with the page's address, and the page's own title is kept.
    EXPECT_EQ(site->m_asked, QStringList{QStringLiteral("http://pages.example/v/2")});
    EXPECT_EQ(answer.fileUrl, QStringLiteral("https://cdn.example/found.mp4"));
    EXPECT_EQ(answer.title, QStringLiteral("Only a title"));
    EXPECT_EQ(answer.streamType, kWebStreamMp4);

    // Without the program, or when it finds nothing either, nothing is found.
    site->m_available = false;
    const PageAnswer none = ReadPage(service, QStringLiteral("http://pages.example/v/3"), page);
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.fileUrl.isEmpty());
    EXPECT_EQ(site->m_asked.size(), 1);
}

TEST(WebVideoService, AKnownSiteIsAskedFirstAndTheRulesAnswerWhenItFails)
{
    auto site = std::make_shared<CFakeSite>();
    site->m_answer.found = true;
    site->m_answer.fileUrl = QStringLiteral("https://cdn.example/site.flv");
    site->m_answer.streamType = kWebStreamFlv;
    site->m_answer.title = QStringLiteral("Site title");
    CWebVideoService service(site);
    // A short of -1 turns the option on, as m_highQuality shows; 0 turns it off.
    service.SetOption(kWebOptionHighQuality, QVariant(static_cast<short>(-1)));
    int pieces = 0;
    PageAnswer answer = ReadPage(service, QStringLiteral("https://www.dailymotion.com/video/x1"), kGenericPage, &pieces);
    // The known site's answer ends the reading after the first piece.
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(answer.fileUrl, QStringLiteral("https://cdn.example/site.flv"));
    EXPECT_EQ(answer.title, QStringLiteral("Site title"));
    EXPECT_TRUE(site->m_highQuality);

    site->m_answer = {};
    service.SetOption(kWebOptionHighQuality, QVariant(static_cast<short>(0)));
    answer = ReadPage(service, QStringLiteral("https://www.dailymotion.com/video/x2"), kGenericPage, &pieces);
    // With an empty site answer the rules answer, resolving /clip.flv against the site's host; the
    // site was still asked first.
    EXPECT_EQ(answer.fileUrl, QStringLiteral("https://www.dailymotion.com/clip.flv"));
    EXPECT_FALSE(site->m_highQuality);
    EXPECT_EQ(site->m_asked.size(), 2);
}

TEST(WebVideoService, ADirectMediaAddressIsTheFile)
{
    CWebVideoService service(std::make_shared<CFakeSite>());
    int pieces = 0;
    // The .wmv address is itself the file, whatever its bytes; the title is the file name without
    // its extension.
    PageAnswer answer = ReadPage(service, QStringLiteral("http://cdn.example/movie.wmv"), QStringLiteral("0&\xb2u binary"), &pieces);
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(answer.fileUrl, QStringLiteral("http://cdn.example/movie.wmv"));
    EXPECT_EQ(answer.streamType, kWebStreamWmv);
    EXPECT_EQ(answer.title, QStringLiteral("movie"));

    // By its content type, whatever the address looks like.
    QString fetch;
    int id = 0;
    service.AnalyzeUrl(QStringLiteral("http://cdn.example/get?id=5"), fetch, id);
    // A video content type makes the address the file even without a media extension.
    service.SetContentType(fetch, QStringLiteral("video/x-flv"), QStringLiteral("get"));
    bool done = false;
    service.AnalyzePage(fetch, QStringLiteral("FLV"), done);
    EXPECT_TRUE(done);
    QString url;
    bool found = false;
    service.GetFileUrl(&url, nullptr, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(url, fetch);
    QVariant type;
    service.GetStreamType(type);
    EXPECT_EQ(type.toInt(), kWebStreamFlv);
}

TEST(WebVideoService, LoginIsAskedAndCredentialsGoOnlyOverHttps)
{
    auto site = std::make_shared<CFakeSite>();
    site->m_loginNeededUntilGiven = true;
    site->m_answer.found = true;
    site->m_answer.fileUrl = QStringLiteral("https://cdn.example/private.mp4");
    CWebVideoService service(site);

    // Before credentials both addresses need a login and are not done. After them the https
    // address is done and the password reaches the program; over http the password is withheld and
    // a login is still needed.
    for (const char* url : {"https://vimeo.com/1", "http://vimeo.com/2"}) {
        SCOPED_TRACE(url);
        QString fetch;
        int id = 0;
        service.AnalyzeUrl(QString::fromLatin1(url), fetch, id);
        bool done = false;
        service.AnalyzePage(fetch, QStringLiteral("<html>"), done);
        bool login = false;
        service.NeedsLogin(login);
        EXPECT_TRUE(login);
        EXPECT_FALSE(done);
        service.SetCredentials(QStringLiteral("me"), QStringLiteral("secret"));
        service.AnalyzePage(fetch, QStringLiteral("<html>"), done);
        service.NeedsLogin(login);
        const bool secure = fetch.startsWith(QLatin1String("https"));
        EXPECT_EQ(login, !secure);
        EXPECT_EQ(done, secure);
        EXPECT_EQ(site->m_password, secure ? QStringLiteral("secret") : QString());
    }
}

TEST(WebVideoService, SniffingTakesTheFirstMediaRequestOfABrowserView)
{
    CWebVideoService service(nullptr);
    // Reported before sniffing began, so it is not taken.
    ReportWebRequest(QStringLiteral("http://cdn.example/early.mp4"), {}, false);
    service.StartSniffing(1);
    service.SetSniffPage(QStringLiteral("http://pages.example/watch"));
    // Set true first, so reading false proves the service wrote it.
    bool found = true;
    service.GetFileUrl(nullptr, nullptr, &found);
    EXPECT_FALSE(found);

    // The page, the stylesheet and the file: media report are not taken; the report made from
    // another thread is.
    ReportWebRequest(QStringLiteral("http://pages.example/watch"), QStringLiteral("text/html"), false);
    ReportWebRequest(QStringLiteral("http://pages.example/style.css"), {}, false);
    ReportWebRequest(QStringLiteral("file:///tmp/local.flv"), {}, true);
    std::thread view([] { ReportWebRequest(QStringLiteral("https://media.example/videoplayback?id=1"), {}, true); });
    view.join();
    ReportWebRequest(QStringLiteral("http://cdn.example/later.flv"), {}, false);
    service.GetFileUrl(nullptr, nullptr, &found);
    EXPECT_TRUE(found);

    // Stopping and starting again keeps the address already found.
    service.StopSniffing();
    service.StartSniffing(0);
    ReportWebRequest(QStringLiteral("http://cdn.example/after.flv"), {}, false);
    QString url;
    service.GetFileUrl(&url, nullptr, &found);
    EXPECT_EQ(url, QStringLiteral("https://media.example/videoplayback?id=1"));
    QVariant type;
    service.GetStreamType(type);
    EXPECT_EQ(type.toInt(), kWebStreamMp4);

    // A new analysis reads pages again.
    const PageAnswer answer = ReadPage(service, QStringLiteral("http://pages.example/v/1"), kGenericPage);
    EXPECT_EQ(answer.fileUrl, QStringLiteral("http://pages.example/clip.flv"));
}

TEST(WebVideoService, OptionsMayBeSetWhileAWorkerAnalyses)
{
    auto site = std::make_shared<CFakeSite>();
    CWebVideoService service(site);
    std::atomic<bool> stop{false};
    // This thread flips high quality between on and off while the 50 analyses run, and each answer
    // must still be the generic file.
    std::thread ui([&] {
        for (int i = 0; !stop; ++i)
            service.SetOption(kWebOptionHighQuality, QVariant(static_cast<short>(i % 2 ? -1 : 0)));
    });
    for (int i = 0; i < 50; ++i) {
        const PageAnswer answer = ReadPage(service, QStringLiteral("http://pages.example/v/%1").arg(i), kGenericPage);
        ASSERT_EQ(answer.fileUrl, QStringLiteral("http://pages.example/clip.flv"));
    }
    stop = true;
    ui.join();
    // An option number the service does not know gives E_INVALIDARG.
    EXPECT_EQ(service.SetOption(7, QVariant(1)), E_INVALIDARG);
}
