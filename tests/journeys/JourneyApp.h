#pragma once

// The real program in a home folder of its own: the application object's
// whole start, its main window shown offscreen, and a journey run inside the
// window's own modal loop as a user would act on it. Only what would leave
// the machine or wait for a person is answered by the shared hooks: file
// dialogs, message boxes and opened web addresses.

#include "support/FakeFileDialog.h"
#include "support/FakeMessageBox.h"
#include "support/Fakes.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>

class CMainDlg;
class CPreviewPage;
class CRibbonTab;
class QToolButton;
class QWidget;

namespace journey {

class CJourneyApp {
public:
    CJourneyApp();
    ~CJourneyApp();
    CJourneyApp(const CJourneyApp&) = delete;
    CJourneyApp& operator=(const CJourneyApp&) = delete;

    // Starts the program, runs the journey once its window is up, and quits
    // through the application menu's Exit when the journey leaves it open.
    // Returns once the program has ended; false when it did not start or end.
    bool Run(const std::function<void(CMainDlg& window)>& journey);
    // Called by a journey that goes on from the window's own loop after it
    // returns (timers it started) and ends the program itself.
    void KeepRunning() { m_keepRunning = true; }

    // The user's home and the folders the program writes there.
    QString Home() const { return m_home.path(); }
    QString LocalDataFolder() const;
    // A copy of a generated clip under a name of its own in the user's videos.
    QString UserClip(const char* clip, const QString& name) const;

    // Clicks on the ribbon: a tab by its caption, or the shown control of a command.
    static bool ClickTab(CMainDlg& window, const QString& caption);
    static QWidget* RibbonControl(CMainDlg& window, int command);
    static bool ClickCommand(CMainDlg& window, int command);
    // "Start conversion", from the Conversion tab when the shown tab has none.
    static bool StartConversion(CMainDlg& window);
    // File > Exit through the application button.
    static bool Quit(CMainDlg& window);

    CFakeFileDialog m_files;
    CFakeMessageBox m_boxes{IDYES};
    CFakeUrlOpener m_opener;

private:
    QTemporaryDir m_home;
    bool m_keepRunning = false;
};

// The converter page's preview, once the page has one.
CPreviewPage* PreviewOf(CMainDlg& window);

} // namespace journey
