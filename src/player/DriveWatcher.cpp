#include "player/DriveWatcher.h"

#include "framework/ProductApp.h"

namespace {

// The player's own texts of the drive states.
constexpr unsigned kIdsNoDisc = 40704;
constexpr unsigned kIdsNotDvd = 40705;
constexpr unsigned kIdsDvdNoName = 40706;

} // namespace

CDriveWatcher::CDriveWatcher()
{
    DriveStateTexts texts;
    texts.noDisc = CProductApp::GetString(kIdsNoDisc);
    texts.dvdNoName = CProductApp::GetString(kIdsDvdNoName);
    texts.notDvd = CProductApp::GetString(kIdsNotDvd);
    m_poller.SetStateTexts(texts);
    // Until the first look at them, the drives read as empty.
    m_poller.ScanDrives(texts.noDisc);
}

CDriveWatcher::~CDriveWatcher() { Stop(); }

void CDriveWatcher::Start()
{
    if (m_started)
        return;
    m_started = true;
    // Nobody is told of changes: the menus read the labels when they open.
    m_poller.Start(nullptr);
}

void CDriveWatcher::Stop(int timeoutMs)
{
    m_started = true;
    m_poller.Stop(timeoutMs);
}

std::vector<CDriveWatcher::Drive> CDriveWatcher::Snapshot() const
{
    std::vector<Drive> drives;
    for (const CDriveInfo& info : m_poller.Snapshot()) {
        Drive drive;
        drive.name = info.name;
        drive.label = info.label;
        drive.dvd = info.holdsDvd;
        // The poller names the device itself as the root of a disc that is not mounted.
        if (info.root != info.name)
            drive.mountPoint = info.root;
        drives.push_back(drive);
    }
    return drives;
}
