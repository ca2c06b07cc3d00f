// The one place where two transfers meet in one file: a file that a running
// transfer holds is refused to another, and one whose transfer was stopped
// is handed on once that transfer lets go of it.
#include "web/DestinationHold.h"
#include "web/FileGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(DestinationHold, AFileIsWrittenByOneTransferAtATime)
{
    const FileId file{7, 42};
    const auto never = [] { return false; };
    CFileGate first;
    CFileGate second;
    CDestinationHold held;
    CDestinationHold other;
    ASSERT_EQ(held.Take(file, first, never), CDestinationHold::Outcome::Held);
    EXPECT_EQ(other.Take(file, second, never), CDestinationHold::Outcome::HeldByAnother);
    EXPECT_EQ(other.Take(FileId{7, 43}, second, never), CDestinationHold::Outcome::Held) << "another file";
    other.Release();

    // Stopped, the first may still land a piece: the second waits for it to
    // let go, or gives up when it is stopped itself.
    first.Close();
    std::atomic<bool> stopSecond{true};
    EXPECT_EQ(other.Take(file, second, [&] { return stopSecond.load(); }), CDestinationHold::Outcome::Stopped);
    stopSecond = false;
    CDestinationHold::Outcome outcome = CDestinationHold::Outcome::Stopped;
    std::thread waiting([&] { outcome = other.Take(file, second, never); });
    held.Release();
    waiting.join();
    EXPECT_EQ(outcome, CDestinationHold::Outcome::Held);
    CDestinationHold third;
    CFileGate thirdGate;
    EXPECT_EQ(third.Take(file, thirdGate, never), CDestinationHold::Outcome::HeldByAnother);
}
