/*
 * Routes every command id to its handler and keeps each command's enabled and checked state
 * current. SetUpdateRules registers one rule per id range, deciding from IsIdle, IsReady,
 * IsPageOpening and the active page. UpdateCommandBars is called after most commands, when a
 * ribbon menu is about to show and after a tab change. OnCommand tests the id ranges first, then
 * single ids. Most handlers check that their page or tray controller exists, then forward to it.
 * Device choices go through GalleryPosition, so only gallery devices are accepted and the saved
 * position stays inside the gallery.
 */
#include "app/MainDlg.h"

#include "app/AboutDlg.h"
#include "app/ColorStyles.h"
#include "app/HelpFile.h"
#include "app/TrayIcon.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonGallery.h"
#include "conversion/ConverterPage.h"
#include "framework/DriveMenu.h"
#include "framework/DrivePoller.h"
#include "framework/ProductApp.h"
#include "platform/UrlOpener.h"
#include "profiles/ProfileManager.h"
#include "web/Downloader.h"

#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

// The position of a device in the gallery; -1 when it is not there.
int GalleryPosition(int device)
{
    // With GalleryDevices holding only 2, device 2 gives 0 and any other device gives -1.
    const auto it = std::find(GalleryDevices.begin(), GalleryDevices.end(), device);
    return it == GalleryDevices.end() ? -1 : static_cast<int>(it - GalleryDevices.begin());
}

} // namespace

// The saved gallery position, kept inside the gallery whatever was stored.
int CMainDlg::UsedGalleryPosition() const
{
    // A stored UsedDevice of 3 or -1 gives 0, as does a missing application object.
    const int used = m_app ? m_app->Settings().UsedDevice : 0;
    return used >= 0 && used < static_cast<int>(GalleryDevices.size()) ? used : 0;
}

// Every command of the ribbon, its menus and the tab strip reaches the window.
void CMainDlg::ConnectCommands()
{
    InstallHelpKey(this);
    // Only menus that exist under the ribbon at this point are connected; the drive popup made
    // later calls UpdateCommandBars itself.
    for (QMenu* menu : m_parts.ribbon->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainDlg::UpdateCommandBars);
    connect(m_parts.ribbon->AppMenu(), &CRibbonAppMenu::aboutToShow, this, &CMainDlg::UpdateCommandBars);
    connect(m_parts.ribbon, &CRibbonBar::tabChanging, this, &CMainDlg::OnRibbonTabChanging);
    connect(m_parts.ribbon, &CRibbonBar::tabChanged, this, &CMainDlg::OnRibbonTabChanged);
    SetUpdateRules();
}

void CMainDlg::SetUpdateRules()
{
    CRibbonCommands& c = *m_commands;
    const auto idle = [this](CCommandState& s) { s.Enable(IsIdle()); };
    // A rule covers every id from the first to the last, so any id numbered between kAbout and
    // kDonate gets this rule too. Single commands pass the same id twice.
    c.SetUpdateRule(cmd::kAbout, cmd::kDonate, idle);
    c.SetUpdateRule(cmd::kStylePopup, cmd::kStylePopup, idle);
    c.SetUpdateRule(cmd::kOptionsPopup, cmd::kOptionsPopup, idle);
    c.SetUpdateRule(cmd::kOptions, cmd::kOptions, idle);
    c.SetUpdateRule(cmd::kStyleBlue, cmd::kStyleSilver, idle);
    // Always enabled; the pause and stop handlers themselves do nothing when no run is going.
    c.SetUpdateRule(cmd::kPauseContinue, cmd::kStopMenu, [](CCommandState& s) { s.Enable(true); });
    // A recent file opens into the list as Open files does: never into a
    // running conversion, which would leave it out and still report success.
    c.SetUpdateRule(cmd::kRecentFileFirst, cmd::kRecentFileLast,
                    [this](CCommandState& s) { s.Enable(IsIdle() && !IsPageOpening()); });
    // Unchecked when there is no application object.
    c.SetUpdateRule(cmd::kMinimizeToTray, cmd::kMinimizeToTray, [this](CCommandState& s) {
        s.Enable(IsIdle());
        s.SetCheck(m_app && m_app->Settings().MinimizeToTray != 0);
    });
    // Until IsReady holds, the rule returns without touching the state and before any use of
    // m_profileManager.
    c.SetUpdateRule(cmd::kDeviceFirst, cmd::kDeviceLast, [this](CCommandState& s) {
        if (!IsReady())
            return;
        s.Enable(IsIdle());
        // With device 2 current, only kDeviceFirst + 2 is checked.
        s.SetCheck(s.id - cmd::kDeviceFirst == m_profileManager->GetDevice());
    });
    c.SetUpdateRule(cmd::kDeviceGallery, cmd::kDeviceGallery, [this](CCommandState& s) {
        if (!IsReady())
            return;
        s.Enable(IsIdle());
        const int device = m_profileManager->GetDevice();
        const int position = GalleryPosition(device);
        // The gallery changes only when its checked item differs, so repeated updates leave it
        // alone. For device 2, EnsureVisible gets position 0 + 1 = 1.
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
    // The URL box through Browse output folder work only while the downloader page is shown.
    c.SetUpdateRule(cmd::kUrlEdit, cmd::kBrowseOutputFolder,
                    [this](CCommandState& s) { s.Enable(GetActivePage() == kPageDownloader); });
    c.SetUpdateRule(cmd::kOpenFiles, cmd::kFileInfo, [this](CCommandState& s) {
        const bool on = GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening();
        // Ids below kCloseFiles need only a free converter page. Ids from kCloseFiles to kFileInfo
        // also need items in the list.
        s.Enable(on && (s.id < cmd::kCloseFiles || HasItems()));
    });
    const auto drives = [this](CCommandState& s) {
        // Drive commands use the same free-page condition together with the poller's latest
        // snapshot, so each drive entry follows what the poller last saw.
        s.Enable(IsDriveCommandEnabled(s.id, GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening(),
                                       m_drives->Snapshot()));
    };
    c.SetUpdateRule(cmd::kAddDvdFromDisk, cmd::kAddDvdFromDisk, drives);
    c.SetUpdateRule(cmd::kDriveFirst, cmd::kDriveLast, drives);
}

// ---------------------------------------------------------------- commands

void CMainDlg::OnCommand(int id)
{
    // Format ids go on to the final UpdateCommandBars. Device, drive and recent-file ids return at
    // once; OnDeviceGalleryNotify and OnOpenDvdDrive update the bars themselves.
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
    // Create folder shares the Add folder handler.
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
    // Returns without updating the bars.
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
    // Only a CConverterApp supplies a buy link; any other application object, or an invalid URL,
    // opens nothing.
    const auto* app = dynamic_cast<CConverterApp*>(m_app);
    const QUrl link = app ? app->BuyLinkUrl() : QUrl();
    if (link.isValid())
        OpenUrl(link);
}

void CMainDlg::OnOpenFiles()
{
    // Unlike Add files, Open files requires only that the page exists, not that it is shown.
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
    // Refused during a run, without a page, or while the page is still opening inputs.
    if (!IsIdle() || !m_converterPage || m_converterPage->IsOpening())
        return;
    // Posted: the run starts after this command has returned.
    CConverterPage* page = m_converterPage.get();
    // The call is bound to the page as its context object, so Qt drops it if the page is destroyed
    // before the event runs.
    QMetaObject::invokeMethod(page, [page] { page->OnPageCommand(CConverterPage::kIdStartStop); },
                              Qt::QueuedConnection);
}

void CMainDlg::OnStopConversion()
{
    // Only during a run; OnStartStop is what ends it.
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
    // The state is read before it is toggled. When running unpaused, the stop button is hidden,
    // resume is shown and SetPaused(true) follows; a second press reverses this.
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
    // Settings are written only when the position changes, so reselecting the same device saves
    // nothing.
    if (m_app && m_app->Settings().UsedDevice != position) {
        m_app->Settings().UsedDevice = position;
        m_app->SaveSettings();
    }
    const int device = GalleryDevices[static_cast<size_t>(position)];
    // OnDeviceChanged runs only on a real change of device, after any save above.
    if (device == m_profileManager->GetDevice())
        return;
    m_profileManager->SetDevice(device);
    if (m_converterPage) {
        m_converterPage->OnDeviceChanged();
        // During startup the window is not yet ready, so controls are left as they are.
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

void CMainDlg::OnRecentFile(int id)
{
    auto* app = dynamic_cast<CConverterApp*>(m_app);
    if (!app)
        return;
    const QStringList& recent = app->RecentFiles().Items();
    // Ids past the end of a shorter recent list are ignored.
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
    // Only the editor tab is intercepted: choosing it opens the editor through the converter page
    // and refuses the switch.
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
    // A positive id other than the editor hides the pages that do not match it; an id of 0 or
    // below hides nothing, and the editor tab leaves both pages as they are.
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
