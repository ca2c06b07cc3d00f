#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file list of a drag as one block: a 20-byte header (offset of the list,
// drop point x and y, non-client flag, wide-names flag; 32-bit little-endian)
// followed by the paths in UTF-16, each ended by a NUL, and a final NUL. An
// empty list is a 22-byte block that announces no files; our own drags carry
// it so that a drop can tell them from a drop of nothing.
inline const QString kFileDropMimeType = QStringLiteral("application/x-pallendo-file-drop");

QByteArray BuildFileDropBlock(const QStringList& paths);

// Appends the block's paths; false when the block is malformed (then nothing is appended).
bool ReadFileDropBlock(const QByteArray& block, QStringList* paths);
