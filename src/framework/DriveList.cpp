/*
 * Keeps the owned list of optical drive entries and turns a drive's polled volume into its label,
 * DVD flag and open root. DescribeDrive joins the drive name, three blanks and a state text from
 * LoadDriveStateTexts.
 */
#include "framework/DriveList.h"

#include "framework/ProductApp.h"
#include "platform/Drives.h"

#include <new>

CDriveList::~CDriveList() { RemoveAll(); }

HRESULT CDriveList::Append(std::unique_ptr<CDriveInfo> drive)
{
    if (!drive)
        return E_POINTER;
    try {
        m_drives.push_back(std::move(drive));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CDriveList::GetAt(int index, CDriveInfo*& drive) const
{
    // Cleared first, so a failed lookup leaves the caller with null.
    drive = nullptr;
    if (index < 0 || index >= GetCount())
        return E_INVALIDARG;
    drive = m_drives[static_cast<size_t>(index)].get();
    return S_OK;
}

// Null for an index outside the list, since the error code is dropped.
CDriveInfo* CDriveList::At(int index) const
{
    CDriveInfo* drive = nullptr;
    GetAt(index, drive);
    return drive;
}

void CDriveList::RemoveAll()
{
    m_drives.clear();
    // Also gives back the vector's capacity, not only its entries.
    m_drives.shrink_to_fit();
}

DriveStateTexts LoadDriveStateTexts()
{
    return {CProductApp::GetString(kIdsDriveNoDisc), CProductApp::GetString(kIdsDriveDvdNoName),
            CProductApp::GetString(kIdsDriveNotDvd)};
}

QString CapitaliseVolumeName(const QString& name)
{
    QString text = name.trimmed().toLower();
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

DriveState DescribeDrive(const QString& name, const DriveVolume& volume, const DriveStateTexts& texts)
{
    DriveState state;
    state.label = name + QStringLiteral("   ");
    // With no readable disc, root stays empty and holdsDvd stays false.
    if (!volume.readable) {
        state.label += texts.noDisc;
        return state;
    }
    // The mount point when there is one, else the device node.
    state.root = volume.mountPoint.isEmpty() ? name : volume.mountPoint;
    if (!volume.dvdVideo) {
        state.label += texts.notDvd;
        return state;
    }
    state.holdsDvd = true;
    const QString shown = CapitaliseVolumeName(volume.name);
    // A volume named MY_MOVIE on /dev/sr0 gives "/dev/sr0   [My_movie]". A blank name gives the
    // no-name text.
    state.label += shown.isEmpty() ? texts.dvdNoName : QLatin1Char('[') + shown + QLatin1Char(']');
    return state;
}
