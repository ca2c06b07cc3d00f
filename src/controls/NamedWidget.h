#pragma once

#include <QString>

// Names a widget by its control id, so that tests and the windows' own code find it by that id.
template <class T>
T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}
