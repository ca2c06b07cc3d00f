/*
 * Exercises CRegistryKey and CRecentFileList, which saves through it. Most tests create a
 * CFakeRegistry that the key reads and writes while it exists, seeded with Set and inspected with
 * Get, m_writes and m_batches. Two tests instead point QSettings' INI files into a temporary
 * folder, so real files are used. A key must be opened with Open or Create for a root and an
 * access before values are queried or set. Values set through it are expected to reach storage in
 * one batch when it closes, and a failed query leaves the caller's output alone unless a default
 * is given.
 */
#include "framework/RecentFileList.h"
#include "framework/RegistryKey.h"

#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Backslash-separated like a registry path; with real files, its last two parts become the folder
// and the file name of the INI file.
const QString kKey = QStringLiteral("Software\\OrvoMedia\\Pallendo");
}

TEST(RegistryKey, QueryStringKeepsTheDefaultOnFailure)
{
    CFakeRegistry registry;
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("Short"), QStringLiteral("abc"));
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("Long"), QString(1024, QLatin1Char('x')));
    CRegistryKey key;
    ASSERT_TRUE(key.Open(RegistryRoot::CurrentUser, kKey, RegistryAccess::Read));
    const QString fallback = QStringLiteral("default");
    QString out = QStringLiteral("earlier");
    // With a fallback given, a failed query still writes the fallback into out while returning
    // false.
    EXPECT_TRUE(key.QueryStringValue(QStringLiteral("Short"), &fallback, out));
    EXPECT_EQ(out, QStringLiteral("abc"));
    EXPECT_FALSE(key.QueryStringValue(QStringLiteral("Missing"), &fallback, out));
    EXPECT_EQ(out, fallback);
    out = QStringLiteral("earlier");
    // Without a fallback the too-long value fails like a missing one, and out keeps what it held.
    EXPECT_FALSE(key.QueryStringValue(QStringLiteral("Long"), nullptr, out)) << "1024 characters leave no room";
    EXPECT_EQ(out, QStringLiteral("earlier"));
}

TEST(RegistryKey, DwordsAcceptBothSignsAndRefuseText)
{
    CFakeRegistry registry;
    // Values are stored as text and read as 32-bit numbers: 4294967295 is 2^32 − 1, whose bits
    // read as int32 are −1, the same as the text −1. 4294967296 needs 33 bits and is refused, and
    // text that is no number fails; both failures leave value at 7.
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("A"), QStringLiteral("4294967295"));
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("B"), QStringLiteral("-1"));
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("C"), QStringLiteral("garbage"));
    registry.Set(RegistryRoot::CurrentUser, kKey, QStringLiteral("D"), QStringLiteral("4294967296"));
    CRegistryKey key;
    key.Open(RegistryRoot::CurrentUser, kKey, RegistryAccess::Read);
    std::int32_t value = 7;
    EXPECT_TRUE(key.QueryDWORDValue(QStringLiteral("A"), value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(key.QueryDWORDValue(QStringLiteral("B"), value));
    EXPECT_EQ(value, -1);
    value = 7;
    EXPECT_FALSE(key.QueryDWORDValue(QStringLiteral("C"), value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(key.QueryDWORDValue(QStringLiteral("D"), value)) << "one past 32 bits is not wrapped";
    EXPECT_EQ(value, 7);
}

TEST(RegistryKey, WritesNeedAWritableScope)
{
    CFakeRegistry registry;
    // Makes the machine root unwritable, so the Create on LocalMachine fails and leaves the key
    // closed.
    registry.m_machineWritable = false;
    CRegistryKey key;
    EXPECT_FALSE(key.Create(RegistryRoot::LocalMachine, kKey, RegistryAccess::Write));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(key.Create(RegistryRoot::CurrentUser, kKey, RegistryAccess::Write));
    EXPECT_TRUE(key.SetStringValue(QStringLiteral("Skin"), QStringLiteral("x.qss")));
    key.Close();
    // A closed key refuses sets, and the stored value stays x.qss, which also shows that Close
    // wrote the first one.
    EXPECT_FALSE(key.SetStringValue(QStringLiteral("Skin"), QStringLiteral("y.qss")));
    EXPECT_EQ(registry.Get(RegistryRoot::CurrentUser, kKey, QStringLiteral("Skin"))->toString(), QStringLiteral("x.qss"));
}

TEST(RegistryKey, ValuesSetThroughAKeyAreWrittenTogetherWhenItCloses)
{
    CFakeRegistry registry;
    {
        CRegistryKey key;
        ASSERT_TRUE(key.Create(RegistryRoot::CurrentUser, kKey, RegistryAccess::Write));
        // The second Volume replaces the first while still held in the key, and the query reads
        // the held value before anything reaches storage.
        key.SetDWORDValue(QStringLiteral("Volume"), 30);
        key.SetDWORDValue(QStringLiteral("Volume"), 40);
        key.SetStringValue(QStringLiteral("Skin"), QStringLiteral("x.qss"));
        std::int32_t volume = 0;
        EXPECT_TRUE(key.QueryDWORDValue(QStringLiteral("Volume"), volume)) << "reads back as set";
        EXPECT_EQ(volume, 40);
        EXPECT_TRUE(registry.m_writes.isEmpty());
    }
    // Only after the key's destructor do both values arrive, in a single batch.
    EXPECT_EQ(registry.m_batches, 1) << "the key's end writes what it holds";
    EXPECT_EQ(registry.Get(RegistryRoot::CurrentUser, kKey, QStringLiteral("Volume"))->toInt(), 40);
    EXPECT_EQ(registry.Get(RegistryRoot::CurrentUser, kKey, QStringLiteral("Skin"))->toString(), QStringLiteral("x.qss"));
}

TEST(RegistryKey, SettingsFilesKeepUserAndMachineApart)
{
    QTemporaryDir dir;
    // setPath is process-wide, so each test that uses real files points both scopes at its own
    // temporary folders and touches nothing outside them.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.filePath(QStringLiteral("system")));
    CRegistryKey key;
    ASSERT_TRUE(key.Create(RegistryRoot::LocalMachine, kKey, RegistryAccess::Write));
    key.SetDWORDValue(QStringLiteral("RunningCounter"), 3);
    // Binary data must come back byte for byte, length included, through a text settings file.
    key.SetBinaryValue(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
    // Reopening the same key object switches it to the other root, whose file holds no
    // RunningCounter.
    ASSERT_TRUE(key.Open(RegistryRoot::CurrentUser, kKey, RegistryAccess::Read));
    std::int32_t counter = -1;
    EXPECT_FALSE(key.QueryDWORDValue(QStringLiteral("RunningCounter"), counter)) << "no fallback between scopes";
    key.Open(RegistryRoot::LocalMachine, kKey, RegistryAccess::Read);
    // Back on the machine root, the values set before the reopen are found.
    EXPECT_TRUE(key.QueryDWORDValue(QStringLiteral("RunningCounter"), counter));
    EXPECT_EQ(counter, 3);
    QByteArray blob;
    EXPECT_TRUE(key.QueryBinaryValue(QStringLiteral("Blob"), blob));
    EXPECT_EQ(blob, QByteArray("\x00\x01\xff", 3));

    // A sub-key becomes a group of the same file.
    CRecentFileList recent;
    recent.Add(QStringLiteral("/videos/a b.avi"));
    recent.Save(kKey);
    CRecentFileList reread;
    reread.Load(kKey);
    // A fresh list loaded from the same key gets the path back unchanged, space included.
    EXPECT_EQ(reread.Items(), QStringList{QStringLiteral("/videos/a b.avi")});
}

// A settings file with a line that cannot be read (a hand edit gone wrong,
// stray bytes) still gives its other values, from the first value read on,
// and a write keeps them.
TEST(RegistryKey, ADamagedSettingsFileKeepsItsReadableValues)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
    // The user-scope file for kKey under the folder set above, written by hand before any key
    // reads it.
    const QString path = dir.filePath(QStringLiteral("user/OrvoMedia/Pallendo.ini"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Volume comes before the stray-byte line and a broken group header; only Volume is checked.
    file.write(QByteArray("[General]\nVolume=40\n\x01\xff\xfe stray bytes\n[General\nSkin=graphite.qss\n"));
    file.close();

    CRegistryKey key;
    ASSERT_TRUE(key.Open(RegistryRoot::CurrentUser, kKey, RegistryAccess::Read));
    std::int32_t volume = 100;
    EXPECT_TRUE(key.QueryDWORDValue(QStringLiteral("Volume"), volume));
    EXPECT_EQ(volume, 40);

    ASSERT_TRUE(key.Create(RegistryRoot::CurrentUser, kKey, RegistryAccess::Write));
    EXPECT_TRUE(key.SetDWORDValue(QStringLiteral("Mute"), 1));
    key.Close();
    // Reread with plain QSettings: the key's write kept the readable Volume beside the new Mute.
    QSettings reread(path, QSettings::IniFormat);
    EXPECT_EQ(reread.value(QStringLiteral("Volume")).toInt(), 40);
    EXPECT_EQ(reread.value(QStringLiteral("Mute")).toInt(), 1);
}

TEST(RecentFileList, ReopeningOneOfItsOwnEntriesMovesItToTheFront)
{
    const QString a = QStringLiteral("/v/a.avi"), b = QStringLiteral("/v/b.avi"), c = QStringLiteral("/v/c.avi");
    const struct {
        int reopened;
        QStringList expected;
    } cases[] = {{0, {c, b, a}}, {1, {b, c, a}}, {2, {a, c, b}}};
    // After adding a, b, c the list is c, b, a. Re-adding index 0 (c) changes nothing, index 1
    // moves b to give b, c, a, and index 2 moves a to give a, c, b. The argument refers to an
    // entry inside the list that Add is rearranging.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.reopened);
        CRecentFileList list;
        for (const QString& path : {a, b, c})
            list.Add(path);
        // The menu hands over the list's own entry.
        list.Add(list.Items()[t.reopened]);
        EXPECT_EQ(list.Items(), t.expected);
    }
}

TEST(RecentFileList, KeepsTenNewestFirstWithoutDuplicates)
{
    CFakeRegistry registry;
    CRecentFileList list;
    // Adding 0 to 11 keeps the newest ten, 11 down to 2, so 0 and 1 fall off; re-adding 5 moves it
    // to the front with no second copy.
    for (int i = 0; i < 12; ++i)
        list.Add(QStringLiteral("/v/%1.avi").arg(i));
    list.Add(QStringLiteral("/v/5.avi"));
    ASSERT_EQ(list.Items().size(), 10);
    EXPECT_EQ(list.Items().first(), QStringLiteral("/v/5.avi"));
    EXPECT_EQ(list.Items().count(QStringLiteral("/v/5.avi")), 1);
    EXPECT_FALSE(list.Items().contains(QStringLiteral("/v/0.avi")));

    list.Save(kKey);
    list.Remove(QStringLiteral("/v/5.avi"));
    // This Save writes nine entries where ten were stored, so the reread matches only if storage
    // drops the stale one too.
    list.Save(kKey);
    CRecentFileList reread;
    reread.Load(kKey);
    EXPECT_EQ(reread.Items(), list.Items()) << "a removed entry does not come back";
}
