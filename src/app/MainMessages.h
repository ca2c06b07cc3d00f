#pragma once

#include "framework/DrivePoller.h"
#include "framework/EventTypes.h"

#include <QEvent>

// Messages the main window posts to itself. WM_MAIN_DRIVES_CHANGED comes from
// the drive poller (framework/DrivePoller.h).
inline const QEvent::Type WM_MAIN_CHECK_FILES = EventType(AppEvent::MainCheckFiles);
inline const QEvent::Type WM_MAIN_STARTUP = EventType(AppEvent::MainStartup);

// The main window's timers.
constexpr int kShutdownTimer = 0;
constexpr int kFileCheckTimer = 1;
constexpr int kFileCheckIntervalMs = 500;
constexpr int kShutdownIntervalMs = 100;

// Text ids of the closing questions.
constexpr unsigned kIdsConversionNotComplete = 23001;
constexpr unsigned kIdsDownloadRunning = 23002;
