/*
 * Holds one process-wide override under a mutex. OverrideComponent copies it out and calls it
 * unlocked, so the override may itself call SetComponentOverride.
 */
#include "engine/ComponentFactory.h"

#include <mutex>

namespace {
std::mutex s_mutex;
ComponentOverride s_override;
} // namespace

void SetComponentOverride(ComponentOverride override)
{
    std::lock_guard lock(s_mutex);
    s_override = std::move(override);
}

bool detail::OverrideComponent(ComponentClass cls, std::shared_ptr<void>& result)
{
    ComponentOverride override;
    {
        std::lock_guard lock(s_mutex);
        override = s_override;
    }
    if (!override)
        return false;
    bool handled = false;
    result = override(cls, handled);
    return handled;
}
