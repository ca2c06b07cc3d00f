#include "web/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DestinationKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return DestinationKind::File;
    if (S_ISDIR(mode))
        return DestinationKind::Folder;
    if (S_ISFIFO(mode))
        return DestinationKind::Pipe;
    if (S_ISSOCK(mode))
        return DestinationKind::Socket;
    return DestinationKind::Device;
}

// Why an open failed: what took the file's place, when that was it.
RegularFileOpen Failed(const QByteArray& name, int error)
{
    RegularFileOpen failed;
    failed.error = error;
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        failed.kind = KindOf(info.st_mode);
    return failed;
}

} // namespace

DestinationKind KindAt(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return DestinationKind::Missing;
    return KindOf(info.st_mode);
}

RegularFileOpen OpenRegularFile(const QString& path, int access, bool create)
{
    const QByteArray name = QFile::encodeName(path);
    // Without waiting: a pipe that took the file's place meanwhile answers at
    // once, and is refused below.
    const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    RegularFileOpen opened;
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            opened.kind = KindOf(info.st_mode);
            return opened;
        }
        opened.fd = ::open(name.constData(), flags);
    } else if (errno == ENOENT && create) {
        // Made here only when nothing is there, so that the open knows
        // whether the file is its own making.
        opened.fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
        opened.created = opened.fd >= 0;
        if (opened.fd < 0 && errno == EEXIST)
            opened.fd = ::open(name.constData(), flags);
    } else {
        return Failed(name, errno);
    }
    if (opened.fd < 0)
        return Failed(name, errno);
    const bool looked = ::fstat(opened.fd, &info) == 0;
    if (!looked || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(opened.fd);
        RegularFileOpen refused;
        if (looked)
            refused.kind = KindOf(info.st_mode);
        else
            refused.error = error;
        return refused;
    }
    opened.kind = DestinationKind::File;
    // Its reads and writes wait as a file's do.
    ::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
    return opened;
}
