#include "framework/FileSize.h"

#include <QDir>
#include <QFileInfo>

qint64 QueryFileSize(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    // Here a name may hold '*' or '?' itself: an entry of that very name is
    // the one asked for, not the first of those the pattern also matches.
    if (info.exists())
        return info.isFile() ? info.size() : 0;
    const QString name = info.fileName();
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        // Names match without regard to case, and in name order so that the
        // first match does not depend on the file system.
        const QFileInfoList found = QDir(info.path()).entryInfoList(
            {name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (found.isEmpty())
            return 0;
        return found.first().isFile() ? found.first().size() : 0;
    }
    return 0;
}
