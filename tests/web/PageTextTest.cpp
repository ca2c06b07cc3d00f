/*
 * Tests the page-text helpers. ParseContentCharset pulls the charset out of a Content-Type value,
 * and DecodePageText turns raw bytes into a QString by a charset name. CPageTextDecoder does the
 * same across several pieces of one page, carrying an unfinished character from one Decode call
 * into the next.
 */
#include "web/PageText.h"

#include <gtest/gtest.h>

struct CharsetCase {
    const char* contentType;
    bool named;
    const char* charset;
};

// A found name is uppercased, trimmed and cut at the first space after it. With no charset
// parameter the output becomes ANSI and the call returns false.
const CharsetCase kCharsetCases[] = {
    {"text/html; charset=utf-8", true, "UTF-8"},
    {"text/html;charset=UTF-8", true, "UTF-8"},
    {"text/html; charset=  windows-1251  ", true, "WINDOWS-1251"},
    {"text/html; charset=koi8-r extra", true, "KOI8-R"},
    {"text/html", false, "ANSI"},
    {"", false, "ANSI"},
};

TEST(PageText, TakesTheCharsetFromTheContentType)
{
    for (const auto& c : kCharsetCases) {
        SCOPED_TRACE(c.contentType);
        // Seeded with a value so each row shows the output is written whether or not a charset is
        // named.
        QString charset = QStringLiteral("stale");
        EXPECT_EQ(ParseContentCharset(QString::fromLatin1(c.contentType), charset), c.named);
        EXPECT_EQ(charset, QString::fromLatin1(c.charset));
    }
}

TEST(PageText, DecodesByTheNamedCharset)
{
    // "Привет" in windows-1251, and "café" in UTF-8.
    const char cyrillic[] = "\xcf\xf0\xe8\xe2\xe5\xf2";
    EXPECT_EQ(DecodePageText(QStringLiteral("WINDOWS-1251"), cyrillic, 6), QStringLiteral("Привет"));
    const char utf8[] = "caf\xc3\xa9";
    EXPECT_EQ(DecodePageText(QStringLiteral("UTF-8"), utf8, 5), QStringLiteral("café"));
    // Quotes around the charset name are dropped before it is looked up.
    EXPECT_EQ(DecodePageText(QStringLiteral("\"UTF-8\""), utf8, 5), QStringLiteral("café"));
    // Without a charset, and with one nobody knows, the bytes are the
    // system's own encoding, UTF-8.
    const char mixed[] = "caf\xc3\xa9 \xe2\x82\xac";
    EXPECT_EQ(DecodePageText(QStringLiteral("ANSI"), mixed, 9), QStringLiteral("café €"));
    EXPECT_EQ(DecodePageText(QStringLiteral("X-NO-SUCH"), mixed, 9), QStringLiteral("café €"));
}

TEST(PageText, ANulByteHidesNothingBehindIt)
{
    // Four bytes with a NUL in the middle: under either charset the NUL is left out and the c
    // after it is kept. A length of 0 gives a null QString.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(DecodePageText(QStringLiteral("UTF-8"), bytes, 4), QStringLiteral("abc"));
    EXPECT_EQ(DecodePageText(QStringLiteral("ANSI"), bytes, 4), QStringLiteral("abc"));
    EXPECT_EQ(DecodePageText(QStringLiteral("ANSI"), bytes, 0), QString());
}

TEST(PageText, JoinsACharacterSplitBetweenPieces)
{
    // "ё€" is d1 91 e2 82 ac: the first piece ends inside the euro sign.
    const QByteArray page = QByteArrayLiteral("\xd1\x91\xe2\x82\xac!");
    // Every split point from 1 to 5 of the 6 bytes is tried, including splits inside the two-byte
    // ё and the three-byte €, each with a fresh decoder.
    for (int split = 1; split < page.size(); ++split) {
        SCOPED_TRACE(split);
        CPageTextDecoder decoder(QStringLiteral("UTF-8"));
        QString text = decoder.Decode(page.constData(), split);
        text += decoder.Decode(page.constData() + split, page.size() - split);
        EXPECT_EQ(text, QStringLiteral("ё€!"));
    }
}
