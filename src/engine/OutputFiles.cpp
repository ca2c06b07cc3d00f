/*
 * Names, spots and clears the hidden working files a run writes beside its target. WorkingFileName
 * puts the process id into each name, and RemoveStaleWorkingFiles reads that id back through the
 * same marker and suffix. It deletes a file only when IsOurProcessRunning finds that id gone, so
 * both must agree on the name's shape. IsSameFile tells whether two paths reach one file.
 */
#include "engine/OutputFiles.h"

#include "engine/EngineLog.h"
#include "platform/FileNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMarker = QStringLiteral(".pallendo-");
const QString kSuffix = QStringLiteral(".part");

QString ExecutableOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

} // namespace

QString WorkingFileName(const QString& target)
{
    const QFileInfo info(target);
    const QString tail = kMarker + QString::number(qint64(::getpid())) + kSuffix;
    QString name = info.fileName();
    // The leading dot takes one byte and the tail takes the rest; both are counted in UTF-8 bytes,
    // as the limit is.
    const qsizetype room = kFileNameBytes - 1 - tail.toUtf8().size();
    if (name.toUtf8().size() > room) {
        // A name that leaves no room for the marker is cut on a letter and
        // keeps a trace of the whole name, so two such names stay apart.
        const QString trace = QLatin1Char('~') + QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
        // The trace is '~' plus 8 hex digits, 9 ASCII bytes, so the cut name plus trace fills room
        // exactly.
        name = CutToBytes(name, room - trace.size()) + trace;
    }
    return info.absoluteDir().filePath(QLatin1Char('.') + name + tail);
}

bool IsOurProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == qint64(::getpid()))
        return true;
    // Signal 0 only probes; EPERM means the process exists under another user, so it still counts
    // as alive.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // An id the system gave again to another program counts as gone.
    const QString theirs = ExecutableOf(pid);
    // An unreadable exe link counts as running, so its file is kept.
    return theirs.isEmpty() || theirs == ExecutableOf(qint64(::getpid()));
}

int RemoveStaleWorkingFiles(const QString& folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.pallendo-(\\d+)\\.part$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name);
        // The current process's own files are never removed, since its id always counts as
        // running.
        if (!match.hasMatch() || IsOurProcessRunning(match.captured(1).toLongLong()))
            continue;
        if (QFile::remove(dir.filePath(name))) {
            EngineLog(QStringLiteral("removed %1, left by a run that ended early").arg(dir.filePath(name)));
            ++removed;
        }
    }
    return removed;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // Equal device and inode mean one file, even through links or differently spelled paths.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
