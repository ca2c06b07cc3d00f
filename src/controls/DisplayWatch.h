#pragma once

#include <functional>

class QObject;

// Calls changed whenever the displays change: one added or removed, another
// primary one, or a display's size or resolution. Stops when context goes.
void WatchDisplayChanges(QObject* context, std::function<void()> changed);
