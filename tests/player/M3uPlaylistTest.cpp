/*
 * Tests the M3U reader and writer: IsPlaylistFile's choice by header, extension and size,
 * WriteM3u's CRLF extended form, and ParseM3u and ReadM3u on durations, titles, line ends,
 * relative and absolute paths, byte-order marks and legacy encodings, plus write-then-read round
 * trips. Write and Read move raw bytes to and from a temporary folder, and ReadOrFail expects
 * ReadM3u to succeed. CLatin1Locale switches the C library's LC_CTYPE for one test and puts it
 * back. Each case fixes both the bytes on disk and the decoded QStrings they must give.
 */
#include "player/M3uPlaylist.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <langinfo.h>

namespace {

// A failure to open is reported through EXPECT rather than stopping the test, and the path is
// returned either way. The QFile closes as the function ends, before the caller reads the file.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A failed read adds a test failure and returns whatever entries ReadM3u left.
QList<CM3uEntry> ReadOrFail(const QString& path)
{
    QList<CM3uEntry> entries;
    EXPECT_TRUE(ReadM3u(path, entries));
    return entries;
}

// LC_CTYPE set to a Western code page for the life of the object, from a
// locale made here, since test machines have only UTF-8 ones installed.
class CLatin1Locale {
public:
    CLatin1Locale()
    {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        // Any failed step returns with m_set false and m_before empty, so the test skips and the
        // destructor restores nothing.
        if (localedef.isEmpty() || !m_dir.isValid())
            return;
        QProcess make;
        make.start(localedef, {QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"), QStringLiteral("ISO-8859-1"),
                               m_dir.filePath(QStringLiteral("en_US.ISO-8859-1"))});
        if (!make.waitForFinished(30000) || !QFileInfo::exists(m_dir.filePath(QStringLiteral("en_US.ISO-8859-1"))))
            return;
        // The current LC_CTYPE name is copied before switching, since the pointer setlocale
        // returns may be overwritten by the next setlocale call.
        m_before = setlocale(LC_CTYPE, nullptr);
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        // Counts as set only if the locale loads and nl_langinfo confirms ISO-8859-1, so a locale
        // of another codeset does not pass.
        m_set = setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr &&
                qstrcmp(nl_langinfo(CODESET), "ISO-8859-1") == 0;
    }
    ~CLatin1Locale()
    {
        // LOCPATH is unset in every case, and the locale is restored only if it was saved.
        if (!m_before.isEmpty())
            setlocale(LC_CTYPE, m_before.constData());
        qunsetenv("LOCPATH");
    }
    bool IsSet() const { return m_set; }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
    bool m_set = false;
};

} // namespace

TEST(M3uPlaylistFile, HeaderOrExtensionAndSizeMakeAPlaylist)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        bool playlist;
    } cases[] = {
        {"a.txt", "#EXTM3U\r\nx.mp3\r\n", true},
        {"b.txt", "#extm3u\nx.mp3\n", true},
        {"c.txt", "  #EXTM3U", false}, // the header must start within the first 7 bytes
        {"d.txt", "\xEF\xBB\xBF#EXTM3U\r\n", false},
        {"e.txt", "\n#EXTM3U\r\n", false},
        {"f.M3U", "\xEF\xBB\xBF#EXTM3U\r\n", true},
        {"g.m3u", "song.mp3\n", true},
        {"h.m3u", QByteArray(600000, 'x'), false},
        {"i.m3u", QByteArray(524287, 'x'), true},
        {"j.mp3", "ID3", false},
        {"k.m3u", "", true},
        // The UTF-8 form of the list, as editors save it: with a byte-order
        // mark, or a plain list of paths without the header.
        {"l.m3u8", "\xEF\xBB\xBF#EXTM3U\n/m/a.mp4\n", true},
        {"m.M3U8", "/m/a.mp4\n", true},
        {"n.m3u8", QByteArray(600000, 'x'), false},
    };
    // Case by case: b.txt shows the header is matched without regard to case, and f.M3U shows the
    // same for the extension. A byte-order mark before the header is accepted only with an m3u
    // extension (d.txt against f.M3U). A headerless .m3u passes at 524287 bytes, one under 512
    // KiB, but not at 600000, and an empty .m3u counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPlaylistFile(Write(dir, QString::fromUtf8(c.name), c.bytes)), c.playlist);
    }
    // A file that cannot be read is never a playlist.
    EXPECT_FALSE(IsPlaylistFile(dir.filePath("missing.m3u")));
}

TEST(M3uPlaylistWrite, WritesTheExtendedFormWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.m3u");
    // Durations are in ms: 125400 is written as 125. Both -1 and -2500 are written as -1, so any
    // negative means unknown. An empty title writes nothing after the duration, even when an
    // artist is set, and a title without an artist gets no "artist - " prefix.
    ASSERT_TRUE(WriteM3u(path, {{QStringLiteral("/music/song.mp3"), QStringLiteral("Band"), QStringLiteral("Song"), 125400},
                                {QStringLiteral("/music/other.mp3"), QStringLiteral("Band"), QString(), -1},
                                {QStringLiteral("/music/neg.mp3"), QString(), QStringLiteral("T"), -2500}}));
    EXPECT_EQ(Read(path), QByteArray("#EXTM3U\r\n"
                                     "#EXTINF:125,Band - Song\r\n/music/song.mp3\r\n"
                                     "#EXTINF:-1\r\n/music/other.mp3\r\n"
                                     "#EXTINF:-1,T\r\n/music/neg.mp3\r\n"));
    // A folder that does not exist makes the write fail, even for an empty list.
    EXPECT_FALSE(WriteM3u(dir.filePath("no/such/folder/list.m3u"), {}));
}

TEST(M3uPlaylistRead, ADurationIsTheNumberItBeginsWithAndUnknownWhenTooLongToHold)
{
    // The text after EXTINF: is read as a leading integer of seconds. Blanks and a plus sign are
    // allowed, and anything after the digits is ignored: 12abc gives 12, "1 2" gives 1, 125.5
    // gives 125 and 0x10 gives 0. 9223372036854775 s times 1000 still fits in 64 bits, so it is
    // kept, and anything larger becomes -1.
    const std::pair<const char*, qint64> cases[] = {
        {"99999999999999999999999999", -1},
        {"-99999999999999999999999999", -1},
        {"9223372036854775807", -1}, // the seconds fit 64 bits, their milliseconds do not
        {"9223372036854775", 9223372036854775},
        {"-9223372036854775", -9223372036854775},
        {"2147483648", 2147483648},
        {" +7 ", 7},
        {"12abc", 12},
        {"1 2", 1},
        {"125.5", 125},
        {"0x10", 0},
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        // The base folder "/" matters only for relative entries, and /m/a.mp3 is absolute.
        const QList<CM3uEntry> entries =
            ParseM3u(QStringLiteral("#EXTINF:%1,T\n/m/a.mp3\n").arg(QLatin1String(seconds)), QStringLiteral("/"));
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].seconds, expected);
        EXPECT_EQ(entries[0].title, QStringLiteral("T"));
    }
}

TEST(M3uPlaylistRead, ReadsExtendedEntriesTitlesAndDurations)
{
    QTemporaryDir dir;
    const QString path = Write(dir, "a.m3u",
                               "#EXTM3U\r\n"
                               "#EXTINF:125,Band - Song, with commas\r\n"
                               "/music/song.mp3\r\n"
                               "#EXTINF:30,Lost title\r\n"
                               "#EXTINF:45\r\n"
                               "/music/two.mp3\r\n"
                               "#EXTINF: x ,Named\r\n"
                               "/music/three.mp3\r\n"
                               "\r\n"
                               "#EXTVLCOPT:network-caching=1000\r\n"
                               "# just a comment\r\n"
                               "  /music/four.mp3  \r\n"
                               "/music/last.mp3");
    const QList<CM3uEntry> entries = ReadOrFail(path);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].path, QStringLiteral("/music/song.mp3"));
    // Only the first comma after the duration splits it from the title, so later commas stay in
    // the title.
    EXPECT_EQ(entries[0].title, QStringLiteral("Band - Song, with commas"));
    EXPECT_EQ(entries[0].seconds, 125);
    // A later tag without a comma changes only the duration.
    EXPECT_EQ(entries[1].title, QStringLiteral("Lost title"));
    EXPECT_EQ(entries[1].seconds, 45);
    EXPECT_EQ(entries[2].title, QStringLiteral("Named"));
    // " x " is not a number, so the duration is -1 while the title still applies.
    EXPECT_EQ(entries[2].seconds, -1);
    // Entry paths keep their surrounding blanks. The blank line and the other # lines make no
    // entry, and four.mp3 has no EXTINF of its own, so its duration is -1.
    EXPECT_EQ(entries[3].path, QStringLiteral("  /music/four.mp3  "));
    EXPECT_EQ(entries[3].seconds, -1);
    // The last line needs no line end.
    EXPECT_EQ(entries[4].path, QStringLiteral("/music/last.mp3"));
    // Without a title, the entry's file name is used.
    EXPECT_EQ(entries[4].title, QStringLiteral("last.mp3"));
}

TEST(M3uPlaylistRead, LineEndsOfEveryKindReadAlike)
{
    QTemporaryDir dir;
    // CRLF, LF and a lone CR are each tried. With CR alone, lines must still be split and not run
    // together.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toHex().constData());
        QByteArray bytes = "#EXTM3U" + QByteArray(end) + "#EXTINF:3,One" + end + "/a/one.mp3" + end + "/a/two.mp3" + end;
        const QList<CM3uEntry> entries = ReadOrFail(Write(dir, "ends.m3u", bytes));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].path, QStringLiteral("/a/one.mp3"));
        EXPECT_EQ(entries[0].title, QStringLiteral("One"));
        EXPECT_EQ(entries[1].path, QStringLiteral("/a/two.mp3"));
        // The EXTINF before one.mp3 does not carry over, so two.mp3 has -1.
        EXPECT_EQ(entries[1].seconds, -1);
    }
}

TEST(M3uPlaylistRead, RelativeEntriesAreFoundBesideThePlaylist)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    Write(dir, "song.mp3", "x");
    Write(dir, "sub/inner.mp3", "x");
    const QString absolute = dir.filePath("song.mp3");
    const QString path = Write(dir, "list.m3u",
                               "song.mp3\nmissing.mp3\nsub\\inner.mp3\n" + absolute.toUtf8() +
                                   "\nfile://" + absolute.toUtf8() + "\nhttp://example.com/a.mp3\n"
                                   "rtsp://host/stream\nsmb://server/share/x.avi\n");
    const QList<CM3uEntry> entries = ReadOrFail(path);
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries[0].path, absolute);
    EXPECT_EQ(entries[1].path, QStringLiteral("missing.mp3"));
    EXPECT_EQ(entries[2].path, dir.filePath("sub/inner.mp3"));
    EXPECT_EQ(entries[2].title, QStringLiteral("inner.mp3"));
    EXPECT_EQ(entries[3].path, absolute);
    EXPECT_EQ(entries[4].path, absolute);
    // Addresses stay entries as written, never joined to the folder.
    EXPECT_EQ(entries[5].path, QStringLiteral("http://example.com/a.mp3"));
    // An address's title is its last path segment.
    EXPECT_EQ(entries[5].title, QStringLiteral("a.mp3"));
    EXPECT_EQ(entries[6].path, QStringLiteral("rtsp://host/stream"));
    EXPECT_EQ(entries[7].path, QStringLiteral("smb://server/share/x.avi"));
}

TEST(M3uPlaylistRead, AnAbsoluteEntryIsNeverJoinedToTheFolder)
{
    QTemporaryDir dir;
    // <folder>/tmp/x.mp3 exists, but the entry /tmp/x.mp3 names another file.
    QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    Write(dir, "tmp/x.mp3", "x");
    const QList<CM3uEntry> entries = ReadOrFail(Write(dir, "list.m3u", "/tmp/x.mp3\n"));
    ASSERT_EQ(entries.size(), 1);
    // The entry stays /tmp/x.mp3 even though the folder joined with that path names an existing
    // file.
    EXPECT_EQ(entries[0].path, QStringLiteral("/tmp/x.mp3"));
}

TEST(M3uPlaylistRoundTrip, TextsComeBackWholeInEveryEncoding)
{
    QTemporaryDir dir;
    const QString accents = QString::fromUtf8("Caf\xc3\xa9 \xc3\xa0 la cr\xc3\xa8me");
    const QString cjk = QString::fromUtf8("\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c");
    // 300 ASCII characters, then a repeated non-ASCII character 120 times, so the path runs well
    // past 400 characters.
    const QString longPath = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/") +
                             QString(120, QChar(0x00e9)) + QStringLiteral(".mp3");
    // Artist and title read back as "Band - " plus the title. 61000 ms reads back as 61 s, and 0
    // stays 0. The second title holds commas, and the third is 400 non-ASCII characters.
    const QList<CM3uItem> items = {
        {QStringLiteral("/music/") + accents + QStringLiteral(".mp3"), QStringLiteral("Band"), accents, 61000},
        {QStringLiteral("/music/") + cjk + QStringLiteral(".mp3"), QString(), cjk + QStringLiteral(", part 1, live"), 0},
        {longPath, QString(), QString(400, QChar(0x6771)), 1000},
    };
    // Both extensions are written and read back, and each must still be recognised as a playlist.
    for (const char* name : {"list.m3u", "list.m3u8"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(WriteM3u(path, items));
        EXPECT_TRUE(IsPlaylistFile(path));
        const QList<CM3uEntry> entries = ReadOrFail(path);
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[0].path, items[0].path);
        EXPECT_EQ(entries[0].title, QStringLiteral("Band - ") + accents);
        EXPECT_EQ(entries[0].seconds, 61);
        EXPECT_EQ(entries[1].title, items[1].title);
        EXPECT_EQ(entries[1].seconds, 0);
        EXPECT_EQ(entries[2].path, longPath);
        EXPECT_EQ(entries[2].title, items[2].title);
    }
}

// File names are UTF-8 whatever the locale: a list saved under a Western
// code page keeps the names that page cannot hold.
TEST(M3uPlaylistRoundTrip, NamesComeBackWholeUnderALatin1Locale)
{
    CLatin1Locale latin1;
    if (!latin1.IsSet())
        GTEST_SKIP() << "no Latin-1 locale can be made here (localedef and the locale sources are needed)";
    QTemporaryDir dir;
    const QString name = QString::fromUtf8("/music/\xc3\xa9t\xc3\xa9 Dvo\xc5\x99\xc3\xa1k.mp3");
    const QString title = QString::fromUtf8("Dvo\xc5\x99\xc3\xa1k \xe2\x80\x93 Largo");
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(WriteM3u(path, {{name, QString(), title, 5000}}));
    // The file holds the name's UTF-8 bytes, whatever the locale's codeset.
    EXPECT_TRUE(Read(path).contains(name.toUtf8()));
    const QList<CM3uEntry> entries = ReadOrFail(path);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].path, name);
    EXPECT_EQ(entries[0].title, title);
}

// Linux lets a file name hold a line end or look like a tag line: such a
// path goes as a file address and comes back whole, the others as they are.
TEST(M3uPlaylistRoundTrip, APathThatCannotStandOnItsOwnLineComesBackWhole)
{
    QTemporaryDir dir;
    // The second path holds a carriage return and a %, which starts an escape in a file address
    // and so must come back as a literal %. The fourth item has no title and is compared on path
    // and duration only. The last path, with # not at the line start, must be written plainly.
    const QList<CM3uItem> items = {
        {QStringLiteral("/music/two\nlines.mp3"), QString(), QStringLiteral("A"), 1000},
        {QStringLiteral("/music/carriage\rreturn 100%.mp3"), QString(), QStringLiteral("B"), 2000},
        {QStringLiteral("/music/#EXTINF:5,x.mp3"), QString(), QStringLiteral("C"), 3000},
        {QStringLiteral("/music/#EXTM3U.mp3"), QString(), QString(), 4000},
        {QStringLiteral("/music/plain #1.mp3"), QString(), QStringLiteral("E"), 5000},
    };
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    ASSERT_TRUE(WriteM3u(path, items));
    const QList<CM3uEntry> entries = ReadOrFail(path);
    ASSERT_EQ(entries.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].path.toStdString());
        EXPECT_EQ(entries[i].path, items[i].path);
        // durationMs/1000 is the whole seconds read back: 1000 gives 1 and 5000 gives 5.
        EXPECT_EQ(entries[i].seconds, items[i].durationMs / 1000);
        if (!items[i].title.isEmpty()) {
            EXPECT_EQ(entries[i].title, items[i].title);
        }
    }
    // A path that stands on its line is written as it is.
    EXPECT_TRUE(Read(path).endsWith("#EXTINF:5,E\r\n/music/plain #1.mp3\r\n"));
}

TEST(M3uPlaylistRead, LegacyTextIsDecodedWhole)
{
    QTemporaryDir dir;
    // Latin-1 bytes are not UTF-8: read as the Western code page.
    const QList<CM3uEntry> latin = ReadOrFail(Write(dir, "latin.m3u", "#EXTINF:5,Caf\xe9\r\n/m/\xe9t\xe9.mp3\r\n"));
    ASSERT_EQ(latin.size(), 1);
    // Bytes that are not valid UTF-8 make the reader decode the title and the path alike by the
    // legacy code page.
    EXPECT_EQ(latin[0].title, QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(latin[0].path, QString::fromUtf8("/m/\xc3\xa9t\xc3\xa9.mp3"));

    // Lists saved on Windows put quotes, dashes and the euro sign in 0x80-0x9F,
    // where Latin-1 has only control characters: the names must still match the files.
    const QList<CM3uEntry> windows =
        ReadOrFail(Write(dir, "windows.m3u", "#EXTINF:5,\x93Hits\x94 \x96 \x80 5\x85\r\n/m/Don\x92t stop.mp3\r\n"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].title, QString::fromUtf8("\xe2\x80\x9cHits\xe2\x80\x9d \xe2\x80\x93 \xe2\x82\xac 5\xe2\x80\xa6"));
    EXPECT_EQ(windows[0].path, QString::fromUtf8("/m/Don\xe2\x80\x99t stop.mp3"));

    // A multi-byte character across the reader's old 1023-byte chunk boundary stays whole.
    QByteArray bytes = "#EXTM3U\n#EXTINF:1," + QByteArray(1023 - 19, 'a') + "\xe6\x9d\xb1\n/x.mp3\n";
    // "#EXTM3U\n" is 8 bytes and "#EXTINF:1," 10, followed by 1004 'a', so the three-byte sequence
    // starts at byte 1022 and its last two bytes lie past byte 1023.
    const QList<CM3uEntry> split = ReadOrFail(Write(dir, "split.m3u", bytes));
    ASSERT_EQ(split.size(), 1);
    EXPECT_TRUE(split[0].title.endsWith(QChar(0x6771)));
}

TEST(M3uPlaylistRead, AByteOrderMarkIsNoPartOfTheFirstPath)
{
    QTemporaryDir dir;
    // The mark is stripped before the first line is taken as a path, so the title derived from the
    // file name is free of it too.
    const QList<CM3uEntry> entries = ReadOrFail(Write(dir, "list.m3u8", "\xEF\xBB\xBF/m/\xC3\xA9t\xC3\xA9.mp4\r\n/m/b.mp4\r\n"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].path, QString::fromUtf8("/m/\xC3\xA9t\xC3\xA9.mp4"));
    EXPECT_EQ(entries[0].title, QString::fromUtf8("\xC3\xA9t\xC3\xA9.mp4"));
}

// Lists saved by editors elsewhere in UTF-16 carry a byte-order mark, which
// names their encoding.
TEST(M3uPlaylistRead, AByteOrderMarkNamesTheEncoding)
{
    QTemporaryDir dir;
    const QString text = QString::fromUtf8("#EXTM3U\r\n#EXTINF:5,Caf\xc3\xa9 \xe6\x9d\xb1\r\n/m/\xc3\xa9t\xc3\xa9.mp4\r\n/m/b.mp4\r\n");
    const struct {
        const char* name;
        QStringConverter::Encoding encoding;
    } cases[] = {{"le.m3u", QStringConverter::Utf16LE}, {"be.m3u", QStringConverter::Utf16BE}, {"u8.m3u", QStringConverter::Utf8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // WriteBom puts each encoding's mark first. The Utf8 case checks that a marked UTF-8 file
        // with a .m3u extension reads the same.
        QStringEncoder encoder(c.encoding, QStringConverter::Flag::WriteBom);
        const QString path = Write(dir, QString::fromUtf8(c.name), encoder.encode(text));
        // The .m3u extension makes these playlists even though the UTF-16 bytes do not spell
        // #EXTM3U.
        EXPECT_TRUE(IsPlaylistFile(path));
        const QList<CM3uEntry> entries = ReadOrFail(path);
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].path, QString::fromUtf8("/m/\xc3\xa9t\xc3\xa9.mp4"));
        EXPECT_EQ(entries[0].title, QString::fromUtf8("Caf\xc3\xa9 \xe6\x9d\xb1"));
        EXPECT_EQ(entries[0].seconds, 5);
        EXPECT_EQ(entries[1].path, QStringLiteral("/m/b.mp4"));
    }
}

TEST(M3uPlaylistRead, ALargeListReadsEveryEntry)
{
    QTemporaryDir dir;
    QByteArray bytes = "#EXTM3U\r\n";
    int count = 0;
    while (bytes.size() < 600000) {
        bytes += "#EXTINF:" + QByteArray::number(count) + ",Title " + QByteArray::number(count) + "\r\n/media/" +
                 QByteArray::number(count) + ".mp3\r\n";
        ++count;
    }
    const QString path = Write(dir, "big.m3u", bytes);
    // With the header present, a list over 600000 bytes is still a playlist, unlike h.m3u's
    // headerless 600000 bytes.
    EXPECT_TRUE(IsPlaylistFile(path));
    const QList<CM3uEntry> entries = ReadOrFail(path);
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries.back().path, QStringLiteral("/media/%1.mp3").arg(count - 1));
    // Each entry's duration equals its index, so the last one reads count-1.
    EXPECT_EQ(entries.back().seconds, count - 1);
    QList<CM3uEntry> none;
    // A missing file makes ReadM3u return false.
    EXPECT_FALSE(ReadM3u(dir.filePath("missing.m3u"), none));
}
