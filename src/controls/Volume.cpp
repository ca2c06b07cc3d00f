/*
 * Draws a volume control as a wedge rising left to right, filled from the left up to the slider's
 * position and cut into bars, and lets the user drag that position with the left mouse button.
 * Layout() maps between values and x positions, so dragging uses the same geometry the wedge is
 * painted with. m_dragging links the press, move and release handlers, and EndDrag passes it to
 * the base class to finish the drag.
 */
#include "controls/Volume.h"

#include "controls/ColorRules.h"
#include "controls/PaintHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

CVolume::CVolume(QWidget* parent)
    : CPositionSlider(parent)
{
    // Mouse tracking makes moves arrive with no button held, so the hover cursor can follow the
    // pointer over the band.
    setMouseTracking(true);
}

void CVolume::SetBarHeight(int pixels)
{
    m_barHeight = pixels;
    update();
}

void CVolume::SetUpForPlayer(bool withSound)
{
    SetBarHeight(14);
    SetRange(0, 100);
    SetPos(100);
    SetSelection(0, 100);
    SetRestrictToSelection(false);
    SetActive(withSound);
}

void CVolume::TrackTo(QPoint point) { MoveThumbTo(Layout().ValueAt(m_model, point.x())); }

void CVolume::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_active && Layout().Band().Contains(point)) {
        setCursor(Qt::PointingHandCursor);
        m_dragging = true;
        TrackTo(point);
        update();
    }
    QWidget::mousePressEvent(event);
}

void CVolume::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // When ReleaseMissed reports a release that never arrived, the drag ends before the pointer
    // would be tracked again.
    if (m_dragging && ReleaseMissed(event))
        EndDrag();
    if (m_dragging) {
        setCursor(Qt::PointingHandCursor);
        TrackTo(point);
    } else if (m_active && Layout().Band().Contains(point)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    update();
    QWidget::mouseMoveEvent(event);
}

void CVolume::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EndDrag();
    QWidget::mouseReleaseEvent(event);
}

void CVolume::EndDrag() { EndThumbDrag(m_dragging); }

void CVolume::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

void CVolume::paintEvent(QPaintEvent*)
{
    const CSystemColors sys = CSystemColors::Of(this);
    const CVolumeLayout layout = Layout();
    const int w = layout.width;
    const int top = layout.Top();
    const int bottom = layout.Bottom();

    COLORREF shadow = sys.shadow;
    COLORREF blue = kWedgeColor;
    COLORREF light = Lighten(blue, 50);
    COLORREF dark = Darken(blue, 50);
    // An inactive control draws every colour in grey.
    if (!m_active) {
        shadow = Grey(shadow);
        blue = Grey(blue);
        light = Grey(light);
        dark = Grey(dark);
    }
    const COLORREF mid = Blend(light, blue, 0.3);

    QPainter p(this);
    paint::FillRect(p, 0, 0, w, height(), sys.face);
    // A zero-wide control has no wedge to draw.
    if (w <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(shadow));
    p.drawPolygon(QPolygon({QPoint(0, bottom), QPoint(w, bottom), QPoint(w, top)}));

    const int x = layout.XOf(m_model, m_model.Position());
    // The fill's height grows linearly to m_barHeight at full width: with w=100, a bar height of
    // 14 and x=50, yx is bottom - 7.
    const int yx = bottom - m_barHeight * x / w;
    if (x > 0) {
        p.setBrush(ToQColor(blue));
        p.drawPolygon(QPolygon({QPoint(0, bottom), QPoint(x, bottom), QPoint(x, yx)}));
        // A light edge runs along the slope, a mid-tone line sits one pixel below it, and a dark
        // line runs along the base from x=3.
        paint::Line(p, 1, bottom, x, yx + 1, mid);
        paint::Line(p, 0, bottom, x, yx, light);
        paint::Line(p, 3, bottom, x, bottom, dark);
    }

    // Gaps that cut the wedge into bars.
    paint::FillRect(p, CWinRect{-4, top, 4, bottom + 1}, sys.face);
    // A one-pixel face-coloured column every four pixels, at 4, 8 and so on up to w, splits the
    // wedge into bars.
    for (int gap = 4; gap <= w; gap += 4)
        paint::FillRect(p, gap, top, 1, bottom + 1 - top, sys.face);
}
