#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QUrl>

#include <array>
#include <functional>
#include <vector>

class CRibbonBar;
class CRibbonCommands;
class CRibbonEdit;
class CRibbonGallery;
class CRibbonGalleryItems;
class CRibbonGroup;
class CRibbonTab;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class QWidget;

// What the ribbon needs of the device catalogue, until the catalogue hands
// over its own tables.
struct CRibbonDeviceInfo {
    // Device numbers shown in the device gallery, in gallery order.
    std::vector<int> galleryDevices{2};
    // The device whose formats get buttons, and its format ids in order.
    int formatDevice = 2;
    std::vector<int> formatDeviceFormats{9};
};

// The controls of the ribbon and toolbar that the main window keeps.
struct CRibbonParts {
    enum TabIndex { kFiles, kDevices, kFormats, kEditor, kConversion, kHelp, kDownloader, kTabCount };
    static constexpr int kDeviceCount = 15;

    CRibbonBar* ribbon = nullptr;
    QToolBar* toolbar = nullptr;
    std::array<CRibbonTab*, kTabCount> tabs{};
    std::array<CRibbonGroup*, kDeviceCount> formatGroups{};
    CRibbonGallery* deviceGallery = nullptr;
    CRibbonGalleryItems* galleryItems = nullptr;
    QToolButton* systemButton = nullptr;
    QToolButton* toolbarAddDvd = nullptr;
    // Files count, Total duration, File duration, Current file.
    std::array<QLabel*, 4> conversionLabels{};
    // Total, current file.
    std::array<QProgressBar*, 2> progressBars{};
    // Start, Stop, Continue.
    std::array<QToolButton*, 3> conversionButtons{};
    CRibbonEdit* urlEdit = nullptr;
    CRibbonEdit* outputFolderEdit = nullptr;
    // The Options popup of the tab row, also opened by the application
    // menu's "Options": Style, Skin, Minimize to tray.
    QMenu* optionsMenu = nullptr;
    // The skin list of the Options popup, filled by the skins.
    QMenu* skinMenu = nullptr;
    // The tray menu: "Minimize / Maximize to tray", "Exit".
    QMenu* trayMenu = nullptr;
};

// Builds the program's ribbon, its application menu and the "Standard"
// toolbar over one action per command.
class CRibbonBuilder {
public:
    CRibbonBuilder(CRibbonCommands& commands, int langId, CRibbonDeviceInfo devices = {});

    // Captions, descriptions and images of every command.
    void DefineCommands();
    CRibbonParts BuildRibbon(QWidget* window);
    QToolBar* BuildStandardToolbar(QWidget* window, CRibbonParts& parts);
    // Title, description and image in every tip, 180 pixels wide, after 900 ms.
    static void SetUpToolTips();

    // The fixed width of a big button: only the built-in English texts are known to fit.
    int FixedWidth(int width) const { return m_langId == 0 ? width : 0; }

private:
    void BuildAppMenu(CRibbonParts& parts);
    void BuildTabs(CRibbonParts& parts);
    void AddConvertGroup(CRibbonTab* tab);
    void BuildFilesTab(CRibbonParts& parts);
    void BuildDevicesTab(CRibbonParts& parts);
    void BuildFormatsTab(CRibbonParts& parts);
    void BuildDeviceGallery(CRibbonGroup* galleryGroup, CRibbonParts& parts);
    void BuildConversionTab(CRibbonParts& parts);
    void BuildDownloaderTab(CRibbonParts& parts);
    void BuildHelpTab(CRibbonParts& parts);
    QMenu* StyleMenu(QWidget* parent, bool longNames);
    QMenu* ConversionMenu(QWidget* parent, const QString& pauseText);

    CRibbonCommands& m_commands;
    int m_langId;
    CRibbonDeviceInfo m_devices;
};

// The image of a command: the desktop's icon where there is a standard one,
// else our own.
QIcon CommandIcon(int id);
// A device's gallery picture (51 x 36).
QPixmap DeviceImage(int device);

// What the links of the Help group do.
QUrl SiteLinkUrl(const QString& partner);
void OpenSiteLink();
void OpenSupportLetter();
// Starts the updater beside the program with "/autocheck"; false when it is not there.
bool CheckForUpdates();
QString UpdaterPath();

// Starts a program without a shell; tests replace it.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetProcessStarter(ProcessStarter starter);
bool StartProgram(const QString& program, const QStringList& arguments);
