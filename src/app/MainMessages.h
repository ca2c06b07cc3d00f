#pragma once

#include "framework/DrivePoller.h"

#include <QEvent>

// Messages the main window posts to itself. WM_MAIN_DRIVES_CHANGED comes from
// the drive poller (framework/DrivePoller.h).
constexpr QEvent::Type WM_MAIN_CHECK_FILES = static_cast<QEvent::Type>(QEvent::User + 180);
constexpr QEvent::Type WM_MAIN_STARTUP = static_cast<QEvent::Type>(QEvent::User + 181);

// The main window's timers.
constexpr int kShutdownTimer = 0;
constexpr int kFileCheckTimer = 1;
constexpr int kFileCheckIntervalMs = 500;
constexpr int kShutdownIntervalMs = 100;

// Text ids of the closing questions.
constexpr unsigned kIdsConversionNotComplete = 23001;
constexpr unsigned kIdsDownloadRunning = 23002;
