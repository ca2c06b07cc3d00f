#pragma once

#include "web/DownloadQueue.h"

#include "player/PlayerEventSink.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class CDownloadPreview;
class CListViewSel;
class CSliderEx2;
class CVolume;
class CWebInfoBrowser;
class CWebRequest;
class CWebTask;
class IAudioOutput;
class IDownloadHost;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

// Text ids of the page.
constexpr unsigned kIdsSelectOutputFolder = 20502;
constexpr unsigned kIdsCheckConnection = 23004;
constexpr unsigned kIdsInvalidLink = 23009;
constexpr unsigned kIdsPageNotAnswered = 23022;
constexpr unsigned kIdsNoAddDuringConversion = 23012;
constexpr unsigned kIdsErrorOpeningFile = 23024;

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

// Asks for a folder; empty when cancelled. Tests replace it; an empty
// chooser restores the desktop's dialog.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
void SetFolderChooser(FolderChooser chooser);

// Runs the link dialog the page made for one address (its task's state,
// HDVideo and analyser option are set already) and gives the dialog's result.
// The default shows it modally: it ends by itself with OK once the task knows
// its file, else with Cancel. Tests answer it without a window.
using LinkRequestRunner = std::function<int(CWebRequest& dialog)>;
void SetLinkRequestRunner(LinkRequestRunner runner);

// The downloader page: the view of the download queue (CDownloadQueue),
// shown in the main window's page rectangle instead of the converter page,
// with the selected task described beside the list and played below it,
// also while it still downloads (CDownloadPreview).
class CDownloader : public QWidget {
    Q_OBJECT
public:
    explicit CDownloader(QWidget* parent = nullptr);
    ~CDownloader() override;

    // Child of the host's window, left hidden; loads the queue.
    virtual void Create(IDownloadHost* host);
    // Once, when the main window starts to close: downloading and waiting
    // tasks stop, the queue is saved and the list emptied. Returns at once,
    // whatever the workers are doing.
    virtual void Close();
    // "Browse...": the folder downloads go to, saved at once.
    virtual void BrowseOutputFolder();

    // Adds the page and the further pages its analysis names; true when a
    // task was added or a duplicate kept. Several addresses pasted at once,
    // each written out whole, are added one after the other.
    bool AddLink(const QString& address);
    // "Download Now!": the ribbon's URL box through AddLink, emptied when
    // that added a task or kept a duplicate.
    void AddLinkFromRibbon();

    // The queue file: read once when the page is made, written after each
    // change of the queue (the queue writes it itself; this is for changes
    // the page makes).
    void LoadQueue();
    void SaveQueue();
    // Deletes the selected tasks, asking about their files.
    void DeleteTasks();

    CDownloadQueue* Queue() const { return m_queue.get(); }
    // The rows of the download list and the task each carries (borrowed).
    int RowCount() const;
    CWebTask* TaskAt(int row) const;
    int RowOf(const CWebTask* task) const;
    // The row goes to the bottom.
    void AddTask(CRefPtr<CWebTask> task);
    QString CellText(int row, int column) const;

    // Selection, top to bottom.
    void SelectRows(const QList<int>& rows);
    QList<int> SelectedRows() const;
    CWebTask* GetSelectedTask() const;

    // The commands.
    void OnCommand(int id);
    void StartTasks();
    void Convert();
    void ShowInformation();
    void ExportAudio();
    void OnHighQualityClicked();
    void OnColumnClick(int column);

    // The preview.
    // The task the preview shows; null for none.
    CRefPtr<CWebTask> GetPreviewTask() const;
    void OpenPreview(CWebTask* task);
    void Play();
    void Pause();
    void StopPreview();
    void OnSliderChanged(QWidget* slider);
    void OnSliderTracking(QWidget* slider);
    qint64 OpenedSize() const;
    bool IsBufferingPause() const;
    // The shared volume setting, on the control and the preview's sound.
    void ApplySharedVolume();

    CVolume* Volume() const { return m_volume; }
    IAudioOutput* AudioOutput() const { return m_audioOutput.get(); }
    CSliderEx2* SeekBar() const { return m_seekBar; }
    QLabel* TimeText() const { return m_timeText; }
    QPushButton* PlayButton() const { return m_playButton; }
    CListViewSel* List() const { return m_list; }
    QCheckBox* QualityBox() const { return m_quality; }
    // The page's context menu, set up for a click on row (-1: off the rows); not shown.
    QMenu* ContextMenu(int row);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One address of AddLink's; ended is set when the user ended the call.
    bool AddOneLink(const QString& givenAddress, bool& ended);
    void BuildControls();
    void BuildList(QLayout* into);
    void BuildPreview(QLayout* into);
    void BuildButtons(QLayout* into);
    void ConnectPlayer();
    // The dialogs the queue asks for, and the queue's changes the page follows.
    void AnswerQueueQuestions();
    void FollowQueue();
    // What the list and the page's buttons tell the page.
    void OnListItemChanged();
    bool OnListKeyDown(int key);
    void OnListDoubleClick();
    void OnListRightClick(const QPoint& pos);
    // Rows about to go: the information view and the preview let go of
    // their tasks (the queue stops and releases them).
    void OnListDeleteItem(int first, int last);
    void OnShowWindow(bool shown);
    bool ShowButtonTip(const QPoint& globalPos, QWidget* button);
    void OnSelectionChanged();
    void ShowPreview();
    // The task's item as its file is now; false when the file is gone.
    bool RefreshItem(CWebTask* task);

    IDownloadHost* m_host = nullptr;
    std::unique_ptr<CDownloadQueue> m_queue;
    PlayerEventConnection m_player;
    std::shared_ptr<IAudioOutput> m_audioOutput;
    std::unique_ptr<CDownloadPreview> m_preview;
    // Ends a sign-in a task's worker waits for once the page closes.
    std::shared_ptr<std::atomic<bool>> m_closing;
    CListViewSel* m_list = nullptr;
    CWebInfoBrowser* m_info = nullptr;
    QWidget* m_videoWindow = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    CSliderEx2* m_seekBar = nullptr;
    QLabel* m_timeText = nullptr;
    CVolume* m_volume = nullptr;
    QMenu* m_contextMenu = nullptr;
    QCheckBox* m_quality = nullptr;
    QList<QObject*> m_queueButtons;
    bool m_closed = false;
    // Shown by its tab, whether or not the main window is minimised or in the tray.
    bool m_shown = false;
};
