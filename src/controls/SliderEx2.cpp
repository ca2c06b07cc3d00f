/*
 * Draws and drives a seek slider with a selection range. Position, selection start and selection
 * end live in m_model, and every hit test, value mapping and rectangle comes from a
 * CSeekSliderLayout built fresh from the widget size and the pixel settings. A left press starts a
 * thumb drag when the slider is active and the point is on the track or thumb; otherwise it may
 * grab one or both selection markers. Moves then feed TrackThumbTo or DragMarkersTo, and EndDrag
 * sends WM_SLIDER_CHANGED or WM_SLIDER_SELECTION_CHANGED. The thumb fades in and out through
 * m_fade.
 */
#include "controls/SliderEx2.h"

#include "controls/PaintHelpers.h"
#include "controls/SliderMessages.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Fill and end colours for the three one-pixel highlight rows of the blue style, indexed by row
// from the highlight's top.
constexpr COLORREF kBlueRows[3] = {0x00FAC97F, 0x00B64C01, 0x00F29F61};
constexpr COLORREF kBlueRowEnds[3] = {0x00FBF5C2, 0x00F0B458, 0x00F8D49F};
constexpr COLORREF kBlueThumbLight = 0x00FAC97F;
constexpr COLORREF kBlueThumbDark = 0x00B64C01;

} // namespace

CSliderEx2::CSliderEx2(QWidget* parent)
    : CPositionSlider(parent)
{
    setMouseTracking(true);
    // Each animation step only invalidates; paintEvent reads the fade's progress to set the thumb
    // opacity.
    connect(&m_fade, &CFadeAnimation::Stepped, this, qOverload<>(&QWidget::update));
}

// Built on each call, so every hit test and paint sees the current size and settings.
CSeekSliderLayout CSliderEx2::Layout() const
{
    CSeekSliderLayout layout;
    layout.width = width();
    layout.height = height();
    layout.trackHeight = m_trackHeight;
    layout.thumbWidth = m_thumbWidth;
    layout.thumbHeight = m_thumbHeight;
    layout.markers = m_markers;
    layout.fillToPosition = m_fillToPosition;
    return layout;
}

void CSliderEx2::GetSelection(int& start, int& end) const
{
    start = m_model.SelStart();
    end = m_model.SelEnd();
}

void CSliderEx2::ShowSelectionMarkers(bool on)
{
    m_markers = on;
    RepaintNow();
}

void CSliderEx2::SetBlueStyle(bool on)
{
    m_blue = on;
    RepaintNow();
}

void CSliderEx2::SetFillToPosition(bool on)
{
    m_fillToPosition = on;
    RepaintNow();
}

void CSliderEx2::SetTrackHeight(int pixels)
{
    m_trackHeight = pixels;
    RepaintNow();
}

void CSliderEx2::SetThumbWidth(int pixels)
{
    m_thumbWidth = pixels;
    RepaintNow();
}

void CSliderEx2::SetThumbHeight(int pixels)
{
    m_thumbHeight = pixels;
    RepaintNow();
}

// Other buttons go to QWidget; a left press is handled here and not passed on.
void CSliderEx2::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const CSeekSliderLayout layout = Layout();
    // The thumb comes first: a press on the track or thumb of an active slider never grabs a
    // marker. An inactive slider can still have its markers dragged.
    if (m_active && (layout.Track().Contains(point) || layout.Thumb(m_model).Contains(point))) {
        setCursor(Qt::PointingHandCursor);
        m_dragThumb = true;
        m_pressed = true;
        TrackThumbTo(point);
    } else if (m_markers) {
        // Markers that overlap are grabbed together; the first move picks one.
        if (layout.StartMarkerHit(m_model).Contains(point))
            m_dragStart = true;
        if (layout.EndMarkerHit(m_model).Contains(point))
            m_dragEnd = true;
    }
    update();
}

void CSliderEx2::TrackThumbTo(QPoint point) { MoveThumbTo(Layout().ValueAt(m_model, point.x())); }

// Moves the grabbed markers to the value under x, with the start capped at SelEnd and the end
// floored at SelStart, so the start never passes the end. When both are grabbed, the first move
// away from their shared value picks one. For example, with start and end both 50, raw 40 lowers
// the start to 40 and drops the end grab, while raw 60 leaves the start and raises the end to 60,
// dropping the start grab.
void CSliderEx2::DragMarkersTo(QPoint point)
{
    const int raw = Layout().ValueAt(m_model, point.x());
    if (m_dragStart) {
        const int v = std::min(Clamp(raw, m_model.Minimum(), m_model.Maximum()), m_model.SelEnd());
        if (v < m_model.SelStart() || (v > m_model.SelStart() && !m_dragEnd)) {
            m_dragEnd = false;
            m_model.SetSelStart(v);
            SendSliderMessage(WM_SLIDER_SELSTART_TRACKING);
        }
        const int before = m_model.Position();
        // Re-setting the unchanged position lets the model's SetPos act on the new selection;
        // WM_SLIDER_CHANGED goes out only if the position actually moved.
        m_model.SetPos(before);
        if (m_model.Position() != before)
            SendSliderMessage(WM_SLIDER_CHANGED);
    }
    if (m_dragEnd) {
        const int v = std::max(Clamp(raw, m_model.Minimum(), m_model.Maximum()), m_model.SelStart());
        if (v > m_model.SelEnd() || (v < m_model.SelEnd() && !m_dragStart)) {
            m_dragStart = false;
            m_model.SetSelEnd(v);
            SendSliderMessage(WM_SLIDER_SELEND_TRACKING);
        }
        const int before = m_model.Position();
        m_model.SetPos(before);
        if (m_model.Position() != before)
            SendSliderMessage(WM_SLIDER_CHANGED);
    }
}

// m_mouse is stored for painting, which tests it against the marker and thumb rectangles to draw
// them hot.
void CSliderEx2::UpdateHover(QPoint point)
{
    m_mouse = point;
    FollowHover(m_hover, point);
}

void CSliderEx2::UpdateCursor(QPoint point)
{
    const CSeekSliderLayout layout = Layout();
    const bool overThumb = m_active && (layout.Track().Contains(point) || layout.Thumb(m_model).Contains(point));
    const bool overMarker = m_markers
        && (layout.StartMarkerHit(m_model).Contains(point) || layout.EndMarkerHit(m_model).Contains(point));
    if (overThumb || overMarker)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void CSliderEx2::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // A missed release ends any of the three drags first, so this move falls through to the cursor
    // update.
    if ((m_dragThumb || m_dragStart || m_dragEnd) && ReleaseMissed(event))
        EndDrag();
    if (m_dragThumb) {
        setCursor(Qt::PointingHandCursor);
        m_pressed = true;
        TrackThumbTo(point);
    } else if (m_dragStart || m_dragEnd) {
        DragMarkersTo(point);
    } else {
        UpdateCursor(point);
    }
    UpdateHover(point);
    QWidget::mouseMoveEvent(event);
}

void CSliderEx2::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases of other buttons, or releases that end no drag, go to QWidget; a release that ends
    // a drag is not passed on.
    if (event->button() != Qt::LeftButton || !(m_dragThumb || m_dragStart || m_dragEnd)) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    EndDrag();
}

// The drag kind is read before the flags are cleared: a thumb drag commits with WM_SLIDER_CHANGED,
// a marker drag with WM_SLIDER_SELECTION_CHANGED. The timer is stopped first, so a pending tick
// cannot send a second change.
void CSliderEx2::EndDrag()
{
    if (!(m_dragThumb || m_dragStart || m_dragEnd))
        return;
    StopCommitTimer();
    setCursor(Qt::PointingHandCursor);
    const bool thumb = m_dragThumb;
    m_dragThumb = m_dragStart = m_dragEnd = false;
    m_pressed = false;
    SendSliderMessage(thumb ? WM_SLIDER_CHANGED : WM_SLIDER_SELECTION_CHANGED);
    update();
}

// Clearing m_pressed as well may start the thumb fading out when m_fillToPosition is on; drag
// flags are left as they are.
void CSliderEx2::leaveEvent(QEvent* event)
{
    m_hover = false;
    m_pressed = false;
    RepaintNow();
    QWidget::leaveEvent(event);
}

// On an inactive slider, the track colours go through Grey. The plain style fills and frames the
// track, and fills and frames the highlight only when the selection is not empty.
void CSliderEx2::DrawFrame(QPainter& p, const CSystemColors& sys) const
{
    const CSeekSliderLayout layout = Layout();
    const CWinRect track = layout.Track();
    const CWinRect hl = layout.Highlight(m_model);
    paint::FillRect(p, 0, 0, width(), height(), sys.face);

    auto active = [this](COLORREF c) { return m_active ? c : Grey(c); };
    if (!m_blue) {
        paint::FillRect(p, track, active(Lighten(sys.highlight, 200)));
        paint::Frame3d(p, track, active(Darken(sys.shadow, 50)), active(Lighten(sys.highlight, 250)));
        if (m_model.SelStart() != m_model.SelEnd()) {
            paint::FillRect(p, hl, Darken(sys.shadow, 20));
            paint::Frame3d(p, hl, active(Darken(sys.shadow, 50)), active(Lighten(sys.highlight, 150)));
        }
    } else {
        const COLORREF upper = sys.shadow;
        const COLORREF lower = Lighten(sys.shadow, 50);
        // The blue style outlines the track: the upper colour on the top edge and on the sides
        // above the middle line, the lower colour on the bottom edge and on the sides below it.
        const int middle = (track.top + track.bottom) / 2;
        paint::FillRect(p, track.left, track.top, track.Width(), 1, upper);
        paint::FillRect(p, track.left, track.bottom - 1, track.Width(), 1, lower);
        for (int x : {track.left, track.right - 1}) {
            paint::FillRect(p, x, track.top, 1, middle - track.top, upper);
            paint::FillRect(p, x, middle, 1, track.bottom - middle, lower);
        }
        // Three rows start two pixels below the highlight top, inset one pixel at each side, and
        // their last n pixels, at most 16, blend to the row's end colour. A 40 pixel highlight
        // gives w = 38 and a 16 pixel blend.
        const int w = hl.Width() - 2;
        if (w > 0) {
            const int n = std::min(w, 16);
            for (int row = 0; row < 3; ++row) {
                const int y = hl.top + 2 + row;
                paint::FillRect(p, hl.left + 1, y, w, 1, active(kBlueRows[row]));
                paint::HorizontalGradient(p, {hl.right - n - 1, y, hl.right - 1, y + 1}, active(kBlueRows[row]),
                                          active(kBlueRowEnds[row]));
            }
        }
    }

    if (m_markers) {
        // A marker is hot while dragged, or while the stored pointer lies on its hit area.
        const bool startHot = m_dragStart || (m_hover && layout.StartMarkerHit(m_model).Contains(m_mouse));
        const bool endHot = m_dragEnd || (m_hover && layout.EndMarkerHit(m_model).Contains(m_mouse));
        DrawMarker(p, hl.left, hl.top - 1, hl.bottom, startHot, sys);
        DrawMarker(p, hl.right - 1, hl.top - 1, hl.bottom, endHot, sys);
    }
}

// Draws a four pixel tick down from tickTop, then eight nested triangles sharing the base row y0 -
// 7. Their apex climbs from y0 and the base narrows from 15 pixels to 1, each one drawn in the
// colour passed once more through Lighten(…, 20).
void CSliderEx2::DrawMarker(QPainter& p, int x, int y0, int tickTop, bool hot, const CSystemColors& sys) const
{
    COLORREF colour = Darken(sys.shadow, hot ? 60 : 80);
    paint::FillRect(p, x, tickTop, 1, 4, colour);
    for (int i = 0; i < 8; ++i) {
        paint::Line(p, x, y0 - i, x - 7 + i, y0 - 7, colour);
        paint::Line(p, x, y0 - i, x + 7 - i, y0 - 7, colour);
        paint::FillRect(p, x - 7 + i, y0 - 7, 15 - 2 * i, 1, colour);
        colour = Lighten(colour, 20);
    }
}

// An inactive slider greys the colours, a pressed one darkens them, and a pointer over the thumb
// lightens them. The thumb is split into thirds: a dark-to-light blend, a flat light middle, a
// light-to-dark blend, then a dark frame. A 12 pixel thumb at left 100 splits at 104 and 108.
void CSliderEx2::DrawThumb(QPainter& p, const CWinRect& thumb, const CSystemColors& sys) const
{
    COLORREF light = m_blue ? kBlueThumbLight : Darken(sys.highlight, 60);
    COLORREF dark = m_blue ? kBlueThumbDark : Darken(sys.shadow, 60);
    if (!m_active) {
        light = Grey(light);
        dark = Grey(dark);
    } else if (m_pressed) {
        light = Darken(light, 40);
        dark = Darken(dark, 40);
    } else if (m_hover && thumb.Contains(m_mouse)) {
        light = Lighten(light, 40);
        dark = Lighten(dark, 40);
    }
    const int third = thumb.left + thumb.Width() / 3;
    const int twoThirds = thumb.left + thumb.Width() * 2 / 3;
    paint::HorizontalGradient(p, {thumb.left, thumb.top, third, thumb.bottom}, dark, light);
    paint::FillRect(p, {third, thumb.top, twoThirds, thumb.bottom}, light);
    paint::HorizontalGradient(p, {twoThirds, thumb.top, thumb.right, thumb.bottom}, light, dark);
    paint::Frame3d(p, thumb, dark, dark);
}

void CSliderEx2::paintEvent(QPaintEvent*)
{
    const CSystemColors sys = CSystemColors::Of(this);
    QPainter p(this);
    DrawFrame(p, sys);

    // The thumb shows while hovered or pressed, or always when the fill does not follow the
    // position; a change of that state restarts m_fade in the new direction.
    const bool visible = m_hover || m_pressed || !m_fillToPosition;
    if (visible != m_thumbShown) {
        m_thumbShown = visible;
        m_fadingIn = visible;
        m_fade.Start();
    }
    // Once the thumb is hidden and its fade has ended, it is skipped. While the fade runs, the
    // opacity rises with progress when fading in and falls when fading out.
    if (!m_thumbShown && !m_fade.IsRunning())
        return;
    double opacity = 1.0;
    if (m_fade.IsRunning())
        opacity = m_fadingIn ? m_fade.Progress() : 1.0 - m_fade.Progress();
    p.setOpacity(opacity);
    DrawThumb(p, Layout().Thumb(m_model), sys);
}
