#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

// A file on the disk itself, whatever path or link leads to it.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;

    bool IsValid() const { return inode != 0; }
    friend bool operator==(const FileId& a, const FileId& b) = default;
};
size_t qHash(const FileId& id, size_t seed = 0) noexcept;

// A file as it stood at one moment: the file itself, its size and the time
// it was last written, to the nanosecond. A download keeps the stamp its
// transfer left on its destination, and takes the file at that path for its
// own only while the file still bears it: a file of the same name and length
// put there since is another file.
struct FileStamp {
    FileId id;
    qint64 size = -1; // -1: no file
    qint64 modifiedNs = 0;
    // Taken while the transfer went on writing: pieces may have followed it.
    bool writing = false;

    bool IsValid() const { return size >= 0; }
    // The same file, unchanged since the other stamp.
    bool Matches(const FileStamp& other) const
    {
        return IsValid() && other.IsValid() && id == other.id && size == other.size && modifiedNs == other.modifiedNs;
    }
};

// The regular file path names now, links followed; not valid when there is
// none.
FileStamp StampOf(const QString& path);
// The file open as fd.
FileStamp StampOf(int fd, bool writing);

// How the file at a download's destination stands to the stamp the task's
// own transfers left there.
enum class FileClaim {
    NoFile,   // nothing there
    Own,      // the file as the task's transfers left it
    Unproven, // nothing shows it is another: no stamp (a queue of an older
              // build), one taken while pieces still followed, or the same
              // file on a drive that came back under another device number
    Foreign,  // another file, or the task's file changed since by someone else
};
FileClaim ClaimOn(const FileStamp& recorded, const FileStamp& now);
