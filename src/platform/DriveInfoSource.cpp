#include "platform/DriveInfoSource.h"

#include <QFile>
#include <QStorageInfo>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

namespace {

constexpr unsigned kCdromMajor = 11; // the SCSI CD-ROM drives, /dev/sr*

class CSystemDriveInfo final : public IDriveInfoSource {
public:
    // Asked of every file opened: the file system's type and the device
    // holding the file tell it, where reading the whole mount table for each
    // file would cost more than the file's own probe.
    bool IsOpticalDrive(const QString& path) override
    {
        if (path.isEmpty())
            return false;
        const QByteArray name = QFile::encodeName(path);
        struct statfs system {};
        if (::statfs(name.constData(), &system) != 0)
            return false;
        if (system.f_type == ISOFS_SUPER_MAGIC || system.f_type == UDF_SUPER_MAGIC)
            return true;
        struct stat status {};
        return ::stat(name.constData(), &status) == 0 && major(status.st_dev) == kCdromMajor;
    }

    bool GetVolumeLabel(const QString& path, QString& label) override
    {
        const QStorageInfo storage(path);
        if (!storage.isValid())
            return false;
        label = storage.name();
        return true;
    }
};

CSystemDriveInfo s_systemDriveInfo;
IDriveInfoSource* s_driveInfoSource = nullptr;

} // namespace

IDriveInfoSource& DriveInfoSource()
{
    return s_driveInfoSource ? *s_driveInfoSource : s_systemDriveInfo;
}

void SetDriveInfoSource(IDriveInfoSource* source)
{
    s_driveInfoSource = source;
}
