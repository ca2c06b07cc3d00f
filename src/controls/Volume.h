#pragma once

#include "controls/SliderBase.h"
#include "controls/SliderModel.h"

// The volume control: a wedge that fills up to the position.
class CVolume : public CSliderBase {
    Q_OBJECT
public:
    static constexpr unsigned kWedgeColor = 0x00D06600;

    explicit CVolume(QWidget* parent = nullptr);

    void SetPos(int value);
    int GetPos() const { return m_model.Position(); }
    void SetRange(int a, int b);
    void GetRange(int& minimum, int& maximum) const;
    void SetSelection(int a, int b);
    void SetRestrictToSelection(bool on);
    void SetActive(bool on);
    bool IsActive() const { return m_active; }
    void SetBarHeight(int pixels);

    const CSliderPositionModel& Model() const { return m_model; }
    CVolumeLayout Layout() const { return {width(), height(), m_barHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool IsThumbDragging() const override { return m_dragging; }
    void EndDrag() override;

private:
    void TrackTo(QPoint point);

    CSliderPositionModel m_model;
    int m_barHeight = 6;
    bool m_active = true;
    bool m_dragging = false;
};
