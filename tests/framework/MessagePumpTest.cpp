/*
 * Tests PumpMessages. It runs the queued calls that are already waiting and returns without
 * blocking for later events. A handler it is running may call it again, and the calls then nest.
 */
#include "framework/MessagePump.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

TEST(PumpMessages, RunsWhatWaitsAndReturnsWithoutWaiting)
{
    QObject context;
    QStringList ran;
    // Queued calls must run in the order they were posted.
    QMetaObject::invokeMethod(&context, [&] { ran << QStringLiteral("first"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [&] { ran << QStringLiteral("second"); }, Qt::QueuedConnection);
    bool late = false;
    // This one-minute timer fires only if the pump waits for events that come later.
    QTimer::singleShot(60000, &context, [&] { late = true; });

    // A pump that waited for more would run the minute's timer.
    PumpMessages();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(late);
}

TEST(PumpMessages, HandlersMayPumpAgainInside)
{
    QObject context;
    QStringList ran;
    int depth = 0;
    int deepest = 0;
    // A handler that pumps, as a progress callback inside a command does.
    std::function<void(int)> handler = [&](int n) {
        ++depth;
        deepest = std::max(deepest, depth);
        ran << QString::number(n);
        if (n < 3) {
            // Each level posts the next and pumps inside the handler, so calls 1, 2 and 3 nest.
            // deepest reaches 3, and depth unwinds to 0.
            QMetaObject::invokeMethod(&context, [&, n] { handler(n + 1); }, Qt::QueuedConnection);
            PumpMessages();
        }
        --depth;
    };
    QMetaObject::invokeMethod(&context, [&] { handler(1); }, Qt::QueuedConnection);
    PumpMessages();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(deepest, 3);
    EXPECT_EQ(depth, 0);
}
