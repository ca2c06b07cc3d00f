#pragma once

#include "web/FileStamp.h"

#include <QHash>
#include <QList>
#include <QString>

class CWebTask;

// The destinations of a queue's rows, told apart by the file they name
// rather than by their text: "dl/a.mp4", "dl/./a.mp4", "dl//a.mp4" and
// "dlink/a.mp4" (dlink a link to dl) are one file, and so is any path that
// leads to a file a row's destination names (a hard link, a mount), by the
// file's identity on the disk. Each lookup and change costs the same however
// many rows there are.
class CDestinationIndex {
public:
    // The text one file's paths share: the folder with its links followed
    // (the nearest folder that exists, for one not made yet) and the name as
    // it stands, since a name's bytes are the file on this system. A folder
    // is resolved once, for the speed of a long queue's open: a link made or
    // changed later is seen here by the next queue, and meanwhile by the
    // transfer that opens the file (CDestinationHold), which never writes a
    // file another one writes.
    QString Key(const QString& path);

    // A row's destination, set anew: the identity of its file is known again
    // only once told (SetFile).
    void Place(CWebTask* task, const QString& path);
    // Whether the task is a row's (placed and not forgotten).
    bool Contains(const CWebTask* task) const { return m_entries.contains(task); }
    // The file the row's destination named when last seen (invalid: none).
    void SetFile(CWebTask* task, FileId id);
    void Forget(CWebTask* task);
    void Clear();

    // The rows whose destination is the file path names; file is that
    // file's identity when it exists (its stat already taken), else
    // invalid. A row found by identity alone is counted while its own path
    // still leads to that file.
    QList<CWebTask*> Holders(const QString& path, FileId file);

private:
    struct Entry {
        QString key;
        FileId file;
    };
    QString ResolvedFolder(const QString& folder) const;

    QHash<QString, QString> m_folders; // as written -> resolved
    QMultiHash<QString, CWebTask*> m_byKey;
    QMultiHash<FileId, CWebTask*> m_byFile;
    QHash<const CWebTask*, Entry> m_entries;
};
