/*
 * Indexes each row's destination twice: by a key whose folder has its links followed, and by the
 * file's identity on disk, so rows naming one file are found together. Key resolves each folder
 * once and caches it in m_folders. Place records the key, SetFile the identity, and Forget removes
 * both using the row's entry in m_entries, which is why Place forgets first. Holders joins the
 * rows sharing the key with the rows sharing the identity whose own path still leads to that file.
 */
#include "web/DestinationIndex.h"

#include "web/WebTask.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Adds a slash only when the folder lacks one: "/" and "a" give "/a", "dl" and "a" give "dl/a".
QString Joined(const QString& folder, QStringView name)
{
    QString joined = folder;
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    joined += name;
    return joined;
}

} // namespace

QString CDestinationIndex::Key(const QString& path)
{
    if (path.isEmpty())
        return {};
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    // "a.mp4" has folder ".", "/a.mp4" has "/", and "dl/a.mp4" has "dl"; with no slash, mid(cut +
    // 1) keeps the whole name.
    const QString folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : path.left(cut));
    auto resolved = m_folders.constFind(folder);
    if (resolved == m_folders.cend())
        resolved = m_folders.insert(folder, ResolvedFolder(folder));
    return Joined(*resolved, QStringView(path).mid(cut + 1));
}

QString CDestinationIndex::ResolvedFolder(const QString& folder) const
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // canonicalFilePath is empty when the folder does not exist.
    QString real = QFileInfo(absolute).canonicalFilePath();
    if (!real.isEmpty())
        return real;
    // Not made yet: the nearest folder above it that is there, links
    // followed, and below it the rest as written, where nothing is yet that
    // could be a link.
    QString above = QDir::cleanPath(absolute);
    QString rest;
    // For "/home/u/new/sub" with only "/home/u" present, rest grows to "sub", then "new/sub", and
    // the result is the resolved "/home/u" joined with "new/sub".
    while (real.isEmpty()) {
        const qsizetype up = above.lastIndexOf(QLatin1Char('/'));
        if (up < 0)
            return QDir::cleanPath(absolute);
        rest = rest.isEmpty() ? above.mid(up + 1) : above.mid(up + 1) + QLatin1Char('/') + rest;
        above = up == 0 ? QStringLiteral("/") : above.left(up);
        real = QFileInfo(above).canonicalFilePath();
    }
    return Joined(real, rest);
}

void CDestinationIndex::Place(CWebTask* task, const QString& path)
{
    Forget(task);
    const QString key = Key(path);
    // An empty path gets no key, yet its entry is kept, so Contains still counts the row.
    if (!key.isEmpty())
        m_byKey.insert(key, task);
    m_entries.insert(task, Entry{key, {}});
}

void CDestinationIndex::SetFile(CWebTask* task, FileId id)
{
    const auto entry = m_entries.find(task);
    // A row never placed, or an identity unchanged, leaves the index as it is.
    if (entry == m_entries.end() || entry->file == id)
        return;
    if (entry->file.IsValid())
        m_byFile.remove(entry->file, task);
    entry->file = id;
    if (id.IsValid())
        m_byFile.insert(id, task);
}

void CDestinationIndex::Forget(CWebTask* task)
{
    const auto entry = m_entries.constFind(task);
    if (entry == m_entries.cend())
        return;
    m_byKey.remove(entry->key, task);
    if (entry->file.IsValid())
        m_byFile.remove(entry->file, task);
    m_entries.erase(entry);
}

void CDestinationIndex::Clear()
{
    m_byKey.clear();
    m_byFile.clear();
    m_entries.clear();
}

QList<CWebTask*> CDestinationIndex::Holders(const QString& path, FileId file)
{
    QList<CWebTask*> holders = m_byKey.values(Key(path));
    if (!file.IsValid())
        return holders;
    for (CWebTask* task : m_byFile.values(file))
        if (!holders.contains(task) && StampOf(task->DstFileName()).id == file)
            holders << task;
    return holders;
}
