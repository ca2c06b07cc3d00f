/*
 * Processes pending events once, and does nothing without an application object.
 */
#include "framework/MessagePump.h"

#include <QCoreApplication>

void PumpMessages()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
