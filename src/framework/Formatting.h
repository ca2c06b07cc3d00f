#pragma once

#include <QString>

// Number and time texts shared by every window. All are locale-free, so a
// text looks the same whatever the desktop's language.

// "%i": decimal, "-" in front of negative values.
QString IntToString(int value);
// IntToString with "0" put in front until the text has at least digits characters.
QString IntToStringPadded(int value, int digits);
// With dropZeroDecimals, a value that rounds to a whole number at the given
// decimals is written without any ("25", "3"); otherwise 0 decimals give
// "%0.0f", 1 gives "%0.1f", 2 to 9 give "%0.2f" and more give "%f".
QString DoubleToString(double value, int decimals, bool dropZeroDecimals);
// HH:MM:SS.mmm; hours are not wrapped at 24, negative times count as 0.
QString FormatTimecode(int ms);
// [days:][hh:]mm:ss[.mmm]; hours appear when set, when not zero or when there are days.
QString FormatDuration(qint64 ms, bool showMs, bool alwaysHours);
// A path in at most maxChars characters: a longer one keeps its start and its
// end, the file name first of all, with "…" between them.
QString ElidePath(const QString& path, int maxChars);
