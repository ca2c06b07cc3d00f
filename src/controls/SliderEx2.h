#pragma once

#include "controls/ColorRules.h"
#include "controls/Fade.h"
#include "controls/PositionSlider.h"

#include <QImage>

// The seek bar: a range, a position and an optional selection with two
// draggable markers above the track, in a plain or a blue look. With filling
// to the position the thumb only shows while the mouse is over the bar.
class CSliderEx2 : public CPositionSlider {
    Q_OBJECT
public:
    explicit CSliderEx2(QWidget* parent = nullptr);

    void GetSelection(int& start, int& end) const;
    void ShowSelectionMarkers(bool on);
    void SetBlueStyle(bool on);
    void SetFillToPosition(bool on);
    void SetTrackHeight(int pixels);
    void SetThumbWidth(int pixels);
    void SetThumbHeight(int pixels);

    CSeekSliderLayout Layout() const;
    bool IsThumbShown() const { return m_thumbShown; }
    bool IsFading() const { return m_fade.IsRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool IsThumbDragging() const override { return m_dragThumb; }
    void EndDrag() override;
    void ShowChange() override { RepaintNow(); }

private:
    void TrackThumbTo(QPoint point);
    void DragMarkersTo(QPoint point);
    void UpdateHover(QPoint point);
    void UpdateCursor(QPoint point);
    void DrawFrame(QPainter& p, const CSystemColors& sys) const;
    void DrawMarker(QPainter& p, int x, int y0, int tickTop, bool hot, const CSystemColors& sys) const;
    void DrawThumb(QPainter& p, const CWinRect& thumb, const CSystemColors& sys) const;

    int m_trackHeight = 6;
    int m_thumbWidth = 24;
    int m_thumbHeight = 8;
    bool m_markers = true;
    bool m_dragStart = false;
    bool m_dragEnd = false;
    bool m_dragThumb = false;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_fillToPosition = false;
    bool m_thumbShown = false;
    bool m_blue = false;
    QPoint m_mouse;

    // The fade of the thumb: in when it appears, out when it goes.
    CFadeAnimation m_fade;
    bool m_fadingIn = false;
};
