#include "framework/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

namespace {

// Rounded to the nearest pixel, as the dialog units were always rounded.
int Scale(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

QSize DialogBaseUnits(const QFont& font)
{
    // Measured over the alphabet rather than taken from the font's header,
    // which fonts fill in differently.
    static const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int width = (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
    return {std::max(1, width), std::max(1, metrics.height())};
}

QSize DialogUnitsToPixels(QSize units, const QFont& font)
{
    const QSize base = DialogBaseUnits(font);
    return {Scale(units.width(), base.width(), 4), Scale(units.height(), base.height(), 8)};
}

QRect DialogUnitsToPixels(const QRect& units, const QFont& font)
{
    const QSize base = DialogBaseUnits(font);
    return {Scale(units.x(), base.width(), 4), Scale(units.y(), base.height(), 8),
            Scale(units.width(), base.width(), 4), Scale(units.height(), base.height(), 8)};
}
