#pragma once

#include "web/DestinationIndex.h"
#include "web/VideoPageAnalysis.h"

#include "controls/ControlTimer.h"
#include "framework/RefPtr.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CProfileManager;
class CWebQueueWriter;
class CWebTask;
struct WebQueueLoad;
enum class DownloadStart;

// Columns of the download list.
enum DownloadColumn : int {
    kColumnNumber = 0,
    kColumnTitle,
    kColumnService,
    kColumnFileSize,
    kColumnStatus,
    kDownloadColumnCount
};

// Why a page gave no file: told for a new link, and shown in the status of
// a download whose page, read again, ran into it.
constexpr unsigned kIdsServiceNotDetected = 23007;
constexpr unsigned kIdsFileNotFound = 23008;
constexpr unsigned kIdsSignInNeedsHttps = 23023;

// "999 Bytes", "0.98 Kb", "1 Mb".
QString FileSizeText(qint64 size);
// The status column of a task.
QString TaskStatusText(const CWebTask* task);
// DownloadedSize x 100 / FileSize with two decimals, in floating point.
QString PercentText(const CWebTask* task);

// The download queue without its window: the tasks in list order, the
// scheduler that starts the first waiting task while none downloads, what
// the workers report, and the queue file. It is the list's model; the page
// is its view and answers its questions through hooks.
//
// Everything here runs on the window thread; workers reach it only through
// their channels, and a stop never waits for one.
class CDownloadQueue : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Hooks {
        // A question with the message box flags; IDYES, IDNO or IDCANCEL.
        // Unset: every question is answered no.
        std::function<int(const QString& text, unsigned flags)> ask;
        // An error. Unset: nothing is shown.
        std::function<void(const QString& text)> tell;
        // A notice of what the queue did by itself. Unset: nothing is shown.
        std::function<void(const QString& text)> inform;
        // Another name for a download whose file is there; empty for none.
        std::function<QString(const QString& path, int streamType)> chooseName;
        // The site's sign-in that a task's analysis asks for, from its worker.
        SiteSignIn signIn;
    };

    explicit CDownloadQueue(CProfileManager* profileManager, QObject* parent = nullptr);
    // Stops every worker (without waiting) and lets go of the tasks.
    ~CDownloadQueue() override;

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    CProfileManager* ProfileManager() const { return m_profileManager; }

    // Loads the queue file and starts the scheduler's 500 ms beat.
    void Open();
    // Once, when the page closes: downloading and waiting tasks stop, the
    // queue is saved and emptied.
    void Close();
    bool IsClosed() const { return m_closed; }

    // The rows. A task handed out is borrowed: the row keeps it while it stays.
    int RowCount() const { return int(m_rows.size()); }
    CWebTask* TaskAt(int row) const;
    int RowOf(const CWebTask* task) const;
    QString CellText(int row, int column) const;
    // True while a task downloads or waits: a new task then waits too.
    bool HasTaskUnderWay() const;
    // The row goes to the bottom; a closed queue takes nothing.
    void Append(CRefPtr<CWebTask> task);

    // The commands, on rows in ascending order. The moves give the row the
    // moved task is on now, -1 when nothing moved.
    int MoveUp(const QList<int>& rows);
    int MoveDown(const QList<int>& rows);
    void Delete(const QList<int>& rows);
    void StopOrWait(const QList<int>& rows);
    void Start(const QList<int>& rows);
    // A click on a column's header sorts by it, the second in the other direction.
    void SortBy(int column);
    // The order of two tasks by a column: below 0, 0 or above 0. Titles
    // compare case-sensitively; the others by their numbers.
    static int CompareTasks(const CWebTask* a, const CWebTask* b, int column);

    // A task the link dialog made for a page: a duplicate is asked about and
    // a destination chosen, and the task goes to the top, downloading when
    // it says so. added tells whether a task was added or a duplicate kept;
    // false when the user cancelled the whole call.
    bool AddRequested(CWebTask* task, bool& added);

    // The scheduler's beat.
    void Tick();
    // Writes the queue file off the window thread, in order; a save that
    // fails is told once until one succeeds again.
    void Save();
    // Waits until the last save is on the disk; false when it failed.
    bool WaitForSave();

    // The model.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A task is about to rewrite its file: whoever reads it lets go first.
    void TaskStarting(CWebTask* task);
    // A task's download made progress, ended, or the beat came.
    void Progressed();
    // A task gave its file up to another row and downloads into a file of
    // its own now: whoever reads the old one lets go of it.
    void TaskFileChanged(CWebTask* task);

protected:
    bool event(QEvent* event) override;

private:
    struct Row {
        CRefPtr<CWebTask> task;
        QString status;
        std::string savedValidator; // the task's as the last save wrote it
        qint64 savedDownloaded = -1; // likewise
    };

    // The queue file's path, as WebQueuePath gives it at the first ask.
    const QString& QueuePath();
    void LoadQueue();
    // The tasks a load read become the rows, each on a file of its own: a
    // file goes to the row whose bytes it holds, and a row whose destination
    // holds bytes that are not its own downloads anew beside them.
    void TakeLoadedTasks(const WebQueueLoad& load);
    // A stored destination that is no path of this system moves to the
    // download folder, to start over there; true when it moved.
    bool PlaceForeignDestination(CWebTask* task);
    void Insert(int row, CRefPtr<CWebTask> task);
    // Takes the row out and stops its task.
    void Remove(int row);
    void Refresh(int row);
    void SetStatus(int row, const QString& text);
    void StartTask(CWebTask* task);
    // A worker's report: a progress value, or the end of its download.
    void OnDownloadProgress(const void* source, qint64 value);
    bool ChooseDestination(CWebTask* task);
    // The rows that download into the file path names, whatever the
    // spelling or link that leads there (CDestinationIndex).
    QList<CWebTask*> HoldersOf(const QString& path);
    bool HoldsFile(const QString& path) { return !HoldersOf(path).isEmpty(); }
    // "name (2).mp4", "name (3).mp4"... beside path: the first that neither
    // a file nor a row has, from the number after the one last given for path.
    QString FreeNameBeside(const QString& path);
    // Why a row leaves the file at its destination be and downloads anew
    // under another name.
    enum class MoveReason {
        NotOwnFile,      // the file holds bytes its downloads did not write
        NotServersBytes, // its bytes are not the server's file as it is now
        AnotherRowsFile, // another row downloads into it, finished it or holds bytes of it
        GivenToNewLink,  // the user gave it to a new download
        OtherSystemPath, // the path is another system's (a queue from elsewhere)
    };
    // The task lets the file at its destination be and downloads anew, from
    // nothing, into a free name beside it; the log and the user are told why.
    void MoveToFreeName(CWebTask* task, MoveReason why);
    // A row that moved from the path from: logged at once, and told in one
    // notice with the other moves of the moment, once the window is free.
    void NoteMove(const CWebTask* task, MoveReason why, const QString& from);
    void TellMoves();
    // The rows that download into path's file stop and move to a name of
    // their own, starting over.
    void GiveUpFile(const QString& path);
    // A task whose file another row with a claim on it names (one that
    // downloads into it, finished it, or has bytes of its own there) moves
    // to a free name; true when it moved.
    bool TakeOwnFile(CWebTask* task);
    // Where a starting task downloads and from which byte: never into a
    // file another row has begun or finished, and onto the bytes at its
    // destination only while they bear the stamp its own transfers left, or
    // once they prove to be its own; moved when it went to a free name.
    DownloadStart SettleDestination(CWebTask* task, bool& moved);
    int Ask(const QString& text, unsigned flags) const;
    void Tell(const QString& text) const;
    void OnSaved(bool ok, const QString& path);

    CProfileManager* m_profileManager;
    Hooks m_hooks;
    std::vector<Row> m_rows;
    CControlTimer m_beat;
    int m_sortColumn = -1;
    bool m_descending[kDownloadColumnCount] = {};
    bool m_closed = false;
    bool m_saveFailureTold = false;
    int m_beatsSinceSave = 0;
    std::unique_ptr<CWebQueueWriter> m_writer;
    QString m_path;
    CDestinationIndex m_destinations;
    QHash<QString, int> m_nextFreeNumber; // path -> the number its next free name tries first
    QStringList m_moves; // the lines of the notice of moves to come
};
