/*
 * Spins the event loop in 20 ms slices until the condition holds or the limit passes.
 */
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

bool WaitFor(const std::function<bool()>& condition, int limitMs)
{
    const QDeadlineTimer limit(limitMs);
    while (!condition() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}
