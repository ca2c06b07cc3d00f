#include "player/DriveWatcher.h"

#include "platform/Drives.h"
#include "player/PlayerWindowLogic.h"

#include <chrono>

CDriveWatcher::CDriveWatcher()
{
    for (const QString& name : Drives().ListOpticalDrives()) {
        Drive drive;
        drive.name = name;
        drive.label = DriveLabel(name, false, false, QString());
        m_drives.push_back(drive);
    }
}

CDriveWatcher::~CDriveWatcher()
{
    Stop();
}

void CDriveWatcher::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() || m_stop)
        return;
    m_thread = std::thread([this] { Run(); });
}

void CDriveWatcher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

std::vector<CDriveWatcher::Drive> CDriveWatcher::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drives;
}

int CDriveWatcher::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_drives.size());
}

int CDriveWatcher::Rounds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rounds;
}

void CDriveWatcher::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop; });
        for (std::size_t i = 0; i < m_drives.size() && !m_stop; ++i) {
            const QString name = m_drives[i].name;
            lock.unlock();
            // The query may wait for a disc to spin up: never under the lock.
            const DriveVolume volume = Drives().QueryVolume(name);
            lock.lock();
            m_drives[i].label = DriveLabel(name, volume.readable, volume.dvdVideo, volume.name);
            m_drives[i].dvd = volume.readable && volume.dvdVideo;
            m_drives[i].mountPoint = volume.mountPoint;
        }
        ++m_rounds;
    }
}
