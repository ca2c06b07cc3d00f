#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

class QIODevice;

// Writes a file through one beside it that takes its place only once the
// whole of it is on the disk: a write that fails (a full disk, a folder that
// cannot be written) leaves the old file as it was and no file beside it.
// write puts the content into the device it is given and says whether it
// could; permissions, when given, are the new file's.
bool WriteWholeFile(const QString& path, const std::function<bool(QIODevice& file)>& write,
                    QFileDevice::Permissions permissions = {});
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
