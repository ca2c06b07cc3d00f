#pragma once

#include "conversion/ConverterPageWindows.h"
#include "conversion/OnFileOpen.h"
#include "conversion/PreviewOwner.h"
#include "conversion/RunController.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CInfoPanel;
class CMediaItem;
class IMediaSample;
class IRunFrameView;
struct CVideoStreamFormat;
class COutputJob;
class CProfileManager;
class CReportViewEx;
class IMainWindow;
class IProfileManagerItem;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The conversion view of the main window: the file list, output name,
// profile choice, options, track choice, information panel and preview.
class CConverterPage : public QWidget, public IPreviewOwner, private IRunView {
    Q_OBJECT
public:
    // The page's own command that the main window posts to start a run.
    static constexpr int kIdStartStop = 1013;
    // The information panel's height in dialog units, and the file rows the
    // list always has room for.
    static constexpr int kInfoPanelUnits = 97;
    static constexpr int kListRowsShown = 5;
    static constexpr int kSplitSizeCount = 20;
    static constexpr int kSplitSizeDefault = 15;
    // The ribbon's "Current file" line shows at most this much of the path.
    static constexpr int kCurrentFileChars = 70;

    // Without windows of its own the page opens only those of this folder.
    explicit CConverterPage(std::unique_ptr<IConverterPageWindows> windows = nullptr, QWidget* parent = nullptr);
    ~CConverterPage() override;

    // Makes the page a child of the main window; keeps the window and its profile manager.
    virtual void Create(IMainWindow* mainWindow);

    // A command of the page's own (kIdStartStop) or of the file list's menu.
    virtual void OnPageCommand(int id);
    void OnCommand(int id) { OnPageCommand(id); }

    // Opening inputs. OpenFile is negative when the path could not be
    // opened, 1 when the user declined it, else the item is listed.
    virtual void OpenFiles();
    virtual void AddFiles();
    virtual void AddFolderDialog();
    virtual void AddFolder(const QString& root);
    virtual void AddDvdFolder();
    virtual int OpenFile(const QString& path);
    // Each through OpenFile, saying which could not be opened; how many were listed.
    int OpenFileList(const QStringList& paths);

    // The current item, or every item, leaves the list.
    virtual void CloseFile();
    virtual void OnCloseAllFiles();
    virtual void OnFileInformation();
    void OnMoveUp();
    void OnMoveDown();
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnExportAudio();

    // Idle: starts a run. Converting: ends the pause and asks the run to stop.
    virtual void OnStartStop();
    bool IsPaused() const { return m_run->IsPaused(); }
    // Pauses or continues a run; nothing while idle.
    void SetPaused(bool paused);
    // Asks a run to stop; nothing while idle.
    void StopRun() { m_run->Stop(); }
    CRunController& RunController() { return *m_run; }
    // Converts the whole list; returns when the page is idle again.
    virtual void StartConversion();
    // Whether an output name counts as existing on disk (a DVD folder only with content).
    static bool OutputExists(int formatId, const QString& path);
    void OnShutdownWhenDone();
    // The current item's output path chosen with the save (or, for DVD, folder) dialog.
    void OnChangeName();
    // The power action after a completed run: the countdown, then the chosen action.
    void RunPowerAction();
    IRunFrameView* RunFrameView() const { return m_frameView.get(); }
    CInfoPanel* InfoPanel() const { return m_info; }
    const QStringList& MadeNames() const { return m_run->MadeNames(); }

    virtual void SelectFormat(int formatId);
    virtual void OnDeviceChanged();
    virtual void EnableControls(bool enable);
    virtual void OnEditVideo();
    virtual void UpdateSummary();
    void UpdateCurrentItem();
    void SelectItem(int index, bool selectRow);

    virtual void SetInfoPanelHidden(bool hidden);
    bool IsInfoPanelHidden() const;
    int InfoPanelHeight() const;
    void OnShowInformation();

    // Profile choice.
    void FillProfileCombos();
    void OnSelChangeCategory();
    void OnSelChangeProfile();
    void BuildProfileTooltip(int profileIndex);
    const QString& ProfileTooltip() const { return m_profileTooltip; }
    // What the profile combo's tip shows: the profile's group, name and
    // description above the information panel's table of input and output.
    QString ProfileComboToolTip() const;
    void OnEditProfile();

    // Options.
    void OnJoinFiles();
    void OnSplitBySize();
    // Kilobytes of the chosen split size.
    int SplitSizeKb() const;

    void OnSelChangeVideoTrack(int index);
    void OnSelChangeAudioTrack(int index);

    IMainWindow* MainWindow() const { return m_mainWnd; }
    // The window has been asked to end: what is still to be opened is not.
    bool ClosingDown() const;
    // Inputs are being opened (one file, a list, a folder tree, a drop). The
    // opening waits on the engine with messages dispatched, so the commands
    // that change the list or start a run stay off until it has ended.
    bool IsOpening() const { return m_openings > 0; }
    class COpeningScope {
    public:
        explicit COpeningScope(CConverterPage& page);
        ~COpeningScope();
        COpeningScope(const COpeningScope&) = delete;
        COpeningScope& operator=(const COpeningScope&) = delete;

    private:
        CConverterPage& m_page;
    };
    CProfileManager* ProfileManager() const { return m_profileManager; }
    CReportViewEx* FileList() const { return m_fileList; }
    COnFileOpen& ProgressDialog() { return m_onFileOpen; }
    IPagePreview* Preview() const { return m_preview.get(); }
    QComboBox* AudioTrackCombo() const { return m_audioTrack; }
    const QString& SourceCaption() const { return m_sourceCaption; }
    void PreviewClose();
    void PreviewPlayPause();
    // A control by its id, for the run and for tests.
    QWidget* Control(int id) const;

    // IPreviewOwner: what the preview asks of the page.
    bool IsConverting() const override;
    int TrackChoice(bool title, int fallback) const override;
    void ShowTrackChoice(bool title, int index) override;
    void TrackChosen(bool title, int index) override;
    void RefreshCurrentItem() override { UpdateCurrentItem(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    IMainWindow* m_mainWnd = nullptr;
    CProfileManager* m_profileManager = nullptr;

private:
    struct Anchor {
        QWidget* widget;
        QRect original;
        double left, top, right, bottom;
    };
    void OnInitDialog();
    void MakeControls();
    void ConnectControls();
    void AnchorControls();
    struct Metrics;
    Metrics Measure();
    void PlaceControls();
    int PlaceListRow(const Metrics& m);
    int PlaceFieldRows(const Metrics& m, int y);
    int PlaceOptions(const Metrics& m, int y);
    void AddAnchor(QWidget* widget, double left, double top, double right, double bottom);
    void ApplyAnchors();
    void OnUpdateLayout();
    // Whether the category list holds the group among its groups.
    bool HasGroupEntry(const QString& group) const;
    void RunOpenDialog(bool replace);
    std::unique_ptr<CMediaItem> IndexedCopy(std::unique_ptr<CMediaItem> item, const QString& path);
    void ListOpenedItem(std::unique_ptr<CMediaItem> item);
    // These items leave the list and the first one left becomes current.
    void DropItems(const std::vector<const IProfileManagerItem*>& gone);
    // The preview shows the current file again after a folder was looked through.
    void ShowCurrentAgain();
    QString BrowseFolder();
    QString ChosenFolder(QString folder) const;
    int OpenDvdIn(const QString& folder);
    void AddFolderWalk(const QString& root, std::vector<QString>& visited);
    int CurrentIndex() const;
    std::vector<qint64> SummaryLengths() const;
    int ItemCount() const;
    CMediaItem* ItemAt(int index) const;

    // The run.
    bool JoinedMode() const;
    CMediaItem* JoinItem() const;
    // Every item of the list, in list order.
    std::vector<CMediaItem*> Items() const;
    RunOptions ChosenOptions() const;
    void ShowRunOptions(bool running);
    void ShowRunStart();
    CMediaItem* CurrentRunItem(double* frameRate, QString* name);
    void MarkJoinedSource(CMediaItem* item, std::int32_t segment);
    void EndOfRun(HRESULT result);
    void ShowRunResult(HRESULT result);
    void SetRowMark(CMediaItem* item, bool marked);
    void RedrawList();

    // The run's view.
    int RunMessage(int textId, int titleId, unsigned flags) override;
    void PumpRunMessages() override;
    int OutputFormat() override;
    QString OutputBase(int index) override;
    QString AskForName(int index, bool& accepted) override;
    void SetOutputPath(int index, const QString& path) override;
    void ShowOutputName(const QString& path) override;
    void OnRunSegmentStarted(const CVideoStreamFormat* picture) override;
    void OnRunItemFinished() override;
    void OnRunFileClosing(const QString& name) override;
    void ShowClosingProgress(int percent, short* cancel) override;
    void OnRunFileClosed() override;
    void ShowRunProgress(double itemPos, double totalDone, double itemDuration, double totalDuration,
                         std::int64_t elapsedSeconds) override;
    void ShowRunPicture(const std::shared_ptr<IMediaSample>& sample) override;
    // The list converts into a DVD, whose close shows its progress.
    bool WritesDvd() const;
    QString BrowseOutputFolder(const QString& start);
    QString AskOutputName(const QString& proposed);

    std::unique_ptr<IConverterPageWindows> m_windows;
    std::unique_ptr<CRunController> m_run;
    std::int32_t m_lastSource = -1; // the joined file marked in the list
    QString m_runName;              // the current name during a run
    QString m_runTitleBackup;
    std::unique_ptr<IRunFrameView> m_frameView;

    COnFileOpen m_onFileOpen;
    std::unique_ptr<IPagePreview> m_preview;
    bool m_allProfiles = false;
    bool m_closeGuard = false;
    bool m_updatingCombos = false;
    bool m_initialised = false;
    bool m_controlsEnabled = true;
    // The control that held the keyboard focus when the controls were greyed.
    QPointer<QWidget> m_focusBeforeDisable;
    int m_openings = 0;
    QString m_sourceCaption;
    QString m_showText;
    QString m_hideText;
    QString m_profileTooltip;

    QSize m_designSize;
    int m_infoPanelHeight = 0;
    std::vector<Anchor> m_anchors;
    bool m_layoutPosted = false;

    CReportViewEx* m_fileList = nullptr;
    QLabel* m_trackLabel = nullptr;
    QComboBox* m_videoTrack = nullptr;
    QComboBox* m_audioTrack = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QToolButton* m_moveUp = nullptr;
    QToolButton* m_moveDown = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QFrame* m_previewFrame = nullptr;
    QLabel* m_outputLabel = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QPushButton* m_changeName = nullptr;
    QLabel* m_profileLabel = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_profile = nullptr;
    QPushButton* m_editProfile = nullptr;
    QGroupBox* m_options = nullptr;
    QCheckBox* m_previewBox = nullptr;
    QCheckBox* m_shutdownBox = nullptr;
    QCheckBox* m_joinBox = nullptr;
    QLabel* m_splitLabel = nullptr;
    QCheckBox* m_byMarkers = nullptr;
    QCheckBox* m_bySize = nullptr;
    QComboBox* m_splitSize = nullptr;
    QPushButton* m_infoButton = nullptr;
    QFrame* m_infoPanel = nullptr;
    CInfoPanel* m_info = nullptr;
};
