#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a drive holds at the moment of asking.
struct DriveVolume {
    // False when there is no disc, or the disc cannot be read.
    bool readable = false;
    // The volume name as the disc stores it (blanks not trimmed).
    QString name;
    // Where the disc is mounted, with a trailing slash; empty when it is not.
    QString mountPoint;
    // The disc carries a VIDEO_TS folder with VIDEO_TS.IFO (any case).
    bool dvdVideo = false;
};

// The computer's CD and DVD drives.
class IDrives {
public:
    virtual ~IDrives() = default;
    // The device nodes of the optical drives ("/dev/sr0", ...), in name order.
    virtual QStringList ListOpticalDrives() = 0;
    // May take seconds while a disc spins up; never call it under a lock that
    // the user interface waits for.
    virtual DriveVolume QueryVolume(const QString& device) = 0;
};

IDrives& Drives();
// Replaces the drive source; nullptr restores the system's. The caller keeps ownership.
void SetDrives(IDrives* drives);

// Pieces of the system's drive source, open for tests.
namespace DriveProbe {
// "drive name:" of /proc/sys/dev/cdrom/info, as device nodes.
QStringList ParseCdromInfo(const QByteArray& info);
// The mount point of device in a mounts table (/proc/self/mounts), with a
// trailing slash; empty when it is not mounted. Octal escapes are decoded.
QString FindMountPoint(const QByteArray& mounts, const QString& device);
// The volume name and the DVD-Video test read from an ISO 9660 image or
// disc: false when the image has no ISO 9660 volume descriptor.
bool ReadIsoVolume(const QString& path, QString& name, bool& dvdVideo);
// A mounted folder that holds VIDEO_TS/VIDEO_TS.IFO, in any case.
bool HasVideoTs(const QString& root);
// The DVD-Video start file of a folder as it is spelt on disk: its
// VIDEO_TS/VIDEO_TS.IFO, else its own VIDEO_TS.IFO, in any case (copies of
// discs made on Linux often carry lower-case names); empty when neither is there.
QString FindVideoTsIfo(const QString& folder);
} // namespace DriveProbe
