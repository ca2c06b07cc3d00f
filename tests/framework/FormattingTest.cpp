/*
 * Table-driven tests of the text helpers: integer and decimal formatting, timecodes and durations,
 * the CRandom sequence, file sizes looked up by name or wildcard, and path shortening. Each test
 * loops over its cases with SCOPED_TRACE naming the case, so a failure shows which row broke.
 */
#include "framework/FileSize.h"
#include "framework/Formatting.h"
#include "framework/Random.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

// Padding fills with zeros up to the digit count but never cuts a longer number. The minimum int
// checks the one value whose negation does not fit in an int.
TEST(Formatting, IntegersAsDecimalTexts)
{
    struct Case { int value; int digits; const char* plain; const char* padded; };
    const Case cases[] = {
        {0, 2, "0", "00"},
        {7, 3, "7", "007"},
        {1234, 3, "1234", "1234"},
        {-42, 2, "-42", "-42"},
        {std::numeric_limits<int>::min(), 1, "-2147483648", "-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToString(c.value), QLatin1String(c.plain));
        EXPECT_EQ(IntToStringPadded(c.value, c.digits), QLatin1String(c.padded));
    }
}

TEST(Formatting, DoubleToStringDropsZeroDecimalsAndCapsAtTwo)
{
    struct Case { double value; int decimals; bool drop; const char* expected; };
    // At most two decimals are shown: 23.976 with 3 asked gives "23.98", and 25.0 without dropping
    // gives "25.00". Dropping removes trailing zeros and the point, so 2.999 rounds to 3.00 and
    // prints "3". A negative count is taken as none.
    const Case cases[] = {
        {25.0, 3, true, "25"},
        {29.97, 3, true, "29.97"},
        {23.976, 3, true, "23.98"},
        {2.999, 2, true, "3"},
        {-2.999, 2, true, "-3"},
        {1.5, 1, false, "1.5"},
        {25.0, 3, false, "25.00"},
        {1.23456, 5, false, "1.23"},
        {1.23456, 0, false, "1"},
        {1.5, 12, false, "1.500000"},
        // Scales beyond 32 bits round as well as small ones do.
        {1.5, 12, true, "1.500000"},
        {3e12, 3, true, "3000000000000"},
        {0.4, -1, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SCOPED_TRACE(c.decimals);
        EXPECT_EQ(DoubleToString(c.value, c.decimals, c.drop), QLatin1String(c.expected));
    }
}

TEST(Formatting, TimecodeHasEveryFieldAndNoWrap)
{
    struct Case { int ms; const char* expected; };
    // 3723004 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 4 ms. Negative times show as
    // zero, and hours go past 99 without wrapping.
    const Case cases[] = {
        {0, "00:00:00.000"},
        {-5, "00:00:00.000"},
        {3723004, "01:02:03.004"},
        {100 * 3600000, "100:00:00.000"},
        {59999, "00:00:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(FormatTimecode(c.ms), QLatin1String(c.expected));
    }
}

TEST(Formatting, DurationShowsHoursOnlyWhenNeeded)
{
    const qint64 day = 86400000;
    struct Case { qint64 ms; bool showMs; bool alwaysHours; const char* expected; };
    // Hours appear from one hour on, or always when asked. Days come first, unpadded, and 2 days +
    // 3723456 ms reads as 2 days, 01:02:03 and 456 ms. A negative duration shows as zero.
    const Case cases[] = {
        {0, false, false, "00:00"},
        {65005, false, false, "01:05"},
        {65005, true, false, "01:05.005"},
        {3723000, false, false, "01:02:03"},
        {45000, false, true, "00:00:45"},
        {36000000, false, false, "10:00:00"},
        {-1000, true, false, "00:00.000"},
        // With days the hour field always stands, so this does not read as 1:01:05.
        {day + 65000, false, false, "1:00:01:05"},
        {2 * day + 3723456, true, false, "2:01:02:03.456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(FormatDuration(c.ms, c.showMs, c.alwaysHours), QLatin1String(c.expected));
    }
}

TEST(Random, FollowsTheLinearCongruentialSequence)
{
    // The exact values pin the default seed and the step, so any change to either shows here.
    // After SetSeed, Seed() reads back as the complement of the last output.
    CRandom random;
    EXPECT_EQ(random.Next(), 3281063072u);
    EXPECT_EQ(random.Next(), 3098531533u);
    random.SetSeed(1);
    EXPECT_EQ(random.Next(), 3279398547u);
    EXPECT_EQ(random.Seed(), ~3279398547u);
}

TEST(QueryFileSize, SizeOfFileOrFirstMatchElseZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ASSERT inside the lambda returns only from the lambda; the test goes on, with the failure
    // recorded.
    auto make = [&](const QString& name, int size) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    };
    make(QStringLiteral("b clip.avi"), 300);
    make(QStringLiteral("A.AVI"), 100);
    make(QStringLiteral("c.mpg"), 7);
    make(QStringLiteral("b*.avi"), 42);
    // A folder whose name matches a pattern, to show that directories give 0.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.avi")));

    struct Case { const char* name; qint64 expected; };
    const Case cases[] = {
        {"b clip.avi", 300},
        {"c.mpg", 7},
        {"missing.avi", 0},
        {"folder.avi", 0},
        {"*.avi", 100}, // matches without regard to case; the first in name order
        {"?.mpg", 7},
        {"b*.avi", 42}, // a name holding a wildcard is that file, not "b clip.avi" before it
        {"*.none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueryFileSize(dir.filePath(QLatin1String(c.name))), c.expected);
    }
    EXPECT_EQ(QueryFileSize(QString()), 0);
}

TEST(ElidePath, KeepsTheStartAndTheFileNameWithinTheLimit)
{
    // deep at limit 40 keeps 27 leading characters, the ellipsis and the 12 characters of
    // "/holiday.avi": 27+1+12 = 40.
    const QString deep = QStringLiteral("/home/user/videos/a very long folder name that goes on/another folder/holiday.avi");
    // "/v/", 80 letters and ".avi" make 87 characters; at limit 30 that gives 10+1+19.
    const QString longName = QStringLiteral("/v/") + QString(80, QLatin1Char('n')) + QStringLiteral(".avi");
    // A character outside the basic plane (two UTF-16 units) astride each cut.
    const QString clapper = QStringLiteral("\U0001F3AC");
    // 9 + 2 + 13 + 2 + 58 = 84 UTF-16 units. Keeping 10 at the start and 59 at the end would fill
    // 70 but split both surrogate pairs, so the cut drops to 9 and 58, giving 68.
    const QString wide = QString(9, QLatin1Char('a')) + clapper + QString(13, QLatin1Char('c')) + clapper +
                         QString(58, QLatin1Char('b'));
    struct Case { const char* name; QString path; int limit; QString expected; };
    // The limit is inclusive, so a path of exactly 70 stays whole, and a limit of 1 leaves only
    // the ellipsis.
    const Case cases[] = {
        {"short", QStringLiteral("/v/clip.avi"), 70, QStringLiteral("/v/clip.avi")},
        {"exactly the limit", QString(70, QLatin1Char('x')), 70, QString(70, QLatin1Char('x'))},
        {"deep folder", deep, 40, deep.left(27) + QChar(0x2026) + QStringLiteral("/holiday.avi")},
        {"long file name", longName, 30, longName.left(10) + QChar(0x2026) + longName.right(19)},
        {"no room", deep, 1, QString(QChar(0x2026))},
        {"never half a character", wide, 70, QString(9, QLatin1Char('a')) + QChar(0x2026) + QString(58, QLatin1Char('b'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElidePath(c.path, c.limit), c.expected);
    }
}
