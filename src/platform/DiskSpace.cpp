#include "platform/DiskSpace.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

class CSystemDiskSpace final : public IDiskSpace {
public:
    bool FreeBytes(const QString& path, qint64& free) override
    {
        free = 0;
        if (path.isEmpty())
            return false;
        // The file may not be there yet: ask for the nearest folder that is.
        const QString folder = NearestExistingFolder(QFileInfo(path).absolutePath());
        // Asked between every written block: one system call, not a walk
        // through the mount table.
        struct statvfs info {};
        if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &info) != 0 || info.f_blocks == 0)
            return false;
        free = qint64(info.f_bavail) * qint64(info.f_frsize);
        return free >= 0;
    }
};

CSystemDiskSpace s_systemDiskSpace;
IDiskSpace* s_diskSpace = &s_systemDiskSpace;

} // namespace

IDiskSpace& DiskSpace()
{
    return *s_diskSpace;
}

void SetDiskSpace(IDiskSpace* diskSpace)
{
    s_diskSpace = diskSpace ? diskSpace : &s_systemDiskSpace;
}
