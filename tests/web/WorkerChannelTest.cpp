#include "web/WebMessages.h"
#include "web/WorkerChannel.h"

#include "WebTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST(WorkerChannel, NothingOfAClosedChannelCountsWhereverItIs)
{
    CProgressReceiver receiver;
    auto channel = std::make_shared<CWorkerChannel>(&receiver);
    const auto report = [&](qint64 value) { return channel->Post(new CDownloadProgressEvent(nullptr, value, channel)); };

    EXPECT_TRUE(report(1));
    // On its way when the owner stops listening: it arrives, and says it no longer counts.
    bool current = true;
    struct CFilter final : QObject {
        bool* current;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == WM_DOWNLOAD_PROGRESS)
                *current = static_cast<CDownloadProgressEvent*>(event)->IsCurrent();
            return false;
        }
    } filter;
    filter.current = &current;
    receiver.installEventFilter(&filter);
    channel->Close();
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_FALSE(current);

    // After the close nothing is posted, from any thread.
    std::atomic<bool> posted{true};
    std::thread worker([&] { posted = report(2); });
    worker.join();
    EXPECT_FALSE(posted.load());
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.m_values, std::vector<qint64>{1});
}

TEST(WorkerChannel, RetiredThreadsAreJoinedOnceEnded)
{
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    RetireWorkerThread(std::thread([&] {
                           while (!release.load())
                               std::this_thread::yield();
                           ended = true;
                       }),
                       [&] { return ended.load(); });
    // Retiring another while the first still runs does not wait for it.
    RetireWorkerThread(std::thread([] {}), [] { return true; });
    EXPECT_FALSE(ended.load());
    // A wait with a limit leaves one that is still running retired, and says so.
    EXPECT_FALSE(JoinRetiredWorkerThreads(0));
    EXPECT_TRUE(RetiredWorkerThreadsLeft());
    release = true;
    EXPECT_TRUE(JoinRetiredWorkerThreads());
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(RetiredWorkerThreadsLeft());
}
