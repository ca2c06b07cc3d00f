#include "framework/RefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Counters {
    std::atomic<int> destroyed{0};
    std::thread::id destroyedOn;
};

// The second base stands in front of CRefCounted, as in the classes that use it.
struct RowStyle {
    virtual ~RowStyle() = default;
    int colour = 0;
};

class CShared final : public RowStyle, public CRefCounted {
public:
    explicit CShared(Counters& counters) : m_counters(counters) {}
    ~CShared() override
    {
        m_counters.destroyedOn = std::this_thread::get_id();
        ++m_counters.destroyed;
    }

private:
    Counters& m_counters;
};

} // namespace

TEST(RefCounted, CreatorHoldsTheOnlyReference)
{
    Counters counters;
    CRefCounted* object = new CShared(counters);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(counters.destroyed, 1);
}

TEST(RefCounted, LastReleaseDestroysOnItsOwnThread)
{
    Counters counters;
    auto* object = new CShared(counters);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(counters.destroyed, 0);

    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        EXPECT_EQ(ReleaseRefCounted(object), 0);
    }).join();
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.destroyedOn, worker);
    EXPECT_EQ(ReleaseRefCounted(nullptr), 0);
}

TEST(RefCounted, ConcurrentOwnersDestroyExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    for (int round = 0; round < 20; ++round) {
        Counters counters;
        auto* object = new CShared(counters);
        for (int i = 0; i < kThreads * kRounds; ++i)
            object->AddRef();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([object] {
                for (int i = 0; i < kRounds; ++i) {
                    object->AddRef();
                    object->Release();
                    object->Release();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(counters.destroyed, 0);
        EXPECT_EQ(object->Release(), 0);
        EXPECT_EQ(counters.destroyed, 1);
    }
}
