#include "web/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FileStamp FromStat(const struct stat& info, bool writing)
{
    if (!S_ISREG(info.st_mode))
        return {};
    FileStamp stamp;
    stamp.id = {quint64(info.st_dev), quint64(info.st_ino)};
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.writing = writing;
    return stamp;
}

} // namespace

size_t qHash(const FileId& id, size_t seed) noexcept { return qHashMulti(seed, id.device, id.inode); }

FileStamp StampOf(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return FromStat(info, false);
}

FileStamp StampOf(int fd, bool writing)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return FromStat(info, writing);
}

FileClaim ClaimOn(const FileStamp& recorded, const FileStamp& now)
{
    if (!now.IsValid())
        return FileClaim::NoFile;
    if (!recorded.IsValid())
        return FileClaim::Unproven;
    if (recorded.Matches(now))
        return FileClaim::Own;
    // A drive mounted again may come back under another device number: the
    // same file on it, as far as its inode, size and time tell, is not known
    // for the task's own, but nothing shows it is another either.
    const bool sameInode = recorded.id.inode == now.id.inode;
    if (sameInode && recorded.size == now.size && recorded.modifiedNs == now.modifiedNs)
        return FileClaim::Unproven;
    // The program ended while the file was written: it may have grown past
    // the stamp, in place, by the pieces that followed it.
    if (recorded.writing && sameInode && now.size >= recorded.size && now.modifiedNs >= recorded.modifiedNs)
        return FileClaim::Unproven;
    return FileClaim::Foreign;
}
