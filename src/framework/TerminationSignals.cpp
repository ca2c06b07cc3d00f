#include "framework/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof(kTerminationSignals) / sizeof(kTerminationSignals[0]);

int s_pipe[2] = {-1, -1};
struct sigaction s_previous[kSignalCount];
// Set by the first signal: any later one ends the process.
volatile std::sig_atomic_t s_pending = 0;

void OnTerminationSignal(int signal)
{
    if (s_pending) {
        // Asked again while the first request is being answered: the
        // program does not hold the user up any longer.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    s_pending = 1;
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int signal)> onRequest, QObject* parent)
    : QObject(parent)
    , m_onRequest(std::move(onRequest))
{
    if (s_pipe[0] >= 0 || ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (s_pipe[0] < 0)
            s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
    s_pending = 0;

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: a file being written when the signal
    // comes is not left half-written by a failed write.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kTerminationSignals[i], &action, &s_previous[i]);
    m_installed = true;
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kTerminationSignals[i], &s_previous[i], nullptr);
    m_notifier.reset();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_pending = 0;
}

void CTerminationSignals::OnReadable()
{
    char numbers[16];
    const ssize_t count = ::read(s_pipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i) {
        if (m_onRequest)
            m_onRequest(numbers[i]);
    }
}
