/*
 * Gives Google Test PrintTo overloads, so that failed expectations show Qt strings, byte arrays,
 * string lists and URLs as readable text.
 */
#pragma once

// Lets test failures show Qt values as text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '{';
    // A list prints as {"a", "b"}: only the first item has no comma before its quote.
    for (qsizetype i = 0; i < value.size(); ++i)
        *os << (i ? ", \"" : "\"") << value[i].toStdString() << '"';
    *os << '}';
}
inline void PrintTo(const QUrl& value, std::ostream* os) { *os << value.toString().toStdString(); }
