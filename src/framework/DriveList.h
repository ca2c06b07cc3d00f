#pragma once

#include "platform/Result.h"

#include <QString>

#include <memory>
#include <vector>

struct DriveVolume;

// One CD or DVD drive.
struct CDriveInfo {
    // The drive's device node, such as /dev/sr0.
    QString name;
    // The name, three blanks and the bracketed state; empty until the first poll.
    QString label;
    // The drive holds a disc with a DVD-Video folder; false until the first poll.
    bool holdsDvd = false;
    // What opens the disc: its mount point, or the device node when the disc
    // is not mounted (the DVD reader opens the node itself).
    QString root;
};

// The optical drives of the computer, each entry owned by the list. The owner
// guards it with its drive lock.
class CDriveList {
public:
    CDriveList() = default;
    ~CDriveList();
    CDriveList(const CDriveList&) = delete;
    CDriveList& operator=(const CDriveList&) = delete;

    // E_OUTOFMEMORY when the list cannot grow.
    HRESULT Append(std::unique_ptr<CDriveInfo> drive);
    // E_INVALIDARG for an index outside 0..count-1.
    HRESULT GetAt(int index, CDriveInfo*& drive) const;
    CDriveInfo* At(int index) const;
    int GetCount() const { return static_cast<int>(m_drives.size()); }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CDriveInfo>> m_drives;
};

// String ids of the bracketed state texts.
constexpr unsigned kIdsDriveNoDisc = 32970;
constexpr unsigned kIdsDriveDvdNoName = 32971;
constexpr unsigned kIdsDriveNotDvd = 32972;

// The bracketed state texts of a drive label.
struct DriveStateTexts {
    QString noDisc;      // "[No disc]"
    QString dvdNoName;   // "[DVD hasn't name]"
    QString notDvd;      // "[Disc is not DVD]"
};
// From the string table.
DriveStateTexts LoadDriveStateTexts();

// A volume name as the menu shows it: blanks trimmed, lower-cased, the first
// character upper-cased (MY_MOVIE gives My_movie).
QString CapitaliseVolumeName(const QString& name);

// The label and DVD state of drive name holding volume.
struct DriveState {
    QString label;
    bool holdsDvd = false;
    QString root;
};
DriveState DescribeDrive(const QString& name, const DriveVolume& volume, const DriveStateTexts& texts);
