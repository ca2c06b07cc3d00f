#include "platform/WholeFile.h"

#include <QSaveFile>

bool WriteWholeFile(const QString& path, const std::function<bool(QIODevice& file)>& write,
                    QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(permissions)))
        return false;
    // What the write buffer still holds reaches the disk at the flush; a
    // failure there would be lost to the commit, which would put the cut
    // file in place of the whole one.
    if (!write(file) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    return WriteWholeFile(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}
