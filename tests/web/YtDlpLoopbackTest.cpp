/*
 * Runs the installed yt-dlp against pages served by a loopback HTTP server and checks the
 * CSiteMedia it brings back. Each test is skipped when the program is missing. Proxy variables are
 * cleared so that requests stay local. The first test checks the address, title, thumbnail and
 * duration, and that only the expected paths were fetched. The second checks that a page without
 * video finds nothing, that a run on a hung page ends at the runner's time limit, and that it ends
 * when a stop flag is set.
 */
#include "web/YtDlpRunner.h"

#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "web/WebVideoAnalyzer.h"

#include <gtest/gtest.h>

#include <future>

namespace {

const char kVideoPage[] = R"(<html><head><title>Loopback clip</title>
<meta property="og:image" content="/thumb.jpg"></head>
<body><video src="/clip.mp4" poster="/thumb.jpg"></video></body></html>)";

// The program's page rules take a duration only from a page's description of
// its video, not from a <video> element.
const char kDescribedPage[] = R"(<html><head><title>Described clip</title>
<script type="application/ld+json">{"@context": "https://schema.org", "@type": "VideoObject",
"name": "Described clip", "duration": "PT2S", "uploadDate": "2020-01-01",
"contentUrl": "%CLIP%", "thumbnailUrl": "%THUMB%"}</script></head><body></body></html>)";

} // namespace

// Asks the real program about pages of the loopback server, so it never
// reaches any other address.
TEST(YtDlpLoopback, BringsBackTheAddressTitleAndDuration)
{
    CYtDlpRunner runner;
    if (!runner.IsAvailable())
        GTEST_SKIP() << "yt-dlp is not installed; its analysis is not tested";
    // A proxy from the environment would take the requests elsewhere.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);

    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    LoopbackServeOptions mp4;
    mp4.contentType = "video/mp4";
    // 2048 zero bytes served as video/mp4 are enough for the program to accept the file.
    server.ServeBytes("/clip.mp4", std::string(2048, '\0'), mp4);
    server.Route("/video.html", [](const LoopbackRequest&) { return LoopbackResponse::Html(kVideoPage); });
    std::string described = kDescribedPage;
    // The placeholders are swapped for the server's own absolute addresses. The lengths 6 and 7
    // are those of "%CLIP%" and "%THUMB%".
    described.replace(described.find("%CLIP%"), 6, server.Url("/clip.mp4"));
    described.replace(described.find("%THUMB%"), 7, server.Url("/thumb.jpg"));
    server.Route("/described.html", [described](const LoopbackRequest&) { return LoopbackResponse::Html(described); });

    // Both at once: each run of the program takes a few seconds to start.
    const auto ask = [&runner](const QString& page) {
        // page is copied into the task because ask returns before the task runs. Both tasks share
        // runner by reference, and both futures are read before runner goes out of scope.
        return std::async(std::launch::async, [&runner, page] { return runner.Analyze(page, false, {}, {}, nullptr); });
    };
    auto videoRun = ask(server.QUrlText("/video.html"));
    auto describedRun = ask(server.QUrlText("/described.html"));
    const CSiteMedia video = videoRun.get();
    const CSiteMedia describedVideo = describedRun.get();

    ASSERT_TRUE(video.found);
    // The relative src "/clip.mp4" must come back as a full address on the loopback server.
    EXPECT_EQ(video.fileUrl, server.QUrlText("/clip.mp4"));
    EXPECT_EQ(video.streamType, kWebStreamMp4);
    EXPECT_TRUE(video.title.startsWith(QLatin1String("Loopback clip")));
    EXPECT_EQ(video.thumbnailUrl, server.QUrlText("/thumb.jpg"));
    // A page on no known site gets service id 0.
    EXPECT_EQ(video.serviceId, 0);

    ASSERT_TRUE(describedVideo.found);
    EXPECT_EQ(describedVideo.fileUrl, server.QUrlText("/clip.mp4"));
    EXPECT_EQ(describedVideo.title, QStringLiteral("Described clip"));
    // The ISO 8601 duration "PT2S" from the page's VideoObject reads as 2.0 seconds.
    EXPECT_DOUBLE_EQ(describedVideo.duration, 2.0);

    // Every request the program made must be for one of the three expected paths, so nothing else
    // was fetched.
    for (const LoopbackRequest& request : server.Requests()) {
        SCOPED_TRACE(request.target);
        EXPECT_TRUE(request.path == "/video.html" || request.path == "/described.html" || request.path == "/clip.mp4");
    }
}

TEST(YtDlpLoopback, APageWithoutAVideoFindsNothingAndATimeLimitOrAStopEndsTheRun)
{
    CYtDlpRunner probe;
    if (!probe.IsAvailable())
        GTEST_SKIP() << "yt-dlp is not installed; its analysis is not tested";
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);

    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.Route("/empty.html", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html><p>no video</p></html>"); });
    // A page that never comes: the run ends at its time limit, or at once when stopped.
    LoopbackServeOptions stuck;
    stuck.contentType = "text/html";
    stuck.pauseAfter = 0;
    // With pauseAfter 0 and pauseMs -1, the response is held before its first byte until
    // ReleasePauses is called.
    stuck.pauseMs = -1;
    server.ServeBytes("/stuck.html", "<html></html>", stuck);

    // The second constructor argument sets the time limit, 1500 here, so this run ends on its own
    // while the page hangs.
    CYtDlpRunner limited(QString(), 1500);
    // The flag is already set when Analyze starts, so the stopped run should return at once
    // instead of waiting on the hung page.
    std::atomic<bool> cancelled{true};
    auto empty = std::async(std::launch::async, [&] {
        return probe.Analyze(server.QUrlText("/empty.html"), false, {}, {}, nullptr);
    });
    auto timed = std::async(std::launch::async, [&] {
        return limited.Analyze(server.QUrlText("/stuck.html"), false, {}, {}, nullptr);
    });
    auto stopped = std::async(std::launch::async, [&] {
        return probe.Analyze(server.QUrlText("/stuck.html"), false, {}, {}, &cancelled);
    });
    EXPECT_FALSE(empty.get().found);
    EXPECT_FALSE(timed.get().found);
    EXPECT_FALSE(stopped.get().found);
    // Frees the held /stuck.html responses before the server goes out of scope.
    server.ReleasePauses();
}
