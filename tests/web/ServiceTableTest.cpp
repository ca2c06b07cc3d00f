/*
 * Checks the fixed service table and its two lookups. FindServiceId maps a display name to an id
 * whatever its letter case, and gives an empty optional when nothing matches. FindServiceByHost
 * maps a host name to an id, and gives 0 when nothing matches. The middle test pins the table's
 * size, the order of its ids and the fields of each row, so inserting, dropping or moving a row
 * fails here.
 */
#include "web/ServiceTable.h"

#include <QStringList>

#include <gtest/gtest.h>

// One name lookup: the UTF-16 name and the id expected, or nullopt when the lookup must find
// nothing.
struct NameCase {
    const char16_t* name;
    std::optional<int> id;
};

// Case differences give the same id, while the empty name and a name with an inner space find
// nothing, so whole names are compared, only without regard to case.
const NameCase kNameCases[] = {
    {u"YouTube", 180},
    {u"youtube", 180},
    {u"YOUTUBE", 180},
    {u"GodTube", 62},
    {u"CarsDiva", 218},
    {u"MP3Tube", 98},
    {u"XXXUploads", 217},
    {u"Unknown", std::nullopt},
    {u"", std::nullopt},
    {u"You Tube", std::nullopt},
};

TEST(ServiceTable, FindsTheIdOfADisplayNameWhateverItsCapitals)
{
    for (const auto& c : kNameCases) {
        const QString name = QString::fromUtf16(c.name);
        // Names the failing case in the output, since one test runs every case.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(FindServiceId(name), c.id);
    }
}

TEST(ServiceTable, HoldsItsRowsInTheirFixedOrder)
{
    // 185 ids from 1 to 185, less 50 and 51, give 183; the second 62 makes 184, 218 makes 185, and
    // the 32 ids 186..217 make 217.
    ASSERT_EQ(std::size(ServiceTable), 217u);
    QList<int> ids;
    for (const CServiceInfo& row : ServiceTable)
        ids.append(row.id);

    // 1..185 without 50 and 51 and with 62 twice, then 218, then 186..217.
    QList<int> expected;
    for (int id = 1; id <= 185; ++id) {
        if (id == 50 || id == 51)
            continue;
        expected.append(id);
        if (id == 62)
            expected.append(id);
    }
    expected.append(218);
    for (int id = 186; id <= 217; ++id)
        expected.append(id);
    EXPECT_EQ(ids, expected);

    int signUps = 0;
    for (int row = 0; row < kServiceTableSize; ++row) {
        const CServiceInfo& info = ServiceTable[row];
        SCOPED_TRACE(info.id);
        // The last 32 rows hold ids 186..217 in the order checked above; with 217 rows that block
        // starts at row 185.
        const bool secondBlock = row >= kServiceTableSize - 32;
        // Id 98 is the one row with media kind and category 1, and it lies before the second
        // block.
        if (info.id == 98) {
            EXPECT_EQ(info.mediaKind, 1);
            EXPECT_EQ(info.category, 1);
        } else {
            EXPECT_EQ(info.mediaKind, 2);
            EXPECT_EQ(info.category, secondBlock ? 3 : 2);
        }
        // Exactly two rows carry a sign-up address.
        if (info.signUpUrl) {
            ++signUps;
            EXPECT_TRUE(info.id == 180 || info.id == 213);
        }
    }
    EXPECT_EQ(signUps, 2);
    QStringList godTube;
    for (const CServiceInfo& info : ServiceTable) {
        // Both rows with id 62 are joined as name plus host fragment; they must differ, so the
        // repeated id names two distinct entries rather than a copied row.
        if (info.id == 62)
            godTube.append(QString::fromUtf16(info.name) + QLatin1Char(' ') + QString::fromUtf16(info.hostFragment));
    }
    ASSERT_EQ(godTube.size(), 2);
    EXPECT_NE(godTube[0], godTube[1]);
}

struct HostCase {
    const char* host;
    int id;
};

// Subdomains of a known host find its id, but a host that merely ends in a known name's letters
// does not; loopback addresses, localhost and the empty host find 0.
const HostCase kHostCases[] = {
    {"www.youtube.com", 180},
    {"m.youtube.com", 180},
    {"youtube.com", 180},
    {"video.google.com", 65},
    {"www.dailymotion.com", 31},
    {"vimeo.com", 164},
    {"www.break.com", 18},
    {"www.godtube.com", 62},
    {"www.tudou.com", 145},
    {"notayoutube.com", 0},
    {"example.org", 0},
    {"127.0.0.1", 0},
    {"::1", 0},
    {"localhost", 0},
    {"", 0},
};

TEST(ServiceTable, KnowsASiteByItsHost)
{
    for (const auto& c : kHostCases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(FindServiceByHost(QString::fromLatin1(c.host)), c.id);
    }
}
