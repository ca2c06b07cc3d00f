/*
 * Implements the timeline's pixel arithmetic. Zoom turns the content width into a 64-bit full
 * width, and the time/pixel mappings, the ruler scale and the marks all work from that full width
 * plus the scroll position. UpdateHorizontalScroll has to run after the full width changes, so
 * that position, maximum and the bar's unit agree. ScrollTo then maps a bar request back into
 * pixels through that unit. Doubles pass through Truncate before becoming integers, so
 * out-of-range values stay within qint64.
 */
#include "editor/TimeLineGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace timeline {

namespace {

// Far beyond any screen, yet with room for the small offsets added to it.
constexpr qint64 kPixelLimit = qint64(1) << 30;

qint64 Truncate(double v)
{
    // 4e18 lies below the qint64 maximum of about 9.2e18, so the cast after clamping cannot
    // overflow.
    constexpr double kLimit = 4.0e18;
    return static_cast<qint64>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

QString Padded(qint64 v, int digits) { return QString::number(v).rightJustified(digits, QLatin1Char('0')); }

} // namespace

qint64 FullWidth(int contentWidth, int zoom)
{
    if (contentWidth <= 0 || zoom <= 0)
        return 0;
    // Zoom is a percentage: width 800 at zoom 250 gives 800 * 250 / 100 = 2000 pixels. The product
    // is formed in 64 bits, so a large zoom does not overflow int.
    return qint64(contentWidth) * zoom / 100;
}

qint64 TimeToPixel(double t, double duration, qint64 fullWidth, qint64 scroll)
{
    if (duration <= 0.0 || fullWidth <= 0)
        return 0;
    // Pixels per second times t, less the scroll offset: 2000 pixels over 10 s is 200 px/s, so t =
    // 3 s with scroll 100 gives 600 - 100 = 500.
    return Truncate(static_cast<double>(fullWidth) / duration * t - static_cast<double>(scroll));
}

double PixelToTime(qint64 x, double duration, qint64 fullWidth, qint64 scroll)
{
    if (duration <= 0.0 || fullWidth <= 0)
        return 0.0;
    // Inverse of TimeToPixel: x = 500 with scroll 100 on the same axis gives 600 * 10 / 2000 = 3
    // s.
    return static_cast<double>(scroll + x) * duration / static_cast<double>(fullWidth);
}

int ClampToInt(qint64 v) { return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit)); }

int MaxZoom(double duration, double ticksPerSecond, int contentWidth)
{
    if (contentWidth <= 0)
        return 100;
    const qint64 ticks = Truncate(duration * ticksPerSecond);
    // A tick covers 5 pixels, so the full width must reach ticks * 5 pixels, which is ticks * 500
    // / contentWidth in percent; the + 1 makes up for the truncating division. For example, 60 s
    // at 100 ticks/s on 1000 pixels gives 6000 * 500 / 1000 + 1 = 3001.
    const qint64 zoom = ticks * 500 / contentWidth + 1;
    // The result never drops below 100, the zoom at which the whole duration fits the content
    // width.
    return static_cast<int>(std::clamp<qint64>(zoom, 100, std::numeric_limits<int>::max()));
}

void UpdateHorizontalScroll(HorizontalScroll& scroll, int contentWidth, qint64 fullWidth, bool keep)
{
    if (!keep)
        scroll.position = 0;
    if (contentWidth < fullWidth) {
        const qint64 maximum = fullWidth - contentWidth;
        // Keeping the view scales the old position by new maximum over old maximum, so the same
        // fraction of the range stays at the left edge. An old maximum of 0 leaves nothing to
        // scale.
        if (keep && scroll.maximum != 0)
            scroll.position = Truncate(static_cast<double>(scroll.position) * static_cast<double>(maximum) /
                                       static_cast<double>(scroll.maximum));
        scroll.maximum = maximum;
        // Each bar step stands for unit pixels, so the bar's range stays within kMaxBarRange. For
        // example, maximum 100000 gives unit 100000 / 32767 + 1 = 4 and range ceil(100000 / 4) =
        // 25000.
        if (maximum > kMaxBarRange) {
            scroll.unit = maximum / kMaxBarRange + 1;
            scroll.range = static_cast<int>(maximum / scroll.unit + (maximum % scroll.unit ? 1 : 0));
        } else {
            scroll.unit = 1;
            scroll.range = static_cast<int>(maximum);
        }
        scroll.position = std::clamp<qint64>(scroll.position, 0, scroll.maximum);
        scroll.enabled = true;
    } else {
        // The content fits, so a default-built value resets position, range and unit and disables
        // the bar.
        scroll = HorizontalScroll{};
    }
}

qint64 ScrolledPosition(qint64 position, int code, qint64 thumb, qint64 first, qint64 last)
{
    switch (code) {
    case SB_LINEUP: position -= 2; break;
    case SB_LINEDOWN: position += 2; break;
    case SB_PAGEUP: position -= 6; break;
    case SB_PAGEDOWN: position += 6; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = thumb; break;
    case SB_TOP: position = first; break;
    case SB_BOTTOM: position = last; break;
    default: break;
    }
    // Every request, unknown codes included, ends up clamped into first..last.
    return std::clamp<qint64>(position, first, last);
}

qint64 ScrollTo(const HorizontalScroll& scroll, int code, int thumb)
{
    // The bar reports steps, so thumb is multiplied by unit to get pixels.
    return ScrolledPosition(scroll.position, code, qint64(thumb) * scroll.unit, 0, scroll.maximum);
}

RulerScale ChooseRulerScale(double duration, qint64 fullWidth, int minSpacing)
{
    static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                                        3600, 7200, 18000, 36000, 86400};
    if (duration <= 0.0 || fullWidth <= 0)
        return {};
    const double pixelsPerSecond = static_cast<double>(fullWidth) / duration;
    double step = kSteps[std::size(kSteps) - 1];
    // Takes the first step, smallest upwards, whose label spacing reaches minSpacing. When none
    // does, the largest step stays.
    for (const double candidate : kSteps) {
        if (candidate * pixelsPerSecond >= minSpacing) {
            step = candidate;
            break;
        }
    }
    // Tenths show only when a tenth of the step spans at least 4 pixels: a 1 s step at 50 px/s
    // gives 5 pixels, so tenths are on.
    return {step, step / 10.0 * pixelsPerSecond >= 4.0};
}

RulerTick TickAt(qint64 k, bool tenths)
{
    // Multiples of 10 fall on label steps and multiples of 5 on the midpoints; the other ticks
    // exist only with tenths on.
    if (k % 10 == 0)
        return {10, 29};
    if (k % 5 == 0)
        return {8, 29};
    if (tenths)
        return {5, 28};
    return {0, 0};
}

QString FormatTime(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    // Example: 9045600 ms gives h = 2, m = 30, s = 45, d = 6, formatted "02:30:45.6". Negative
    // input was already raised to 0.
    const qint64 h = ms / 3600000;
    const qint64 m = ms % 3600000 / 60000;
    const qint64 s = ms % 60000 / 1000;
    const qint64 d = ms % 1000 / 100;
    QString text;
    if (h > 0)
        text = Padded(h, 2) + QLatin1Char(':');
    return text + Padded(m, 2) + QLatin1Char(':') + Padded(s, 2) + QLatin1Char('.') + QString::number(d);
}

std::vector<ButtonPlace> LayoutButtons(const std::vector<QSize>& sizes)
{
    std::vector<ButtonPlace> places;
    int bx = 8;
    for (const QSize& size : sizes) {
        const int w = size.width();
        const int h = size.height();
        // Each button is centred vertically in the marker track, and buttons run left to right
        // from x = 8 with 15-pixel gaps. A 16x16 first button gets image {8,7,24,23}, hot area
        // {4,3,30,29}, and the next button starts at 39.
        const int y0 = (kMarkerTrackHeight - h) / 2;
        places.push_back({{bx, y0, bx + w, y0 + h}, {bx - 4, y0 - 4, bx + w + 6, y0 + h + 6}});
        bx += w + 15;
    }
    return places;
}

} // namespace timeline
