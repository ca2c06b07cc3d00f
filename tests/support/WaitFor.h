#pragma once

#include <functional>

// Delivers events until the condition holds; gives up after a limit that only
// a broken test reaches, so that it fails instead of hanging. Returns the
// condition's last answer.
bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000);
