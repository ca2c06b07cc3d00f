/*
 * Tests CPendingPicture, whose pictures are made by a background worker, or at once on the asking
 * thread when someone asks before the worker reaches them. HeldWorker keeps the worker busy, so
 * pictures started after it wait their turn, which lets each test decide who makes what. The
 * makers report the thread they ran on and the background flag they were passed.
 */
#include "conversion/PendingPicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// A 1 x 1 RGB32 frame whose one plane is four zero bytes with a stride of 4; any other plane index
// gives null and stride 0.
class CDotFrame final : public IVideoFrame {
public:
    CVideoStreamFormat GetFormat() const override
    {
        CVideoStreamFormat format;
        format.pixelFormat = kPixelFormatRgb32;
        format.width = 1;
        format.height = 1;
        return format;
    }
    const std::uint8_t* GetPlane(int index) const override { return index == 0 ? m_pixel : nullptr; }
    int GetStride(int index) const override { return index == 0 ? 4 : 0; }
    double GetTime() const override { return 0.0; }

private:
    std::uint8_t m_pixel[4] = {};
};

struct Made {
    std::thread::id thread;
    bool background = false;
};

// A picture whose maker tells where it ran.
std::shared_ptr<CPendingPicture> Telling(std::promise<Made>& made)
{
    // The promise is captured by reference, so it must outlive the maker's run, and a second run
    // would make set_value throw.
    return CPendingPicture::Start([&made](bool background) -> std::shared_ptr<IVideoFrame> {
        made.set_value({std::this_thread::get_id(), background});
        return std::make_shared<CDotFrame>();
    });
}

// Holds the worker until released, so that the pictures queued after it wait.
struct HeldWorker {
    HeldWorker()
    {
        m_held = CPendingPicture::Start([this](bool) -> std::shared_ptr<IVideoFrame> {
            m_begun.set_value();
            m_release.get_future().wait();
            return nullptr;
        });
        // Waiting until the maker has begun ensures the worker is busy before the constructor
        // returns, so anything started afterwards is queued behind it.
        m_begun.get_future().wait();
    }
    ~HeldWorker() { Release(); }
    void Release()
    {
        // The flag stops set_value from being called twice, which would throw, when Release runs
        // both by hand and from the destructor.
        if (!m_released) {
            m_released = true;
            m_release.set_value();
            m_held->Get();
        }
    }

    std::promise<void> m_begun;
    std::promise<void> m_release;
    bool m_released = false;
    std::shared_ptr<CPendingPicture> m_held;
};

} // namespace

TEST(PendingPicture, TheWorkerMakesItAndWhoAsksFirstMakesItAtOnce)
{
    HeldWorker worker;
    std::promise<Made> first;
    std::promise<Made> second;
    const auto queued = Telling(first);
    // Both pictures are queued behind the held one.
    const auto asked = Telling(second);

    // The worker is busy: the asker makes its picture itself, now.
    ASSERT_TRUE(asked->Get());
    const Made byAsker = second.get_future().get();
    EXPECT_EQ(byAsker.thread, std::this_thread::get_id());
    EXPECT_FALSE(byAsker.background);

    // The other comes from the worker, in the background, once it is free.
    std::future<Made> byWorker = first.get_future();
    worker.Release();
    ASSERT_EQ(byWorker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Made made = byWorker.get();
    EXPECT_NE(made.thread, std::this_thread::get_id());
    EXPECT_TRUE(made.background);
    EXPECT_TRUE(queued->Get());
}

TEST(PendingPicture, OneGivenUpBeforeItsTurnIsNeverMade)
{
    std::atomic<bool> ran{false};
    std::shared_ptr<CPendingPicture> dropped;
    {
        HeldWorker worker;
        dropped = CPendingPicture::Start([&ran](bool) -> std::shared_ptr<IVideoFrame> {
            ran = true;
            return nullptr;
        });
        // Given up while still queued behind the held picture; the worker is released as the block
        // ends.
        dropped->GiveUp();
    }
    // The worker has gone past it: a picture queued after it is made.
    std::promise<Made> after;
    ASSERT_TRUE(Telling(after)->Get());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(dropped->Get());
    EXPECT_TRUE(dropped->CameEmpty());
}

TEST(PendingPicture, AMakerThatThrowsGivesNoPicture)
{
    const auto failing = CPendingPicture::Start([](bool) -> std::shared_ptr<IVideoFrame> {
        throw std::runtime_error("no picture");
    });
    // A second Get still gives no picture, rather than running the maker again or throwing.
    EXPECT_FALSE(failing->Get());
    EXPECT_FALSE(failing->Get());
    EXPECT_TRUE(failing->CameEmpty());
}
