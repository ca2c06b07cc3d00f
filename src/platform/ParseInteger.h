#pragma once

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <type_traits>

// Written in full here, so that every folder, the engine's profile files
// among them, reads numbers by one rule.

// Reads a whole decimal integer: blanks around it, an optional sign and digits
// (with a locale, that locale's digits, signs and group separators). False,
// with the value untouched, for an empty text, anything else in it, or a
// number that does not fit 64 bits.
inline bool ParseInteger(QStringView text, qint64& out, const QLocale* locale = nullptr)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const qint64 value = locale ? locale->toLongLong(trimmed, &ok) : trimmed.toLongLong(&ok, 10);
    if (!ok)
        return false;
    out = value;
    return true;
}

// The same for an unsigned 64-bit number (a name the system gives a thing,
// not an amount): digits alone, no sign, no locale.
inline bool ParseInteger(QStringView text, quint64& out)
{
    const QStringView trimmed = text.trimmed();
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (trimmed.isEmpty() || !std::all_of(trimmed.begin(), trimmed.end(), digit))
        return false;
    bool ok = false;
    const quint64 value = trimmed.toULongLong(&ok, 10);
    if (!ok)
        return false;
    out = value;
    return true;
}

// The same for a narrower type: a number that does not fit T is refused
// like junk, never wrapped or clamped. Each caller checks its own range.
template <class T>
bool ParseInteger(QStringView text, T& out, const QLocale* locale = nullptr)
{
    static_assert(std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) < sizeof(qint64),
                  "a signed type narrower than 64 bits");
    qint64 value = 0;
    if (!ParseInteger(text, value, locale) || value < std::numeric_limits<T>::min() ||
        value > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(value);
    return true;
}
