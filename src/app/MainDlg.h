#pragma once

#include "app/ConverterApp.h"
#include "app/RibbonBuilder.h"
#include "conversion/MainWindow.h"
#include "web/DownloadHost.h"

#include <QDialog>
#include <QPointer>
#include <QSize>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class CColorStyles;
class CControlTimer;
class CConverterPage;
class CDownloader;
class CDrivePoller;
class CProfileManager;
class CRibbonCommands;
class CRibbonTab;
class CSkins;
class CSplashWindow;
class CTrayController;
class CVideoEditor;
class QLabel;
class QMainWindow;
class QMenu;
class QStatusBar;
class QVBoxLayout;

// The devices of the ribbon's device gallery, in gallery order; the
// UsedDevice setting holds a position in it.
extern const std::array<int, 1> GalleryDevices;

// The program's only top-level window, run modally by the application
// object: the ribbon and "Standard" toolbar, the status bar, and the
// converter page and the downloader laid over each other in one rectangle.
// Every command arrives here and goes on to its page.
class CMainDlg : public QDialog, public IMainWindow, public IDocumentHost, public IDownloadHost {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 4;

    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // IMainWindow
    QWidget* Window() override { return this; }
    CProgramState& ProgramState() const override { return m_programState; }
    bool IsClosingDown() const override;
    void SetPaneText(int pane, const QString& text) override;
    CProfileManager* ProfileManager() const override { return m_profileManager.get(); }
    void UpdateCommandBars() override;
    void UpdateEditorTab(bool allowed) override;
    void EnablePageTabs(bool enable) override;
    void ResizeForInfoPanel(bool shown) override;
    void SetTrayToolTip(const QString& text) override;
    void SetRunLine(RunLine line, const QString& text) override;
    void SetRunProgress(int total, int file) override;
    void ShowRunButtons(bool start, bool stop, bool resume) override;
    void ShowRunTab() override;
    void PutBackTabBeforeRun() override;
    void ShowDeviceFormats(int device) override;

    QString PaneText(int pane) const;
    // The page id of what is shown: kPageConverter, kPageDownloader or kPageNone.
    int GetActivePage() const;
    // The video editor while the converter page runs it, for the closing question.
    void SetOpenVideoEditor(CVideoEditor* editor);
    void SelectRibbonTab(int index);
    // The shown tab of a caption, -1 when there is none.
    int FindRibbonTab(const QString& caption) const;

    // IDocumentHost: a recent file.
    int OpenFile(const QString& path) override;
    void UpdateSummary() override;
    bool IsOpeningFiles() const override { return IsPageOpening(); }

    // IDownloadHost: what the downloader page asks of the window.
    QWidget* HostWindow() override { return this; }
    CProfileManager* HostProfileManager() const override { return ProfileManager(); }
    bool IsConverting() const override { return IMainWindow::IsConverting(); }
    int OpenInConverter(const QString& path) override;
    void ShowConverter() override;
    void ExportAudio(CMediaItem* item) override;
    void ShowOutputFolder(const QString& folder) override;
    void ClearPanes() override;
    QString UrlBoxText() const override;
    void ClearUrlBox() override;
    void ApplyVolumeToConverterPreview() override;

    // Every command of the ribbon, toolbar, application menu and tray menu.
    void OnCommand(int id);
    void OnAbout();
    void OnDonate();
    void OnOpenFiles();
    void OnAddFiles();
    void OnAddFolder();
    void OnCloseFiles();
    void OnCloseAllFiles();
    void OnFileInfo();
    void OnConvert();
    void OnStopConversion();
    void OnPauseConversion();
    void AskRunToStop();
    void OnDownloadNow();
    void OnBrowseOutputFolder();
    void OnSelectFormat(int id);
    void OnSelectDevice(int id);
    void OnRibbonStyle(int id);
    void OnAddDvdFromDisk();
    void OnOpenDvdDrive(int id);
    void OnAddDvdPopup();
    void OnRecentFile(int id);
    void OnExit() { OnClose(); }
    void OnMinimizeToTrayOption();
    void OnTrayMinimizeRestore();
    void OnDeviceGalleryNotify(int id);
    // Set *refuse to keep the current tab.
    void OnRibbonTabChanging(CRibbonTab* tab, bool* refuse);
    void OnRibbonTabChanged(CRibbonTab* tab);

    // Life of the window.
    void OnClose();
    // The session or a `kill` asks the program to end: the window closes as
    // the user's close does, with nobody there to answer its questions.
    void CloseOnRequest();
    void OnTimer(int timerId);
    void OnStartupTasks();
    void OnCheckSourceFiles();
    void OnDrivesChanged(int wParam);

    // The size of a first start from the screen's size and the window's own;
    // hideInfo tells that the information panel does not fit.
    static QSize FirstSize(QSize screen, QSize current, bool& hideInfo);

    bool IsInitialised() const { return m_initialised; }
    bool IsFileCheckTimerRunning() const;
    bool IsShutdownTimerRunning() const;
    CRibbonParts& Parts() { return m_parts; }
    CRibbonCommands& Commands() { return *m_commands; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    // Holds the "Standard" toolbar in its dock areas around the pages.
    QMainWindow* ToolbarHost() const { return m_toolbarHost; }
    // The converter page, where downloaded files go.
    CConverterPage* ConverterPage() const { return m_converterPage.get(); }
    CDownloader* Downloader() const { return m_downloader.get(); }
    CDrivePoller& DrivePoller() { return *m_drives; }
    CTrayController* Tray() const { return m_tray; }
    QMenu* DrivePopup() const { return m_drivePopup; }

    // Enter and Esc never close the window.
    void accept() override {}
    void reject() override {}

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What the window is built from; tests hand in their own.
    virtual std::unique_ptr<CProfileManager> MakeProfileManager(std::function<void(int)> splash);
    virtual std::unique_ptr<CConverterPage> MakeConverterPage();
    virtual std::unique_ptr<CDownloader> MakeDownloader();
    virtual void SplashProgress(int percent);
    // The screen a first start sizes the window for.
    virtual QSize ScreenSize() const;
    // What of it the window may cover: the screen less the desktop's panels
    // and the window's own frame.
    virtual QSize RoomOnScreen() const;

private:
    void OnInitDialog();
    void BuildStatusBar();
    void BuildCommandBars();
    void BuildPageArea(QVBoxLayout* layout);
    void ConnectCommands();
    void CreatePages();
    void PlacePages();
    void SetUpdateRules();
    void CentreOnScreen();
    int UsedGalleryPosition() const;
    void LayOutPages();
    void FitPagesMinimum();
    QSize TemplateSize() const;
    QRect PageRect() const;
    void RestorePlacement();
    void FitOnScreen();
    void SavePlacement();
    // m_restoredSize as the window may take it on this screen.
    QSize RestoredSize() const;
    // How far the window has gone towards its end.
    enum class CloseStage {
        Open,             // nobody has asked it to close
        Asking,           // the user's close waits for the answer to a question (a run, a download)
        AskingOnRequest,  // and the end was asked from outside meanwhile: the answer is yes
        Closing,          // closing is decided: the shutdown timer stops the run, then the window ends
        ClosingOnRequest, // the same, asked from outside: the dialogs in front of the window go too
    };
    // How hard the dialog in front of the window has been asked to go.
    enum class DismissStep { Cancel, Close, End };
    // The end was asked from outside: nobody is there to answer.
    bool EndRequested() const
    {
        return m_close == CloseStage::AskingOnRequest || m_close == CloseStage::ClosingOnRequest;
    }
    // The questions of a close, then the close itself unless the user keeps the window.
    void DecideClose();
    void FinishShutdown();
    // Cancels the dialog or menu in front of the window, one step a tick;
    // false when there is none.
    bool DismissFrontDialog();
    void StopDrivePoller();
    void SelectFormatsTab();
    void RebuildDriveMenu(QMenu* menu, QAction* notFound);
    bool IsReady() const;
    bool IsIdle() const { return !m_programState.IsRunning(); }
    bool HasItems() const;
    // The converter page is opening inputs: the list is not the user's to change yet.
    bool IsPageOpening() const;
    bool IsConverterVisible() const;
    bool IsDownloaderVisible() const;

    CProductApp* m_app;
    CRibbonDeviceInfo m_devices;
    std::unique_ptr<CDrivePoller> m_drives;
    CRibbonCommands* m_commands;
    std::unique_ptr<CSkins> m_skins;
    std::unique_ptr<CColorStyles> m_styles;
    CRibbonParts m_parts;
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, kPaneCount> m_panes{};
    QMainWindow* m_toolbarHost = nullptr;
    QWidget* m_pageHost = nullptr;
    CTrayController* m_tray = nullptr;
    std::unique_ptr<CSplashWindow> m_splash;
    QPointer<CVideoEditor> m_openVideoEditor;
    int m_tabBeforeRun = -1;
    // The size a maximised window is restored to, when the information panel
    // was shown or hidden while it was maximised; invalid otherwise.
    QSize m_restoredSize;
    std::unique_ptr<CProfileManager> m_profileManager;
    std::unique_ptr<CConverterPage> m_converterPage;
    std::unique_ptr<CDownloader> m_downloader;
    QMenu* m_drivePopup = nullptr;
    QList<QAction*> m_driveMenuItems;
    CControlTimer* m_fileCheckTimer;
    CControlTimer* m_shutdownTimer;
    bool m_initialised = false;
    bool m_inShutdown = false;
    bool m_firstShow = true;
    bool m_checkingSources = false;
    bool m_checkPosted = false;
    CloseStage m_close = CloseStage::Open;
    QPointer<QWidget> m_dismissing;
    DismissStep m_dismissStep = DismissStep::Cancel;
    // Pages and dialogs move it through ProgramState(), which a const window hands out.
    mutable CProgramState m_programState;
};
