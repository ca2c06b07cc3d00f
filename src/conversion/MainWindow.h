#pragma once

#include "conversion/ProgramState.h"

#include <QString>

class CProfileManager;
class QWidget;

// What the pages (converter page, editors) read from and call back on the
// main window, in their own words; how the window shows it (its ribbon, its
// status bar, its tray icon) stays the window's.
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
    virtual void ClearPanes() = 0;

    virtual CProfileManager* ProfileManager() const = 0;
    virtual void UpdateCommandBars() = 0;
    virtual void UpdateEditorTab(bool allowed) = 0;
    // The tabs Files, Devices, Formats, Help and Downloader together.
    virtual void EnablePageTabs(bool enable) = 0;
    // The window grows (shown) or shrinks by the information panel's height.
    virtual void ResizeForInfoPanel(bool shown) = 0;
    virtual void SetTrayToolTip(const QString& text) = 0;

    // The run as the window shows it: its four lines, its progress in percent
    // (the whole run and the current file), which of Start, Stop and Continue
    // are offered, and the Conversion tab shown while it lasts, the tab shown
    // before it put back at its end.
    enum class RunLine { FilesCount, TotalDuration, FileDuration, CurrentFile };
    static constexpr int kRunLineCount = 4;
    virtual void SetRunLine(RunLine line, const QString& text) = 0;
    virtual void SetRunProgress(int total, int file) = 0;
    virtual void ShowRunButtons(bool start, bool stop, bool resume) = 0;
    virtual void ShowRunTab() = 0;
    virtual void PutBackTabBeforeRun() = 0;
    // The formats offered are those of the chosen device.
    virtual void ShowDeviceFormats(int device) = 0;
};
