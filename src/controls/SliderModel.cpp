/*
 * Implements the slider value model and the pixel layouts of the seek, volume and image sliders.
 * The model keeps its range ordered and clamps a new selection into it. After each range,
 * selection or restriction change it runs the current position through the position rule again.
 * Each layout is a plain value built from a client size and settings. XOf (or Thumb) scales a
 * value into pixels against the model's span, and ValueAt scales a pixel back into a value for
 * mouse hits.
 */
#include "controls/SliderModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Computed in 64 bits, so a range from INT32_MIN to INT32_MAX does not overflow. The result is
// held to 1..INT32_MAX; an empty range such as 5..5 gives 1, which keeps every later divisor
// nonzero.
int SpanOf(int minimum, int maximum)
{
    const long long span = static_cast<long long>(maximum) - minimum;
    return span < 1 ? 1 : static_cast<int>(std::min<long long>(span, 0x7FFFFFFF));
}

// trunc(a * b / c) without overflowing; c is never 0 here.
int MulDivTrunc(long long a, long long b, long long c)
{
    return static_cast<int>(std::trunc(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c)));
}

} // namespace

int CSliderPositionModel::Span() const { return SpanOf(m_min, m_max); }

int CSliderPositionModel::ApplyPositionRule(int v) const
{
    // Clamp lets the low bound win, so if the selection is reversed the position lands on
    // SelStart.
    return m_restrict ? Clamp(v, m_selStart, m_selEnd) : Clamp(v, m_min, m_max);
}

void CSliderPositionModel::SetRange(int a, int b)
{
    m_min = std::min(a, b);
    m_max = std::max(a, b);
    // The selection is only narrowed into the new range, not reordered; SetPos then moves the
    // position under the new bounds.
    m_selStart = std::max(m_selStart, m_min);
    m_selEnd = std::min(m_selEnd, m_max);
    SetPos(m_pos);
}

void CSliderPositionModel::SetSelection(int a, int b)
{
    // Example: SetSelection(80, 20) with range 0..50 stores 20..50.
    m_selStart = std::max(std::min(a, b), m_min);
    m_selEnd = std::min(std::max(a, b), m_max);
    SetPos(m_pos);
}

void CSliderPositionModel::SetRestrictToSelection(bool on)
{
    m_restrict = on;
    SetPos(m_pos);
}

CWinRect CSeekSliderLayout::Track() const
{
    // The +1 puts an odd leftover pixel above the track: height 21 with trackHeight 6 gives top 8,
    // leaving 8 pixels above and 7 below.
    const int top = (height - trackHeight + 1) / 2;
    return {thumbWidth / 2 + Margin(), top, width - thumbWidth / 2 - Margin(), top + trackHeight};
}

int CSeekSliderLayout::XOf(const CSliderPositionModel& model, int v) const
{
    // Example: width 200 with markers (margin 8) and thumbWidth 24 gives UsableWidth 160 and a
    // base of 20; value 50 of 0..100 maps to 20 + 80 = 100.
    return thumbWidth / 2 + Margin()
        + MulDivTrunc(UsableWidth(), static_cast<long long>(v) - model.Minimum(), model.Span());
}

CWinRect CSeekSliderLayout::Highlight(const CSliderPositionModel& model) const
{
    const CWinRect track = Track();
    if (fillToPosition)
        return {XOf(model, model.Minimum()), track.top, XOf(model, model.Position()), track.bottom};
    return {XOf(model, model.SelStart()), track.top, XOf(model, model.SelEnd()), track.bottom};
}

CWinRect CSeekSliderLayout::Thumb(const CSliderPositionModel& model) const
{
    // The thumb's left edge uses the same scaled offset as XOf without the half-thumb, so the
    // thumb is centred on XOf(Position). The thumb rectangle reaches one pixel beyond thumbHeight
    // at the top and at the bottom.
    const int left = Margin()
        + MulDivTrunc(UsableWidth(), static_cast<long long>(model.Position()) - model.Minimum(), model.Span());
    const int centre = (height - thumbHeight + 1) / 2;
    return {left, centre - 1, left + thumbWidth, centre + thumbHeight + 1};
}

int CSeekSliderLayout::ValueAt(const CSliderPositionModel& model, int x) const
{
    const CWinRect track = Track();
    // A slider narrower than its thumb has no track to map onto.
    const int trackWidth = std::max(track.Width(), 1);
    // The result can fall outside the range because it is clamped only to int; the caller applies
    // the position rule. With the example above, x = 100 gives trunc(80 * 100 / 160) = 50.
    const long long v = model.Minimum() + static_cast<long long>(MulDivTrunc(x - track.left, model.Span(), trackWidth));
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

CWinRect CSeekSliderLayout::StartMarkerHit(const CSliderPositionModel& model) const
{
    const CWinRect h = Highlight(model);
    // Each marker's hit box is 14 by 7 pixels, sitting just above the track and centred on that
    // end of the highlight.
    return {h.left - 7, h.top - 7, h.left + 7, h.top};
}

CWinRect CSeekSliderLayout::EndMarkerHit(const CSliderPositionModel& model) const
{
    const CWinRect h = Highlight(model);
    return {h.right - 7, h.top - 7, h.right + 7, h.top};
}

int CVolumeLayout::XOf(const CSliderPositionModel& model, int v) const
{
    // The 64-bit product keeps a wide range from overflowing before the division.
    return static_cast<int>(static_cast<long long>(width) * (static_cast<long long>(v) - model.Minimum()) / model.Span());
}

int CVolumeLayout::ValueAt(const CSliderPositionModel& model, int x) const
{
    // A zero or negative width would divide by zero, so it maps every x to the minimum.
    if (width <= 0)
        return model.Minimum();
    return model.Minimum() + MulDivTrunc(x, model.Span(), width);
}

CWinRect CSkinedSliderLayout::Track() const
{
    const int top = (height - trackHeight) / 2;
    return {thumbWidth / 2, top, width - thumbWidth / 2, top + trackHeight};
}

CWinRect CSkinedSliderLayout::Thumb(int minimum, int maximum, int position) const
{
    // The thumb's left edge runs from 0 to width - thumbWidth, so the whole thumb stays inside the
    // widget at both ends of the range.
    const int left = MulDivTrunc(static_cast<long long>(position) - minimum, width - thumbWidth, SpanOf(minimum, maximum));
    const int top = (height - thumbHeight) / 2;
    return {left, top, left + thumbWidth, top + thumbHeight};
}

int CSkinedSliderLayout::PlayedWidth(int minimum, int maximum, int position) const
{
    return MulDivTrunc(static_cast<long long>(position) - minimum, Track().Width(), SpanOf(minimum, maximum));
}

int CSkinedSliderLayout::ValueAt(int minimum, int maximum, int x) const
{
    const CWinRect track = Track();
    const int trackWidth = std::max(track.Width(), 1);
    // Unlike the seek layout, the value is clamped into the range here.
    return Clamp(minimum + MulDivTrunc(x - track.left, SpanOf(minimum, maximum), trackWidth), minimum, maximum);
}
