#include "web/DownloadQueue.h"

#include "web/HttpClient.h"
#include "web/WebMessages.h"
#include "web/WebQueue.h"
#include "web/WebTask.h"

#include "controls/ListViewSel.h"
#include "framework/Formatting.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kBeatMs = 500;
// A download's progress reaches the queue file every this many beats.
constexpr int kProgressSaveBeats = 4;
constexpr unsigned kQuestionFlags = kMbYes | kMbNo | kMbIconInformation;
constexpr unsigned kThreeWayFlags = kMbYes | kMbNo | kMbCancel | kMbIconWarning;

// Text ids of the queue's questions and notices.
constexpr unsigned kIdsWait = 21200;
constexpr unsigned kIdsDownloading = 21201;
constexpr unsigned kIdsStopped = 21202;
constexpr unsigned kIdsLinkExists = 23005;
constexpr unsigned kIdsDeleteFile = 23010;
constexpr unsigned kIdsRedownload = 23011;
constexpr unsigned kIdsQueueNotSaved = 23021;
constexpr unsigned kIdsDownloadColumns = 41100;


// The same page on the same host, whatever the scheme, sign-in, port or the
// place inside the page ("#t=30") the link points at.
QUrl PageOf(const CWebTask* task)
{
    const QUrl address = ParseWebAddress(task->VideoURL());
    // Another port is another server: only the scheme's own port goes unnamed,
    // so "h:80/v" and "h/v" stay one page while "h:8080/v" and "h:9090/v" are two.
    const int defaultPort = address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    const int port = address.port(defaultPort);
    QUrl page = address.adjusted(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemoveFragment);
    if (port != defaultPort)
        page.setPort(port);
    return page;
}

// Why a download ended without its file, as far as anyone said; empty when
// nobody did.
QString DownloadFailure(const CWebTask* task)
{
    // An expired file address sends the download to its page again, and what
    // ended that reading ended the download: a login the site wants on a page
    // where none is sent, a page that did not answer, or one that no longer
    // names the file.
    if (task->SignInNeedsHttps())
        return Text(kIdsSignInNeedsHttps) + QLatin1Char(' ') + task->VideoURL();
    if (const QString why = task->PageError(); !why.isEmpty())
        return why;
    if (task->PageLostFile())
        return Text(task->Service() == 0 ? kIdsServiceNotDetected : kIdsFileNotFound);
    // The server's own word; then the disk's (full, or not to be written) and
    // the connection's (refused, cut, or silent too long).
    if (const int status = task->HttpErrorStatus())
        return QStringLiteral("HTTP %1").arg(status);
    return task->DownloadErrorText();
}

} // namespace

QString FileSizeText(qint64 size)
{
    if (size <= 999)
        return QString::number(size) + QLatin1Char(' ') + Text(20034);
    if (size <= 1022976)
        return DoubleToString(static_cast<double>(size) / 1024.0, 3, true) + QLatin1Char(' ') + Text(20033);
    return DoubleToString(static_cast<double>(size / 1024) / 1024.0, 3, true) + QLatin1Char(' ') + Text(20032);
}

QString PercentText(const CWebTask* task)
{
    const qint64 size = task->FileSize();
    const double p = size > 0 ? static_cast<double>(task->DownloadedSize()) * 100.0 / static_cast<double>(size) : 0.0;
    return DoubleToString(p, 2, false);
}

QString TaskStatusText(const CWebTask* task)
{
    const bool sized = task->FileSize() != 0;
    switch (task->State()) {
    case WebTaskState::Downloading:
        return sized ? PercentText(task) + QStringLiteral(" %") : Text(kIdsDownloading);
    case WebTaskState::Waiting:
        return (sized ? PercentText(task) : QStringLiteral("0.00")) + QStringLiteral(" % - ") + Text(kIdsWait) +
               QStringLiteral("...");
    case WebTaskState::Stopped:
        return sized ? PercentText(task) + QStringLiteral(" % - ") + Text(kIdsStopped) : Text(kIdsStopped);
    case WebTaskState::Done:
        break;
    }
    return QString();
}

CDownloadQueue::CDownloadQueue(CProfileManager* profileManager, QObject* parent)
    : QAbstractTableModel(parent), m_profileManager(profileManager), m_beat(this)
{
    connect(&m_beat, &CControlTimer::Tick, this, &CDownloadQueue::Tick);
    m_writer = std::make_unique<CWebQueueWriter>([this](bool ok, const QString& path) {
        // From the writer's thread; the queue waits for it before it goes.
        QMetaObject::invokeMethod(this, [this, ok, path] { OnSaved(ok, path); }, Qt::QueuedConnection);
    });
}

CDownloadQueue::~CDownloadQueue()
{
    m_beat.Stop();
    // The last save is on the disk before the queue goes.
    m_writer.reset();
    for (Row& row : m_rows)
        row.task->Stop();
}

void CDownloadQueue::Open()
{
    LoadQueue();
    m_beat.Start(kBeatMs);
}

void CDownloadQueue::Close()
{
    if (m_closed)
        return;
    m_beat.Stop();
    // Stopped first, so that the save counts each file's bytes and stamps it
    // as its download leaves it: a stopped worker writes nothing more.
    for (Row& row : m_rows) {
        if (row.task->State() == WebTaskState::Downloading || row.task->State() == WebTaskState::Waiting)
            row.task->SetState(WebTaskState::Stopped);
        row.task->Stop();
    }
    // The last save of the run, waited for: a failure is told now or never.
    const bool told = m_saveFailureTold;
    Save();
    if (!WaitForSave() && !told)
        Tell(Text(kIdsQueueNotSaved) + QLatin1Char('\n') + QueuePath());
    beginResetModel();
    m_rows.clear();
    m_destinations.Clear();
    m_nextFreeNumber.clear();
    m_moves.clear();
    endResetModel();
    m_closed = true;
}

// --- rows --------------------------------------------------------------------

CWebTask* CDownloadQueue::TaskAt(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[std::size_t(row)].task.Get() : nullptr;
}

int CDownloadQueue::RowOf(const CWebTask* task) const
{
    for (int row = 0; row < RowCount(); ++row)
        if (m_rows[std::size_t(row)].task == task)
            return row;
    return -1;
}

QString CDownloadQueue::CellText(int row, int column) const { return data(index(row, column)).toString(); }

bool CDownloadQueue::HasTaskUnderWay() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) {
        return row.task->State() == WebTaskState::Downloading || row.task->State() == WebTaskState::Waiting;
    });
}

void CDownloadQueue::Append(CRefPtr<CWebTask> task)
{
    if (!task || m_closed)
        return;
    Insert(RowCount(), std::move(task));
}

void CDownloadQueue::Insert(int row, CRefPtr<CWebTask> task)
{
    // A restored task asks for a site's sign-in as one made by the link dialog does.
    if (m_hooks.signIn)
        task->SetSignIn(m_hooks.signIn);
    m_destinations.Place(task.Get(), task->DstFileName());
    m_destinations.SetFile(task.Get(), StampOf(task->DstFileName()).id);
    beginInsertRows({}, row, row);
    QString status = TaskStatusText(task.Get());
    m_rows.insert(m_rows.begin() + row, Row{std::move(task), std::move(status), {}});
    endInsertRows();
    // The numbers below it move down.
    emit dataChanged(index(row, kColumnNumber), index(RowCount() - 1, kColumnNumber));
}

void CDownloadQueue::Remove(int row)
{
    if (!TaskAt(row))
        return;
    const CRefPtr<CWebTask> task = std::move(m_rows[std::size_t(row)].task);
    m_destinations.Forget(task.Get());
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    if (row < RowCount())
        emit dataChanged(index(row, kColumnNumber), index(RowCount() - 1, kColumnNumber));
    task->Stop();
}

void CDownloadQueue::Refresh(int row)
{
    if (CWebTask* task = TaskAt(row))
        SetStatus(row, TaskStatusText(task));
}

void CDownloadQueue::SetStatus(int row, const QString& text)
{
    if (row < 0 || row >= RowCount())
        return;
    m_rows[std::size_t(row)].status = text;
    // The whole row: its title and size may have come with the news, and a
    // task at work is drawn bold.
    emit dataChanged(index(row, 0), index(row, kDownloadColumnCount - 1));
}

// --- commands ----------------------------------------------------------------

int CDownloadQueue::MoveUp(const QList<int>& rows)
{
    for (int row : rows) {
        if (row < 1 || row >= RowCount())
            continue;
        // The row's reference moves with it: the task is neither stopped nor released.
        beginMoveRows({}, row, row, {}, row - 1);
        std::swap(m_rows[std::size_t(row)], m_rows[std::size_t(row - 1)]);
        endMoveRows();
        emit dataChanged(index(row - 1, kColumnNumber), index(row, kColumnNumber));
        Save();
        return row - 1;
    }
    return -1;
}

int CDownloadQueue::MoveDown(const QList<int>& rows)
{
    for (int row : rows) {
        if (row < 0 || row > RowCount() - 2)
            continue;
        beginMoveRows({}, row, row, {}, row + 2);
        std::swap(m_rows[std::size_t(row)], m_rows[std::size_t(row + 1)]);
        endMoveRows();
        emit dataChanged(index(row, kColumnNumber), index(row + 1, kColumnNumber));
        Save();
        return row + 1;
    }
    return -1;
}

void CDownloadQueue::Delete(const QList<int>& rows)
{
    // One file is asked about once, whatever the spellings of its rows.
    QStringList names;
    QSet<QString> files;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        CWebTask* task = TaskAt(rows[i]);
        if (task && !task->DstFileName().isEmpty()) {
            const QString file = m_destinations.Key(task->DstFileName());
            if (!files.contains(file)) {
                files.insert(file);
                names.prepend(task->DstFileName());
            }
        }
        Remove(rows[i]);
    }
    for (const QString& name : names) {
        if (!QFile::exists(name))
            continue;
        // A file another row still downloads into stays.
        if (HoldsFile(name))
            continue;
        if (Ask(Text(kIdsDeleteFile) + QLatin1Char('\n') + name, kQuestionFlags) == IDYES)
            QFile::remove(name);
    }
    Save();
}

void CDownloadQueue::StopOrWait(const QList<int>& rows)
{
    bool changed = false;
    for (int row : rows) {
        CWebTask* task = TaskAt(row);
        if (!task)
            continue;
        switch (task->State()) {
        case WebTaskState::Stopped:
            task->SetState(WebTaskState::Waiting);
            changed = true;
            break;
        case WebTaskState::Waiting:
            task->SetState(WebTaskState::Stopped);
            changed = true;
            break;
        case WebTaskState::Downloading:
            task->SetState(WebTaskState::Stopped);
            task->Stop();
            changed = true;
            break;
        case WebTaskState::Done:
            if (Ask(Text(kIdsRedownload), kQuestionFlags) == IDYES) {
                // Asked to download again: the next start fetches the file
                // anew rather than finding it whole.
                task->SetState(WebTaskState::Stopped);
                task->SetDownloadedSize(0);
                task->SetStartsOver(true);
                changed = true;
            }
            break;
        }
        Refresh(row);
    }
    if (changed)
        Save();
}

void CDownloadQueue::Start(const QList<int>& rows)
{
    bool started = false;
    for (int row : rows) {
        CWebTask* task = TaskAt(row);
        if (!task || task->State() == WebTaskState::Downloading)
            continue;
        if (task->State() == WebTaskState::Done) {
            if (Ask(Text(kIdsRedownload), kQuestionFlags) != IDYES)
                continue;
            task->SetDownloadedSize(0);
        }
        StartTask(task);
        started = true;
        Refresh(row);
    }
    if (started)
        Save();
}

void CDownloadQueue::StartTask(CWebTask* task)
{
    bool moved = false;
    const DownloadStart start = SettleDestination(task, moved);
    if (moved)
        emit TaskFileChanged(task);
    emit TaskStarting(task);
    task->SetStartsOver(false);
    task->SetState(WebTaskState::Downloading);
    task->Stop();
    task->StartDownload(this, start);
}

void CDownloadQueue::SortBy(int column)
{
    if (column < kColumnTitle || column >= kDownloadColumnCount)
        return;
    if (column == m_sortColumn)
        m_descending[column] = !m_descending[column];
    else
        m_sortColumn = column;
    const bool descending = m_descending[column];
    // The rows move, none goes: the selected ones stay selected where they land.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<const CWebTask*> before;
    for (const Row& row : m_rows)
        before.push_back(row.task.Get());
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        const int order = CompareTasks(a.task.Get(), b.task.Get(), column);
        return descending ? order > 0 : order < 0;
    });
    QHash<const CWebTask*, int> now;
    for (int row = 0; row < RowCount(); ++row)
        now.insert(m_rows[std::size_t(row)].task.Get(), row);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& old : from)
        to << index(now.value(before[std::size_t(old.row())]), old.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int CDownloadQueue::CompareTasks(const CWebTask* a, const CWebTask* b, int column)
{
    const auto number = [column](const CWebTask* task) -> qint64 {
        switch (column) {
        case kColumnService: return task->Service();
        case kColumnFileSize: return task->FileSize();
        default: return qint64(task->State());
        }
    };
    if (column == kColumnTitle)
        return a->Title().compare(b->Title(), Qt::CaseSensitive);
    const qint64 na = number(a);
    const qint64 nb = number(b);
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool CDownloadQueue::AddRequested(CWebTask* task, bool& added)
{
    const QUrl page = PageOf(task);
    bool replaced = false;
    for (int row = 0; row < RowCount(); ++row) {
        CWebTask* other = TaskAt(row);
        const bool sameFile = !task->FileURL().isEmpty() && task->FileURL() == other->FileURL();
        const bool samePage = !page.isEmpty() && page == PageOf(other);
        if (!sameFile && !samePage)
            continue;
        const int answer = Ask(Text(kIdsLinkExists), kThreeWayFlags);
        if (answer == IDNO) {
            added = true;
            return true;
        }
        if (answer != IDYES)
            return false;
        // Replaced at once: the old download stops before the file's question,
        // so neither it nor the scheduler writes the file while that is asked.
        Remove(row);
        replaced = true;
        break;
    }
    m_sortColumn = -1;
    if (!ChooseDestination(task)) {
        // The old row stays gone, in the queue file too.
        if (replaced)
            Save();
        return false;
    }
    Insert(0, CRefPtr<CWebTask>(task));
    if (task->State() == WebTaskState::Downloading) {
        task->Stop();
        task->StartDownload(this, DownloadStart::Anew);
        Refresh(0);
    }
    Save();
    added = true;
    return true;
}

// --- the scheduler and what workers report -----------------------------------

void CDownloadQueue::Tick()
{
    if (m_closed)
        return;
    int waitingRow = -1;
    for (int row = 0; row < RowCount(); ++row) {
        const WebTaskState state = TaskAt(row)->State();
        if (state == WebTaskState::Downloading) {
            waitingRow = -1;
            break;
        }
        if (state == WebTaskState::Waiting && waitingRow < 0)
            waitingRow = row;
    }
    if (waitingRow >= 0) {
        CWebTask* task = TaskAt(waitingRow);
        StartTask(task);
        SetStatus(waitingRow,
                  task->FileSize() == 0 ? Text(kIdsDownloading) : PercentText(task) + QStringLiteral(" %"));
        Save();
    }
    // After a crash a task's own bytes are those the queue file counts: each
    // download's count goes there as the download goes on.
    if (++m_beatsSinceSave >= kProgressSaveBeats &&
        std::any_of(m_rows.begin(), m_rows.end(), [](const Row& row) {
            return row.task->State() == WebTaskState::Downloading &&
                   row.task->DownloadedSize() != row.savedDownloaded;
        }))
        Save();
    emit Progressed();
}

bool CDownloadQueue::event(QEvent* event)
{
    if (event->type() != WM_DOWNLOAD_PROGRESS)
        return QAbstractTableModel::event(event);
    const auto* report = static_cast<CDownloadProgressEvent*>(event);
    if (report->IsCurrent() && !m_closed)
        OnDownloadProgress(report->Source(), report->Value());
    return true;
}

void CDownloadQueue::OnDownloadProgress(const void* source, qint64 value)
{
    int row = -1;
    for (int r = 0; r < RowCount() && row < 0; ++r)
        if (TaskAt(r) == source)
            row = r;
    if (row < 0)
        return;
    CWebTask* task = TaskAt(row);
    if (value >= 0) {
        // The file's first bytes name the version it holds: the queue keeps
        // it at once, so that a resume after a crash asks for that version.
        if (task->FileValidator() != m_rows[std::size_t(row)].savedValidator)
            Save();
        // A file of unknown size has no share to show: it downloads.
        if (task->State() == WebTaskState::Downloading)
            SetStatus(row, task->FileSize() > 0
                               ? DoubleToString(static_cast<double>(value) * 0.01, 2, false) + QStringLiteral(" %")
                               : Text(kIdsDownloading));
        return;
    }
    if (value != kDownloadWorkerEnded)
        return;
    // Whoever follows the download takes its last bytes while it still
    // counts as downloading: the preview's bar reaches the file's end.
    emit Progressed();
    // The end comes after the worker set its result, and its last stamp.
    task->Stop();
    m_destinations.SetFile(task, task->DestinationStamp().id);
    if (task->Result() == 0 && task->DestinationRefused() != DestinationRefusal::None) {
        // Bytes at its destination that the download could not show to be
        // its own stay as they are, and so does a file another download
        // writes into: it starts anew beside them, as a new link would.
        MoveToFreeName(task, task->DestinationRefused() == DestinationRefusal::NotOwn
                                 ? MoveReason::NotServersBytes
                                 : MoveReason::AnotherRowsFile);
        emit TaskFileChanged(task);
        StartTask(task);
        Refresh(row);
    } else if (task->Result() != 0) {
        // A server that never told the length: the whole file tells it now.
        if (task->FileSize() <= 0)
            task->SetFileSize(task->DownloadedSize());
        task->SetState(WebTaskState::Done);
        SetStatus(row, QStringLiteral("100 %"));
    } else {
        task->SetState(WebTaskState::Stopped);
        QString error = Text(kIdsError);
        if (const QString why = DownloadFailure(task); !why.isEmpty())
            error += QStringLiteral(" (%1)").arg(why);
        SetStatus(row, task->FileSize() == 0 ? error : PercentText(task) + QStringLiteral(" % - ") + error);
    }
    emit Progressed();
    Save();
}

// --- the queue file ----------------------------------------------------------

void CDownloadQueue::Save()
{
    QList<CWebTask*> tasks;
    for (Row& row : m_rows) {
        tasks << row.task.Get();
        row.savedValidator = row.task->FileValidator();
        row.savedDownloaded = row.task->DownloadedSize();
        // A download may have made its file since: the index knows it by
        // the stamp its transfer left.
        if (row.task->State() == WebTaskState::Downloading)
            m_destinations.SetFile(row.task.Get(), row.task->DestinationStamp().id);
    }
    m_beatsSinceSave = 0;
    // The bytes are taken now, as the queue stands; the disk gets them
    // without the window waiting for it.
    m_writer->Write(QueuePath(), PrepareWebQueueSave(tasks));
}

bool CDownloadQueue::WaitForSave() { return m_writer->Wait(); }

void CDownloadQueue::OnSaved(bool ok, const QString& path)
{
    if (ok) {
        m_saveFailureTold = false;
        return;
    }
    AppLogText(QStringLiteral("save download queue %1: fail\n").arg(path));
    // Once until a save succeeds again; the last save's failure Close tells itself.
    if (m_saveFailureTold || m_closed)
        return;
    m_saveFailureTold = true;
    Tell(Text(kIdsQueueNotSaved) + QLatin1Char('\n') + path);
}

const QString& CDownloadQueue::QueuePath()
{
    // Found once: the move from an earlier version's place and the making of
    // its folder are no work for every save.
    if (m_path.isEmpty())
        m_path = WebQueuePath();
    return m_path;
}

// --- the model ---------------------------------------------------------------

int CDownloadQueue::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int CDownloadQueue::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kDownloadColumnCount;
}

QVariant CDownloadQueue::data(const QModelIndex& index, int role) const
{
    const CWebTask* task = index.isValid() ? TaskAt(index.row()) : nullptr;
    if (!task)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kColumnNumber: return QString::number(index.row() + 1) + QLatin1Char('.');
        case kColumnTitle: return task->Title();
        case kColumnService: return task->ServiceName();
        case kColumnFileSize: return FileSizeText(task->FileSize());
        case kColumnStatus: return m_rows[std::size_t(index.row())].status;
        default: return {};
        }
    case Qt::ToolTipRole:
        // A reason longer than its column is read whole here.
        return index.column() == kColumnStatus ? QVariant(m_rows[std::size_t(index.row())].status) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() >= kColumnService ? QVariant(Qt::AlignCenter) : QVariant();
    case CListViewSel::kRowObjectRole:
        // The list draws the row in its task's style.
        return index.column() == 0 ? CListViewSel::RowData(task) : QVariant();
    default:
        return {};
    }
}

QVariant CDownloadQueue::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return Text(kIdsDownloadColumns).split(QLatin1Char('\n')).value(section);
}

int CDownloadQueue::Ask(const QString& text, unsigned flags) const { return m_hooks.ask ? m_hooks.ask(text, flags) : IDNO; }

void CDownloadQueue::Tell(const QString& text) const
{
    if (m_hooks.tell)
        m_hooks.tell(text);
}
