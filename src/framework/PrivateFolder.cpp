#include "framework/PrivateFolder.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ours and closed to everyone else; a folder of ours that others may enter
// (a umask or an earlier version) is closed first.
bool IsPrivateFolderOfOurs(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (ours && (info.st_mode & 077) != 0)
        ours = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ours;
}

} // namespace

QString PrivateTempFolder(const QString& name, bool* named)
{
    if (named)
        *named = false;
    // A temporary folder that does not exist gives no path at all, and
    // the name alone would land in the root folder.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return {};
    const QString base = temp + QLatin1Char('/') + name;
    const QByteArray path = QFile::encodeName(base);
    if ((::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) && IsPrivateFolderOfOurs(path)) {
        if (named)
            *named = true;
        return WithTrailingSlash(base);
    }
    // The name is taken by someone else: a folder made now is ours for sure.
    QByteArray pattern = path + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return WithTrailingSlash(QFile::decodeName(pattern));
}
