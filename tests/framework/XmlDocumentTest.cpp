/*
 * Tests CXmlDocument, which keeps values as element text at backslash-separated element paths, and
 * CLanguageSupport, which loads a table of numbered text entries from such a file. Writes create
 * any missing elements of a path under a single root. Reads return false and leave the output
 * alone when the path or value is absent or unusable, and Load and Save report file errors. The
 * language tests feed hand-written files with duplicate, damaged and far-off entry numbers to pin
 * down which entries the table keeps.
 */
#include "framework/LanguageSupport.h"
#include "framework/XmlDocument.h"

#include "support/FileSizeLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failing ASSERT here returns only from this helper, not from the test; the file is closed when
// QFile goes out of scope.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(XmlDocument, CreatesTheWholePathOnWrite)
{
    CXmlDocument document;
    // On an empty document, X becomes the root, Y its child and Z the element whose text is 5.
    EXPECT_TRUE(document.SetInt(QStringLiteral("X\\Y"), QStringLiteral("Z"), 5));
    EXPECT_EQ(document.Document().documentElement().tagName(), QStringLiteral("X"));
    int value = 0;
    EXPECT_TRUE(document.GetInt(QStringLiteral("X\\Y"), QStringLiteral("Z"), value));
    EXPECT_EQ(value, 5);
    // FindNode with a path and a name gives the element Y under X, and its first child is Z.
    EXPECT_EQ(document.FindNode(QStringLiteral("X"), QStringLiteral("Y")).firstChildElement().text(),
              QStringLiteral("5"));
}

TEST(XmlDocument, WalksPathsByPlainNames)
{
    CXmlDocument document;
    document.SetString(QStringLiteral("A\\B"), QStringLiteral("C"), QStringLiteral("value"));
    QString text;
    // A doubled backslash reads the same path as a single one.
    EXPECT_TRUE(document.GetString(QStringLiteral("A\\\\B"), QStringLiteral("C"), text)) << "a doubled backslash";
    EXPECT_EQ(text, QStringLiteral("value"));
    // A trailing backslash finds nothing and creates nothing, and an empty name also finds
    // nothing.
    EXPECT_TRUE(document.FindNode(QStringLiteral("A\\"), QStringLiteral("C")).isNull()) << "a trailing backslash";
    EXPECT_TRUE(document.FindOrCreateNode(QStringLiteral("A\\"), QStringLiteral("C")).isNull());
    EXPECT_TRUE(document.FindNode(QStringLiteral("A\\B"), QString()).isNull());
    // A piece is a name, never a query.
    EXPECT_TRUE(document.FindNode(QStringLiteral("A\\*"), QStringLiteral("C")).isNull());
    EXPECT_TRUE(document.FindNode(QStringLiteral("//B"), QStringLiteral("C")).isNull());
}

TEST(XmlDocument, GetIntReadsOnlyWholeNumbers)
{
    struct Case {
        const char* text;
        bool found;
        int value;
    };
    // Only text that is a whole int, apart from surrounding whitespace, counts. A leading '+' or
    // '-' is allowed, INT_MIN fits, and 99999999999 is beyond 32 bits. Each failure leaves value
    // at 99.
    const Case cases[] = {
        {"12", true, 12},    {" 7\n", true, 7}, {"-3", true, -3},           {"12abc", false, 99},
        {"1 2", false, 99},  {"abc", false, 99}, {"", false, 99},            {"99999999999", false, 99},
        {"1.5", false, 99},  {"+4", true, 4},    {"-2147483648", true, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CXmlDocument document;
        document.SetInt(QStringLiteral("R"), QStringLiteral("V"), 0);
        // Replaces the text under V with the raw case text, bypassing SetInt's formatting.
        document.FindNode(QStringLiteral("R"), QStringLiteral("V")).firstChild().setNodeValue(QString::fromLatin1(c.text));
        int value = 99;
        EXPECT_EQ(document.GetInt(QStringLiteral("R"), QStringLiteral("V"), value), c.found);
        EXPECT_EQ(value, c.value);
    }
    CXmlDocument empty;
    int count = 42;
    // A document with no root fails as well and keeps 42.
    EXPECT_FALSE(empty.GetInt(QStringLiteral("Elements"), QStringLiteral("Count"), count));
    EXPECT_EQ(count, 42);
}

TEST(XmlDocument, EmptyTextKeepsTheOldContent)
{
    CXmlDocument document;
    document.SetString(QStringLiteral("R"), QStringLiteral("V"), QStringLiteral("old"));
    // An empty string reports success but keeps the old text.
    EXPECT_TRUE(document.SetString(QStringLiteral("R"), QStringLiteral("V"), QString()));
    QString text;
    document.GetString(QStringLiteral("R"), QStringLiteral("V"), text);
    EXPECT_EQ(text, QStringLiteral("old"));
}

TEST(XmlDocument, RefusesWhatXmlCannotHold)
{
    CXmlDocument document;
    // Names that XML cannot hold, one with a space and one starting with a digit, are refused.
    EXPECT_FALSE(document.SetInt(QStringLiteral("Root"), QStringLiteral("bad name"), 1));
    EXPECT_FALSE(document.SetInt(QStringLiteral("1abc"), QStringLiteral("V"), 1));
    // Control characters that XML text cannot hold are dropped from the value rather than failing
    // the set, so "abc" comes back after the save and reload.
    EXPECT_TRUE(document.SetString(QStringLiteral("Root"), QStringLiteral("Title"),
                                   QStringLiteral("a\x01" "b\x0B" "c")));
    // A path under a second root is refused because a document has one root.
    EXPECT_FALSE(document.SetInt(QStringLiteral("OtherRoot"), QStringLiteral("V"), 1)) << "one root only";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    ASSERT_TRUE(document.Save(path));
    CXmlDocument reread(path);
    QString title;
    EXPECT_TRUE(reread.GetString(QStringLiteral("Root"), QStringLiteral("Title"), title));
    EXPECT_EQ(title, QStringLiteral("abc"));
}

TEST(XmlDocument, RoundTripsThroughAFileAndSavesNewDocumentsOnDestruction)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.xml"));
    {
        // With true the document is saved to path on destruction, though Save is never called.
        CXmlDocument document(path, true);
        document.SetInt(QStringLiteral("WebTasks"), QStringLiteral("Count"), 2);
        document.SetString(QStringLiteral("WebTasks\\Task-0"), QStringLiteral("Url"),
                           QStringLiteral("https://example.com/?a=1&b=<2>"));
    }
    CXmlDocument document(path);
    int count = 0;
    QString url;
    EXPECT_TRUE(document.GetInt(QStringLiteral("WebTasks"), QStringLiteral("Count"), count));
    EXPECT_TRUE(document.GetString(QStringLiteral("WebTasks\\Task-0"), QStringLiteral("Url"), url));
    EXPECT_EQ(count, 2);
    // The &, < and > in the URL must be escaped on save and come back unchanged.
    EXPECT_EQ(url, QStringLiteral("https://example.com/?a=1&b=<2>"));
}

TEST(XmlDocument, MissingFileIsEmptyAndDamagedFileFails)
{
    QTemporaryDir dir;
    CXmlDocument missing;
    // A missing file loads as an empty document with no root and counts as success.
    EXPECT_TRUE(missing.Load(dir.filePath(QStringLiteral("none.xml"))));
    EXPECT_TRUE(missing.Document().documentElement().isNull());

    const QString damaged = dir.filePath(QStringLiteral("bad.xml"));
    // The root is never closed, so the file does not parse.
    WriteFile(damaged, "<Elements><Count>3</Count>");
    CXmlDocument document;
    EXPECT_FALSE(document.Load(damaged));
    int count = -1;
    EXPECT_FALSE(document.GetInt(QStringLiteral("Elements"), QStringLiteral("Count"), count));
}

TEST(XmlDocument, SaveReportsFailure)
{
    QTemporaryDir dir;
    CXmlDocument document;
    document.SetInt(QStringLiteral("R"), QStringLiteral("V"), 1);
    EXPECT_FALSE(document.Save(dir.filePath(QStringLiteral("no/such/folder/doc.xml"))));
    // An empty path fails like a folder that does not exist.
    EXPECT_FALSE(document.Save(QString()));

    // A full disk: the document saved before stays whole.
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    for (int i = 0; i < 100; ++i)
        document.SetInt(QStringLiteral("R"), QStringLiteral("V%1").arg(i), i);
    ASSERT_TRUE(document.Save(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    document.SetInt(QStringLiteral("R"), QStringLiteral("V0"), 7);
    {
        // With the limit of 512 in place, the larger hundred-value document cannot be saved, and
        // the file from the earlier save must read back unchanged.
        const CFileSizeLimit full(512);
        EXPECT_FALSE(document.Save(path));
    }
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
}

TEST(LanguageSupport, ReadsEntriesWithEscapes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("language.xml"));
    WriteFile(path, "<Elements><CodePage>1251</CodePage><Count>6</Count>"
                    "<Element-0><ID>10</ID><Text>\\tHello\\sp</Text><Description>a\\r\\nb</Description></Element-0>"
                    "<Element-1><ID>11</ID><Text></Text><Description>only description</Description></Element-1>"
                    "<Element-2><ID>10</ID><Text>later</Text></Element-2>"
                    "<Element-3><ID>12</ID><Text>x</Text></Element-3>"
                    "<Element-4><ID>13x</ID><Text>a damaged id</Text></Element-4>"
                    "</Elements>");
    CLanguageSupport table;
    // Entries are read by number, from Element-0 up to Count.
    EXPECT_EQ(table.Load(path), 1);
    EXPECT_EQ(table.CodePage(), 1251);
    // The later Element-2 replaces ID 10's text, while the description from Element-0 stays
    // because Element-2 has none.
    EXPECT_EQ(table.Texts().value(10), QStringLiteral("later"));
    // An empty Text stores no text, but the entry's description is still kept.
    EXPECT_FALSE(table.Texts().contains(11));
    EXPECT_EQ(table.Descriptions().value(11), QStringLiteral("only description"));
    EXPECT_EQ(table.Descriptions().value(10), QStringLiteral("a\r\nb"));
    EXPECT_FALSE(table.Texts().contains(13)) << "a damaged id is no number";
    EXPECT_EQ(table.Texts().size(), 3) << "Count past the last entry stores nothing more";
    EXPECT_EQ(CLanguageSupport::Unescape(QStringLiteral("\\tHello\\sp")), QStringLiteral("\tHello "));
}

TEST(LanguageSupport, MissingOrBogusFileGivesDefaults)
{
    QTemporaryDir dir;
    CLanguageSupport missing;
    missing.Load(dir.filePath(QStringLiteral("language.xml")));
    // Without a file, the code page is 1252 and there are no texts.
    EXPECT_EQ(missing.CodePage(), 1252);
    EXPECT_TRUE(missing.Texts().isEmpty());

    const QString path = dir.filePath(QStringLiteral("huge.xml"));
    // A Count of 2147483647, the int maximum, must neither stop Load from finishing nor skip
    // Element-0.
    WriteFile(path, "<Elements><Count>2147483647</Count><Element-0><ID>1</ID><Text>t</Text></Element-0></Elements>");
    CLanguageSupport huge;
    huge.Load(path);
    EXPECT_EQ(huge.Texts().value(1), QStringLiteral("t"));
}

// A table whose count and entry numbers run far beyond its entries used to
// keep the start busy for minutes, one lookup per number.
TEST(LanguageSupport, FarEntryNumbersAreReadAtOnceAndInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("language.xml"));
    // Element-1999999999 is below Count, so it is read, and after Element-7 because entries go by
    // number, not by file order. ID 5 therefore ends with "last" but keeps Element-7's
    // description. Only the first of the two Element-7 entries is read, so ID 6 is missing.
    // Element-08's leading zero makes it a name no entry number produces.
    WriteFile(path, "<Elements><Count>2147483647</Count>"
                    "<Element-1999999999><ID>5</ID><Text>last</Text></Element-1999999999>"
                    "<Element-7><ID>5</ID><Text>first</Text><Description>d</Description></Element-7>"
                    "<Element-7><ID>6</ID><Text>second of its name</Text></Element-7>"
                    "<Element-08><ID>8</ID><Text>not a number it is asked for</Text></Element-08>"
                    "</Elements>");
    CLanguageSupport table;
    table.Load(path);
    EXPECT_EQ(table.Texts().value(5), QStringLiteral("last")) << "the higher number is read later";
    EXPECT_EQ(table.Descriptions().value(5), QStringLiteral("d"));
    EXPECT_FALSE(table.Texts().contains(6));
    EXPECT_FALSE(table.Texts().contains(8));

    // With Count 3 the numbers read are 0 to 2, so Element-3 lies past the end.
    WriteFile(path, "<Elements><Count>3</Count><Element-3><ID>1</ID><Text>past the count</Text></Element-3>"
                    "</Elements>");
    CLanguageSupport counted;
    counted.Load(path);
    EXPECT_TRUE(counted.Texts().isEmpty());
}
