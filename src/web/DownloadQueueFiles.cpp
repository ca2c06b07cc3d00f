// Where each row of the download queue downloads: its destination chosen,
// kept off another row's file, taken on only while it is the row's own, and
// the rows a load reads settled each on a file of its own.
#include "web/DownloadQueue.h"

#include "web/WebQueue.h"
#include "web/WebTask.h"

#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <utility>

namespace {

constexpr unsigned kIdsFileExists = 23006;
constexpr unsigned kIdsQueueNotWhole = 23020;
// The notice of rows that download anew under another name.
constexpr unsigned kIdsMovesHeading = 21224;
constexpr unsigned kIdsMovedNotOwnFile = 21225;
constexpr unsigned kIdsMovedNotServersBytes = 21226;
constexpr unsigned kIdsMovedAnotherRowsFile = 21227;
constexpr unsigned kIdsMovedGivenToNewLink = 21228;
constexpr unsigned kIdsMovedOtherSystemPath = 21229;
constexpr unsigned kIdsMoveLine = 21230;
constexpr unsigned kIdsMovesMore = 21231;
// Moves named one by one in a notice; the log names every one.
constexpr int kMovesTold = 8;

// The folder downloads go to, ending with a slash; empty without settings.
QString DownloadFolder()
{
    CProductApp* app = CProductApp::Instance();
    QString folder = app ? app->Settings().WebOutputFolder : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// What a loaded row's claim on the file at its destination weighs against
// another row's on the same file: the file its own transfers left there
// (its stamp, not one it took at this load), then a finished download (an
// older build kept no stamp), then bytes it counts of it.
int ClaimWeight(const CWebTask* task, const FileStamp& found)
{
    if (!found.IsValid())
        return 0;
    if (ClaimOn(task->DestinationStamp(), found) == FileClaim::Own)
        return 3;
    if (task->State() == WebTaskState::Done)
        return 2;
    return task->DownloadedSize() > 0 ? 1 : 0;
}

} // namespace

QList<CWebTask*> CDownloadQueue::HoldersOf(const QString& path)
{
    return m_destinations.Holders(path, StampOf(path).id);
}

QString CDownloadQueue::FreeNameBeside(const QString& path)
{
    // The name is cut to leave room for the number, as a name holds at most
    // 255 bytes.
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString stem = info.fileName().chopped(suffix.size());
    // Each name counts on from the number it gave last, which was taken then
    // as were those below it: however many rows share a name, each costs
    // the same.
    int& next = m_nextFreeNumber[path];
    for (int number = std::max(next, 2);; ++number) {
        const QString tail = QStringLiteral(" (%1)%2").arg(number).arg(suffix);
        const QString candidate = folder + CutToBytes(stem, kFileNameBytes - tail.toUtf8().size()) + tail;
        // No file there, so no other path leads to it: the rows' names tell.
        if (!QFileInfo::exists(candidate) && m_destinations.Holders(candidate, {}).isEmpty()) {
            next = number + 1;
            return candidate;
        }
    }
}

void CDownloadQueue::MoveToFreeName(CWebTask* task, MoveReason why)
{
    const QString from = task->DstFileName();
    const QString path = FreeNameBeside(from);
    task->SetDownloadedSize(0);
    task->SetFileValidator({});
    task->SetDestinationStamp({});
    task->SetDstFileName(path);
    if (m_destinations.Contains(task))
        m_destinations.Place(task, path);
    NoteMove(task, why, from);
}

void CDownloadQueue::NoteMove(const CWebTask* task, MoveReason why, const QString& from)
{
    struct Said {
        const char* log;
        unsigned text;
    };
    const auto said = [why]() -> Said {
        switch (why) {
        case MoveReason::NotOwnFile: return {"its file holds bytes it did not write", kIdsMovedNotOwnFile};
        case MoveReason::NotServersBytes: return {"its bytes are not the server's file", kIdsMovedNotServersBytes};
        case MoveReason::AnotherRowsFile: return {"its file is another download's", kIdsMovedAnotherRowsFile};
        case MoveReason::GivenToNewLink: return {"its file was given to a new download", kIdsMovedGivenToNewLink};
        case MoveReason::OtherSystemPath: return {"its path is another system's", kIdsMovedOtherSystemPath};
        }
        return {"", kIdsMovedNotOwnFile};
    }();
    const QString to = task->DstFileName();
    AppLogText(QStringLiteral("download %1: %2, starts anew as %3\n").arg(from, QLatin1String(said.log), to));
    if (m_moves.isEmpty())
        QMetaObject::invokeMethod(this, [this] { TellMoves(); }, Qt::QueuedConnection);
    m_moves << Text(kIdsMoveLine).arg(task->Title(), Text(said.text).arg(from), to);
}

void CDownloadQueue::TellMoves()
{
    const QStringList moves = std::exchange(m_moves, {});
    if (moves.isEmpty() || m_closed || !m_hooks.inform)
        return;
    QStringList lines{Text(kIdsMovesHeading)};
    lines << moves.mid(0, kMovesTold);
    if (moves.size() > kMovesTold)
        lines << Text(kIdsMovesMore).arg(moves.size() - kMovesTold);
    m_hooks.inform(lines.join(QLatin1Char('\n')));
}

void CDownloadQueue::GiveUpFile(const QString& path)
{
    for (CWebTask* other : HoldersOf(path)) {
        // The file is the new download's now: the older row starts over in a
        // file of its own rather than writing into it or counting its bytes.
        other->Stop();
        other->SetState(WebTaskState::Stopped);
        MoveToFreeName(other, MoveReason::GivenToNewLink);
        Refresh(RowOf(other));
        emit TaskFileChanged(other);
    }
}

bool CDownloadQueue::TakeOwnFile(CWebTask* task)
{
    if (task->DstFileName().isEmpty())
        return false;
    const QList<CWebTask*> holders = HoldersOf(task->DstFileName());
    const bool held = std::any_of(holders.begin(), holders.end(), [task](const CWebTask* other) {
        return other != task && (other->State() == WebTaskState::Downloading ||
                                 other->State() == WebTaskState::Done || other->DownloadedSize() > 0);
    });
    if (!held)
        return false;
    // Whatever the file holds may be the other row's bytes: this one starts
    // over in a name that is neither there nor taken, as a new link would.
    MoveToFreeName(task, MoveReason::AnotherRowsFile);
    return true;
}

DownloadStart CDownloadQueue::SettleDestination(CWebTask* task, bool& moved)
{
    moved = TakeOwnFile(task);
    if (moved)
        return DownloadStart::Anew;
    const bool resume = task->DownloadedSize() > 0 && !task->StartsOver();
    switch (ClaimOn(task->DestinationStamp(), StampOf(task->DstFileName()))) {
    case FileClaim::NoFile:
        return DownloadStart::Anew;
    case FileClaim::Own:
        return resume ? DownloadStart::Resume : DownloadStart::Anew;
    case FileClaim::Unproven:
        if (resume)
            return DownloadStart::ResumeIfProven;
        break;
    case FileClaim::Foreign:
        break;
    }
    // Bytes that are not the task's are neither written over nor counted:
    // they stay as they are, and the task downloads beside them.
    MoveToFreeName(task, MoveReason::NotOwnFile);
    moved = true;
    return DownloadStart::Anew;
}

bool CDownloadQueue::ChooseDestination(CWebTask* task)
{
    constexpr unsigned kThreeWay = kMbYes | kMbNo | kMbCancel | kMbIconWarning;
    static const char* const kExtensions[] = {".flv", ".wmv", ".mp4"};
    const int type = task->StreamType();
    const QString suffix = type >= 0 && type <= 2 ? QString::fromLatin1(kExtensions[type]) : QString();
    // An empty title gets the name's own fallback.
    const QString name = MakeFileName(task->Title(), suffix) + suffix;
    task->SetDstFileName(DownloadFolder() + name);
    task->SetDestinationStamp({});
    // A name another row downloads into is taken even before its file is there.
    const auto taken = [&](const QString& path) { return QFile::exists(path) || HoldsFile(path); };
    const auto take = [&](const QString& path) {
        task->SetDstFileName(path);
        GiveUpFile(path);
        // The user chose to replace this file: the download may write over
        // it, and over no other file put there later.
        task->SetDestinationStamp(StampOf(path));
        return true;
    };
    while (taken(task->DstFileName())) {
        const int answer = Ask(Text(kIdsFileExists) + QLatin1Char('\n') + task->DstFileName(), kThreeWay);
        if (answer == IDYES)
            return take(task->DstFileName());
        if (answer != IDNO)
            return false;
        if (!m_hooks.chooseName) {
            // Nobody to choose a name: the next free one, never the old file.
            task->SetDstFileName(FreeNameBeside(task->DstFileName()));
            return true;
        }
        const QString chosen = m_hooks.chooseName(task->DstFileName(), type);
        if (!chosen.isEmpty())
            return take(chosen);
    }
    return true;
}

// --- the queue file's rows ---------------------------------------------------

void CDownloadQueue::LoadQueue()
{
    const QString path = QueuePath();
    const WebQueueLoad load = LoadWebQueue(path, m_profileManager);
    TakeLoadedTasks(load);
    if (load.whole)
        return;
    // The file is kept as it was before the next save writes what was read of it.
    const QString kept = KeepDamagedWebQueue(path);
    AppLogText(QStringLiteral("load download queue %1: %2, %3 tasks read, kept as %4\n")
                   .arg(path, load.reason)
                   .arg(load.tasks.size())
                   .arg(kept.isEmpty() ? QStringLiteral("(no copy)") : kept));
    // Told once the window is up, not over the splash.
    QMetaObject::invokeMethod(
        this, [this, kept, path] { Tell(Text(kIdsQueueNotWhole) + QLatin1Char('\n') + (kept.isEmpty() ? path : kept)); },
        Qt::QueuedConnection);
}

void CDownloadQueue::TakeLoadedTasks(const WebQueueLoad& load)
{
    // Each task settles against the rows loaded before it through the index
    // alone, so that a load costs the same per task however long the queue.
    std::vector<Row> rows;
    rows.reserve(std::size_t(load.tasks.size()));
    QHash<const CWebTask*, int> weights;
    for (qsizetype i = 0; i < load.tasks.size(); ++i) {
        CWebTask* task = load.tasks[i].Get();
        FileStamp found = PlaceForeignDestination(task) ? FileStamp() : load.found.value(i);
        // Bytes the task's transfers did not leave there stay as they are,
        // and a finished download whose file another took the place of is
        // finished no more: it downloads anew beside that file.
        if (found.IsValid() && ClaimOn(task->DestinationStamp(), found) == FileClaim::Foreign) {
            MoveToFreeName(task, MoveReason::NotOwnFile);
            task->SetState(WebTaskState::Stopped);
            found = {};
        }
        int weight = ClaimWeight(task, found);
        // A file another row loaded before names goes to the row whose bytes
        // it holds; the other downloads anew into a file of its own.
        for (CWebTask* holder : m_destinations.Holders(task->DstFileName(), found.id)) {
            CWebTask* loser = weights.value(holder) >= weight ? task : holder;
            MoveToFreeName(loser, MoveReason::AnotherRowsFile);
            loser->SetState(WebTaskState::Stopped);
            weights[loser] = 0;
            if (loser == task) {
                found = {};
                weight = 0;
                break;
            }
        }
        weights.insert(task, weight);
        // A download an older build finished, which kept no stamp, and that
        // holds its file against the rows before it: the whole file there is
        // its own, unless a later row's stamp shows it is that row's.
        if (found.IsValid() && task->State() == WebTaskState::Done && !task->DestinationStamp().IsValid())
            task->SetDestinationStamp(found);
        if (m_hooks.signIn)
            task->SetSignIn(m_hooks.signIn);
        m_destinations.Place(task, task->DstFileName());
        m_destinations.SetFile(task, found.id);
        rows.push_back(Row{load.tasks[i], {}, {}});
    }
    if (rows.empty())
        return;
    // One insertion for the whole load: the list takes the rows at once.
    const int first = RowCount();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (Row& row : rows) {
        row.status = TaskStatusText(row.task.Get());
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

bool CDownloadQueue::PlaceForeignDestination(CWebTask* task)
{
    // A path written on another system ("C:\Users\bob\clip.flv") names
    // no place here, and taken as it stands it would land beside wherever the
    // program was started: the file goes to the download folder under its
    // own name, or a free one when a file or a row has that name.
    const QString path = task->DstFileName();
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString place = DownloadFolder() + MakeFileName(path.mid(cut + 1));
    if (QFileInfo::exists(place) || HoldsFile(place))
        place = FreeNameBeside(place);
    task->SetDstFileName(place);
    task->SetDownloadedSize(0);
    task->SetFileValidator({});
    task->SetDestinationStamp({});
    task->SetState(WebTaskState::Stopped);
    NoteMove(task, MoveReason::OtherSystemPath, path);
    return true;
}
