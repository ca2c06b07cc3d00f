#pragma once

#include "framework/DriveList.h"

#include <vector>

class QAction;
class QMenu;

// Command ids of the "Add DVD" menus.
constexpr int kIdDrivesNotFound = 32921;
constexpr int kIdAddDvdFromDisk = 32922;
constexpr int kIdFirstDrive = 32940;
constexpr int kIdLastDrive = 32965;

// Puts one item per drive before notFound ("Drives not found"): its label as
// text, its command id 32940 + i as data, disabled when it holds no DVD.
// notFound leaves the menu when there is at least one drive. The new items
// are returned in drive order.
std::vector<QAction*> InsertDriveItems(QMenu& menu, QAction* notFound, const std::vector<CDriveInfo>& drives);

// The update rule of 32922 and 32940 to 32965: all off unless the converter
// page is active and nothing converts; then a drive item is on when its drive
// holds a DVD, and an id past the list is on.
bool IsDriveCommandEnabled(int id, bool converterIdle, const std::vector<CDriveInfo>& drives);
