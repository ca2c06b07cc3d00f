#pragma once

#include <QPoint>
#include <QRect>

// A rectangle as the window system gives it: right and bottom are outside.
struct CWinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const CWinRect&) const = default;
};

// min(v, hi) raised to lo, so lo wins when lo > hi.
constexpr int Clamp(int v, int lo, int hi)
{
    const int r = v < hi ? v : hi;
    return r < lo ? lo : r;
}

// Range, position and selection of the seek and volume sliders.
class CSliderPositionModel {
public:
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    int Position() const { return m_pos; }
    int SelStart() const { return m_selStart; }
    int SelEnd() const { return m_selEnd; }
    bool RestrictToSelection() const { return m_restrict; }
    // The range's width, at least 1.
    int Span() const;

    // The value the position would take for v.
    int ApplyPositionRule(int v) const;
    void SetPos(int v) { m_pos = ApplyPositionRule(v); }
    void SetRange(int a, int b);
    void SetSelection(int a, int b);
    void SetSelStart(int v) { m_selStart = v; }
    void SetSelEnd(int v) { m_selEnd = v; }
    void SetRestrictToSelection(bool on);

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_selStart = 0;
    int m_selEnd = 100;
    bool m_restrict = true;
};

// Where the parts of the seek slider lie for a client size and its settings.
struct CSeekSliderLayout {
    int width = 0;
    int height = 0;
    int trackHeight = 6;
    int thumbWidth = 24;
    int thumbHeight = 8;
    bool markers = true;
    bool fillToPosition = false;

    int Margin() const { return markers ? 8 : 0; }
    int UsableWidth() const { return width - 2 * Margin() - thumbWidth; }
    CWinRect Track() const;
    int XOf(const CSliderPositionModel& model, int v) const;
    CWinRect Highlight(const CSliderPositionModel& model) const;
    CWinRect Thumb(const CSliderPositionModel& model) const;
    // The value under x, before the position rule.
    int ValueAt(const CSliderPositionModel& model, int x) const;
    CWinRect StartMarkerHit(const CSliderPositionModel& model) const;
    CWinRect EndMarkerHit(const CSliderPositionModel& model) const;
};

// The volume wedge: the band spans the whole width.
struct CVolumeLayout {
    int width = 0;
    int height = 0;
    int barHeight = 6;

    int Top() const { return (height - barHeight + 1) / 2; }
    int Bottom() const { return Top() + barHeight; }
    CWinRect Band() const { return {0, Top(), width, Bottom()}; }
    int XOf(const CSliderPositionModel& model, int v) const;
    int ValueAt(const CSliderPositionModel& model, int x) const;
};

// The image slider: range without a selection.
struct CSkinedSliderLayout {
    int width = 0;
    int height = 0;
    int trackHeight = 0;
    int thumbWidth = 0;
    int thumbHeight = 0;

    CWinRect Track() const;
    CWinRect Thumb(int minimum, int maximum, int position) const;
    int PlayedWidth(int minimum, int maximum, int position) const;
    int ValueAt(int minimum, int maximum, int x) const;
};
