/*
 * Checks the intrusive count of CRefCounted and the CRefPtr holder built on it. A new object
 * starts with one reference owned by its creator, AddRef and Release are expected to return the
 * count after the change, and the Release that reaches zero destroys the object on the calling
 * thread. CShared records each destruction in a Counters block that outlives it, so every test can
 * check that the object died exactly once and on which thread. The RefPtr tests then drive copies,
 * moves, conversion to a base, resets and self-assignment, first on one thread and then from eight
 * at once.
 */
#include "framework/RefCounted.h"
#include "framework/RefPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Lives on the test's stack, outside the object, so it can still be read after the object has
// deleted itself; destroyed is atomic because the last Release may run on any thread.
struct Counters {
    std::atomic<int> destroyed{0};
    // Written by the destructor with the id of the thread that ran it, for comparison with the
    // worker's id.
    std::thread::id destroyedOn;
};

// The second base stands in front of CRefCounted, as in the classes that use it.
struct RowStyle {
    virtual ~RowStyle() = default;
    int colour = 0;
};

// With RowStyle first, the CRefCounted part need not sit at the object's own address, yet a
// Release made through a CRefCounted pointer is expected to run ~CShared all the same.
class CShared final : public RowStyle, public CRefCounted {
public:
    explicit CShared(Counters& counters) : m_counters(counters) {}
    ~CShared() override
    {
        m_counters.destroyedOn = std::this_thread::get_id();
        ++m_counters.destroyed;
    }

private:
    // A reference, so Counters must outlive the object; every test declares it before the object
    // for that reason.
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
    // One reference from new plus this AddRef gives 2; the first Release brings it back to 1 and
    // must not destroy.
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(counters.destroyed, 0);

    std::thread::id worker;
    // The worker drops the last reference, so the destructor must run there and not on the thread
    // that created the object.
    std::thread([&] {
        worker = std::this_thread::get_id();
        EXPECT_EQ(object->Release(), 0);
    }).join();
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(counters.destroyedOn, worker);
}

TEST(RefCounted, ConcurrentOwnersDestroyExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    // Twenty fresh objects give a race in the count more chances to show up as a second
    // destruction or a missing one.
    for (int round = 0; round < 20; ++round) {
        Counters counters;
        auto* object = new CShared(counters);
        // Adds 8 × 2000 = 16000 references, making 16001. Each pass nets −1, so each thread gives
        // back at most 2000 and the count cannot reach 0 while the threads run.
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
        // After the threads have given back all 16000, only the creator's reference is left, and
        // this Release is the one that must destroy.
        EXPECT_EQ(object->Release(), 0);
        EXPECT_EQ(counters.destroyed, 1);
    }
}

TEST(RefPtr, CopiesAddMovesHandOverAndResetsDrop)
{
    Counters counters;
    auto* raw = new CShared(counters);
    CRefPtr<CShared> first = AdoptRef(raw); // the creator's reference, none added
    ASSERT_EQ(first.Get(), raw);
    {
        // The copy adds a reference, the move hands it to moved and leaves copy null, and the
        // conversion to a base adds another; leaving the block drops moved's and base's.
        CRefPtr<CShared> copy = first;
        EXPECT_EQ(copy, first);
        CRefPtr<CShared> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved, raw);
        CRefPtr<CRefCounted> base = moved; // to a base, as the owners of a family do
        EXPECT_EQ(base.Get(), static_cast<CRefCounted*>(raw));
    }
    EXPECT_EQ(counters.destroyed, 0) << "the copies dropped only their own references";
    EXPECT_EQ(raw->AddRef(), 2) << "one reference left before this one";
    raw->Release();

    // A borrowed pointer shared adds a reference; assigning over a holder drops its old one.
    CRefPtr<CShared> shared(raw);
    Counters otherCounters;
    // other holds the only reference to a second object, so assigning shared over it must destroy
    // that object at once.
    CRefPtr<CShared> other = AdoptRef(new CShared(otherCounters));
    other = shared;
    EXPECT_EQ(otherCounters.destroyed, 1);
    other = nullptr;
    EXPECT_TRUE(other == nullptr);
    shared.Reset();
    shared.Reset(); // null-safe
    EXPECT_EQ(counters.destroyed, 0);
    // Trace from the count of 1 after the AddRef/Release pair: shared makes 2, other = shared
    // makes 3, nullptr and the first Reset bring it to 1, the second Reset changes nothing, and
    // this Reset reaches 0.
    first.Reset();
    EXPECT_EQ(counters.destroyed, 1) << "the last drop destroys, once";

    // A default holder is null, and copying it must touch no count.
    const CRefPtr<CShared> none;
    CRefPtr<CShared> copyOfNone = none;
    EXPECT_FALSE(copyOfNone);
    EXPECT_EQ(copyOfNone.Get(), nullptr);
}

TEST(RefPtr, SelfAssignmentKeepsTheObject)
{
    Counters counters;
    CRefPtr<CShared> only = AdoptRef(new CShared(counters));
    CRefPtr<CShared>& alias = only;
    // Copy and move from an alias of itself while holding the only reference: dropping the old
    // reference before taking the new one would destroy the object.
    only = alias;
    only = std::move(alias);
    ASSERT_TRUE(only);
    EXPECT_EQ(counters.destroyed, 0);
    // Assigning the holder what it holds, from its own object, when it holds the last reference.
    only = CRefPtr<CShared>(only.Get());
    // The temporary built from the raw pointer added a reference, making 2, so the assignment
    // drops only's old one and leaves 1.
    EXPECT_EQ(counters.destroyed, 0);
    only.Reset();
    EXPECT_EQ(counters.destroyed, 1);
}

TEST(RefPtr, HoldersOnManyThreadsDestroyExactlyOnce)
{
    for (int round = 0; round < 20; ++round) {
        Counters counters;
        CRefPtr<CShared> origin = AdoptRef(new CShared(counters));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Each thread captures its own copy, so the threads hold eight references and origin
            // holds one before the Reset.
            threads.emplace_back([held = origin] {
                for (int i = 0; i < 2000; ++i) {
                    CRefPtr<CShared> copy = held;
                    // copy adds a reference and moved takes it over; at the end of the pass only
                    // moved has one to drop.
                    CRefPtr<CShared> moved = std::move(copy);
                }
            });
        }
        // Dropped while the threads may still run, so whichever thread drops the last copy does
        // the single destruction.
        origin.Reset();
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(counters.destroyed, 1);
    }
}
