/*
 * Implements the parent notification and commit countdown shared by the sliders. SendSliderMessage
 * delivers a CSliderMessageEvent to the parent synchronously, then emits the matching signal if
 * the slider still exists. During a drag, each value change calls RestartCommitCountdown;
 * OnCommitTick, fired every 20 ms, commits with WM_SLIDER_CHANGED once the countdown runs out
 * while the drag is still held.
 */
#include "controls/SliderBase.h"

#include "controls/SliderMessages.h"

#include <QCoreApplication>
#include <QPointer>

CSliderBase::CSliderBase(QWidget* parent)
    : QWidget(parent)
{
    connect(&m_commitTimer, &CControlTimer::Tick, this, &CSliderBase::OnCommitTick);
}

void CSliderBase::SendSliderMessage(int message)
{
    QPointer<CSliderBase> self(this);
    if (QWidget* parent = parentWidget()) {
        CSliderMessageEvent event(message, this);
        QCoreApplication::sendEvent(parent, &event);
    }
    // The parent may have closed the window that holds the slider.
    if (!self)
        return;
    // Message codes outside these five reach only the parent, with no signal.
    switch (message) {
    case WM_SLIDER_CHANGED: emit SliderChanged(this); break;
    case WM_SLIDER_TRACKING: emit SliderTracking(this); break;
    case WM_SLIDER_SELECTION_CHANGED: emit SliderSelectionChanged(this); break;
    case WM_SLIDER_SELSTART_TRACKING: emit SliderSelStartTracking(this); break;
    case WM_SLIDER_SELEND_TRACKING: emit SliderSelEndTracking(this); break;
    default: break;
    }
}

void CSliderBase::EndThumbDrag(bool& dragging)
{
    if (!dragging)
        return;
    StopCommitTimer();
    dragging = false;
    SendSliderMessage(WM_SLIDER_CHANGED);
    update();
}

void CSliderBase::RepaintNow()
{
    if (isVisible())
        repaint();
}

void CSliderBase::FollowHover(bool& hover, QPoint point)
{
    const bool inside = rect().contains(point);
    if (inside != hover) {
        hover = inside;
        RepaintNow();
    } else {
        update();
    }
}

void CSliderBase::RestartCommitCountdown()
{
    m_commitCountdown = kCommitCountdown;
    if (!m_commitTimer.IsActive())
        m_commitTimer.Start(kCommitTickMs);
}

void CSliderBase::OnCommitTick()
{
    // A restart between ticks resets the count to 30, so only an unbroken rest reaches the commit;
    // the timer then stays stopped until the next change restarts it.
    if (--m_commitCountdown >= 0)
        return;
    m_commitCountdown = kCommitCountdown;
    m_commitTimer.Stop();
    // A drag already released has had its own WM_SLIDER_CHANGED from EndThumbDrag, so this check
    // keeps it from being sent twice.
    if (IsThumbDragging())
        SendSliderMessage(WM_SLIDER_CHANGED);
}
