#pragma once

#include <QString>
#include <QtGlobal>

// Free space on the disk that holds a path, replaceable so that tests can
// make the disk fill up.
class IDiskSpace {
public:
    virtual ~IDiskSpace() = default;
    // Bytes the user may still write on the disk of path (a file that may not
    // exist yet); false when the disk cannot be asked.
    virtual bool FreeBytes(const QString& path, qint64& free) = 0;
};

IDiskSpace& DiskSpace();
// Replaces the source; nullptr restores the real one. The caller keeps ownership.
void SetDiskSpace(IDiskSpace* diskSpace);
