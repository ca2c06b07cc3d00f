#pragma once

#include <QDateTime>

// Wall clock and monotonic tick, replaceable so that tests can fix the time.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
    // Milliseconds from an arbitrary start; only differences mean anything.
    virtual qint64 TickMs() const = 0;
};

IClock& Clock();
// Replaces the clock; nullptr restores the system clock. The caller keeps ownership.
void SetClock(IClock* clock);
