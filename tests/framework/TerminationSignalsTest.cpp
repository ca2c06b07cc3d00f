#include "framework/TerminationSignals.h"

#include "support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

// Each signal that asks the program to end reaches the user-interface thread
// as a call; the handlers that were there before come back with the watch.
TEST(TerminationSignals, ASignalBecomesACallAndTheOldHandlersComeBack)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int received = 0;
        {
            CTerminationSignals watch([&](int number) { received = number; });
            ASSERT_TRUE(watch.IsInstalled());
            // One watch at a time.
            CTerminationSignals second([](int) {});
            EXPECT_FALSE(second.IsInstalled());
            std::raise(signal);
            EXPECT_TRUE(WaitFor([&] { return received != 0; }, 5000));
            EXPECT_EQ(received, signal);
        }
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

// A second request while the first is being answered ends the process as
// the signal would without the watch; one request alone does not.
TEST(TerminationSignals, ASecondSignalEndsTheProcessAtOnce)
{
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        const pid_t child = ::fork();
        if (child == 0) {
            CTerminationSignals watch([](int) {});
            for (int i = 0; i < count; ++i)
                std::raise(SIGTERM);
            std::_Exit(3);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (count == 1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        }
    }
}
