#pragma once

#include "framework/ProductApp.h"
#include "framework/RecentFileList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>

class QDialog;
class QWidget;

// What the application asks of the main window when a recent file is chosen.
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    // Negative when the file could not be opened.
    virtual int OpenFile(const QString& path) = 0;
    virtual void UpdateSummary() = 0;
    virtual void UpdateCommandBars() = 0;
    // Inputs are being opened (a folder walked): another file waits for the end.
    virtual bool IsOpeningFiles() const = 0;
};

// The program's application object: every setting, the default folders, the
// start-up file, and the whole life of the process around the modal run of
// the main window.
class CConverterApp : public CProductApp {
public:
    CConverterApp();
    ~CConverterApp() override;

    static CConverterApp* Instance();

    // The whole run; always false, so the program ends with the main window.
    bool InitInstance();
    // Called once this start runs the program, first from the outset or in
    // the place of one that ended: what only the running program sets up.
    void SetOnRunning(std::function<void()> onRunning) { m_onRunning = std::move(onRunning); }
    int Initialize();

    // A recent-file command: false drops the entry from the list.
    bool OpenDocumentFile(const QString& path);

    void LoadSettings() override;
    void SaveSettings() override;

    // The address of the Donate commands; empty unless it is a web address.
    QUrl BuyLinkUrl() const;

    // The one path of a command line: quotes stripped from the ends, kept only
    // when it names an existing file or folder.
    static QString StartupFileFromCommandLine(const QStringList& arguments);
    // The support report with the log attached, offered through the user's
    // mail program, or the support letter's link when that fails.
    static void SendCrashReport(const QString& logPath);
    // The start that a fatal signal of the program made: the log says what
    // ended the run, then the report is offered as after a crash of the window.
    static void ReportFatalSignal(const QString& logPath, int signal);
    // The version a.b.c.d packed as (a*100 + b*10 + c)*10000 + d.
    static int PackedVersion();
    // The donate page with the product id, and the partner id when there is one.
    static QString DefaultBuyLink();
    static QString AppendPartner(const QString& link, const QString& partner);

    QDialog* MainWindow() const { return m_mainWnd; }
    const QString& StartupFile() const { return m_startupFile; }
    void SetStartupFile(const QString& path) { m_startupFile = path; }
    const QString& ThumbnailFolder() const { return m_thumbnailFolder; }
    CRecentFileList& RecentFiles() { return m_recentFiles; }

protected:
    // The main window; a throw counts as no window.
    virtual QDialog* CreateMainWindow();
    // What a later start of the program handed over (while the program is
    // on its way out, later starts are refused and run in its place): the
    // window comes forward, and the file (when it names one) opens as a
    // recent file does, once the window is up and the user is no longer in
    // the middle of something.
    virtual void OnHandedOver(const QString& path);
    // How long a later start waits for the running program to take its file
    // or to end.
    virtual int HandOverWaitMs() const;
    // A signal asked the program to end (logout, `kill`, Ctrl+C): the window
    // closes as the user's close does, so nothing it saves is lost.
    void OnTerminationRequest(int signal);
    // The window system destroyed one of our shown windows under us: the main
    // window's going ends the program as a logout does; a dialog closes.
    void OnWindowGone(QWidget* window);

private:
    // A later start: true when the running program took its file, or when
    // it did not answer or runs on another computer (the user is told);
    // false when it ended meanwhile and this start runs in its place.
    bool HandToRunningProgram();
    void BringWindowForward();
    void SetDefaultFolders();
    void WriteStartCounter();
    void ReportCrash();
    // Opens the handed-over files once the window is free, else looks again shortly.
    void OpenHandedFiles();
    bool IsWindowBusy() const;

    QDialog* m_mainWnd = nullptr;
    QString m_startupFile;
    QString m_thumbnailFolder;
    CRecentFileList m_recentFiles{10};
    std::function<void()> m_onRunning;
    QStringList m_handedFiles;
    bool m_handedRetryDue = false;
    // The handed-over files' timers live and die with the application.
    QObject m_handedContext;
};
