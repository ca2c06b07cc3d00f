/*
 * Runs a control's periodic timer through an installed ITimerDriver or, when none is installed, a
 * QBasicTimer, and emits Tick at each period while the timer is active. The driver is captured at
 * each Start, so installing another one changes only timers started afterwards.
 */
#include "controls/ControlTimer.h"

#include <QTimerEvent>

namespace {

ITimerDriver* s_driver = nullptr;

} // namespace

void SetTimerDriver(ITimerDriver* driver) { s_driver = driver; }

CControlTimer::CControlTimer(QObject* parent)
    : QObject(parent)
{
}

CControlTimer::~CControlTimer() { Stop(); }

void CControlTimer::Start(int intervalMs)
{
    // Makes Start a restart: the old driver or Qt timer forgets this timer first.
    Stop();
    m_interval = intervalMs;
    m_active = true;
    m_driver = s_driver;
    if (m_driver)
        m_driver->Start(this);
    else
        m_timer.start(intervalMs, Qt::PreciseTimer, this);
}

void CControlTimer::Stop()
{
    if (!m_active)
        return;
    m_active = false;
    // A driver that has been taken out since the start knows this timer no more.
    if (m_driver && m_driver == s_driver)
        m_driver->Stop(this);
    m_driver = nullptr;
    m_timer.stop();
}

void CControlTimer::Fire()
{
    if (m_active)
        emit Tick();
}

void CControlTimer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        Fire();
    else
        QObject::timerEvent(event);
}
