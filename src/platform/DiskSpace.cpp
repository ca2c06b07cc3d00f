#include "platform/DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

class CSystemDiskSpace final : public IDiskSpace {
public:
    bool FreeBytes(const QString& path, qint64& free) override
    {
        free = 0;
        if (path.isEmpty())
            return false;
        // The file may not be there yet: ask for the nearest folder that is.
        QString folder = QFileInfo(path).absolutePath();
        while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
            const QString parent = QFileInfo(folder).absolutePath();
            if (parent == folder)
                break;
            folder = parent;
        }
        QStorageInfo storage(folder);
        if (!storage.isValid() || !storage.isReady())
            return false;
        free = storage.bytesAvailable();
        return free >= 0;
    }
};

CSystemDiskSpace s_system;
IDiskSpace* s_current = &s_system;

} // namespace

IDiskSpace& DiskSpace()
{
    return *s_current;
}

void SetDiskSpace(IDiskSpace* diskSpace)
{
    s_current = diskSpace ? diskSpace : &s_system;
}
