#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Playlist files in the m3u form, plain and extended ("#EXTM3U", "#EXTINF").
// A line that names an address with a scheme other than file is an entry as
// written; the player never fetches it.

// One entry as read: the path to open, the title (the entry's own, else the
// file name the path ends in) and the duration in seconds, -1 when the list
// gives none or one of more milliseconds than 64 bits hold.
struct CM3uEntry {
    QString path;
    QString title;
    qint64 seconds = -1;
    bool titled = false; // the title is the list's own (#EXTINF), not the file name
};

// One entry to write.
struct CM3uItem {
    QString path;
    QString author;
    QString title;
    qint64 durationMs = 0; // written in whole seconds, truncated toward zero; negative (unknown) as -1
};

// True when the file starts with the "#EXTM3U" header (any case, blanks
// around it ignored), or when it is named *.m3u and is below 512 KiB.
bool IsPlaylistFile(const QString& path);

// The entries of the playlist at path, in file order. Relative entries are
// found beside the playlist when they exist there. False when the file cannot
// be read.
bool ReadM3u(const QString& path, QList<CM3uEntry>& entries);

// The entries of playlist text already read (folder ends in a slash).
QList<CM3uEntry> ParseM3u(const QString& text, const QString& folder);

// The file's text: by its byte-order mark when it has one; else UTF-8 when
// it is valid UTF-8 or the name ends in .m3u8, else the locale's legacy encoding,
// or Windows' Western code page under a UTF-8 locale.
QString DecodeM3u(const QByteArray& bytes, const QString& path);

// Writes the extended form in UTF-8 with CR LF line ends, replacing the file whole;
// false when it cannot be written (the old file then stays as it was).
bool WriteM3u(const QString& path, const QList<CM3uItem>& items);
