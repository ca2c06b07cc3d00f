#pragma once

#include "controls/ControlTimer.h"

#include <QObject>

// The controls' cross-fade: 10 steps over 120 ms from the old look to the new.
// It runs on the control timer, so the window stays responsive meanwhile.
class CFadeAnimation final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSteps = 10;
    static constexpr int kDurationMs = 120;

    explicit CFadeAnimation(QObject* parent = nullptr);

    void Start();
    void Finish();
    bool IsRunning() const { return m_timer.IsActive(); }
    int Step() const { return m_step; }
    // How much of the new look shows: 0 at the start, 1 when done.
    double Progress() const { return static_cast<double>(m_step) / kSteps; }

signals:
    // Each step and the end; the owner repaints.
    void Stepped();

private:
    void OnTick();

    CControlTimer m_timer;
    int m_step = kSteps;
};
