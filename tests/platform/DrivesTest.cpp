/*
 * Tests the parsing and probing of optical drives: the kernel's CD-ROM info list, the mount table,
 * a VIDEO_TS folder on a mounted disc, and ISO 9660 images written by WriteIsoImage. ReadIsoVolume
 * is checked for the volume name and DVD-Video detection, for refusing files that are no image,
 * and for staying inside the image when its records are broken one byte at a time. The last two
 * tests go through the system-facing Drives and DriveInfoSource with plain files and folders,
 * which must not pass for drives.
 */
#include "platform/DriveInfoSource.h"
#include "platform/Drives.h"
#include "support/FakeDrives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CdromInfo, ListsEveryDriveAsItsDeviceNode)
{
    const QByteArray info = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                            "drive name:\t\tsr1\tsr0\n"
                            "drive speed:\t\t48\t24\n";
    // The drive names are tab-separated columns of one line, and each becomes a /dev path in the
    // order listed.
    EXPECT_EQ(DriveProbe::ParseCdromInfo(info), (QStringList{"/dev/sr1", "/dev/sr0"}));
    EXPECT_TRUE(DriveProbe::ParseCdromInfo("").isEmpty());
    // A name that is not a plain kernel name never becomes a path.
    EXPECT_EQ(DriveProbe::ParseCdromInfo("drive name:\t../sda\tsr0\n"), QStringList{"/dev/sr0"});
}

TEST(MountTable, FindsTheMountPointOfADevice)
{
    const QByteArray mounts = "/dev/sda1 / ext4 rw 0 0\n"
                              "/dev/sr0 /media/user/MY\\040MOVIE udf ro,nosuid 0 0\n"
                              "/dev/sr10 /media/cd iso9660 ro 0 0\n";
    // \040 is the mount table's octal escape for a space and comes back decoded; a found mount
    // point ends in '/'.
    EXPECT_EQ(DriveProbe::FindMountPoint(mounts, "/dev/sr0"), "/media/user/MY MOVIE/");
    EXPECT_EQ(DriveProbe::FindMountPoint(mounts, "/dev/sr10"), "/media/cd/");
    // /dev/sr1 does not match the /dev/sr10 line, so device names are compared whole.
    EXPECT_EQ(DriveProbe::FindMountPoint(mounts, "/dev/sr1"), QString());
}

TEST(MountedDisc, HasVideoTsInAnyCase)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EXPECT_FALSE(DriveProbe::HasVideoTs(root.path()));
    // Some mounts show the names in lower case.
    ASSERT_TRUE(QDir(root.path()).mkpath("video_ts"));
    // A VIDEO_TS folder alone is not enough; its IFO file has to be in it.
    EXPECT_FALSE(DriveProbe::HasVideoTs(root.path()));
    QFile ifo(root.path() + "/video_ts/Video_Ts.ifo");
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.close();
    EXPECT_TRUE(DriveProbe::HasVideoTs(root.path()));
    // The path comes back with the names spelt as they are on disk.
    EXPECT_EQ(DriveProbe::FindVideoTsIfo(root.path()), root.path() + "/video_ts/Video_Ts.ifo");

    // The start file right in the folder, as it is spelt there.
    QTemporaryDir flat;
    EXPECT_EQ(DriveProbe::FindVideoTsIfo(flat.path()), QString());
    QFile direct(flat.path() + "/video_ts.IFO");
    ASSERT_TRUE(direct.open(QIODevice::WriteOnly));
    direct.close();
    EXPECT_EQ(DriveProbe::FindVideoTsIfo(flat.path()), flat.path() + "/video_ts.IFO");
}

// One image to write and what ReadIsoVolume should find in it: a volume name, one folder holding
// one file, the expected name, and whether it counts as DVD-Video.
struct IsoCase {
    const char* what;
    QByteArray volume;
    QByteArray folder;
    QByteArray file;
    const char* name;
    bool dvdVideo;
};

TEST(IsoVolume, ReadsTheNameAndTheDvdVideoFolder)
{
    // The third case shows that DVD-Video needs the IFO inside VIDEO_TS, not just the folder; the
    // last shows that an empty name still reads.
    const IsoCase cases[] = {
        {"DVD-Video", "MY_MOVIE", "VIDEO_TS", "VIDEO_TS.IFO", "MY_MOVIE", true},
        {"lower-case names", "holiday", "video_ts", "video_ts.ifo", "holiday", true},
        {"VIDEO_TS without its IFO", "DATA", "VIDEO_TS", "VTS_01_1.VOB", "DATA", false},
        {"data disc", "BACKUP", "DOCS", "README.TXT", "BACKUP", false},
        {"empty name", "", "VIDEO_TS", "VIDEO_TS.IFO", "", true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString image = dir.filePath("disc.iso");
        ASSERT_TRUE(WriteIsoImage(image, c.volume, c.folder, c.file));
        QString name;
        bool dvd = false;
        ASSERT_TRUE(DriveProbe::ReadIsoVolume(image, name, dvd));
        // Trimmed because ISO 9660 pads volume names with spaces to a fixed width.
        EXPECT_EQ(name.trimmed(), c.name);
        EXPECT_EQ(dvd, c.dvdVideo);
    }
}

TEST(IsoVolume, RefusesWhatIsNoIsoImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString name = "old";
    bool dvd = true;
    // A missing file fails and also clears the outputs that were set beforehand to "old" and true.
    EXPECT_FALSE(DriveProbe::ReadIsoVolume(dir.filePath("missing.iso"), name, dvd));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(dvd);

    QFile small(dir.filePath("small.bin"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    // 4096 bytes end well before sector 16 (byte 32768), where an ISO 9660 image's volume
    // descriptors begin.
    small.write(QByteArray(4096, 'x'));
    small.close();
    EXPECT_FALSE(DriveProbe::ReadIsoVolume(small.fileName(), name, dvd));
}

TEST(IsoVolume, SurvivesBrokenDirectoryRecords)
{
    // Every byte of the root directory and of the volume descriptor's root
    // record turned to 0xFF in turn: reading stays inside the image.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("broken.iso");
    ASSERT_TRUE(WriteIsoImage(path, "MOVIE", "VIDEO_TS", "VIDEO_TS.IFO"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    QList<int> offsets;
    // Sector 16 is the primary volume descriptor; its bytes 128 to 189 include the root directory
    // record.
    for (int i = 16 * 2048 + 128; i < 16 * 2048 + 190; ++i)
        offsets << i;
    // The first 120 bytes of sector 18, the root directory's records in these images.
    for (int i = 18 * 2048; i < 18 * 2048 + 120; ++i)
        offsets << i;
    for (int offset : offsets) {
        QByteArray bad = good;
        bad[offset] = char(0xFF);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        QString name;
        bool dvd = false;
        // The result is ignored: any answer passes, as long as the call returns.
        DriveProbe::ReadIsoVolume(path, name, dvd);
    }
    SUCCEED();
}

TEST(SystemDrives, AnImageFileReadsAsADisc)
{
    // The system source takes any node; a plain file answers no drive ioctl
    // and is read for its ISO volume.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("disc.iso");
    ASSERT_TRUE(WriteIsoImage(image, "MY_MOVIE", "VIDEO_TS", "VIDEO_TS.IFO"));
    // A path to a plain image file stands in the drive's place here.
    const DriveVolume volume = Drives().QueryVolume(image);
    EXPECT_TRUE(volume.readable);
    EXPECT_TRUE(volume.dvdVideo);
    EXPECT_EQ(volume.name.trimmed(), "MY_MOVIE");
    // An image that is read directly has no mount point.
    EXPECT_TRUE(volume.mountPoint.isEmpty());

    EXPECT_FALSE(Drives().QueryVolume(dir.filePath("no-such-drive")).readable);
}

TEST(SystemDriveInfo, FilesOnTheDiskAndMissingPathsAreNotOnAnOpticalDrive)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile clip(root.path() + "/clip.avi");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    // A file, a folder, a missing file and an empty path; none of them may count as an optical
    // drive.
    const QString paths[] = {clip.fileName(), root.path(), root.path() + "/gone.avi", QString()};
    for (const QString& path : paths)
        EXPECT_FALSE(DriveInfoSource().IsOpticalDrive(path)) << qPrintable(path);
}
