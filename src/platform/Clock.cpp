/*
 * Serves one process-wide clock: the system clock, whose tick counts from the start of this static
 * timer, unless SetClock has installed a replacement.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {

class CSystemClock final : public IClock {
public:
    CSystemClock() { m_timer.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 TickMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

CSystemClock s_systemClock;
IClock* s_clock = nullptr;

} // namespace

IClock& Clock() { return s_clock ? *s_clock : s_systemClock; }

void SetClock(IClock* clock) { s_clock = clock; }
