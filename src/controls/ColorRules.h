#pragma once

#include <QColor>

#include <cstdint>

class QWidget;

// Colours as 0x00BBGGRR (red in the low byte). A top byte of 0xFF means that
// nothing is filled and the parent shows through.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr bool IsHollowColor(COLORREF c) { return (c >> 24) == 0xFF; }
constexpr COLORREF kHollowColor = 0xFF000000u;

QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

// The shading rules shared by the self-painted controls, per channel.
COLORREF Darken(COLORREF c, int k);
COLORREF Lighten(COLORREF c, int k);
COLORREF Grey(COLORREF c);
COLORREF Blend(COLORREF a, COLORREF b, double t);

// The system colours the controls shade from, taken from a widget's palette.
struct CSystemColors {
    COLORREF face;
    COLORREF shadow;
    COLORREF highlight;
    COLORREF windowText;

    static CSystemColors Of(const QWidget* widget);
};
