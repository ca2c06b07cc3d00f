/*
 * Owns the main window's command bars and answers the commands that belong to them. The
 * constructor makes the commands, skins and colour styles and wears the saved skin before any bar
 * exists. Build then has a CRibbonBuilder make the ribbon and toolbar, attaches the styles,
 * inserts both bars at the top of the layout, fills the skin menu and starts the tray controller.
 * Each handled command, like each ribbon menu about to open, ends in an update pass over all bars.
 */
#include "app/RibbonFrame.h"

#include "app/ColorStyles.h"
#include "app/HelpFile.h"
#include "app/Skins.h"
#include "app/TrayIcon.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "framework/ProductApp.h"

#include <QBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

namespace {

// Read both for the skin and for the ribbon theme, so the two start on the same style; blue when
// there is no setting.
int SavedStyle() { return AppSetting(&CAppSettings::RibbonStyle, int(cmd::kStyleBlue)); }

} // namespace

CRibbonFrame::CRibbonFrame(QWidget* window, CRibbonDeviceInfo devices)
    : QObject(window)
    , m_window(window)
    , m_devices(std::move(devices))
    , m_commands(new CRibbonCommands(this))
    , m_skins(std::make_unique<CSkins>(CProductApp::Instance()))
    , m_styles(std::make_unique<CColorStyles>(window, m_skins.get()))
{
    // Only the skin is loaded here: the bars do not exist yet, so Build sets their theme later
    // from the same style.
    m_skins->ApplySkin(SavedStyle(), true);
}

CRibbonFrame::~CRibbonFrame()
{
    // Unloading clears the application's style sheet and puts back the desktop's link colours.
    if (m_skins->IsLoaded())
        m_skins->Unload();
}

void CRibbonFrame::Build(QBoxLayout* layout)
{
    CRibbonBuilder builder(*m_commands, AppSetting(&CAppSettings::LangID, 0), m_devices);
    m_parts = builder.BuildRibbon(m_window);
    builder.BuildStandardToolbar(m_window, m_parts);
    // The styles need both bars, so they are attached only after the toolbar is built and before
    // the saved theme is set.
    m_styles->Attach(m_parts.ribbon, m_parts.toolbar);
    m_styles->SetRibbonTheme(SavedStyle(), true);
    CRibbonBuilder::SetUpToolTips();
    // Indices 0 and 1 put the ribbon above the toolbar, ahead of anything the layout already
    // holds.
    layout->insertWidget(0, m_parts.ribbon);
    layout->insertWidget(1, m_parts.toolbar);

    m_skins->FillSkinMenu(m_parts.skinMenu, *m_commands, m_styles.get());
    m_tray = new CTrayController(m_window, m_parts.trayMenu, this);
    m_tray->StartUp();
    InstallHelpKey(m_window);

    // The check mark follows the setting at each update pass, whatever toggled it.
    m_commands->SetUpdateRule(cmd::kMinimizeToTray, cmd::kMinimizeToTray, [](CCommandState& state) {
        state.SetCheck(AppSetting(&CAppSettings::MinimizeToTray, 0) != 0);
    });
    connect(m_commands, &CRibbonCommands::commandTriggered, this, &CRibbonFrame::OnCommand);
    // Each ribbon menu refreshes the command states just before it opens, so its checks and
    // enabled states are current.
    for (QMenu* menu : m_parts.ribbon->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CRibbonFrame::UpdateCommandBars);

    // The Formats tab when it shows, else Conversion.
    CRibbonTab* formats = m_parts.tabs[CRibbonParts::kFormats];
    if (!m_parts.ribbon->SelectTab(formats))
        m_parts.ribbon->SelectTab(m_parts.tabs[CRibbonParts::kConversion]);
    if (AppSetting(&CAppSettings::MinimizedRibbon, 0) != 0)
        m_parts.ribbon->SetMinimized(true);
    UpdateCommandBars();
}

void CRibbonFrame::UpdateCommandBars() { m_commands->Update(); }

void CRibbonFrame::OnCommand(int id)
{
    switch (id) {
    case cmd::kStyleBlue:
    case cmd::kStyleBlack:
    case cmd::kStyleAqua:
    case cmd::kStyleSilver:
        m_styles->OnRibbonStyle(id);
        break;
    case cmd::kMinimizeToTray:
        m_tray->OnMinimizeToTrayOption();
        break;
    case cmd::kTrayMinimizeRestore:
        m_tray->OnTrayMinimizeRestore();
        break;
    case cmd::kExit:
    case cmd::kCloseApplication:
        m_window->close();
        break;
    // Commands not listed here belong to others; returning skips the update pass that the handled
    // ones trigger.
    default:
        return;
    }
    UpdateCommandBars();
}
