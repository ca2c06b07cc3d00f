/*
 * Gives the desktop's standard folders, or those of a replacement set with SetFolders. It also
 * builds folder texts, finds the nearest folder that still exists, and makes nameless temporary
 * files. Get maps each StandardFolder to a QStandardPaths location and creates the folder or
 * checks that it exists.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class CDesktopFolders final : public IFolders {
public:
    QString Get(StandardFolder folder, bool create) override
    {
        QString path = QStandardPaths::writableLocation(Location(folder));
        if (path.isEmpty())
            return {};
        // mkpath also makes any missing parent folders.
        if (create && !QDir().mkpath(path))
            return {};
        // Without create, a folder the desktop names but that is not there gives empty.
        if (!create && !QDir(path).exists())
            return {};
        return WithTrailingSlash(path);
    }

private:
    static QStandardPaths::StandardLocation Location(StandardFolder folder)
    {
        switch (folder) {
        case StandardFolder::Pictures: return QStandardPaths::PicturesLocation;
        case StandardFolder::Videos: return QStandardPaths::MoviesLocation;
        case StandardFolder::AppData: return QStandardPaths::AppDataLocation;
        case StandardFolder::LocalData: return QStandardPaths::AppLocalDataLocation;
        }
        // This is reached only for a value outside the enumerators.
        return QStandardPaths::AppLocalDataLocation;
    }
};

CDesktopFolders s_desktopFolders;
IFolders* s_folders = nullptr;

} // namespace

IFolders& Folders() { return s_folders ? *s_folders : s_desktopFolders; }

void SetFolders(IFolders* folders) { s_folders = folders; }

QString WithTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString NearestExistingFolder(QString folder)
{
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        // The path of a root is the root itself, so the climb ends instead of looping.
        if (up == folder)
            return QString();
        folder = up;
    }
    return folder;
}

int OpenNamelessFile(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QDir::tempPath() : folder);
    int fd = -1;
    do {
        // O_TMPFILE makes an unlinked file inside the folder. The call is retried when a signal
        // interrupts it.
        fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
