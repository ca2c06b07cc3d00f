/*
 * Builds the drive items of the "Add DVD" menus and decides which of their commands are enabled.
 * Both work from the same CDriveInfo vector, and an item's id maps back to its drive's index by
 * subtracting kIdFirstDrive.
 */
#include "framework/DriveMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

std::vector<QAction*> InsertDriveItems(QMenu& menu, QAction* notFound, const std::vector<CDriveInfo>& drives)
{
    std::vector<QAction*> items;
    // At most 26 items, the size of the id range 32940 to 32965; with 30 drives only the first 26
    // get one.
    const int count = std::min(static_cast<int>(drives.size()), kIdLastDrive - kIdFirstDrive + 1);
    for (int i = 0; i < count; ++i) {
        auto* item = new QAction(drives[static_cast<size_t>(i)].label, &menu);
        item->setData(kIdFirstDrive + i);
        item->setEnabled(drives[static_cast<size_t>(i)].holdsDvd);
        menu.insertAction(notFound, item);
        items.push_back(item);
    }
    // notFound goes only when an item took its place; with no drives the menu keeps it.
    if (notFound && count > 0)
        menu.removeAction(notFound);
    return items;
}

bool IsDriveCommandEnabled(int id, bool converterIdle, const std::vector<CDriveInfo>& drives)
{
    if (!converterIdle)
        return false;
    if (id == kIdAddDvdFromDisk)
        return true;
    // Id 32942 gives index 2, the third drive.
    const int index = id - kIdFirstDrive;
    if (index < 0 || index >= static_cast<int>(drives.size()))
        return true;
    return drives[static_cast<size_t>(index)].holdsDvd;
}
