#pragma once

#include "controls/ControlTimer.h"

#include <QMouseEvent>
#include <QWidget>

// What the three custom sliders share: telling the parent, and the commit
// countdown that reports a drag which rests for 31 ticks of 20 ms (620 ms).
class CSliderBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCommitTickMs = 20;
    static constexpr int kCommitCountdown = 30;

    explicit CSliderBase(QWidget* parent = nullptr);

    bool IsCommitTimerRunning() const { return m_commitTimer.IsActive(); }

signals:
    void SliderChanged(QWidget* slider);
    void SliderTracking(QWidget* slider);
    void SliderSelectionChanged(QWidget* slider);
    void SliderSelStartTracking(QWidget* slider);
    void SliderSelEndTracking(QWidget* slider);

protected:
    // Sends the message to the parent and emits its signal, both before returning.
    void SendSliderMessage(int message);
    // A value changed during a drag: the countdown starts again.
    void RestartCommitCountdown();
    void StopCommitTimer() { m_commitTimer.Stop(); }
    // Paints at once, where an invalidation waits for the next paint.
    void RepaintNow();
    // Hover follows whether the point lies inside: a change repaints at
    // once, no change only invalidates.
    void FollowHover(bool& hover, QPoint point);
    virtual bool IsThumbDragging() const = 0;
    // Ends the drag under way as the button's release does; nothing without one.
    virtual void EndDrag() = 0;
    // The release of a thumb drag: the timer stops and the value is committed.
    void EndThumbDrag(bool& dragging);
    // A move during a drag whose button is up: its release went elsewhere
    // (the slider was hidden or disabled under the held button, as the full
    // screen player's bars are when the mouse rests, or a window took the
    // mouse). The drag ends then, or the thumb would follow a mouse that
    // holds nothing.
    static bool ReleaseMissed(const QMouseEvent* event) { return !(event->buttons() & Qt::LeftButton); }

private:
    void OnCommitTick();

    CControlTimer m_commitTimer;
    int m_commitCountdown = kCommitCountdown;
};
