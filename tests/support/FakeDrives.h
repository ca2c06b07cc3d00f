#pragma once

#include "platform/Drives.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

// Drives in memory; installs itself for its lifetime. Thread-safe, so a drive
// poller may ask it while the test changes a disc.
class CFakeDrives final : public IDrives {
public:
    explicit CFakeDrives(QStringList drives = {});
    ~CFakeDrives() override;

    QStringList ListOpticalDrives() override;
    DriveVolume QueryVolume(const QString& device) override;

    // Puts a disc into a drive; a default DriveVolume is an empty tray.
    void SetVolume(const QString& device, const DriveVolume& volume);
    // While blocked, QueryVolume waits (a drive spinning up) until Unblock.
    void Block();
    void Unblock();
    // Number of QueryVolume calls so far, and whether one is waiting now.
    int QueryCount() const { return m_queries.load(); }
    bool IsWaiting() const { return m_waiting.load(); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_unblocked;
    QStringList m_drives;
    QHash<QString, DriveVolume> m_volumes;
    bool m_blocked = false;
    std::atomic<int> m_queries{0};
    std::atomic<bool> m_waiting{false};
};

// A DVD-Video disc, a data disc and an audio disc as QueryVolume reports them.
DriveVolume DvdVolume(const QString& name, const QString& mountPoint = {});
DriveVolume DataVolume(const QString& name);

// Writes a minimal ISO 9660 image: the volume name and, when given, a root
// folder holding one file (such as VIDEO_TS with VIDEO_TS.IFO).
bool WriteIsoImage(const QString& path, const QByteArray& volumeName, const QByteArray& folderName = {},
                   const QByteArray& fileName = {});
