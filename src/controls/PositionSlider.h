#pragma once

#include "controls/SliderBase.h"
#include "controls/SliderModel.h"

// What the seek bar and the volume wedge share: the position model with
// its setters, and the active state. Each shows a change its own way.
class CPositionSlider : public CSliderBase {
    Q_OBJECT
public:
    explicit CPositionSlider(QWidget* parent = nullptr);

    void SetPos(int value);
    int GetPos() const { return m_model.Position(); }
    void SetRange(int a, int b);
    void GetRange(int& minimum, int& maximum) const;
    void SetSelection(int a, int b);
    void SetRestrictToSelection(bool on);
    // Off greys the slider and ignores clicks on it.
    void SetActive(bool on);
    bool IsActive() const { return m_active; }

    const CSliderPositionModel& Model() const { return m_model; }

protected:
    // A setter's change on screen: the seek bar repaints at once, the volume only invalidates.
    virtual void ShowChange() = 0;
    // A drag that reached value (before the position rule): a position that
    // changes is tracked, and the commit countdown starts again.
    void MoveThumbTo(int value);

    CSliderPositionModel m_model;
    bool m_active = true;
};
