/*
 * Builds and tears down the main window. The constructor wires the command signal and both timers
 * to their handlers. The first time the window is made visible, setVisible runs OnInitDialog
 * exactly once, which builds the status bar, ribbon, page area, tray, profile manager, converter
 * page and downloader while advancing a splash window. The factory methods are virtual, so a
 * subclass can supply its own pages. The file-check timer and drive poller start only at the end,
 * after the pages exist. The destructor stops the poller and timers before resetting the pages.
 */
#include "app/MainDlg.h"

#include "app/ColorStyles.h"
#include "app/MainMessages.h"
#include "app/ProgramPageWindows.h"
#include "app/Skins.h"
#include "app/TrayIcon.h"
#include "controls/CommandIds.h"
#include "controls/ControlTimer.h"
#include "controls/RibbonCommands.h"
#include "controls/SplashWindow.h"
#include "conversion/ConverterPage.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/OutputName.h"
#include "framework/BuildConfig.h"
#include "framework/DrivePoller.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"
#include "web/Downloader.h"

#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

const std::array<int, 1> GalleryDevices{2};

namespace {

// A width of 0 leaves a pane unfixed and gives it stretch 1 in BuildStatusBar, so the first pane
// takes whatever room the three fixed panes (170 + 170 + 180 = 520 pixels) leave.
constexpr int kPaneWidths[CMainDlg::kPaneCount] = {0, 170, 170, 180};

} // namespace

// The command object and both timers are parented to the window, so Qt deletes them with it; the
// drive poller is owned through unique_ptr. m_app may be null, and the code checks it before
// reading settings.
CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent)
    , m_app(CProductApp::Instance())
    , m_drives(std::make_unique<CDrivePoller>())
    , m_commands(new CRibbonCommands(this))
    , m_fileCheckTimer(new CControlTimer(this))
    , m_shutdownTimer(new CControlTimer(this))
{
    setObjectName(QStringLiteral("CMainDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(TemplateSize());
    setWindowIcon(QIcon(QStringLiteral(":/images/ribbon/program.svg")));

    // The ribbon builder reads this device list when BuildCommandBars creates the gallery, so it
    // is filled here first.
    m_devices.galleryDevices.assign(GalleryDevices.begin(), GalleryDevices.end());
    m_skins = std::make_unique<CSkins>(m_app);
    m_styles = std::make_unique<CColorStyles>(this, m_skins.get());
    // Without an application object the blue style is used.
    m_skins->ApplySkin(m_app ? m_app->Settings().RibbonStyle : kRibbonStyleBlue, true);
    // A first scan now; the poller itself is started only at the end of OnInitDialog.
    m_drives->ScanDrives();

    connect(m_commands, &CRibbonCommands::commandTriggered, this, &CMainDlg::OnCommand);
    // Both timers go to one handler, which tells them apart by id.
    connect(m_fileCheckTimer, &CControlTimer::Tick, this, [this] { OnTimer(kFileCheckTimer); });
    connect(m_shutdownTimer, &CControlTimer::Tick, this, [this] { OnTimer(kShutdownTimer); });
}

CMainDlg::~CMainDlg()
{
    // An exception may end the run without a close: the poller must not outlive the window.
    m_drives->Stop();
    // The timers stop before the pages below are reset, so no tick reaches OnTimer during the
    // teardown.
    m_fileCheckTimer->Stop();
    m_shutdownTimer->Stop();
    // The pages go before the profile manager whose list they use. The splash is normally gone by
    // now; the reset matters only when OnInitDialog did not reach its end.
    m_converterPage.reset();
    m_downloader.reset();
    m_profileManager.reset();
    m_drives->RemoveAll();
    m_splash.reset();
    if (m_skins->IsLoaded())
        m_skins->Unload();
}

// ---------------------------------------------------------------- initialisation

void CMainDlg::setVisible(bool visible)
{
    // The flag makes the build run once, just before the first show, and not again on later hide
    // and show cycles.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

// The window is put together in the one order its parts depend on; the log
// lines and the splash steps follow it.
void CMainDlg::OnInitDialog()
{
    AppLog("get log: start\n");
    // Centred with the template size now, and again after the restored placement and FitOnScreen
    // may have resized the window.
    CentreOnScreen();
    setWindowTitle(QStringLiteral(PALLENDO_PRODUCT_TITLE));
    AppLog("Initializing: start\n");
    setWindowIcon(QIcon(QStringLiteral(":/images/ribbon/program.svg")));

    m_splash = std::make_unique<CSplashWindow>();
    AppLog("Creating splash: %i\n", m_splash ? 1 : 0);
    m_splash->show();
    // The splash advances through fixed steps: 0, 5, 60, 70, 80, 85, then 100. The profile manager
    // reports its own progress between 5 and 60.
    SplashProgress(0);

    // The layout is installed on the window itself with no margins or spacing, so the ribbon and
    // the page area sit edge to edge.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppLog("Initializing CommandBars: %i\n", 1);

    BuildStatusBar();
    BuildCommandBars();
    BuildPageArea(layout);
    // ConnectCommands reads m_parts.ribbon, so it must follow BuildCommandBars.
    ConnectCommands();

    // Uses m_parts.trayMenu, which BuildCommandBars filled.
    m_tray = new CTrayController(this, m_parts.trayMenu, this);
    m_tray->StartUp();
    SplashProgress(5);

    CreatePages();
    PlacePages();

    // With UsedDevice 0 the id is cmd::kDeviceFirst + 2, which OnSelectDevice maps back to
    // position 0. CreatePages already set device 2, so that call saves the position if needed and
    // returns before OnDeviceChanged.
    OnSelectDevice(cmd::kDeviceFirst + GalleryDevices[static_cast<size_t>(UsedGalleryPosition())]);
    SelectFormatsTab();
    // From here on, OnSelectDevice enables the page's controls after a device change, and
    // OnDrivesChanged stops re-posting itself.
    if (m_app)
        m_app->SetMainWindowReady(true);

    UpdateEditorTab(true);
    UpdateCommandBars();

    RestorePlacement();
    if (m_app && m_app->Settings().ShowInfo == 0)
        m_converterPage->SetInfoPanelHidden(true);
    FitOnScreen();

    CentreOnScreen();
    SplashProgress(100);
    // Once the splash is reset, SplashProgress does nothing.
    m_splash->hide();
    m_splash.reset();

    // Started last, once the profile manager and both pages exist.
    m_fileCheckTimer->Start(kFileCheckIntervalMs);
    m_drives->Start(this);
}

void CMainDlg::BuildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("59393"));
    m_statusBar->setSizeGripEnabled(false);
    AppLog("Creating StatusBar: %i\n", m_statusBar ? 1 : 0);
    for (int i = 0; i < kPaneCount; ++i) {
        auto* pane = new QLabel(m_statusBar);
        pane->setObjectName(QStringLiteral("Pane%1").arg(i));
        if (kPaneWidths[i] > 0)
            pane->setFixedWidth(kPaneWidths[i]);
        // Fixed panes get stretch 0; the unfixed one gets stretch 1.
        m_statusBar->addWidget(pane, kPaneWidths[i] > 0 ? 0 : 1);
        m_panes[static_cast<size_t>(i)] = pane;
    }
    AppLog("Init status bar: done\n");
}

// The ribbon with its tips and the "Standard" toolbar, in the saved colour style.
void CMainDlg::BuildCommandBars()
{
    AppLog("Init Ribbon: start\n");
    // Without an application, language id 0 is used.
    CRibbonBuilder builder(*m_commands, m_app ? m_app->Settings().LangID : 0, m_devices);
    // m_parts receives the ribbon and its menus, gallery and buttons; the rest of the window
    // reaches them through it.
    m_parts = builder.BuildRibbon(this);
    AppLog("Init Ribbon: done\n");

    AppLog("Init main ToolTip context: start\n");
    CRibbonBuilder::SetUpToolTips();
    AppLog("Init main ToolTip context: done\n");

    builder.BuildStandardToolbar(this, m_parts);
    // The styles are attached to the ribbon and toolbar before the theme is set. The skin menu is
    // then given m_styles for its commands.
    m_styles->Attach(m_parts.ribbon, m_parts.toolbar);
    m_styles->SetRibbonTheme(m_app ? m_app->Settings().RibbonStyle : kRibbonStyleBlue, true);
    m_skins->FillSkinMenu(m_parts.skinMenu, *m_commands, m_styles.get());
}

// The profile manager first: both pages work on its list.
void CMainDlg::CreatePages()
{
    m_profileManager = MakeProfileManager([this](int percent) { SplashProgress(percent); });
    AppLog("create profile manager: done\n");
    // Device 2 is the only entry of GalleryDevices, so the starting device is always a gallery
    // device.
    m_profileManager->SetDevice(2);
    m_profileManager->SetFormatIndex(0);
    AppLog("init profile manager: done\n");
    SplashProgress(60);

    // Every opened item gets the output job it converts through.
    InstallOutputJobServices();
    m_converterPage = MakeConverterPage();
    AppLog("create video converter: done\n");
    SplashProgress(70);

    m_downloader = MakeDownloader();
    AppLog("create downloader: done\n");
}

// Both pages in the one rectangle, the converter page shown.
void CMainDlg::PlacePages()
{
    // activate() applies the layout now, so PageRect reads the laid-out page area rather than the
    // size before layout.
    layout()->activate();
    const QRect pages = PageRect();
    SplashProgress(80);

    m_converterPage->Create(this);
    m_converterPage->setGeometry(pages);
    m_converterPage->show();
    AppLog("init video converter: done\n");
    SplashProgress(85);

    m_downloader->Create(this);
    m_downloader->setGeometry(pages);
    // The downloader starts hidden; OnRibbonTabChanged shows and hides the two pages as tabs
    // change.
    m_downloader->hide();
    AppLog("init downloader: done\n");
    FitPagesMinimum();
}

std::unique_ptr<CProfileManager> CMainDlg::MakeProfileManager(std::function<void(int)> splash)
{
    ProfileManagerSetup setup;
    setup.splash = std::move(splash);
    setup.makeJoinItem = MakeJoinFilesItem;
    setup.makeMediaFile = CreateMediaFileCodecSource;
    // Told once the window is up, not over the splash.
    setup.tell = [this](const QString& text) {
        // The text is captured by value because the queued call runs after the caller has
        // returned.
        QMetaObject::invokeMethod(
            this, [this, text] { ShowMessageBox(QString(), text, Text(kIdsWarning), kMbOk | kMbIconWarning, this); },
            Qt::QueuedConnection);
    };
    auto manager = std::make_unique<CProfileManager>(std::move(setup));
    manager->SetOutputNaming(&COutputName::Instance());
    return manager;
}

std::unique_ptr<CConverterPage> CMainDlg::MakeConverterPage()
{
    return std::make_unique<CConverterPage>(std::make_unique<CProgramPageWindows>());
}

std::unique_ptr<CDownloader> CMainDlg::MakeDownloader() { return std::make_unique<CDownloader>(); }

void CMainDlg::SplashProgress(int percent)
{
    // Null once OnInitDialog has ended, so late progress reports do nothing.
    if (m_splash)
        m_splash->SetProgress(percent);
}
