/*
 * Drives control timers by hand: the constructor installs this driver and the destructor removes
 * it, Start gives a timer zero elapsed milliseconds, Stop forgets it, and Advance counts every
 * running timer up one millisecond at a time.
 */
#include "support/ManualTimerDriver.h"

#include <QList>

CManualTimerDriver::CManualTimerDriver() { SetTimerDriver(this); }

CManualTimerDriver::~CManualTimerDriver() { SetTimerDriver(nullptr); }

// Starting a running timer again resets its count to zero.
void CManualTimerDriver::Start(CControlTimer* timer) { m_elapsed.insert(timer, 0); }

void CManualTimerDriver::Stop(CControlTimer* timer) { m_elapsed.remove(timer); }

bool CManualTimerDriver::IsRunning(const CControlTimer* timer) const
{
    return m_elapsed.contains(const_cast<CControlTimer*>(timer));
}

void CManualTimerDriver::Advance(int ms)
{
    for (int t = 0; t < ms; ++t) {
        // A tick may stop, start or delete timers, so each one is looked up again.
        const QList<CControlTimer*> timers = m_elapsed.keys();
        for (CControlTimer* timer : timers) {
            auto it = m_elapsed.find(timer);
            if (it == m_elapsed.end())
                continue;
            // A timer fires when its count reaches its interval, then restarts from zero: with
            // interval 10, Advance(25) fires it twice and leaves 5.
            if (++it.value() < timer->Interval())
                continue;
            it.value() = 0;
            timer->Fire();
        }
    }
}
