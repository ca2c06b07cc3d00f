/*
 * Draws filled rectangles, one-pixel frames, lines and gradients with a QPainter, following the
 * window system's pixel rules. Every shape except the line ends up in the rectangle fill, which
 * skips empty rectangles. The sized overload first turns negative widths and heights around.
 * Gradients are built from one-pixel strips whose colours come from mixing each channel in a
 * straight line.
 */
#include "controls/PaintHelpers.h"

#include <QPainter>

#include <cstdlib>
#include <utility>

namespace paint {

namespace {

// Each channel moves i/n of the way from `from` to `to`, using integer division, so i = 0 gives
// `from` and i = n gives `to`; for example red 0 to 255 with i = 1 and n = 2 gives 127. n must not
// be zero, and the gradient callers always pass at least 1.
COLORREF Mix(COLORREF from, COLORREF to, int i, int n)
{
    auto ch = [i, n](int a, int b) { return a + (b - a) * i / n; };
    return RGB(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
               ch(GetBValue(from), GetBValue(to)));
}

} // namespace

void FillRect(QPainter& p, const CWinRect& r, COLORREF c)
{
    // Right and bottom are exclusive, so a rectangle of zero width or height draws nothing, and so
    // does an inverted one.
    if (r.right > r.left && r.bottom > r.top)
        p.fillRect(r.ToQRect(), ToQColor(c));
}

void FillRect(QPainter& p, int x, int y, int w, int h, COLORREF c)
{
    // Negative sizes grow the other way, as with the window system's solid fills.
    CWinRect r{x, y, x + w, y + h};
    // Example: x = 10 and w = -3 give left 10 and right 7, which swap to 7..10 and fill columns 7,
    // 8 and 9.
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    FillRect(p, r, c);
}

void Frame3d(QPainter& p, const CWinRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int w = r.Width();
    const int h = r.Height();
    // The top row stops one pixel short of the right edge, and the left column stops one short of
    // the bottom. The bottom and right lines are drawn with negative sizes from the exclusive
    // edges, so they land on column right-1 and row bottom-1.
    FillRect(p, r.left, r.top, w - 1, 1, topLeft);
    FillRect(p, r.left, r.top, 1, h - 1, topLeft);
    FillRect(p, r.left + w, r.top, -1, h, bottomRight);
    FillRect(p, r.left, r.top + h, w, -1, bottomRight);
}

// This is the integer Bresenham walk. The loop stops on reaching (x1, y1) before plotting it, so
// the end point is left out, and a line whose ends are the same point draws nothing.
void Line(QPainter& p, int x0, int y0, int x1, int y1, COLORREF c)
{
    const QColor colour = ToQColor(c);
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        p.fillRect(x0, y0, 1, 1, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void HorizontalGradient(QPainter& p, const CWinRect& r, COLORREF from, COLORREF to)
{
    // The divisor is n-1, so the first column gets exactly `from` and the last gets exactly `to`;
    // a one-pixel strip uses divisor 1 instead of 0. With width 5, the columns are mixed 0, 1/4,
    // 2/4, 3/4 and 4/4 of the way. A width of zero or less draws nothing.
    const int n = r.Width();
    for (int i = 0; i < n; ++i)
        FillRect(p, r.left + i, r.top, 1, r.Height(), Mix(from, to, i, n > 1 ? n - 1 : 1));
}

void VerticalGradient(QPainter& p, const CWinRect& r, COLORREF from, COLORREF to)
{
    const int n = r.Height();
    for (int i = 0; i < n; ++i)
        FillRect(p, r.left, r.top + i, r.Width(), 1, Mix(from, to, i, n > 1 ? n - 1 : 1));
}

} // namespace paint
