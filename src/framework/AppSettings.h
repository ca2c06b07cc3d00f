#pragma once

#include <QString>

// Every stored setting of the program with its default. The application
// object holds one of these; every window reads it from there.
struct CAppSettings {
    // General settings, in the order they are read.
    int LangID = 0;
    QString BuyLink;
    QString Partner;
    int RunningCounter = -1;
    QString Skin = QStringLiteral("vista.cjstyles");
    int RibbonStyle = 32772;
    int MinimizeToTray = 0;
    int MinimizedRibbon = 0;
    int ShowInfo = 1;
    int ColumnWidth = 650;
    int Volume = 100;
    int Mute = 0;
    int SwicthOff = 1;
    int Suspend = 0;
    int Hybernate = 0;
    int ShowApplyWarning = 1;
    int ScreenShotFormat = 1;
    QString ScreenShotFolder;
    int HDQuality = 1;
    QString WebOutputFolder;
    QString UsedDrive;
    int UsedDevice = 0;

    // Player settings: read at start, never written.
    int StayOnTop = 0;
    int Shuffle = 0;
    int Repeat = 1;
    int PlaybackViewMode = 0;
    QString LastOpenedFolder;
    int SettingsPos = 0;
    int AllowMultiplyInstances = 0;
    int EnqueueAsDefault = 0;
    int ReversePlayBackTime = 0;
    int ShowNumbersInPlayList = 1;
    int OnStartMoveWindowToCenter = 1;
    int OnStartPlayLastMediaFile = 0;
    int OnStartSeekToLastPosition = 0;
    int OnLoadResizeToMovieBound = 1;
    int OnLoadMoveWindowToCenter = 0;
    int OnLoadSwitchToFullscreen = 0;
    int OnLoadStartPlayback = 1;
    int OnLoadSeekToLastPosition = 0;
    int LeftButton = 0;
    int DLeftButton = 1;
    int MiddleButton = 0;
    int WheelButton = 0;
};

// Colour schemes by the command id of their ribbon entry.
constexpr int kRibbonStyleBlue = 32772;
constexpr int kRibbonStyleBlack = 32773;
constexpr int kRibbonStyleAqua = 32776;
constexpr int kRibbonStyleSilver = 32777;

// Screenshot picture formats.
constexpr int kScreenShotFormatCount = 4; // BMP, JPEG, PNG, GIF
