#pragma once

#include <QString>

// What the media item needs to know of the drive a source lies on: whether
// it is an optical drive, and the label of the volume in it. Replaceable, so
// tests can put a source on a disc.
class IDriveInfoSource {
public:
    virtual ~IDriveInfoSource() = default;
    // True when the path lies on a CD or DVD drive.
    virtual bool IsOpticalDrive(const QString& path) = 0;
    // The label of the volume holding the path; false when it cannot be read.
    virtual bool GetVolumeLabel(const QString& path, QString& label) = 0;
};

IDriveInfoSource& DriveInfoSource();
// Replaces the drive source; nullptr restores the system's. The caller keeps ownership.
void SetDriveInfoSource(IDriveInfoSource* source);
