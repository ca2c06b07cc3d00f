#pragma once

#include "conversion/ProgramState.h"

#include <QString>

class CConverterPage;
class CProfileManager;
class CRibbonEdit;
class CRibbonGroup;
class CVideoEditor;
class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;

// What the pages (converter page, downloader, editors) read from and call
// back on the main window.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    virtual QWidget* Window() = 0;

    // The program's one run state, moved by the runs (conversion and sound
    // export alike) and asked by everything else.
    virtual CProgramState& ProgramState() const = 0;
    bool IsConverting() const { return ProgramState().IsRunning(); }
    // Whether the program is closing down (the application's state).
    virtual bool IsClosingDown() const = 0;

    // The four status bar panes.
    virtual void SetPaneText(int pane, const QString& text) = 0;
    virtual QString PaneText(int pane) const = 0;
    virtual void ClearPanes() = 0;

    virtual CProfileManager* ProfileManager() const = 0;
    // The converter page, where downloaded files go; null when there is none.
    virtual CConverterPage* ConverterPage() const { return nullptr; }
    virtual void UpdateCommandBars() = 0;
    virtual void UpdateEditorTab(bool allowed) = 0;
    // The tabs Files, Devices, Formats, Help and Downloader together.
    virtual void EnablePageTabs(bool enable) = 0;
    // The page id of what is shown: kPageConverter, kPageDownloader or kPageNone.
    virtual int GetActivePage() const = 0;
    // The window grows (shown) or shrinks by the information panel's height.
    virtual void ResizeForInfoPanel(bool shown) = 0;

    // The video editor while the converter page runs it; null otherwise.
    virtual void SetOpenVideoEditor(CVideoEditor* editor) = 0;
    virtual CVideoEditor* OpenVideoEditor() const = 0;

    // Ribbon controls the pages write: the labels Files count, Total
    // duration, File duration and Current file; the total and current-file
    // progress bars; the Start, Stop and Continue buttons; the downloader's
    // URL and output folder boxes; the format group of a device.
    virtual QLabel* ConversionLabel(int index) const = 0;
    virtual QProgressBar* ConversionProgress(int index) const = 0;
    virtual QToolButton* ConversionButton(int index) const = 0;
    virtual CRibbonEdit* UrlEdit() const = 0;
    virtual CRibbonEdit* OutputFolderEdit() const = 0;
    virtual CRibbonGroup* FormatGroup(int device) const = 0;
    virtual void SetTrayToolTip(const QString& text) = 0;
    // The ribbon's selected tab, to be put back after a run; -1 without a ribbon.
    virtual int SelectedRibbonTab() const { return -1; }
    virtual void SelectRibbonTab(int /*index*/) {}
    // The shown tab of a caption, -1 when there is none.
    virtual int FindRibbonTab(const QString& /*caption*/) const { return -1; }
};
