#include "platform/DriveInfoSource.h"

#include <QStorageInfo>

namespace {

class CSystemDriveInfo final : public IDriveInfoSource {
public:
    bool IsOpticalDrive(const QString& path) override
    {
        const QStorageInfo storage(path);
        if (!storage.isValid())
            return false;
        const QByteArray device = storage.device();
        const QByteArray type = storage.fileSystemType();
        return device.startsWith("/dev/sr") || device.startsWith("/dev/cdrom") || type == "iso9660" || type == "udf";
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
