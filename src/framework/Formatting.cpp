#include "framework/Formatting.h"

#include <algorithm>
#include <cmath>

QString IntToString(int value)
{
    return QString::number(value);
}

QString IntToStringPadded(int value, int digits)
{
    QString text = IntToString(value);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return text;
}

QString DoubleToString(double value, int decimals, bool dropZeroDecimals)
{
    if (decimals < 0)
        decimals = 0;
    if (dropZeroDecimals) {
        // Rounded in double: a 32-bit scale overflows above nine decimals or for
        // large values, and the result for ordinary values is the same.
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::trunc(value * scale + (value < 0 ? -0.5 : 0.5));
        const double scaled = rounded / scale;
        if (std::fabs(scaled - std::trunc(scaled)) < 1e-10)
            return QString::asprintf("%0.0f", value);
    }
    switch (decimals) {
    case 0: return QString::asprintf("%0.0f", value);
    case 1: return QString::asprintf("%0.1f", value);
    default:
        if (decimals <= 9)
            return QString::asprintf("%0.2f", value);
        return QString::asprintf("%f", value);
    }
}

QString FormatTimecode(int ms)
{
    const int t = ms < 0 ? 0 : ms;
    return IntToStringPadded(t / 3600000, 2) + QLatin1Char(':') + IntToStringPadded(t % 3600000 / 60000, 2) +
           QLatin1Char(':') + IntToStringPadded(t % 60000 / 1000, 2) + QLatin1Char('.') +
           IntToStringPadded(t % 1000, 3);
}

namespace {

QString Padded(qint64 value, int digits)
{
    QString text = QString::number(value);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return text;
}

} // namespace

QString FormatDuration(qint64 ms, bool showMs, bool alwaysHours)
{
    const qint64 t = ms < 0 ? 0 : ms;
    const qint64 s = t / 1000;
    const qint64 rest = t - 1000 * s;
    const qint64 days = s / 86400;
    const qint64 hours = s / 3600 - 24 * days;
    const qint64 minutes = s / 60 - 60 * (s / 3600);
    const qint64 seconds = s % 60;

    QString text;
    if (days > 0)
        text += QString::number(days) + QLatin1Char(':');
    // With days in front the hour field always stands, or 1 day and 65 s
    // would read as one hour and one minute.
    if (alwaysHours || days > 0 || hours > 9)
        text += Padded(hours, 2) + QLatin1Char(':');
    else if (hours > 0)
        text += QLatin1Char('0') + QString::number(hours) + QLatin1Char(':');
    text += Padded(minutes, 2) + QLatin1Char(':') + Padded(seconds, 2);
    if (showMs)
        text += QLatin1Char('.') + Padded(rest, 3);
    return text;
}

QString ElidePath(const QString& path, int maxChars)
{
    if (path.size() <= maxChars)
        return path;
    if (maxChars < 2)
        return QString(std::max(maxChars, 0), QChar(0x2026));
    const int room = maxChars - 1;
    // The file name with its slash goes at the end; the start of the path
    // keeps a few characters of its own however long the name is.
    const int name = static_cast<int>(path.size() - path.lastIndexOf(QLatin1Char('/')));
    const int minHead = std::min(10, room / 2);
    int head = room - std::min(name, room - minHead);
    int tail = room - head;
    // Never half a character outside the basic plane.
    if (head > 0 && path.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && path.at(path.size() - tail).isLowSurrogate())
        --tail;
    return path.left(head) + QChar(0x2026) + path.right(tail);
}
