/*
 * Tests how yt-dlp's JSON answer becomes a CSiteMedia, how the command line for the program is
 * built, how its error text is read for a login demand, and what a missing program yields.
 * ReadYtDlpAnswer takes the raw bytes plus a quality flag and must pick one playable progressive
 * file, skipping manifests, split audio or video streams, unsafe addresses and malformed entries.
 * These tests need no installed program or network: they feed fixed strings, and the one Analyze
 * call points at a path that does not exist.
 */
#include "web/YtDlpRunner.h"

#include "web/WebVideoAnalyzer.h"

#include <gtest/gtest.h>

namespace {

// Formats as the program lists them: a manifest, split streams, and three
// progressive files of different heights.
const char kSiteAnswer[] = R"json({
  "title": "Site clip", "duration": 61.5, "thumbnail": "https://img.example/t.jpg",
  "extractor_key": "Youtube", "webpage_url": "https://www.youtube.com/watch?v=x",
  "formats": [
    {"url": "https://cdn.example/hls.m3u8", "protocol": "m3u8_native", "ext": "mp4", "height": 1080},
    {"url": "https://cdn.example/video-only.mp4", "protocol": "https", "ext": "mp4", "acodec": "none", "vcodec": "avc1", "height": 720},
    {"url": "https://cdn.example/audio-only.m4a", "protocol": "https", "ext": "m4a", "vcodec": "none"},
    {"url": "https://cdn.example/small.flv", "protocol": "http", "ext": "flv", "height": 240, "tbr": 300},
    {"url": "https://cdn.example/sd.mp4", "protocol": "https", "ext": "mp4", "height": 360, "tbr": 600, "filesize": 1234567},
    {"url": "https://cdn.example/hd.mp4", "protocol": "https", "ext": "mp4", "height": 720, "tbr": 2000},
    {"url": "https://cdn.example/big.webm", "protocol": "https", "ext": "webm", "height": 1080},
    {"url": "javascript:alert(1)", "ext": "mp4", "height": 2160},
    "not an object", 42
  ]})json";

} // namespace

TEST(YtDlpAnswer, TakesOneProgressiveFileByTheQualityAsked)
{
    // With the flag false, the 360-line mp4 wins over the 240-line flv, the 720 and 1080 files,
    // the manifest and the split streams. Its filesize is carried into size.
    CSiteMedia media = ReadYtDlpAnswer(kSiteAnswer, false);
    ASSERT_TRUE(media.found);
    EXPECT_EQ(media.fileUrl, QStringLiteral("https://cdn.example/sd.mp4"));
    EXPECT_EQ(media.streamType, kWebStreamMp4);
    EXPECT_EQ(media.size, 1234567);
    EXPECT_EQ(media.title, QStringLiteral("Site clip"));
    EXPECT_EQ(media.thumbnailUrl, QStringLiteral("https://img.example/t.jpg"));
    EXPECT_DOUBLE_EQ(media.duration, 61.5);
    // The expected id follows from the extractor_key and webpage_url in the answer.
    EXPECT_EQ(media.serviceId, 180);

    // With the flag true, the 720 progressive mp4 is taken instead. It has no filesize, so size
    // falls back to 0.
    media = ReadYtDlpAnswer(kSiteAnswer, true);
    EXPECT_EQ(media.fileUrl, QStringLiteral("https://cdn.example/hd.mp4"));
    EXPECT_EQ(media.size, 0);
}

// Each case is wrong in a different way, and none may lead to a thrown exception or a bad field.
TEST(YtDlpAnswer, TrustsNoneOfItsFields)
{
    struct Case {
        const char* what;
        const char* json;
        bool found;
        const char* fileUrl;
        int serviceId;
    } cases[] = {
        {"not JSON", "Traceback (most recent call last):", false, "", 0},
        {"an array", "[1, 2]", false, "", 0},
        {"fields of the wrong type", R"({"title": 5, "duration": "long", "url": ["x"], "formats": {"a": 1}})", false, "", 0},
        {"a single file at the top", R"({"url": "http://127.0.0.1:9/clip.mp4", "ext": "mp4", "title": "t", "webpage_url": "http://www.dailymotion.com/v"})",
         true, "http://127.0.0.1:9/clip.mp4", 31},
        {"a playlist takes its first video", R"({"_type": "playlist", "entries": [null, {"url": "http://a.example/1.flv", "ext": "flv"}]})",
         true, "http://a.example/1.flv", 0},
        {"only tall files: the smallest", R"({"formats": [{"url": "http://a.example/1080.mp4", "ext": "mp4", "height": 1080},
                                                      {"url": "http://a.example/720.wmv", "ext": "wmv", "height": 720}]})",
         true, "http://a.example/720.wmv", 0},
        {"nothing we can keep", R"({"formats": [{"url": "http://a.example/a.webm", "ext": "webm"}], "thumbnail": "file:///etc/x"})",
         false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CSiteMedia media = ReadYtDlpAnswer(QByteArray(c.json), false);
        EXPECT_EQ(media.found, c.found);
        EXPECT_EQ(media.fileUrl, QString::fromLatin1(c.fileUrl));
        EXPECT_EQ(media.serviceId, c.serviceId);
        EXPECT_TRUE(media.thumbnailUrl.isEmpty() || media.thumbnailUrl.startsWith(QLatin1String("http")));
        EXPECT_GE(media.duration, 0.0);
    }
}

// An address that starts with dashes must reach the program after "--", so it is read as an
// address and not as an option.
TEST(YtDlpAnswer, TheAddressIsNeverReadAsAnOption)
{
    const QStringList arguments = CYtDlpRunner::Arguments(QStringLiteral("--exec=rm"), false);
    ASSERT_GE(arguments.size(), 2);
    EXPECT_EQ(arguments.last(), QStringLiteral("--exec=rm"));
    EXPECT_EQ(arguments[arguments.size() - 2], QStringLiteral("--"));
    // --ignore-config keeps a user's own yt-dlp configuration from changing the run.
    EXPECT_TRUE(arguments.contains(QStringLiteral("--ignore-config")));
    // Even with the second flag set, no password is put on the command line.
    EXPECT_FALSE(CYtDlpRunner::Arguments(QStringLiteral("https://a.example/"), true).contains(QStringLiteral("--password")));
}

TEST(YtDlpAnswer, KnowsWhenTheSiteWantsAnAccount)
{
    // Only a real login demand counts. "blogins" inside a host name does not count, and neither
    // does "login" in an echoed URL or a debug line.
    EXPECT_TRUE(YtDlpWantsLogin(QStringLiteral("ERROR: This video is only available for registered users. Use --username")));
    EXPECT_TRUE(YtDlpWantsLogin(QStringLiteral("ERROR: Sign in to confirm your age")));
    EXPECT_TRUE(YtDlpWantsLogin(QStringLiteral("[debug] x\nERROR: [vimeo] 1: login required")));
    EXPECT_FALSE(YtDlpWantsLogin(QStringLiteral("ERROR: Unsupported URL: http://a.example/")));
    EXPECT_FALSE(YtDlpWantsLogin(QStringLiteral("ERROR: Unable to download webpage: blogins.example")));
    EXPECT_FALSE(YtDlpWantsLogin(QStringLiteral("[debug] Command-line config: ['--', 'https://a.example/login']\n"
                                                "ERROR: Unsupported URL: https://a.example/login")));
}

TEST(YtDlpAnswer, AMissingProgramFindsNothing)
{
    // The path is one that cannot exist, so IsAvailable is false and Analyze finds nothing rather
    // than failing.
    CYtDlpRunner runner(QStringLiteral("/nonexistent/yt-dlp"));
    EXPECT_FALSE(runner.IsAvailable());
    const CSiteMedia media = runner.Analyze(QStringLiteral("http://127.0.0.1:9/page.html"), false, {}, {}, nullptr);
    EXPECT_FALSE(media.found);
}
