#include "framework/FatalSignalReport.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kLogVariable[] = "PALLENDO_CRASH_REPORT_LOG";
constexpr char kSignalVariable[] = "PALLENDO_CRASH_REPORT_SIGNAL";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

volatile std::sig_atomic_t s_armed = 0;

// Everything the handler hands to execve, made beforehand: it may neither
// allocate nor format.
struct ExecPlan {
    QByteArray program;
    QByteArray logEntry;
    QByteArray signalEntry; // "...=000", the digits written by the handler
    std::vector<QByteArray> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};
ExecPlan* s_plan = nullptr;

void WriteDigits(char* end, int value)
{
    for (int i = 1; i <= 3; ++i) {
        end[-i] = char('0' + value % 10);
        value /= 10;
    }
}

void OnFatalSignal(int signal)
{
    if (s_armed && s_plan) {
        s_armed = 0;
        QByteArray& entry = s_plan->signalEntry;
        WriteDigits(entry.data() + entry.size(), signal);
        ::execve(s_plan->program.constData(), s_plan->argv.data(), s_plan->envp.data());
    }
    // Not armed, or the program could not be started: die of the signal as
    // if nothing had caught it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

bool InstallFatalSignalReport(const QString& program, const QString& logPath)
{
#ifdef PALLENDO_SANITIZE
    constexpr bool kSanitizersReport = true;
#else
    constexpr bool kSanitizersReport = false;
#endif
    if (kSanitizersReport || program.isEmpty() || logPath.isEmpty() || s_plan)
        return false;
    auto* plan = new ExecPlan;
    plan->program = QFile::encodeName(program);
    plan->logEntry = QByteArray(kLogVariable) + '=' + QFile::encodeName(logPath);
    plan->signalEntry = QByteArray(kSignalVariable) + "=000";
    for (char** variable = environ; variable && *variable; ++variable) {
        const QByteArray entry(*variable);
        if (entry.startsWith(QByteArray(kLogVariable) + '=') || entry.startsWith(QByteArray(kSignalVariable) + '='))
            continue;
        plan->environment.push_back(entry);
    }
    for (QByteArray& entry : plan->environment)
        plan->envp.push_back(entry.data());
    plan->envp.push_back(plan->logEntry.data());
    plan->envp.push_back(plan->signalEntry.data());
    plan->envp.push_back(nullptr);
    plan->argv = {plan->program.data(), nullptr};
    s_plan = plan;

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler kills at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

void ArmFatalSignalReport(bool armed) { s_armed = armed ? 1 : 0; }

FatalSignalRequest TakeFatalSignalRequest()
{
    FatalSignalRequest request;
    request.logPath = QFile::decodeName(qgetenv(kLogVariable));
    if (request.logPath.isEmpty())
        return request;
    request.signal = qgetenv(kSignalVariable).toInt(nullptr, 10);
    qunsetenv(kLogVariable);
    qunsetenv(kSignalVariable);
    // The dying process had the signal blocked or set aside; a new program
    // inherits the mask.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    return request;
}
