#pragma once

#include <QString>
#include <QtGlobal>

// Bytes one file name may hold on the filesystems we write to.
constexpr qsizetype kFileNameBytes = 255;

// The longest start of text whose UTF-8 form takes at most bytes, cut between
// two characters, never inside one; empty when bytes leaves no room.
QString CutToBytes(const QString& text, qsizetype bytes);
