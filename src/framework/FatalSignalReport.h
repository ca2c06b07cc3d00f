#pragma once

// A fault that kills the program (a bad pointer, an abort) is no exception
// the main window's modal run can catch, yet it ends the program all the
// same: the support report with the log attached is then offered by a fresh
// start of the program itself, which the dying process becomes (exec), since
// nothing else is safe to do inside a signal handler.

#include <QString>

// Catches the fatal signals; a caught one makes this process
// `program` run again with the report's request in its environment. Made
// once, before the window runs; does nothing until armed. In a build with
// the sanitizers it catches nothing and answers false: their own report of
// the fault, with its stack, is what such a build is run for.
bool InstallFatalSignalReport(const QString& program, const QString& logPath);
// Armed only while a crash would be reported: while the main window runs and
// the user has not chosen to close it.
void ArmFatalSignalReport(bool armed);

// In the process that the fatal signal started: the log to attach and the
// signal's number. Empty in an ordinary start. Read once: the request is
// taken out of the environment, so nothing the report starts inherits it.
struct FatalSignalRequest {
    QString logPath;
    int signal = 0;
};
FatalSignalRequest TakeFatalSignalRequest();
