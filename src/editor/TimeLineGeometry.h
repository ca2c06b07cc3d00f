#pragma once

#include "controls/SliderModel.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

// The arithmetic of the timeline's window: layout, the mapping between edited
// time and pixels, scrolling, zoom and the ruler. Pixel positions of the full
// width are 64-bit, so hours of media at the largest zoom stay exact.
namespace timeline {

// A pixel position from a computed one, cut towards zero and kept within range for any duration.
inline qint64 Trunc(double v) { return static_cast<qint64>(std::trunc(std::clamp(v, -4.0e18, 4.0e18))); }

constexpr int kMarkerTrackHeight = 30;
constexpr int kClipTrackHeight = 142;
constexpr int kDefaultTrackHeight = 20;
// Every track keeps a header column of this width at its left.
constexpr int kHeaderWidth = (kMarkerTrackHeight + 1) * 3;
// The scroll bar's range stays within the positions its thumb can report.
constexpr qint64 kMaxBarRange = 32767;

// Scroll-bar requests, with the classic values.
enum ScrollCode {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
};

inline int ContentWidth(int clientWidth) { return clientWidth - kHeaderWidth - 21; }
// The content's left edge in client coordinates.
constexpr int kContentLeft = kHeaderWidth + 2;

// Width in pixels of the whole edited duration at a zoom in percent.
qint64 FullWidth(int contentWidth, int zoom);
// Pixel of edited time t relative to the content's left edge (truncated).
qint64 TimeToPixel(double t, double duration, qint64 fullWidth, qint64 scroll);
// Edited time under pixel x relative to the content's left edge (not truncated).
double PixelToTime(qint64 x, double duration, qint64 fullWidth, qint64 scroll);
// Clamps a 64-bit pixel into what a painter can take.
int ClampToInt(qint64 v);

// The zoom at which one ruler tick (5 pixels) spans 1 / ticksPerSecond seconds.
int MaxZoom(double duration, double ticksPerSecond, int contentWidth);

struct HorizontalScroll {
    qint64 position = 0;
    qint64 maximum = 0;
    qint64 unit = 1;   // pixels per scroll-bar step
    int range = 0;     // the bar runs 0 .. range
    bool enabled = false;

    int Box() const { return static_cast<int>(position / unit); }
};

// Recomputes the range for a new full width; keep holds the view at the same
// relative place, otherwise it goes back to the left.
void UpdateHorizontalScroll(HorizontalScroll& scroll, int contentWidth, qint64 fullWidth, bool keep);
// The position a scroll-bar request leads to from position, clamped to first
// .. last: a line is 2 pixels, a page 6; thumb is the thumb's place in pixels.
qint64 ScrolledPosition(qint64 position, int code, qint64 thumb, qint64 first, qint64 last);
// The position a scroll-bar request leads to, clamped to 0 .. maximum.
qint64 ScrollTo(const HorizontalScroll& scroll, int code, int thumb);

// The ruler at round times: a label and a long tick every `labelSeconds`
// (0.1 s, 0.2, 0.5, 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1 h...),
// the smallest step whose labels stand at least minSpacing pixels apart; a
// middle tick halfway, and small ticks at every tenth while those keep 4
// pixels apart.
struct RulerScale {
    double labelSeconds = 0.0; // 0: no media, the start is labelled alone
    bool tenths = false;
};
RulerScale ChooseRulerScale(double duration, qint64 fullWidth, int minSpacing);
// A tick's length in pixels (0 for none) and its lowest row relative to the
// track's top; k counts tenths of a label step from the start.
struct RulerTick {
    int length;
    int bottom;
};
RulerTick TickAt(qint64 k, bool tenths);
// "mm:ss.d", with "hh:" in front from one hour on.
QString FormatTime(qint64 ms);

// Places of the ruler track's header buttons, in client coordinates: the
// image and the larger rectangle that reacts to the mouse.
struct ButtonPlace {
    CWinRect image;
    CWinRect hot;
};
std::vector<ButtonPlace> LayoutButtons(const std::vector<QSize>& sizes);

// The 6-pixel mark of a marker or cut region at pixel x of the content.
inline CWinRect MarkRect(int contentLeft, qint64 x, int top)
{
    const int cx = ClampToInt(contentLeft + x);
    return {cx - 3, top, cx + 3, top + 6};
}
// The 4-pixel grip of a selection edge at pixel x of the content.
inline CWinRect EdgeRect(int contentLeft, qint64 x, int top, int bottom)
{
    const int cx = ClampToInt(contentLeft + x);
    return {cx - 2, top, cx + 2, bottom};
}

} // namespace timeline
