// Long file: the main window is one class whose commands, pages, drives and closing share its state.
#include "app/MainDlg.h"

#include "app/ProgramPageWindows.h"

#include "app/AboutDlg.h"
#include "app/ColorStyles.h"
#include "app/HelpFile.h"
#include "app/MainMessages.h"
#include "app/Skins.h"
#include "app/TrayIcon.h"
#include "controls/CommandIds.h"
#include "controls/ControlTimer.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"
#include "controls/SplashWindow.h"
#include "conversion/ConverterPage.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/OutputName.h"
#include "conversion/MediaSource.h"
#include "editor/AudioExport.h"
#include "editor/VideoEditor.h"
#include "framework/BuildConfig.h"
#include "framework/DialogUnits.h"
#include "framework/DriveMenu.h"
#include "framework/DrivePoller.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "framework/RegistryKey.h"
#include "platform/UrlOpener.h"
#include "profiles/ProfileManager.h"
#include "web/Downloader.h"
#include "web/WebTask.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

const std::array<int, 1> GalleryDevices{2};

namespace {

const QString kPlacementKey = QStringLiteral(PALLENDO_PRODUCT_KEY "\\CMainDlg");
const QString kPlacementValue = QStringLiteral("WindowPlacement");

// The window's own size before anything is restored, in dialog units.
constexpr QSize kTemplateUnits{524, 323};
constexpr int kPaneWidths[CMainDlg::kPaneCount] = {0, 170, 170, 180};

// The position of a device in the gallery; -1 when it is not there.
int GalleryPosition(int device)
{
    const auto it = std::find(GalleryDevices.begin(), GalleryDevices.end(), device);
    return it == GalleryDevices.end() ? -1 : static_cast<int>(it - GalleryDevices.begin());
}

// The saved gallery position, kept inside the gallery whatever was stored.
int UsedGalleryPosition(const CProductApp* app)
{
    const int used = app ? app->Settings().UsedDevice : 0;
    return used >= 0 && used < static_cast<int>(GalleryDevices.size()) ? used : 0;
}

// The screen's work area; one the window manager has not set yet, or set
// empty while it starts, is the whole screen.
QRect WorkArea(const QScreen& screen)
{
    return screen.availableGeometry().isEmpty() ? screen.geometry() : screen.availableGeometry();
}

// The placement record with the size a maximised window is restored to put
// in place of the one it holds; the record as it is when it is not one of Qt's.
QByteArray WithRestoredSize(const QByteArray& placement, QSize size)
{
    constexpr quint32 kMagic = 0x1D9D0CB;
    QDataStream in(placement);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    in >> magic >> major >> minor >> frame >> normal;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return placement;
    normal.setSize(size);
    QByteArray patched = placement;
    // ReadWrite: a write-only stream would empty the record first.
    QDataStream out(&patched, QIODevice::ReadWrite);
    out.setVersion(QDataStream::Qt_4_0);
    out.device()->seek(sizeof(magic) + sizeof(major) + sizeof(minor) + 4 * sizeof(qint32));
    out << normal;
    return patched;
}

void CentreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = WorkArea(*screen);
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    // A window larger than the screen (its controls need more than a small
    // screen has) keeps its title bar and its left side, with the File
    // button, on the screen rather than centred off both edges.
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    window->move(frame.topLeft());
}


} // namespace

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

    m_devices.galleryDevices.assign(GalleryDevices.begin(), GalleryDevices.end());
    m_skins = std::make_unique<CSkins>(m_app);
    m_styles = std::make_unique<CColorStyles>(this, m_skins.get());
    m_skins->ApplySkin(m_app ? m_app->Settings().RibbonStyle : kRibbonStyleBlue, true);
    m_drives->ScanDrives();

    connect(m_commands, &CRibbonCommands::commandTriggered, this, &CMainDlg::OnCommand);
    connect(m_fileCheckTimer, &CControlTimer::Tick, this, [this] { OnTimer(kFileCheckTimer); });
    connect(m_shutdownTimer, &CControlTimer::Tick, this, [this] { OnTimer(kShutdownTimer); });
}

CMainDlg::~CMainDlg()
{
    // An exception may end the run without a close: the poller must not outlive the window.
    m_drives->Stop();
    m_fileCheckTimer->Stop();
    m_shutdownTimer->Stop();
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
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

// Long: the window is put together in the one order its parts depend on (log lines and splash steps follow it).
void CMainDlg::OnInitDialog()
{
    AppLog("get log: start\n");
    CentreOnScreen(this);
    setWindowTitle(QStringLiteral(PALLENDO_PRODUCT_TITLE));
    AppLog("Initializing: start\n");
    setWindowIcon(QIcon(QStringLiteral(":/images/ribbon/program.svg")));

    m_splash = std::make_unique<CSplashWindow>();
    AppLog("Creating splash: %i\n", m_splash ? 1 : 0);
    m_splash->show();
    SplashProgress(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppLog("Initializing CommandBars: %i\n", 1);

    BuildStatusBar();

    AppLog("Init Ribbon: start\n");
    CRibbonBuilder builder(*m_commands, m_app ? m_app->Settings().LangID : 0, m_devices);
    m_parts = builder.BuildRibbon(this);
    AppLog("Init Ribbon: done\n");

    AppLog("Init main ToolTip context: start\n");
    CRibbonBuilder::SetUpToolTips();
    AppLog("Init main ToolTip context: done\n");

    builder.BuildStandardToolbar(this, m_parts);
    m_styles->Attach(m_parts.ribbon, m_parts.toolbar);
    m_styles->SetRibbonTheme(m_app ? m_app->Settings().RibbonStyle : kRibbonStyleBlue, true);
    m_skins->FillSkinMenu(m_parts.skinMenu, *m_commands, m_styles.get());
    // The "Standard" toolbar docks on any side of the pages or floats: a
    // main-window host holds it around the page rectangle, docked at the top
    // at every start.
    m_toolbarHost = new QMainWindow(this);
    // A main window is a window of its own unless told otherwise.
    m_toolbarHost->setWindowFlags(Qt::Widget);
    m_toolbarHost->setObjectName(QStringLiteral("ToolbarHost"));
    // No menu of the host's own that would hide the toolbar with no way back.
    m_toolbarHost->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbarHost->addToolBar(Qt::TopToolBarArea, m_parts.toolbar);
    m_pageHost = new QWidget(m_toolbarHost);
    m_pageHost->setObjectName(QStringLiteral("PageRect"));
    m_toolbarHost->setCentralWidget(m_pageHost);
    m_pageHost->installEventFilter(this);
    m_toolbarHost->installEventFilter(this);
    layout->addWidget(m_parts.ribbon);
    layout->addWidget(m_toolbarHost, 1);
    layout->addWidget(m_statusBar);
    InstallHelpKey(this);
    for (QMenu* menu : m_parts.ribbon->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainDlg::UpdateCommandBars);
    connect(m_parts.ribbon->AppMenu(), &CRibbonAppMenu::aboutToShow, this, &CMainDlg::UpdateCommandBars);
    connect(m_parts.ribbon, &CRibbonBar::tabChanging, this, &CMainDlg::OnRibbonTabChanging);
    connect(m_parts.ribbon, &CRibbonBar::tabChanged, this, &CMainDlg::OnRibbonTabChanged);
    SetUpdateRules();

    m_tray = new CTrayController(this, m_parts.trayMenu, this);
    m_tray->StartUp();
    SplashProgress(5);

    m_profileManager = MakeProfileManager([this](int percent) { SplashProgress(percent); });
    AppLog("create profile manager: done\n");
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

    layout->activate();
    const QRect pages = PageRect();
    SplashProgress(80);

    m_converterPage->Create(this);
    m_converterPage->setGeometry(pages);
    m_converterPage->show();
    AppLog("init video converter: done\n");
    SplashProgress(85);

    m_downloader->Create(this);
    m_downloader->setGeometry(pages);
    m_downloader->hide();
    AppLog("init downloader: done\n");
    FitPagesMinimum();

    OnSelectDevice(cmd::kDeviceFirst + GalleryDevices[static_cast<size_t>(UsedGalleryPosition(m_app))]);
    SelectFormatsTab();
    if (m_app)
        m_app->SetMainWindowReady(true);

    UpdateEditorTab(true);
    UpdateCommandBars();

    RestorePlacement();
    if (m_app && m_app->Settings().ShowInfo == 0)
        m_converterPage->SetInfoPanelHidden(true);
    FitOnScreen();

    CentreOnScreen(this);
    SplashProgress(100);
    m_splash->hide();
    m_splash.reset();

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
        m_statusBar->addWidget(pane, kPaneWidths[i] > 0 ? 0 : 1);
        m_panes[static_cast<size_t>(i)] = pane;
    }
    AppLog("Init status bar: done\n");
}

std::unique_ptr<CProfileManager> CMainDlg::MakeProfileManager(std::function<void(int)> splash)
{
    ProfileManagerSetup setup;
    setup.splash = std::move(splash);
    setup.makeJoinItem = MakeJoinFilesItem;
    setup.makeMediaFile = CreateMediaFileCodecSource;
    // Told once the window is up, not over the splash.
    setup.tell = [this](const QString& text) {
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
    if (m_splash)
        m_splash->SetProgress(percent);
}

QSize CMainDlg::FirstSize(QSize screen, QSize current, bool& hideInfo)
{
    hideInfo = false;
    int width = current.width();
    if (screen.width() > 960)
        width = 960;
    else if (screen.width() > 800)
        width = screen.width() - 40;
    int height = current.height();
    if (screen.height() >= 900) {
    } else if (screen.height() >= 800) {
        height = 760;
    } else if (screen.height() >= 700) {
        height = 730;
    } else {
        height = 650;
        hideInfo = true;
    }
    return {width, height};
}

void CMainDlg::RestorePlacement()
{
    CRegistryKey key;
    QByteArray placement;
    const bool saved = key.Open(RegistryRoot::CurrentUser, kPlacementKey, RegistryAccess::Read) &&
                       key.QueryBinaryValue(kPlacementValue, placement) && !placement.isEmpty() &&
                       restoreGeometry(placement);
    if (!saved) {
        // From the window's own size, not from what its layout happened to
        // grow it to; the layout's minimum still keeps every control whole.
        bool hideInfo = false;
        // A screen whose size the window system has not told yet reads as
        // empty: the window keeps its own size and its information panel.
        const QSize screen = ScreenSize();
        QSize first = screen.isEmpty() ? TemplateSize() : FirstSize(screen, TemplateSize(), hideInfo);
        // Never past the screen: in our fonts the window's own width is more
        // than a small screen has, and its right side would be out of reach.
        const QSize room = RoomOnScreen();
        if (!room.isEmpty())
            first = first.boundedTo(room);
        resize(first);
        if (hideInfo && m_app)
            m_app->Settings().ShowInfo = 0;
        return;
    }
    if (m_app && m_app->Settings().MinimizedRibbon)
        m_parts.ribbon->SetMinimized(true);
}

QSize CMainDlg::TemplateSize() const { return DialogUnitsToPixels(kTemplateUnits, font()); }

QSize CMainDlg::ScreenSize() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : TemplateSize();
}

void CMainDlg::FitOnScreen()
{
    const QSize room = RoomOnScreen();
    // Room not known yet: nothing to fit to, and no reason to give up the
    // information panel.
    if (room.isEmpty()) {
        resize(size().expandedTo(minimumSize()));
        return;
    }
    // A placement saved on a bigger screen: as at a first start on a small
    // screen, the information panel gives up its room when the window
    // cannot be that tall here, so that nothing lies below the screen.
    if (!m_converterPage->IsInfoPanelHidden() && minimumHeight() > room.height()) {
        if (m_app)
            m_app->Settings().ShowInfo = 0;
        m_converterPage->SetInfoPanelHidden(true);
    }
    resize(size().boundedTo(room).expandedTo(minimumSize()));
}

QSize CMainDlg::RoomOnScreen() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // An empty screen is not known yet.
    const QSize room = WorkArea(*screen).size();
    if (room.isEmpty())
        return {};
    return room - (frameGeometry().size() - size());
}

void CMainDlg::SavePlacement()
{
    QByteArray placement = saveGeometry();
    if (m_restoredSize.isValid() && (isMaximized() || isFullScreen()))
        placement = WithRestoredSize(placement, RestoredSize());
    CRegistryKey key;
    if (key.Create(RegistryRoot::CurrentUser, kPlacementKey, RegistryAccess::Write))
        key.SetBinaryValue(kPlacementValue, placement);
}

QSize CMainDlg::RestoredSize() const
{
    // The window system may have handed back the maximised size as the one
    // to restore: never more than the screen has room for.
    QSize size = m_restoredSize;
    const QSize room = RoomOnScreen();
    if (!room.isEmpty())
        size = size.boundedTo(room);
    return size.expandedTo(minimumSize());
}

void CMainDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_restoredSize.isValid() || isMaximized() ||
        isFullScreen() || isMinimized())
        return;
    // Back from maximised: the window takes the size the panel left it,
    // once the window system has put back the one it kept; maximised again
    // by then, it keeps the size for its next restore.
    QTimer::singleShot(0, this, [this] {
        if (!m_restoredSize.isValid() || isMaximized() || isFullScreen() || isMinimized())
            return;
        resize(RestoredSize());
        m_restoredSize = QSize();
    });
}

void CMainDlg::SetUpdateRules()
{
    CRibbonCommands& c = *m_commands;
    const auto idle = [this](CCommandState& s) { s.Enable(IsIdle()); };
    c.SetUpdateRule(cmd::kAbout, cmd::kDonate, idle);
    c.SetUpdateRule(cmd::kStylePopup, cmd::kStylePopup, idle);
    c.SetUpdateRule(cmd::kOptionsPopup, cmd::kOptionsPopup, idle);
    c.SetUpdateRule(cmd::kOptions, cmd::kOptions, idle);
    c.SetUpdateRule(cmd::kStyleBlue, cmd::kStyleSilver, idle);
    c.SetUpdateRule(cmd::kPauseContinue, cmd::kStopMenu, [](CCommandState& s) { s.Enable(true); });
    // A recent file opens into the list as Open files does: never into a
    // running conversion, which would leave it out and still report success.
    c.SetUpdateRule(cmd::kRecentFileFirst, cmd::kRecentFileLast,
                    [this](CCommandState& s) { s.Enable(IsIdle() && !IsPageOpening()); });
    c.SetUpdateRule(cmd::kMinimizeToTray, cmd::kMinimizeToTray, [this](CCommandState& s) {
        s.Enable(IsIdle());
        s.SetCheck(m_app && m_app->Settings().MinimizeToTray != 0);
    });
    c.SetUpdateRule(cmd::kDeviceFirst, cmd::kDeviceLast, [this](CCommandState& s) {
        if (!IsReady())
            return;
        s.Enable(IsIdle());
        s.SetCheck(s.id - cmd::kDeviceFirst == m_profileManager->GetDevice());
    });
    c.SetUpdateRule(cmd::kDeviceGallery, cmd::kDeviceGallery, [this](CCommandState& s) {
        if (!IsReady())
            return;
        s.Enable(IsIdle());
        const int device = m_profileManager->GetDevice();
        const int position = GalleryPosition(device);
        if (position >= 0 && m_parts.galleryItems->CheckedId() != cmd::kDeviceFirst + device) {
            m_parts.galleryItems->SetChecked(cmd::kDeviceFirst + device);
            m_parts.deviceGallery->EnsureVisible(position + 1);
        }
    });
    c.SetUpdateRule(cmd::kFormatFirst, cmd::kFormatLast, [this](CCommandState& s) {
        if (!IsReady())
            return;
        s.Enable(IsIdle());
        s.SetCheck(s.id - cmd::kFormatFirst == m_profileManager->GetFormat());
    });
    c.SetUpdateRule(cmd::kConvertFiles, cmd::kContinueConversion, [this](CCommandState& s) {
        // Also during a run, so that Stop and Continue stay usable; not on a
        // list still being opened.
        if (IsReady())
            s.Enable(HasItems() && (!IsIdle() || !IsPageOpening()));
    });
    c.SetUpdateRule(cmd::kUrlEdit, cmd::kBrowseOutputFolder,
                    [this](CCommandState& s) { s.Enable(GetActivePage() == kPageDownloader); });
    c.SetUpdateRule(cmd::kOpenFiles, cmd::kFileInfo, [this](CCommandState& s) {
        const bool on = GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening();
        s.Enable(on && (s.id < cmd::kCloseFiles || HasItems()));
    });
    const auto drives = [this](CCommandState& s) {
        s.Enable(IsDriveCommandEnabled(s.id, GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening(),
                                       m_drives->Snapshot()));
    };
    c.SetUpdateRule(cmd::kAddDvdFromDisk, cmd::kAddDvdFromDisk, drives);
    c.SetUpdateRule(cmd::kDriveFirst, cmd::kDriveLast, drives);
}

// ---------------------------------------------------------------- state the pages share

bool CMainDlg::IsClosingDown() const
{
    return m_app && m_app->IsClosing();
}

void CMainDlg::SetPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < kPaneCount && m_panes[static_cast<size_t>(pane)])
        m_panes[static_cast<size_t>(pane)]->setText(text);
}

QString CMainDlg::PaneText(int pane) const
{
    if (pane < 0 || pane >= kPaneCount || !m_panes[static_cast<size_t>(pane)])
        return {};
    return m_panes[static_cast<size_t>(pane)]->text();
}

void CMainDlg::ClearPanes()
{
    for (int i = 0; i < kPaneCount; ++i)
        SetPaneText(i, QString());
}

void CMainDlg::UpdateCommandBars() { m_commands->Update(); }

void CMainDlg::UpdateEditorTab(bool allowed)
{
    CRibbonTab* editor = m_parts.tabs[CRibbonParts::kEditor];
    if (editor)
        editor->SetEnabled(allowed && GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening() && HasItems());
}

void CMainDlg::EnablePageTabs(bool enable)
{
    for (int index : {CRibbonParts::kFiles, CRibbonParts::kDevices, CRibbonParts::kFormats, CRibbonParts::kHelp,
                      CRibbonParts::kDownloader}) {
        if (CRibbonTab* tab = m_parts.tabs[static_cast<size_t>(index)])
            tab->SetEnabled(enable);
    }
}

int CMainDlg::GetActivePage() const
{
    const CRibbonTab* tab = m_parts.ribbon ? m_parts.ribbon->SelectedTab() : nullptr;
    const int page = tab ? tab->PageId() : kPageNone;
    if (page != kPageNone)
        return page;
    if (IsDownloaderVisible())
        return kPageDownloader;
    if (IsConverterVisible())
        return kPageConverter;
    return kPageNone;
}

void CMainDlg::ResizeForInfoPanel(bool shown)
{
    if (!m_converterPage)
        return;
    const int h = m_converterPage->InfoPanelHeight();
    const int delta = shown ? h : -h;
    // Maximised, the window keeps the screen and the pages share it out; the
    // panel counts in the size the window is restored to. A resize here
    // would take the window out of its maximised state, and past the screen.
    if (isMaximized() || isFullScreen()) {
        FitPagesMinimum();
        if (!m_restoredSize.isValid())
            m_restoredSize = normalGeometry().size();
        m_restoredSize.rheight() += delta;
        return;
    }
    // Taken before the new minimum, which may already grow the window.
    const int height = this->height() + delta;
    FitPagesMinimum();
    if (maximumHeight() < QWIDGETSIZE_MAX)
        setMaximumHeight(std::max(0, maximumHeight() + delta));
    resize(width(), std::max(minimumHeight(), height));
}

void CMainDlg::SetOpenVideoEditor(CVideoEditor* editor) { m_openVideoEditor = editor; }

void CMainDlg::SetRunLine(RunLine line, const QString& text)
{
    const auto index = static_cast<size_t>(line);
    if (index < m_parts.conversionLabels.size() && m_parts.conversionLabels[index])
        m_parts.conversionLabels[index]->setText(text);
}

void CMainDlg::SetRunProgress(int total, int file)
{
    const int values[] = {total, file};
    for (size_t i = 0; i < m_parts.progressBars.size(); ++i) {
        if (m_parts.progressBars[i])
            m_parts.progressBars[i]->setValue(values[i]);
    }
}

void CMainDlg::ShowRunButtons(bool start, bool stop, bool resume)
{
    const bool shown[] = {start, stop, resume};
    for (size_t i = 0; i < m_parts.conversionButtons.size(); ++i) {
        if (m_parts.conversionButtons[i])
            m_parts.conversionButtons[i]->setVisible(shown[i]);
    }
}

void CMainDlg::ShowRunTab()
{
    m_tabBeforeRun = m_parts.ribbon ? m_parts.ribbon->IndexOf(m_parts.ribbon->SelectedTab()) : -1;
    SelectRibbonTab(FindRibbonTab(Text(ribbon_text::kTabConversion)));
}

void CMainDlg::PutBackTabBeforeRun() { SelectRibbonTab(m_tabBeforeRun); }

void CMainDlg::ShowDeviceFormats(int device)
{
    for (size_t i = 0; i < m_parts.formatGroups.size(); ++i) {
        if (m_parts.formatGroups[i])
            m_parts.formatGroups[i]->setVisible(static_cast<int>(i) == device);
    }
}

void CMainDlg::SetTrayToolTip(const QString& text)
{
    if (m_tray && m_tray->Icon())
        m_tray->Icon()->SetToolTip(text);
}

void CMainDlg::SelectRibbonTab(int index)
{
    if (m_parts.ribbon && index >= 0)
        m_parts.ribbon->SelectTab(index);
}

int CMainDlg::FindRibbonTab(const QString& caption) const
{
    if (!m_parts.ribbon)
        return -1;
    // A hidden tab cannot be selected: callers then fall back to another.
    CRibbonTab* tab = m_parts.ribbon->FindTabByCaption(caption);
    return tab && tab->IsVisible() ? m_parts.ribbon->IndexOf(tab) : -1;
}

int CMainDlg::OpenFile(const QString& path)
{
    if (!m_converterPage)
        return -1;
    const int result = m_converterPage->OpenFile(path);
    // A recent file, or one a later start handed over, opened while the
    // downloader shows: the user sees the list it went into.
    if (result >= 0 && GetActivePage() != kPageConverter)
        ShowConverter();
    return result;
}

void CMainDlg::UpdateSummary()
{
    if (m_converterPage)
        m_converterPage->UpdateSummary();
}

bool CMainDlg::IsReady() const { return m_app && m_app->IsMainWindowReady() && m_profileManager; }

bool CMainDlg::HasItems() const { return m_profileManager && !m_profileManager->Items().empty(); }

bool CMainDlg::IsPageOpening() const { return m_converterPage && m_converterPage->IsOpening(); }

bool CMainDlg::IsConverterVisible() const { return m_converterPage && !m_converterPage->isHidden(); }

bool CMainDlg::IsDownloaderVisible() const { return m_downloader && !m_downloader->isHidden(); }

bool CMainDlg::IsFileCheckTimerRunning() const { return m_fileCheckTimer->IsActive(); }

bool CMainDlg::IsShutdownTimerRunning() const { return m_shutdownTimer->IsActive(); }

// ---------------------------------------------------------------- layout and messages

void CMainDlg::FitPagesMinimum()
{
    if (!m_pageHost)
        return;
    // The window never gets smaller than its pages can be laid out in.
    QSize minimum = m_converterPage ? m_converterPage->minimumSize() : QSize();
    if (m_downloader)
        minimum = minimum.expandedTo(m_downloader->minimumSize());
    m_pageHost->setMinimumSize(minimum);
    // The toolbar host passes the new minimum on at once, not at its next layout.
    if (m_toolbarHost && m_toolbarHost->layout()) {
        m_toolbarHost->layout()->invalidate();
        m_toolbarHost->layout()->activate();
    }
    if (layout())
        layout()->activate();
}

QRect CMainDlg::PageRect() const
{
    // The pages are the window's children; the rectangle is the toolbar host's.
    return m_pageHost ? QRect(m_pageHost->mapTo(this, QPoint(0, 0)), m_pageHost->size()) : rect();
}

void CMainDlg::LayOutPages()
{
    if (!IsReady())
        return;
    const QRect pages = PageRect();
    m_converterPage->setGeometry(pages);
    m_downloader->setGeometry(pages);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_pageHost || watched == m_toolbarHost) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        LayOutPages();
    return QDialog::eventFilter(watched, event);
}

void CMainDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        QCoreApplication::postEvent(this, new QEvent(WM_MAIN_STARTUP));
    }
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // The window ends only through the shutdown timer.
    event->ignore();
    OnClose();
}

void CMainDlg::keyPressEvent(QKeyEvent* event)
{
    // Not even a page's default button answers Enter here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool CMainDlg::event(QEvent* event)
{
    if (event->type() == WM_MAIN_STARTUP) {
        OnStartupTasks();
        return true;
    }
    if (event->type() == WM_MAIN_CHECK_FILES) {
        OnCheckSourceFiles();
        return true;
    }
    if (event->type() == WM_MAIN_DRIVES_CHANGED) {
        OnDrivesChanged(static_cast<CDrivesChangedEvent*>(event)->WParam());
        return true;
    }
    return QDialog::event(event);
}

void CMainDlg::OnStartupTasks()
{
    const int position = UsedGalleryPosition(m_app);
    if (m_parts.galleryItems) {
        m_parts.galleryItems->SetChecked(cmd::kDeviceFirst + GalleryDevices[static_cast<size_t>(position)]);
        m_parts.deviceGallery->EnsureVisible(position + 1);
    }
    if (m_app && m_app->Settings().RunningCounter < 2) {
        RunAboutBox(nullptr);
        // The session may have ended while the box was open: the window is
        // on its way out, and nothing more is started or opened behind it.
        if (IsClosingDown() || m_closeRequested)
            return;
    }
    const QString updater = UpdaterPath();
    if (!updater.isEmpty() && QFileInfo(updater).isFile())
        StartProgram(updater, {QStringLiteral("/autocheck"), QStringLiteral("/autoclose")});
    const auto* app = dynamic_cast<CConverterApp*>(m_app);
    if (app && !app->StartupFile().isEmpty() && m_converterPage) {
        // A file that cannot be opened says so, as from the open dialogs.
        AppLog("open start-up file: %i listed\n", m_converterPage->OpenFileList({app->StartupFile()}));
        UpdateCommandBars();
    }
}

void CMainDlg::SelectFormatsTab()
{
    if (!m_parts.ribbon)
        return;
    if (!m_parts.ribbon->SelectTab(m_parts.tabs[CRibbonParts::kFormats]))
        m_parts.ribbon->SelectTab(m_parts.tabs[CRibbonParts::kConversion]);
}

void CMainDlg::OnTimer(int timerId)
{
    if (timerId == kFileCheckTimer) {
        // One check waiting is enough, however long a handler keeps the queue.
        if (!m_checkPosted) {
            m_checkPosted = true;
            QCoreApplication::postEvent(this, new QEvent(WM_MAIN_CHECK_FILES));
        }
        return;
    }
    if (timerId != kShutdownTimer || m_inShutdown)
        return;
    m_inShutdown = true;
    // Nobody is there to answer what is open in front of the window: the
    // window ends once it has gone.
    const bool dialogOpen = m_closeRequested && DismissFrontDialog();
    if (!IsIdle())
        AskRunToStop();
    else if (IsClosingDown() && !dialogOpen)
        FinishShutdown();
    m_inShutdown = false;
}

// The run sees the request at its next step, and at once when it is paused.
void CMainDlg::AskRunToStop()
{
    m_programState.AskStop();
    if (m_converterPage)
        m_converterPage->StopRun();
}

void CMainDlg::OnCheckSourceFiles()
{
    m_checkPosted = false;
    // A page's close may pump messages, and with them this check again.
    if (m_checkingSources || !m_profileManager || !m_converterPage)
        return;
    m_checkingSources = true;
    auto& items = m_profileManager->Items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto* source = dynamic_cast<const IMediaSource*>(items[static_cast<size_t>(i)].get());
        if (!source || !source->IsOnDisc() || QFileInfo::exists(source->GetSourcePath()))
            continue;
        if (!IsIdle()) {
            AskRunToStop();
            continue;
        }
        // The editor lets go of the item before it is closed under it.
        if (m_openVideoEditor) {
            m_openVideoEditor->StopPlayer();
            m_openVideoEditor->Cancel();
        }
        m_profileManager->SelectItem(i);
        m_converterPage->CloseFile();
        --i;
        SelectFormatsTab();
    }
    m_checkingSources = false;
}

// ---------------------------------------------------------------- closing

void CMainDlg::OnClose()
{
    if (IsClosingDown() || m_askingToClose)
        return;
    // A second close while a question is open waits for its answer.
    m_askingToClose = true;
    const auto answered = [this](unsigned text) {
        if (m_closeRequested)
            return true;
        const bool yes = ShowMessageBox(QString(), Text(text), Text(kIdsConfirmation),
                                        kMbYes | kMbNo | kMbIconInformation, this) == IDYES;
        // A request to end that came while the question was open answers it.
        return yes || m_closeRequested;
    };
    bool go = true;
    if (!IsIdle()) {
        // The run stands still while the question waits: that is no working time.
        const auto ask = [&] { return answered(kIdsConversionNotComplete) ? IDYES : IDNO; };
        go = (m_converterPage ? m_converterPage->RunController().AskUser(ask) : ask()) == IDYES;
    }
    if (go && m_downloader) {
        for (int row = 0; row < m_downloader->RowCount(); ++row) {
            const CWebTask* task = m_downloader->TaskAt(row);
            if (task && task->State() == WebTaskState::Downloading) {
                go = answered(kIdsDownloadRunning);
                break;
            }
        }
    }
    m_askingToClose = false;
    if (!go)
        return;

    if (m_app)
        m_app->SetClosing(true);
    if (m_downloader)
        m_downloader->Close();
    StopDrivePoller();
    m_shutdownTimer->Start(kShutdownIntervalMs);
}

void CMainDlg::CloseOnRequest()
{
    if (!IsReady() && !IsClosingDown()) {
        // Still being put together: asked again once it is up.
        QTimer::singleShot(kShutdownIntervalMs, this, &CMainDlg::CloseOnRequest);
        return;
    }
    AppLog("end of the program asked from outside: closing\n");
    m_closeRequested = true;
    // The timer also cancels the dialogs still open, after the code that
    // opened each has gone on, and stops a running conversion.
    if (!m_shutdownTimer->IsActive())
        m_shutdownTimer->Start(kShutdownIntervalMs);
    OnClose();
}

bool CMainDlg::DismissFrontDialog()
{
    QWidget* front = QApplication::activePopupWidget();
    if (!front) {
        front = QApplication::activeModalWidget();
        if (front == this)
            front = nullptr;
    }
    if (!front) {
        m_dismissing = nullptr;
        return false;
    }
    if (front != m_dismissing) {
        m_dismissing = front;
        m_dismissTries = 0;
    }
    // Its own cancel first, with whatever it does on the way out; a dialog
    // that keeps itself open against Esc is closed, and at last ended.
    auto* dialog = qobject_cast<QDialog*>(front);
    switch (m_dismissTries++) {
    case 0:
        if (dialog)
            dialog->reject();
        else
            front->close();
        break;
    case 1: front->close(); break;
    default:
        if (dialog)
            dialog->done(QDialog::Rejected);
        else
            front->hide();
        break;
    }
    return true;
}

void CMainDlg::StopDrivePoller() { m_drives->Stop(5000); }

void CMainDlg::FinishShutdown()
{
    m_shutdownTimer->Stop();
    m_fileCheckTimer->Stop();
    if (m_app && m_app->Settings().ShowInfo == 0 && m_converterPage)
        m_converterPage->SetInfoPanelHidden(false);
    if (m_parts.ribbon) {
        const bool minimised = m_parts.ribbon->IsMinimized();
        if (m_app)
            m_app->Settings().MinimizedRibbon = minimised ? 1 : 0;
        if (minimised)
            m_parts.ribbon->SetMinimized(false);
    }
    SavePlacement();
    if (m_app)
        m_app->SaveSettings();
    if (m_skins->IsLoaded())
        m_skins->Unload();
    QDialog::done(IDOK);
}

// ---------------------------------------------------------------- commands

void CMainDlg::OnCommand(int id)
{
    if (id >= cmd::kFormatFirst && id <= cmd::kFormatLast) {
        OnSelectFormat(id);
    } else if (id >= cmd::kDeviceFirst && id <= cmd::kDeviceLast) {
        OnDeviceGalleryNotify(id);
        return;
    } else if (id >= cmd::kDriveFirst && id <= cmd::kDriveLast) {
        OnOpenDvdDrive(id);
        return;
    } else if (id >= cmd::kRecentFileFirst && id <= cmd::kRecentFileLast) {
        OnRecentFile(id);
        return;
    }
    switch (id) {
    case cmd::kAbout: OnAbout(); break;
    case cmd::kDonate: OnDonate(); break;
    case cmd::kOpenFiles: OnOpenFiles(); break;
    case cmd::kAddFiles: OnAddFiles(); break;
    case cmd::kAddFolder:
    case cmd::kCreateFolder: OnAddFolder(); break;
    case cmd::kAddDvd: OnAddDvdPopup(); break;
    case cmd::kCloseFiles: OnCloseFiles(); break;
    case cmd::kCloseAllFiles: OnCloseAllFiles(); break;
    case cmd::kFileInfo: OnFileInfo(); break;
    case cmd::kConvertFiles:
    case cmd::kStartConversion: OnConvert(); break;
    case cmd::kStopConversion:
    case cmd::kStopMenu: OnStopConversion(); break;
    case cmd::kContinueConversion:
    case cmd::kPauseContinue: OnPauseConversion(); break;
    case cmd::kDownloadNow: OnDownloadNow(); break;
    case cmd::kBrowseOutputFolder: OnBrowseOutputFolder(); break;
    case cmd::kStyleBlue:
    case cmd::kStyleBlack:
    case cmd::kStyleAqua:
    case cmd::kStyleSilver: OnRibbonStyle(id); break;
    case cmd::kAddDvdFromDisk: OnAddDvdFromDisk(); break;
    case cmd::kExit:
    case cmd::kCloseApplication: OnExit(); return;
    case cmd::kMinimizeToTray: OnMinimizeToTrayOption(); break;
    case cmd::kTrayMinimizeRestore: OnTrayMinimizeRestore(); break;
    default: break;
    }
    // A click toggles a checkable action on its own; the rules put it right.
    UpdateCommandBars();
}

void CMainDlg::OnAbout() { RunAboutBox(nullptr); }

void CMainDlg::OnDonate()
{
    const auto* app = dynamic_cast<CConverterApp*>(m_app);
    const QUrl link = app ? app->BuyLinkUrl() : QUrl();
    if (link.isValid())
        OpenUrl(link);
}

void CMainDlg::OnOpenFiles()
{
    if (m_converterPage)
        m_converterPage->OpenFiles();
}

void CMainDlg::OnAddFiles()
{
    if (IsConverterVisible())
        m_converterPage->AddFiles();
}

void CMainDlg::OnAddFolder()
{
    if (IsConverterVisible())
        m_converterPage->AddFolderDialog();
}

void CMainDlg::OnCloseFiles()
{
    if (IsConverterVisible())
        m_converterPage->CloseFile();
}

void CMainDlg::OnCloseAllFiles()
{
    if (IsConverterVisible())
        m_converterPage->OnCloseAllFiles();
}

void CMainDlg::OnFileInfo()
{
    if (m_converterPage)
        m_converterPage->OnFileInformation();
}

void CMainDlg::OnConvert()
{
    if (!IsIdle() || !m_converterPage || m_converterPage->IsOpening())
        return;
    // Posted: the run starts after this command has returned.
    CConverterPage* page = m_converterPage.get();
    QMetaObject::invokeMethod(page, [page] { page->OnPageCommand(CConverterPage::kIdStartStop); },
                              Qt::QueuedConnection);
}

void CMainDlg::OnStopConversion()
{
    if (!IsIdle() && m_converterPage)
        m_converterPage->OnStartStop();
}

void CMainDlg::OnPauseConversion()
{
    if (IsIdle() || !m_converterPage)
        return;
    QToolButton* start = m_parts.conversionButtons[0];
    QToolButton* stop = m_parts.conversionButtons[1];
    QToolButton* resume = m_parts.conversionButtons[2];
    const bool paused = m_converterPage->IsPaused();
    if (start)
        start->hide();
    if (stop)
        stop->setVisible(paused);
    if (resume)
        resume->setVisible(!paused);
    m_converterPage->SetPaused(!paused);
}

void CMainDlg::OnDownloadNow()
{
    // "Download Now!": the address in the URL box becomes tasks.
    if (m_downloader)
        m_downloader->AddLinkFromRibbon();
}

QString CMainDlg::UrlBoxText() const
{
    return m_parts.urlEdit ? m_parts.urlEdit->Text().trimmed() : QString();
}

void CMainDlg::ClearUrlBox()
{
    if (m_parts.urlEdit)
        m_parts.urlEdit->SetText(QString());
}

// ---------------------------------------------------------------- the downloader's host

int CMainDlg::OpenInConverter(const QString& path)
{
    const int result = m_converterPage ? m_converterPage->OpenFile(path) : -1;
    UpdateCommandBars();
    return result;
}

void CMainDlg::ShowConverter()
{
    // The formats tab when the device has one, else the files tab.
    int tab = FindRibbonTab(Text(ribbon_text::kTabFormats));
    if (tab < 0)
        tab = FindRibbonTab(Text(ribbon_text::kTabFiles));
    SelectRibbonTab(tab);
}

void CMainDlg::ExportAudio(CMediaItem* item)
{
    if (!item || !item->OutputJob())
        return;
    item->OutputJob()->Sources().clear();
    item->OutputJob()->Sources().push_back(item);
    CAudioExport dialog(nullptr);
    dialog.SetProgramState(&m_programState);
    dialog.SetOutputFileName(item->DefaultOutputPath());
    dialog.SetOutputJob(item->OutputJob());
    dialog.SetProfileManager(m_profileManager.get());
    dialog.exec();
}

void CMainDlg::ShowOutputFolder(const QString& folder)
{
    if (m_parts.outputFolderEdit)
        m_parts.outputFolderEdit->SetText(folder);
}

void CMainDlg::ApplyVolumeToConverterPreview()
{
    if (!m_app || !m_converterPage || !m_converterPage->Preview())
        return;
    m_converterPage->Preview()->SetVolume(m_app->Settings().Mute ? 0 : m_app->Settings().Volume);
}

void CMainDlg::OnBrowseOutputFolder()
{
    if (m_downloader)
        m_downloader->BrowseOutputFolder();
}

void CMainDlg::OnSelectFormat(int id)
{
    if (m_converterPage)
        m_converterPage->SelectFormat(id - cmd::kFormatFirst);
}

void CMainDlg::OnSelectDevice(int id)
{
    // Only gallery devices are chosen; any other id is ignored rather than
    // read past the gallery.
    const int position = GalleryPosition(id - cmd::kDeviceFirst);
    if (position < 0 || !m_profileManager)
        return;
    if (m_app && m_app->Settings().UsedDevice != position) {
        m_app->Settings().UsedDevice = position;
        m_app->SaveSettings();
    }
    const int device = GalleryDevices[static_cast<size_t>(position)];
    if (device == m_profileManager->GetDevice())
        return;
    m_profileManager->SetDevice(device);
    if (m_converterPage) {
        m_converterPage->OnDeviceChanged();
        if (m_app && m_app->IsMainWindowReady())
            m_converterPage->EnableControls(true);
    }
}

void CMainDlg::OnDeviceGalleryNotify(int id)
{
    OnSelectDevice(id);
    UpdateCommandBars();
}

void CMainDlg::OnRibbonStyle(int id) { m_styles->OnRibbonStyle(id); }

void CMainDlg::OnAddDvdFromDisk()
{
    if (m_converterPage)
        m_converterPage->AddDvdFolder();
}

void CMainDlg::OnOpenDvdDrive(int id)
{
    const QString root = m_drives->Root(id - cmd::kDriveFirst);
    if (root.isEmpty() || !m_converterPage)
        return;
    m_converterPage->AddFolder(root);
    m_converterPage->UpdateSummary();
    UpdateCommandBars();
    m_converterPage->EnableControls(true);
}

void CMainDlg::OnRecentFile(int id)
{
    auto* app = dynamic_cast<CConverterApp*>(m_app);
    if (!app)
        return;
    const QStringList& recent = app->RecentFiles().Items();
    const int index = id - cmd::kRecentFileFirst;
    // A copy: opening the file reorders the list under the entry.
    if (index >= 0 && index < recent.size())
        app->OpenDocumentFile(QString(recent[index]));
}

void CMainDlg::OnMinimizeToTrayOption()
{
    if (m_tray)
        m_tray->OnMinimizeToTrayOption();
}

void CMainDlg::OnTrayMinimizeRestore()
{
    if (m_tray)
        m_tray->OnTrayMinimizeRestore();
}

void CMainDlg::OnRibbonTabChanging(CRibbonTab* tab, bool* refuse)
{
    if (!IsReady() || !tab || tab->PageId() != kPageEditor)
        return;
    m_converterPage->OnEditVideo();
    if (refuse)
        *refuse = true;
}

void CMainDlg::OnRibbonTabChanged(CRibbonTab* tab)
{
    if (!IsReady() || !tab)
        return;
    const int id = tab->PageId();
    if (id > 0 && id != kPageEditor) {
        if (id != kPageConverter)
            m_converterPage->hide();
        if (id != kPageDownloader)
            m_downloader->hide();
    }
    if (id == kPageConverter)
        m_converterPage->show();
    else if (id == kPageEditor)
        m_converterPage->OnEditVideo();
    else if (id == kPageDownloader)
        m_downloader->show();
    UpdateEditorTab(true);
    UpdateCommandBars();
}

// ---------------------------------------------------------------- drives

void CMainDlg::RebuildDriveMenu(QMenu* menu, QAction* notFound)
{
    const std::vector<CDriveInfo> drives = m_drives->Snapshot();
    const int count = std::min(static_cast<int>(drives.size()), kMaxOpticalDrives);
    for (int i = 0; i < count; ++i) {
        QAction* item = m_commands->Action(cmd::kDriveFirst + i);
        item->setText(drives[static_cast<size_t>(i)].label);
        item->setEnabled(drives[static_cast<size_t>(i)].holdsDvd);
        if (!menu->actions().contains(item))
            menu->insertAction(notFound, item);
    }
    // A drive that went away leaves the menu.
    for (int i = count; i < kMaxOpticalDrives; ++i)
        if (QAction* item = m_commands->Find(cmd::kDriveFirst + i))
            menu->removeAction(item);
    // Shared by both drive menus, so hidden rather than taken out.
    notFound->setVisible(count == 0);
}

void CMainDlg::OnDrivesChanged(int wParam)
{
    if (wParam != 1)
        return;
    // Too early for the menus: ask again once the window is up.
    if (m_app && !m_app->IsMainWindowReady() && !m_app->IsClosing())
        QCoreApplication::postEvent(this, new CDrivesChangedEvent(1));
    if (!m_parts.ribbon)
        return;
    if (auto* menu = m_parts.ribbon->AppMenu()->findChild<QMenu*>(QStringLiteral("AddDvdMenu")))
        RebuildDriveMenu(menu, m_commands->Action(cmd::kDrivesNotFound));
    if (m_drivePopup)
        m_drivePopup->close();
}

void CMainDlg::OnAddDvdPopup()
{
    // Made once and kept: a drive's command runs inside the menu's handling
    // of its click and may open dialogs, during which the menu must stay.
    QAction* notFound = m_commands->Action(cmd::kDrivesNotFound);
    if (!m_drivePopup) {
        m_drivePopup = new QMenu(this);
        m_drivePopup->setObjectName(QStringLiteral("OpenDvdMenu"));
        m_drivePopup->addAction(notFound);
        m_drivePopup->addSeparator();
        m_drivePopup->addAction(m_commands->Action(cmd::kAddDvdFromDisk));
        ReleaseHoverWhenClosed(m_parts.toolbarAddDvd, m_drivePopup);
        if (m_parts.ribbon)
            for (QWidget* button : m_parts.ribbon->FindControls(cmd::kAddDvd))
                ReleaseHoverWhenClosed(button, m_drivePopup);
    }
    RebuildDriveMenu(m_drivePopup, notFound);
    UpdateCommandBars();

    // Under the button that was clicked: the toolbar's, else the ribbon's.
    QWidget* button = m_parts.toolbarAddDvd;
    QWidget* ribbonButton = m_parts.ribbon ? m_parts.ribbon->FindControl(cmd::kAddDvd) : nullptr;
    if (ribbonButton && ribbonButton->isVisible() && !(button && button->underMouse()))
        button = ribbonButton;
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint());
    m_drivePopup->popup(at);
}
