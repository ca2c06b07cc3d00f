#pragma once

#include <QEvent>

// Every event the program posts or sends to its own objects, in one table.
// Each kind gets a type of its own from Qt on first use, so no two kinds
// share a number, whichever part of the program made them.
enum class AppEvent : int {
    SliderMessage,
    MainCheckFiles,
    MainStartup,
    MainDrivesChanged,
    PlayerEvent,
    PlayerExit,
    VideoViewLayout,
    DownloadProgress,
    DownloaderTick,
    DownloaderSelectionChanged,
    Count
};

QEvent::Type EventType(AppEvent kind);
