/*
 * Holds the state the main window's pages share and the calls they make on it: status-bar panes,
 * ribbon tabs, run labels, progress bars, run buttons, format groups and the tray tool tip. Most
 * setters check the part exists, and where there is an index that it is in range, and otherwise do
 * nothing. The active page comes from the selected ribbon tab's page id, and only when that tab
 * has none from which page is showing. The downloader reaches the converter through
 * OpenInConverter and ShowConverter, and IsReady gates page layout and close requests until the
 * app, its main-window flag and the profile manager are all there.
 */
#include "app/MainDlg.h"

#include "app/TrayIcon.h"
#include "controls/CommandIds.h"
#include "controls/ControlTimer.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "conversion/ConverterPage.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/SoundExport.h"
#include "editor/AudioExport.h"
#include "editor/VideoEditor.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"
#include "web/Downloader.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

// ---------------------------------------------------------------- state the pages share

bool CMainDlg::IsClosingDown() const
{
    // With no app, the window never reports that it is closing down.
    return m_app && m_app->IsClosing();
}

void CMainDlg::SetPaneText(int pane, const QString& text)
{
    // A pane out of range or not created is skipped; pane -1 or kPaneCount sets nothing.
    if (pane >= 0 && pane < kPaneCount && m_panes[static_cast<size_t>(pane)])
        m_panes[static_cast<size_t>(pane)]->setText(text);
}

QString CMainDlg::PaneText(int pane) const
{
    // Same bounds as SetPaneText; a missing pane reads as empty text, the same as a cleared one.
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
    // Every condition must hold: the caller allows it, the converter is the active page, no run is
    // going, no page is opening and the profile manager holds at least one item; otherwise the tab
    // is disabled.
    if (editor)
        editor->SetEnabled(allowed && GetActivePage() == kPageConverter && IsIdle() && !IsPageOpening() && HasItems());
}

void CMainDlg::EnablePageTabs(bool enable)
{
    // The editor and conversion tabs are not in this list, so this call leaves their state alone.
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
    // The selected tab's page id wins; only a tab with no page falls back to what is visible, with
    // the downloader checked before the converter.
    if (page != kPageNone)
        return page;
    if (IsDownloaderVisible())
        return kPageDownloader;
    if (IsConverterVisible())
        return kPageConverter;
    return kPageNone;
}

void CMainDlg::SetOpenVideoEditor(CVideoEditor* editor) { m_openVideoEditor = editor; }

void CMainDlg::SetRunLine(RunLine line, const QString& text)
{
    const auto index = static_cast<size_t>(line);
    // The enum value is the label's index; a value past the labels' count is ignored.
    if (index < m_parts.conversionLabels.size() && m_parts.conversionLabels[index])
        m_parts.conversionLabels[index]->setText(text);
}

void CMainDlg::SetRunProgress(int total, int file)
{
    // The first bar takes the total progress and the second the current file's.
    const int values[] = {total, file};
    for (size_t i = 0; i < m_parts.progressBars.size(); ++i) {
        if (m_parts.progressBars[i])
            m_parts.progressBars[i]->setValue(values[i]);
    }
}

void CMainDlg::ShowRunButtons(bool start, bool stop, bool resume)
{
    // The buttons in order: start, stop, resume.
    const bool shown[] = {start, stop, resume};
    for (size_t i = 0; i < m_parts.conversionButtons.size(); ++i) {
        if (m_parts.conversionButtons[i])
            m_parts.conversionButtons[i]->setVisible(shown[i]);
    }
}

void CMainDlg::ShowRunTab()
{
    // Remembered so PutBackTabBeforeRun can return to it; -1 when there is no ribbon, which
    // SelectRibbonTab then ignores.
    m_tabBeforeRun = m_parts.ribbon ? m_parts.ribbon->IndexOf(m_parts.ribbon->SelectedTab()) : -1;
    SelectRibbonTab(FindRibbonTab(Text(ribbon_text::kTabConversion)));
}

void CMainDlg::PutBackTabBeforeRun() { SelectRibbonTab(m_tabBeforeRun); }

void CMainDlg::ShowDeviceFormats(int device)
{
    for (size_t i = 0; i < m_parts.formatGroups.size(); ++i) {
        // Only the group whose index equals the device is shown; device 2 shows group 2 and hides
        // the rest, and a device past the groups hides them all.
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
    // A negative index, such as FindRibbonTab's -1, keeps the current selection.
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

void CMainDlg::SelectFormatsTab()
{
    if (!m_parts.ribbon)
        return;
    // When the formats tab cannot be selected, the conversion tab is selected instead.
    if (!m_parts.ribbon->SelectTab(m_parts.tabs[CRibbonParts::kFormats]))
        m_parts.ribbon->SelectTab(m_parts.tabs[CRibbonParts::kConversion]);
}

int CMainDlg::OpenFile(const QString& path)
{
    if (!m_converterPage)
        return -1;
    // A non-negative result counts as opened; a failure leaves the active page as it is.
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

// ---------------------------------------------------------------- the downloader's host

int CMainDlg::OpenInConverter(const QString& path)
{
    // Unlike OpenFile, this never switches pages; it only refreshes the command bars.
    const int result = m_converterPage ? m_converterPage->OpenFile(path) : -1;
    UpdateCommandBars();
    return result;
}

void CMainDlg::ShowConverter()
{
    // The formats tab when the device has one, else the files tab.
    int tab = FindRibbonTab(Text(ribbon_text::kTabFormats));
    // Formats is hidden for this device, so the files tab is used; if both are hidden, nothing
    // changes.
    if (tab < 0)
        tab = FindRibbonTab(Text(ribbon_text::kTabFiles));
    SelectRibbonTab(tab);
}

void CMainDlg::ExportAudio(CMediaItem* item)
{
    if (!item || !item->OutputJob())
        return;
    // A modal dialog with no parent that shares the window's program state.
    CAudioExport dialog(nullptr);
    dialog.SetProgramState(&m_programState);
    dialog.SetOutputFileName(item->DefaultOutputPath());
    dialog.SetSound(SoundOf(*item->OutputJob()));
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
    // Muted plays at 0 and leaves the saved volume as it is.
    m_converterPage->Preview()->SetVolume(m_app->Settings().Mute ? 0 : m_app->Settings().Volume);
}

QString CMainDlg::UrlBoxText() const
{
    // Spaces around a pasted address are dropped; with no box the text is empty.
    return m_parts.urlEdit ? m_parts.urlEdit->Text().trimmed() : QString();
}

void CMainDlg::ClearUrlBox()
{
    if (m_parts.urlEdit)
        m_parts.urlEdit->SetText(QString());
}
