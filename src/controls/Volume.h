#pragma once

#include "controls/PositionSlider.h"

// The volume control: a wedge that fills up to the position.
class CVolume : public CPositionSlider {
    Q_OBJECT
public:
    static constexpr unsigned kWedgeColor = 0x00D06600;

    explicit CVolume(QWidget* parent = nullptr);

    void SetBarHeight(int pixels);
    // A player's volume: a 14-pixel wedge over 0..100 standing full, moving
    // over the whole range, and live only when there is sound to turn.
    void SetUpForPlayer(bool withSound);

    CVolumeLayout Layout() const { return {width(), height(), m_barHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool IsThumbDragging() const override { return m_dragging; }
    void EndDrag() override;
    void ShowChange() override { update(); }

private:
    void TrackTo(QPoint point);

    int m_barHeight = 6;
    bool m_dragging = false;
};
