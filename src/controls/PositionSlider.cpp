/*
 * Forwards each setter to the shared position model and then calls the subclass's ShowChange, so
 * every change made from code reaches the screen. A drag takes the other path, through
 * MoveThumbTo, which also sends tracking and restarts the commit countdown.
 */
#include "controls/PositionSlider.h"

#include "controls/SliderMessages.h"

CPositionSlider::CPositionSlider(QWidget* parent)
    : CSliderBase(parent)
{
}

void CPositionSlider::SetPos(int value)
{
    m_model.SetPos(value);
    ShowChange();
}

void CPositionSlider::SetRange(int a, int b)
{
    m_model.SetRange(a, b);
    ShowChange();
}

void CPositionSlider::GetRange(int& minimum, int& maximum) const
{
    minimum = m_model.Minimum();
    maximum = m_model.Maximum();
}

void CPositionSlider::SetSelection(int a, int b)
{
    m_model.SetSelection(a, b);
    ShowChange();
}

void CPositionSlider::SetRestrictToSelection(bool on)
{
    m_model.SetRestrictToSelection(on);
    ShowChange();
}

void CPositionSlider::SetActive(bool on)
{
    m_active = on;
    ShowChange();
}

void CPositionSlider::MoveThumbTo(int value)
{
    // The model's position rule may map value to a different position. An unchanged result sends
    // no tracking message and leaves the countdown as it was.
    const int position = m_model.ApplyPositionRule(value);
    if (position == m_model.Position())
        return;
    m_model.SetPos(position);
    SendSliderMessage(WM_SLIDER_TRACKING);
    RestartCommitCountdown();
}
