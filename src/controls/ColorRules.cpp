#include "controls/ColorRules.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// ch * num / den rounded to the nearest integer, halves away from zero (all values >= 0).
int RoundedRatio(int ch, int num, int den) { return (2 * ch * num + den) / (2 * den); }

template <typename F>
COLORREF PerChannel(COLORREF c, F f)
{
    return RGB(f(GetRValue(c)), f(GetGValue(c)), f(GetBValue(c)));
}

// The face a control stands on. A skin's sheet gives the window it styles a
// face of its own, which its children's palettes never hear of: the nearest
// window whose palette names a face has the one that shows.
QColor StandingFace(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->palette().isBrushSet(QPalette::Active, QPalette::Window))
            return w->palette().color(QPalette::Window);
    }
    return widget->palette().color(QPalette::Button);
}

} // namespace

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

COLORREF Darken(COLORREF c, int k)
{
    k = std::clamp(k, 0, 255);
    return PerChannel(c, [k](int ch) { return RoundedRatio(ch, 255 - k, 255); });
}

COLORREF Lighten(COLORREF c, int k)
{
    k = std::clamp(k, 0, 255);
    return PerChannel(c, [k](int ch) { return ch + RoundedRatio(255 - ch, k, 255); });
}

COLORREF Grey(COLORREF c)
{
    // ch * 0.7 + 168 * 0.3 in tenths, so that whole results are not lost to rounding.
    return PerChannel(c, [](int ch) { return std::min((ch * 7 + 504) / 10, 255); });
}

COLORREF Blend(COLORREF a, COLORREF b, double t)
{
    auto mix = [t](int x, int y) {
        const double v = x * t + y * (1.0 - t) + 1e-9;
        return std::min(static_cast<int>(v), 255);
    };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

CSystemColors CSystemColors::Of(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    const QColor face = widget ? StandingFace(widget) : palette.color(QPalette::Button);
    return {FromQColor(face), FromQColor(palette.color(QPalette::Dark)),
            FromQColor(palette.color(QPalette::Light)), FromQColor(palette.color(QPalette::WindowText))};
}
