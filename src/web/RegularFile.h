#pragma once

#include <QString>

// What stands at a download's destination.
enum class DestinationKind { Missing, File, Folder, Pipe, Device, Socket };

// What path names now, links followed; never opens it.
DestinationKind KindAt(const QString& path);

// The outcome of OpenRegularFile.
struct RegularFileOpen {
    int fd = -1;          // -1 when nothing was opened
    bool created = false; // this open made the file
    // What stood there instead of a file, when that refused it.
    DestinationKind kind = DestinationKind::Missing;
    int error = 0; // errno of an open that failed
};

// Opens the regular file path names without ever waiting on what is no
// file: a named pipe opened to write waits for a reader, a device for its
// hardware. What the path names is looked at before it is opened, and again
// once open (opened without waiting), should something else have taken its
// place meanwhile; anything but a regular file is refused, its kind said.
// access is O_RDONLY, O_WRONLY or O_RDWR; create makes a missing file.
RegularFileOpen OpenRegularFile(const QString& path, int access, bool create);
