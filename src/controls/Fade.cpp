/*
 * Steps a counter from 0 to kSteps on a CControlTimer and emits Stepped after each tick.
 */
#include "controls/Fade.h"

CFadeAnimation::CFadeAnimation(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &CControlTimer::Tick, this, &CFadeAnimation::OnTick);
}

void CFadeAnimation::Start()
{
    m_step = 0;
    // 12 ms per step: 120 / 10.
    m_timer.Start(kDurationMs / kSteps);
}

void CFadeAnimation::Finish()
{
    m_timer.Stop();
    m_step = kSteps;
}

void CFadeAnimation::OnTick()
{
    if (++m_step >= kSteps)
        Finish();
    emit Stepped();
}
