#pragma once

#include "controls/ControlTimer.h"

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
    virtual bool IsThumbDragging() const = 0;

private:
    void OnCommitTick();

    CControlTimer m_commitTimer;
    int m_commitCountdown = kCommitCountdown;
};
