/*
 * Gives each AppEvent kind its own Qt event type, registering all of them together on the first
 * call.
 */
#include "framework/EventTypes.h"

#include <array>

QEvent::Type EventType(AppEvent kind)
{
    using Table = std::array<QEvent::Type, std::size_t(AppEvent::Count)>;
    static const Table types = [] {
        Table table{};
        for (QEvent::Type& type : table)
            type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return table;
    }();
    return types[std::size_t(kind)];
}
