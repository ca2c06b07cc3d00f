#pragma once

#include "controls/ControlTimer.h"
#include "player/PlayerEventSink.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CListViewSel;
class CProfileManager;
class CSliderEx2;
class CVolume;
class CWebInfoBrowser;
class CWebRequest;
class CWebTask;
class IAudioOutput;
class IMainWindow;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;

// Text ids of the page.
constexpr unsigned kIdsSelectOutputFolder = 20502;
constexpr unsigned kIdsWait = 21200;
constexpr unsigned kIdsDownloading = 21201;
constexpr unsigned kIdsStopped = 21202;
constexpr unsigned kIdsCheckConnection = 23004;
constexpr unsigned kIdsLinkExists = 23005;
constexpr unsigned kIdsFileExists = 23006;
constexpr unsigned kIdsServiceNotDetected = 23007;
constexpr unsigned kIdsFileNotFound = 23008;
constexpr unsigned kIdsInvalidLink = 23009;
constexpr unsigned kIdsDeleteFile = 23010;
constexpr unsigned kIdsRedownload = 23011;
constexpr unsigned kIdsNoAddDuringConversion = 23012;
constexpr unsigned kIdsQueueNotWhole = 23020;
constexpr unsigned kIdsQueueNotSaved = 23021;
constexpr unsigned kIdsErrorOpeningFile = 23024;
constexpr unsigned kIdsDownloadColumns = 41100;

// Commands of the page's buttons and context menu.
enum DownloaderCommand : int {
    kCmdMoveUp = 32850,
    kCmdMoveDown = 32851,
    kCmdDeleteTask = 32782,
    kCmdStartDownloading = 32852,
    kCmdStopWaitDownloading = 32853,
    kCmdPlay = 32784,
    kCmdPause = 32785,
    kCmdStopPreview = 32786,
    kCmdConvertVideo = 32854,
    kCmdExportAudio = 32789,
    kCmdInformation = 32790,
};

// Columns of the download list.
enum DownloadColumn : int {
    kColumnNumber = 0,
    kColumnTitle,
    kColumnService,
    kColumnFileSize,
    kColumnStatus,
    kDownloadColumnCount
};

// Asks for a folder; empty when cancelled. Tests replace it; an empty
// chooser restores the desktop's dialog.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
void SetFolderChooser(FolderChooser chooser);

// Runs the link dialog the page made for one address (its task's Mode,
// HDVideo and analyser option are set already) and gives the dialog's result.
// The default shows it modally: it ends by itself with OK once the task knows
// its file, else with Cancel. Tests answer it without a window.
using LinkRequestRunner = std::function<int(CWebRequest& dialog)>;
void SetLinkRequestRunner(LinkRequestRunner runner);

// "999 Bytes", "0.98 Kb", "1 Mb".
QString FileSizeText(qint64 size);
// The status column of a task.
QString TaskStatusText(const CWebTask* task);
// DownloadedSize x 100 / FileSize with two decimals, in floating point.
QString PercentText(const CWebTask* task);

// The downloader page: the queue of video downloads, shown in the main
// window's page rectangle instead of the converter page. A 500 ms timer starts
// the first waiting task while none downloads; the selected task is described
// beside the list and played below it, also while it still downloads.
class CDownloader : public QWidget {
    Q_OBJECT
public:
    explicit CDownloader(QWidget* parent = nullptr);
    ~CDownloader() override;

    // Child of the main window, left hidden; loads the queue.
    virtual void Create(IMainWindow* mainWindow);
    // Once, when the main window starts to close: downloading and waiting
    // tasks stop, the queue is saved and the list emptied.
    virtual void Close();
    // "Download Now!": the address in the ribbon's URL box becomes tasks; the
    // box is emptied when any was added.
    virtual void AddLinkFromRibbon();
    // "Browse...": the folder downloads go to, saved at once.
    virtual void BrowseOutputFolder();

    // Adds the page and the further pages its analysis names; true when a
    // task was added or a duplicate kept.
    bool AddLink(const QString& address);

    // The rows of the download list and the task each carries.
    int RowCount() const;
    CWebTask* TaskAt(int row) const;
    int RowOf(const CWebTask* task) const;
    // Takes the caller's reference; the row goes to the bottom.
    void AddTask(CWebTask* task);
    QString CellText(int row, int column) const;

    // Selection, top to bottom.
    void SelectRows(const QList<int>& rows);
    QList<int> SelectedRows() const;
    CWebTask* GetSelectedTask() const;

    // The commands.
    void OnCommand(int id);
    void MoveUp();
    void MoveDown();
    void DeleteTasks();
    void StopOrWait();
    void StartTasks();
    void Convert();
    void ShowInformation();
    void ExportAudio();
    void OnHighQualityClicked();
    void OnColumnClick(int column);
    void UpdateRow(int row);

    // wParam 1: the scheduler and the seek bar; 2: the preview's tick rules.
    void OnTick(int which);
    void OnDownloadProgress(const void* source, qint64 value);

    // False when the file could not be written; the user is told once.
    bool SaveQueue();
    void LoadQueue();

    // The preview.
    void OpenPreview(CWebTask* task);
    CWebTask* GetPreviewTask();
    void Play();
    void Pause();
    void StopPreview();
    void OnSliderChanged(QWidget* slider);
    void OnSliderTracking(QWidget* slider);
    qint64 OpenedSize() const { return m_openedSize; }
    bool IsBufferingPause() const { return m_bufferingPause; }

    CVolume* Volume() const { return m_volume; }
    IAudioOutput* AudioOutput() const { return m_audioOutput.get(); }
    CSliderEx2* SeekBar() const { return m_seekBar; }
    QLabel* TimeText() const { return m_timeText; }
    QPushButton* PlayButton() const { return m_playButton; }
    CListViewSel* List() const { return m_list; }
    QCheckBox* QualityBox() const { return m_quality; }
    bool IsTimerRunning() const { return m_timer.IsActive(); }
    // The page's context menu, set up for a click on row (-1: off the rows); not shown.
    QMenu* ContextMenu(int row);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    IMainWindow* m_mainWnd = nullptr;

private:
    void BuildControls();
    void InsertRow(int row, CWebTask* task);
    // Takes the row out; with stop its task is stopped and released, else
    // the caller receives the row's reference.
    CWebTask* TakeRow(int row, bool stop);
    void RemoveAllTasks();
    void Renumber();
    void SetStatus(int row, const QString& text);
    void StartTask(CWebTask* task);
    void OnSelChanged();
    void ShowContextMenu(const QPoint& pos);
    bool AddRequestedTask(CWebTask* task, bool& result);
    bool ChooseDestination(CWebTask* task);
    void RefreshItem(CWebTask* task);
    double VideoDuration(CWebTask* task) const;
    void ApplyVolume();
    void SetPlayImage(bool pause);
    void SetPreviewTime(double ms, const CWebTask* task);
    void PreviewTick();
    void RefreshSeekBar();

    int m_sortColumn = -1;
    bool m_descending[kDownloadColumnCount] = {};
    CProfileManager* m_profileManager = nullptr;

    std::mutex m_lock;
    qint64 m_openedSize = 1;
    CWebTask* m_previewTask = nullptr;
    bool m_bufferingPause = false;
    bool m_dragging = false;
    PlayerEventConnection m_player;
    std::shared_ptr<IAudioOutput> m_audioOutput;

    CControlTimer m_timer;
    CListViewSel* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    CWebInfoBrowser* m_info = nullptr;
    QWidget* m_videoWindow = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    CSliderEx2* m_seekBar = nullptr;
    QLabel* m_timeText = nullptr;
    CVolume* m_volume = nullptr;
    QMenu* m_contextMenu = nullptr;
    bool m_saveFailureTold = false;
    QCheckBox* m_quality = nullptr;
    bool m_closed = false;
};
