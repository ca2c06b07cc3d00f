#pragma once

// Steps the controls' timers by hand: installs itself for its lifetime, and
// Advance(ms) fires every running timer as often as that much time would.

#include "controls/ControlTimer.h"

#include <QHash>
#include <QPointer>

class CManualTimerDriver final : public ITimerDriver {
public:
    CManualTimerDriver();
    ~CManualTimerDriver() override;
    void Start(CControlTimer* timer) override;
    void Stop(CControlTimer* timer) override;

    void Advance(int ms);
    int RunningCount() const { return static_cast<int>(m_elapsed.size()); }
    bool IsRunning(const CControlTimer* timer) const;

private:
    QHash<CControlTimer*, int> m_elapsed;
};
