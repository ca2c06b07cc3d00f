#pragma once

// Command ids of the ribbon, the "Standard" toolbar, the application menu and
// the tray menu. They double as string-table ids where a command has a text,
// and are stored (RibbonStyle holds a style command), so the numbers are fixed.
namespace cmd {

// Application button and its menu.
constexpr int kSystemButton = 25000;
constexpr int kRecentDocuments = 33100;
constexpr int kOptions = 33101;
constexpr int kCloseApplication = 57665;
constexpr int kRecentFileFirst = 57616;
constexpr int kRecentFileLast = 57631;
constexpr int kDrivesNotFound = 32921;
constexpr int kAddDvdFromDisk = 32922;
constexpr int kDriveFirst = 32940;
constexpr int kDriveLast = 32965;

// File commands.
constexpr int kOpenFiles = 25027;
constexpr int kAddFiles = 25028;
constexpr int kAddFolder = 25029;
constexpr int kCreateFolder = 25030;
constexpr int kAddDvd = 25031;
constexpr int kCloseFiles = 25032;
constexpr int kCloseAllFiles = 25033;
constexpr int kFileInfo = 25035;

// Conversion.
constexpr int kConvertFiles = 25036;
constexpr int kStartConversion = 25037;
constexpr int kStopConversion = 25038;
constexpr int kContinueConversion = 25039;
constexpr int kPauseContinue = 33113;
constexpr int kStopMenu = 33114;

// Devices and formats: the first id plus the device number or format id.
constexpr int kDeviceGallery = 25040;
constexpr int kFormatFirst = 25100;
constexpr int kFormatLast = 25116;
constexpr int kDeviceFirst = 25150;
constexpr int kDeviceLast = 25164;

// Downloader.
constexpr int kUrlEdit = 25060;
constexpr int kDownloadNow = 25061;
constexpr int kOutputFolderEdit = 25062;
constexpr int kBrowseOutputFolder = 25063;

// Help tab.
constexpr int kAbout = 25022;
constexpr int kDonate = 25023;
constexpr int kTechnicalSupport = 25019;
constexpr int kCheckForUpdates = 25020;
constexpr int kVisitSite = 25021;
constexpr int kLogo = 129;

// Colour styles, the style popups and the tray.
constexpr int kStyleBlue = 32772;
constexpr int kStyleBlack = 32773;
constexpr int kStyleAqua = 32776;
constexpr int kStyleSilver = 32777;
constexpr int kStylePopup = 133;
constexpr int kOptionsPopup = 135;
constexpr int kMinimizeToTray = 33111;
constexpr int kTrayMinimizeRestore = 33112;
constexpr int kExit = 32935;

// Skin menu: the first id plus the skin's index in the skins folder list.
constexpr int kSkinFirst = 33200;
constexpr int kSkinLast = 33299;

} // namespace cmd

// Ribbon tabs, groups and labels by string id.
namespace ribbon_text {

constexpr int kTabFiles = 25001;
constexpr int kGroupFilesManaging = 25002;
constexpr int kTabDevices = 25003;
constexpr int kGroupSelectDevice = 25004;
constexpr int kTabFormats = 25005;
constexpr int kGroupSelectFormat = 25006;
constexpr int kTabConversion = 25007;
constexpr int kGroupVideoConversion = 25008;
constexpr int kTabEditor = 25009;
constexpr int kTabDownloader = 25011;
constexpr int kGroupVideoDownloader = 25012;
constexpr int kTabHelp = 25017;
constexpr int kGroupInformation = 25018;
constexpr int kGalleryLabel = 25064;
constexpr int kUrlHint = 25065;
constexpr int kFilesCount = 21015;
constexpr int kTotalDuration = 21016;
constexpr int kFileDuration = 21017;
constexpr int kCurrentFile = 21018;

} // namespace ribbon_text

// Page ids carried by the ribbon tabs.
constexpr int kPageConverter = 1;
constexpr int kPageEditor = 2;
constexpr int kPageDownloader = 3;
constexpr int kPageNone = -1;
