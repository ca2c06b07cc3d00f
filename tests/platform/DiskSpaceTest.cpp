/*
 * Checks that DiskSpace::FreeBytes reports about the free space of the disk that holds a path,
 * both for a file still to be written and for one under folders not yet made, and that it fails on
 * an empty path.
 */
#include "platform/DiskSpace.h"

#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(DiskSpace, AsksTheNearestExistingFolderOfAFileToBe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 expected = QStorageInfo(dir.path()).bytesAvailable();
    ASSERT_GT(expected, 0);
    // For the second path, FreeBytes has to walk up past three missing folders to the temporary
    // one.
    for (const QString& path : {dir.filePath("out.mp3"), dir.filePath("not/yet/made/out.mp3")}) {
        qint64 free = -1;
        ASSERT_TRUE(DiskSpace().FreeBytes(path, free)) << qPrintable(path);
        // Others write on the same disk meanwhile: near, not equal.
        EXPECT_LT(std::llabs(free - expected), 256LL << 20) << qPrintable(path);
    }
    qint64 free = -1;
    // An empty path fails and sets free to 0, not leaving it at -1.
    EXPECT_FALSE(DiskSpace().FreeBytes(QString(), free));
    EXPECT_EQ(free, 0);
}
