#include "framework/FatalSignalReport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct FatalSignalOutcome {
    bool diedOfTheSignal = false;
    QByteArray started; // what the started program saw, empty when none started
};

// A child process that installs the report with a stand-in for the program,
// is armed or not, and then gets the signal, as a crash or `kill` gives it.
FatalSignalOutcome RaiseInChild(const QTemporaryDir& dir, int signal, bool armed)
{
    const QString out = dir.filePath(QStringLiteral("started.txt"));
    const QString program = dir.filePath(QStringLiteral("program.sh"));
    QFile::remove(out);
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\nprintf '%s|%s|%s' \"$PALLENDO_CRASH_REPORT_LOG\" \"$PALLENDO_CRASH_REPORT_SIGNAL\" \"$#\" > '" +
                 QFile::encodeName(out) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const pid_t child = ::fork();
    if (child == 0) {
        InstallFatalSignalReport(program, QStringLiteral("/home/u/Pallendo.log"));
        ArmFatalSignalReport(armed);
        std::raise(signal);
        std::_Exit(3);
    }
    FatalSignalOutcome outcome;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return outcome;
    outcome.diedOfTheSignal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
    QFile started(out);
    if (started.open(QIODevice::ReadOnly))
        outcome.started = started.readAll();
    return outcome;
}

} // namespace

#ifdef PALLENDO_SANITIZE
// Under the sanitizers the fault is theirs to report, with its stack: armed
// or not, nothing is started in its place.
TEST(FatalSignalReport, TheSanitizersKeepTheFatalSignals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        EXPECT_TRUE(RaiseInChild(dir, signal, true).started.isEmpty());
    }
}
#else
// Armed, a fatal signal starts the program again to offer the report, with
// the log and the signal in its environment and nothing on its command line;
// unarmed (closing, or no window running) the process dies of the signal.
TEST(FatalSignalReport, AnArmedFatalSignalStartsTheReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        const FatalSignalOutcome armed = RaiseInChild(dir, signal, true);
        EXPECT_FALSE(armed.diedOfTheSignal);
        EXPECT_EQ(armed.started, QByteArray("/home/u/Pallendo.log|0") + QByteArray::number(signal).rightJustified(2, '0') +
                                     "|0");
        const FatalSignalOutcome unarmed = RaiseInChild(dir, signal, false);
        EXPECT_TRUE(unarmed.diedOfTheSignal);
        EXPECT_TRUE(unarmed.started.isEmpty());
    }
}
#endif

// The started program reads the request once, in decimal, and takes it out
// of the environment so that nothing it starts inherits it.
TEST(FatalSignalReport, TheRequestIsReadOnce)
{
    EXPECT_TRUE(TakeFatalSignalRequest().logPath.isEmpty());
    qputenv("PALLENDO_CRASH_REPORT_LOG", "/home/u/Pallendo.log");
    qputenv("PALLENDO_CRASH_REPORT_SIGNAL", "011");
    const FatalSignalRequest request = TakeFatalSignalRequest();
    EXPECT_EQ(request.logPath, QStringLiteral("/home/u/Pallendo.log"));
    EXPECT_EQ(request.signal, 11);
    EXPECT_FALSE(qEnvironmentVariableIsSet("PALLENDO_CRASH_REPORT_LOG"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PALLENDO_CRASH_REPORT_SIGNAL"));
    EXPECT_TRUE(TakeFatalSignalRequest().logPath.isEmpty());
}
