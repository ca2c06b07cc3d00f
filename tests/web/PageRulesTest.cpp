/*
 * Tests the page-scanning rules. FindPageMedia takes a page address and its HTML and returns a
 * CPageMedia, and tables of small pages check its fileUrl, further flag, streamType, title,
 * thumbnailUrl and links. Every relative address in these pages resolves against kPage, so each
 * expected absolute URL follows from its host and its /watch/ folder. Further tests cover which
 * candidate wins when a page holds several, broken and repetitive markup, and a stop flag passed
 * as a third argument. The rest cover the helpers that title a file from its address or a
 * Content-Disposition header and map an extension or content type to a stream type.
 */
#include "web/PageRules.h"

#include "web/WebVideoAnalyzer.h"

#include <gtest/gtest.h>

namespace {
const QString kPage = QStringLiteral("http://videos.example/watch/clip.html?id=7");
}

// One page per row. what names the row for SCOPED_TRACE, html is the whole page, and fileUrl is
// the expected address, empty when nothing should be found. further is the expected flag for a
// player page rather than a file. streamType is compared only when a file address is found and
// further is false.
struct PageCase {
    const char* what;
    const char* html;
    const char* fileUrl;
    int streamType;
    bool further;
};

// Rows cover each place an address can come from: Open Graph tags in any letter case or quoting,
// video and source elements, a JSON-LD contentUrl nested in @graph, and plain links. Others cover
// what is rejected: webm and mov files, and ftp and javascript schemes. The source row gets FLV
// from its type attribute with no extension in the address. The //cdn.example row takes the page's
// http scheme. The link row has its &amp; decoded before the address is kept.
const PageCase kPageCases[] = {
    {"og:video", R"(<meta property="og:video" content="http://cdn.example/a.flv">)", "http://cdn.example/a.flv",
     kWebStreamFlv, false},
    {"og:video:url", R"(<meta property="og:video:url" content="http://cdn.example/a.mp4">)",
     "http://cdn.example/a.mp4", kWebStreamMp4, false},
    {"og:video:secure_url", R"(<META PROPERTY='og:video:secure_url' CONTENT='https://cdn.example/a.wmv'>)",
     "https://cdn.example/a.wmv", kWebStreamWmv, false},
    {"video src", R"(<video controls src="/media/b.mp4"></video>)", "http://videos.example/media/b.mp4",
     kWebStreamMp4, false},
    {"source src by type", R"(<video><source src="stream?id=3" type="video/x-flv"></video>)",
     "http://videos.example/watch/stream?id=3", kWebStreamFlv, false},
    {"JSON-LD", R"(<script type="application/ld+json">{"@graph":[{"@type":"VideoObject","contentUrl":"//cdn.example/c.asf"}]}</script>)",
     "http://cdn.example/c.asf", kWebStreamWmv, false},
    {"media link", R"(<a href="../files/d.m4v?x=1&amp;y=2">get it</a>)", "http://videos.example/files/d.m4v?x=1&y=2",
     kWebStreamMp4, false},
    {"player page", R"(<meta property="og:video" content="https://player.example/embed/42">)",
     "https://player.example/embed/42", kWebStreamMp4, true},
    {"not a file we keep", R"(<video src="e.webm"></video><a href="f.mov">x</a>)", "", kWebStreamMp4, false},
    {"other schemes dropped", R"(<video src="ftp://cdn.example/g.mp4"></video><a href="javascript:h.mp4">x</a>)",
     "", kWebStreamMp4, false},
    {"nothing", "<p>no video here</p>", "", kWebStreamMp4, false},
};

TEST(PageRules, FindEachKindOfVideoAddress)
{
    for (const auto& c : kPageCases) {
        SCOPED_TRACE(c.what);
        const CPageMedia media = FindPageMedia(kPage, QString::fromUtf8(c.html));
        EXPECT_EQ(media.fileUrl, QString::fromUtf8(c.fileUrl));
        EXPECT_EQ(media.further, c.further);
        // The type is compared only for a found file; rows with no address or with a player page
        // skip it.
        if (!media.fileUrl.isEmpty() && !media.further) {
            EXPECT_EQ(media.streamType, c.streamType);
        }
    }
}

// Fixes the order of preference: og:video:secure_url over og:video, any declaration over video
// elements and links, elements over links, and the first element among several. The declarations
// come after a stray <a> and a <video>, so their place in the page does not set the order.
TEST(PageRules, ThePagesOwnDeclarationWinsOverItsElementsAndLinks)
{
    // The page declares its video; the element plays a trailer and a link
    // offers another file: the declared one is the page's video.
    const QString html = QStringLiteral(R"(<html><head>
        <a href="/other.flv">other</a>
        <video src="/trailer.mp4"></video>
        <meta property="og:video" content="/main.mp4">
        <meta property="og:video:secure_url" content="https://videos.example/main-secure.mp4">
        </head></html>)");
    // The secure_url value wins even though og:video comes first in the page.
    EXPECT_EQ(FindPageMedia(kPage, html).fileUrl, QStringLiteral("https://videos.example/main-secure.mp4"));

    // Without a declaration, the element wins over a link, and the first element in the page.
    const QString elements = QStringLiteral(R"(<a href="/other.flv">x</a><video src="/one.mp4"></video>
        <video src="/two.mp4"></video>)");
    EXPECT_EQ(FindPageMedia(kPage, elements).fileUrl, QStringLiteral("http://videos.example/one.mp4"));

    // A declared player page gives way to a file the page holds itself.
    const QString player = QStringLiteral(R"(<meta property="og:video" content="/embed/9"><a href="/x.flv">x</a>)");
    // The declared /embed/9 has no file extension, so it counts as a player page; the linked x.flv
    // is a file, takes its place and clears further.
    const CPageMedia media = FindPageMedia(kPage, player);
    EXPECT_EQ(media.fileUrl, QStringLiteral("http://videos.example/x.flv"));
    EXPECT_FALSE(media.further);
}

// og:title is preferred over <title>, with named and numeric entities decoded: &quot; becomes a
// quote and &#233; becomes é. og:image resolves like any relative address.
TEST(PageRules, TitleAndThumbnail)
{
    const QString both = QStringLiteral(R"(<title> Page  &amp; title </title>
        <meta property="og:title" content="Clip &quot;one&quot; &#233;">
        <meta property="og:image" content="/thumbs/1.jpg">)");
    CPageMedia media = FindPageMedia(kPage, both);
    EXPECT_EQ(media.title, QStringLiteral("Clip \"one\" é"));
    EXPECT_EQ(media.thumbnailUrl, QStringLiteral("http://videos.example/thumbs/1.jpg"));

    // With only a <title>, &amp; becomes & and newlines, tabs and runs of spaces collapse to
    // single spaces, with the ends trimmed. No og:image leaves the thumbnail empty.
    media = FindPageMedia(kPage, QStringLiteral("<TITLE>\n Page  &amp;\ttitle </TITLE>"));
    EXPECT_EQ(media.title, QStringLiteral("Page & title"));
    EXPECT_TRUE(media.thumbnailUrl.isEmpty());

    // A thumbnail under the file: scheme is not kept.
    media = FindPageMedia(kPage, QStringLiteral(R"(<meta property="og:image" content="file:///etc/passwd">)"));
    EXPECT_TRUE(media.thumbnailUrl.isEmpty());
}

// With no file on the page, iframe sources become links, absolute ones in page order and a
// repeated one listed once; the relative /ads/banner.html is not among them. Once the page holds
// its own video, links stay empty.
TEST(PageRules, PlayerPagesBecomeLinksOnlyWhenThePageHasNoFile)
{
    const QString players = QStringLiteral(R"(<iframe src="https://a.example/embed/1"></iframe>
        <iframe src="/ads/banner.html"></iframe>
        <iframe src="https://b.example/player?v=2"></iframe>
        <iframe src="https://a.example/embed/1"></iframe>)");
    CPageMedia media = FindPageMedia(kPage, players);
    EXPECT_TRUE(media.fileUrl.isEmpty());
    EXPECT_EQ(media.links, QStringList({QStringLiteral("https://a.example/embed/1"),
                                        QStringLiteral("https://b.example/player?v=2")}));

    media = FindPageMedia(kPage, players + QStringLiteral(R"(<video src="/own.mp4"></video>)"));
    EXPECT_EQ(media.fileUrl, QStringLiteral("http://videos.example/own.mp4"));
    EXPECT_TRUE(media.links.isEmpty());
}

// Each fragment stops mid-attribute, mid-JSON or mid-title, or holds numeric entities past the
// Unicode range (0x110000 is beyond U+10FFFF), an unknown entity and an unclosed IPv6 host. None
// may yield a file address or a title.
TEST(PageRules, BrokenMarkupFindsNothingAndDoesNotStumble)
{
    const char* broken[] = {
        "<video src=",
        "<meta property=\"og:video\" content=\"",
        "<script type=\"application/ld+json\">{\"contentUrl\": [1, {\"contentUrl\": null}",
        "<title>never closed",
        "&#99999999; &#x110000; &bogus; <a href='http://[::1'>",
    };
    for (const char* html : broken) {
        SCOPED_TRACE(html);
        const CPageMedia media = FindPageMedia(kPage, QString::fromUtf8(html));
        EXPECT_TRUE(media.fileUrl.isEmpty());
        EXPECT_TRUE(media.title.isEmpty());
    }
}

// Pages made to cost: openings without their end, the same tag again and
// again. Each is read once through, and what it holds is still found.
TEST(PageRules, HostilePagesAreReadOnceThrough)
{
    // Repeats piece count times; 20000 copies of "<title>" make a page of 140000 characters.
    const auto times = [](const char* piece, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(piece);
        return text;
    };
    const QString video = QStringLiteral(R"(<video src="/v.mp4"></video>)");
    const QString file = QStringLiteral("http://videos.example/v.mp4");

    // Unclosed titles must not swallow the video that follows, and no title is reported because
    // none closes.
    CPageMedia media = FindPageMedia(kPage, times("<title>", 20000) + video);
    EXPECT_EQ(media.fileUrl, file) << "titles that never end hide nothing";
    EXPECT_TRUE(media.title.isEmpty());

    media = FindPageMedia(kPage, times(R"(<script type="application/ld+json">{"a":)", 20000) + video);
    EXPECT_EQ(media.fileUrl, file);

    // 5000 complete JSON-LD scripts with the same contentUrl give that one address.
    media = FindPageMedia(kPage, times(R"(<script type="application/ld+json">{"contentUrl":"/s.flv"}</script>)", 5000));
    EXPECT_EQ(media.fileUrl, QStringLiteral("http://videos.example/s.flv"));

    // 20000 identical iframes collapse to a single link.
    media = FindPageMedia(kPage, times(R"(<iframe src="https://a.example/embed/1"></iframe>)", 20000));
    EXPECT_EQ(media.links, QStringList{QStringLiteral("https://a.example/embed/1")});

    // Tags that never close, quotes that never end.
    EXPECT_TRUE(FindPageMedia(kPage, times(R"(<a href=")", 20000)).fileUrl.isEmpty());
    // One <a tag followed by 20000 attribute values whose quotes never close.
    EXPECT_TRUE(FindPageMedia(kPage, QStringLiteral("<a ") + times(R"(x=" )", 20000)).fileUrl.isEmpty());

    // What stands inside a title or a JSON-LD script is its text, not tags.
    media = FindPageMedia(kPage, QStringLiteral(R"(<title>About <video src="/in-title.mp4"></title>)") + video);
    EXPECT_EQ(media.fileUrl, file);
    // The video tag inside the title is kept as title text, and the file found is the one after
    // the title.
    EXPECT_EQ(media.title, QStringLiteral(R"(About <video src="/in-title.mp4">)"));
}

// The third argument is a stop flag read during the scan. Left false, it gives the normal result;
// set before the call, it gives an empty result, title included.
TEST(PageRules, AStopEndsTheReadingWithNothingFound)
{
    const QString page = QStringLiteral(R"(<title>t</title><video src="/v.mp4"></video>)");
    std::atomic<bool> stop{false};
    EXPECT_FALSE(FindPageMedia(kPage, page, &stop).fileUrl.isEmpty());
    stop = true;
    const CPageMedia media = FindPageMedia(kPage, page, &stop);
    EXPECT_TRUE(media.fileUrl.isEmpty());
    EXPECT_TRUE(media.title.isEmpty());
}

struct FileTitleCase {
    const char* url;
    const char* title;
};

// A title is taken from the last path segment of a file address: percent-decoded, with query and
// fragment dropped and only the final extension removed, so café.au.lait keeps its inner dots. A
// name made only of a leading-dot part stays whole, and an address with no segment gives an empty
// title.
const FileTitleCase kFileTitleCases[] = {
    {"http://cdn.example/media/Harbour%20walk.mp4", "Harbour walk"},
    {"https://cdn.example/v/caf%C3%A9.au.lait.flv?sig=1#t=3", "café.au.lait"},
    {"http://cdn.example/get?id=5", "get"},
    {"http://cdn.example/.hidden", ".hidden"},
    {"http://cdn.example/", ""},
    {"http://cdn.example", ""},
};

TEST(PageRules, ADirectFileIsTitledByItsLastPathSegment)
{
    for (const auto& c : kFileTitleCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(TitleFromFileAddress(QString::fromLatin1(c.url)), QString::fromUtf8(c.title));
    }
}

TEST(PageRules, AServersFileNameGivesTheTitle)
{
    // The header as servers write it, and the title it gives.
    const std::pair<const char*, const char*> cases[] = {
        {"attachment; filename=\"Holiday clip.mp4\"", "Holiday clip"},
        {"attachment; filename=plain.flv", "plain"},
        {"attachment; filename=\"say \\\"hi\\\".mp4\"", "say \"hi\""},
        {"attachment; filename=\"fallback.mp4\"; filename*=UTF-8''%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82.mp4",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"attachment; FILENAME*=iso-8859-1'en'caf%E9.mp4", "caf\xc3\xa9"},
        // Folders in the name are the server's, not ours.
        {"attachment; filename=\"../../etc/passwd.mp4\"", "passwd"},
        {"attachment; filename=\"C:\\\\Users\\\\x\\\\clip.wmv\"", "clip"},
        {"attachment; filename=\"...mp4\"", ".."},
        {"inline", ""},
        {"attachment; name=\"field\"", ""},
    };
    for (const auto& [header, title] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(TitleFromFileName(FileNameFromDisposition(QString::fromUtf8(header))), QString::fromUtf8(title));
    }
}

struct TypeCase {
    const char* text;
    bool byUrl;
    bool known;
    int streamType;
};

// URL rows: the extension counts only at the end of the last path segment, in any letter case,
// once query and fragment are cut off. A trailing slash or an extension in an earlier segment
// gives no type. f4v maps to MP4 and asf to WMV. Content-type rows ignore letter case and
// parameters.
const TypeCase kTypeCases[] = {
    {"http://a.example/x.FLV?y=1#z", true, true, kWebStreamFlv},
    {"http://a.example/x.asf", true, true, kWebStreamWmv},
    {"http://a.example/x.f4v", true, true, kWebStreamMp4},
    {"http://a.example/x.mp4/", true, false, 0},
    {"http://a.example/path.mp4/x", true, false, 0},
    {"http://a.example/x", true, false, 0},
    {"video/mp4", false, true, kWebStreamMp4},
    {"Video/X-FLV; charset=binary", false, true, kWebStreamFlv},
    {"application/vnd.ms-asf", false, true, kWebStreamWmv},
    {"text/html", false, false, 0},
};

TEST(PageRules, StreamTypeFromExtensionOrContentType)
{
    for (const auto& c : kTypeCases) {
        SCOPED_TRACE(c.text);
        // Starts at -1; the type is compared only when the call returns true.
        int type = -1;
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(c.byUrl ? StreamTypeFromUrl(text, type) : StreamTypeFromContentType(text, type), c.known);
        if (c.known) {
            EXPECT_EQ(type, c.streamType);
        }
    }
}
