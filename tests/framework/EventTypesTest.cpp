/*
 * Checks that EventType gives each AppEvent kind its own number within Qt's user event range, the
 * same number on every call, and one that a later QEvent::registerEventType never returns.
 */
#include "framework/EventTypes.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(EventTypes, EveryKindHasANumberOfItsOwn)
{
    QSet<int> seen;
    for (int kind = 0; kind < int(AppEvent::Count); ++kind) {
        const QEvent::Type type = EventType(AppEvent(kind));
        EXPECT_GE(type, QEvent::User);
        EXPECT_LE(type, QEvent::MaxUser);
        EXPECT_FALSE(seen.contains(type)) << "kind " << kind;
        seen.insert(type);
        EXPECT_EQ(EventType(AppEvent(kind)), type) << "the same kind keeps its number";
    }
    // Numbers anyone else asks Qt for are never ours.
    EXPECT_FALSE(seen.contains(QEvent::registerEventType()));
}
