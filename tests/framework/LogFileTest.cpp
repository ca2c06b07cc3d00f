/*
 * Tests CLogFile's level bits, buffering and limits. A line is written only when its level shares
 * a bit with the mask, and it reaches the file only when the flush bit is set. The timestamp bit
 * adds the time from CFakeClock. Long texts are cut to kBufferSize - 1 bytes at a character
 * boundary, and text passed to WriteText is never read as a format. A file that could not be
 * opened, or has been closed, takes no writes.
 */
#include "framework/LogFile.h"

#include "support/Fakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The open is not checked: a file that cannot be read gives an empty array, which the tests
// compare against.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(LogFile, PrefixesAndFlushesByLevelBits)
{
    CFakeClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pallendo.log"));
    CLogFile log(path);
    ASSERT_TRUE(log.IsOpen());

    log.Write(kLogTimestamp, "stamped\n");
    // kLogTimestamp alone has no flush bit, so the line stays in memory.
    EXPECT_EQ(ReadAll(path), QByteArray()) << "a line without the flush bit stays buffered";
    log.Write(1, "plain ");
    log.Write(kLogAll, "step: %i\n", 1);
    // The kLogAll write flushes everything buffered. "plain " has no prefix because level 1 has no
    // timestamp bit, and the kLogAll line gets one.
    EXPECT_EQ(ReadAll(path), QByteArray("(03/15/11 14:05:09): stamped\nplain (03/15/11 14:05:09): step: 1\n"));
}

TEST(LogFile, MaskDropsLinesWithoutASharedBit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    CLogFile log(path);
    // With mask 2, level 1 shares no bit and is dropped even though it carries the flush bit.
    log.SetLevelMask(2);
    log.Write(1 | kLogFlush, "dropped\n");
    log.Write(2 | kLogFlush, "kept\n");
    EXPECT_EQ(ReadAll(path), QByteArray("kept\n"));
}

TEST(LogFile, CutsLongTextsAndIgnoresWritesAfterClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    CLogFile log(path);
    // The text is twice the buffer size. Write and WriteText each keep kBufferSize - 1 bytes, so
    // the file holds 2 * (kBufferSize - 1).
    const QByteArray longText(CLogFile::kBufferSize * 2, 'x');
    log.Write(kLogFlush, "%s", longText.constData());
    log.WriteText(kLogFlush, QString::fromLatin1(longText));
    EXPECT_EQ(ReadAll(path).size(), 2 * (CLogFile::kBufferSize - 1));
    // Close returns 0 both times, and the write between the two calls adds nothing.
    EXPECT_EQ(log.Close(), 0);
    log.Write(kLogAll, "late\n");
    EXPECT_EQ(log.Close(), 0);
    EXPECT_FALSE(ReadAll(path).contains("late"));
}

TEST(LogFile, ALongTextIsCutBeforeACharacterNotInsideIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    CLogFile log(path);
    // The buffer's last byte would fall on the second byte of the first "é".
    const QString text = QString(CLogFile::kBufferSize - 2, QLatin1Char('x')) + QString::fromUtf8("\xC3\xA9\xC3\xA9");
    // kBufferSize - 2 x's leave one byte, but "é" takes two in UTF-8, so the whole character is
    // dropped and only the x's are written.
    log.WriteText(kLogFlush, text);
    const QByteArray written = ReadAll(path);
    EXPECT_EQ(written, QByteArray(CLogFile::kBufferSize - 2, 'x'));
}

TEST(LogFile, PlainTextIsNeverAFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    CLogFile log(path);
    // The % sequences must come out literally, so WriteText passes the text through without
    // formatting it.
    log.WriteText(kLogFlush, QStringLiteral("open /tmp/%s%n%x.avi: fail\n"));
    EXPECT_EQ(ReadAll(path), QByteArray("open /tmp/%s%n%x.avi: fail\n"));
}

TEST(LogFile, UnopenableFileWritesNothing)
{
    // No folder can be made under /proc, so the file never opens. Writes do nothing and Close
    // still returns 0.
    CLogFile log(QStringLiteral("/proc/no-such-folder/x.log"));
    EXPECT_FALSE(log.IsOpen());
    log.Write(kLogAll, "nothing\n");
    EXPECT_EQ(log.Close(), 0);
}

TEST(LogFile, ReopeningTruncates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.log"));
    {
        // Leaving this scope closes the first log. Opening the same path again starts the file
        // empty.
        CLogFile first(path);
        first.Write(kLogFlush, "first run\n");
    }
    CLogFile second(path);
    second.Write(kLogFlush, "second\n");
    EXPECT_EQ(ReadAll(path), QByteArray("second\n"));
}
