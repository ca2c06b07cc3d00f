#include "web/WorkerChannel.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <list>
#include <utility>

bool CWorkerChannel::Post(QEvent* event)
{
    std::lock_guard lock(m_mutex);
    if (!m_receiver) {
        delete event;
        return false;
    }
    // Under the lock: Close cannot return, and the receiver go, in between.
    QCoreApplication::postEvent(m_receiver, event);
    return true;
}

void CWorkerChannel::Close()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}

bool CWorkerChannel::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_receiver != nullptr;
}

namespace {

struct Retired {
    std::thread thread;
    std::function<bool()> ended;
};

// The program's end joins what is left: stopped workers end within one wait.
struct RetiredList {
    std::list<Retired> threads;
    ~RetiredList()
    {
        for (Retired& retired : threads)
            retired.thread.join();
    }
};

std::mutex s_retiredLock;
std::list<Retired>& RetiredThreads()
{
    static RetiredList list;
    return list.threads;
}

} // namespace

void RetireWorkerThread(std::thread thread, std::function<bool()> ended)
{
    if (!thread.joinable())
        return;
    std::list<Retired> finished;
    {
        std::lock_guard lock(s_retiredLock);
        std::list<Retired>& threads = RetiredThreads();
        // Those that have ended meanwhile are joined now: it takes no time.
        for (auto it = threads.begin(); it != threads.end();) {
            const auto next = std::next(it);
            if (it->ended())
                finished.splice(finished.end(), threads, it);
            it = next;
        }
        threads.push_back({std::move(thread), std::move(ended)});
    }
    for (Retired& retired : finished)
        retired.thread.join();
}

bool JoinRetiredWorkerThreads(int timeoutMs)
{
    std::list<Retired> threads;
    {
        std::lock_guard lock(s_retiredLock);
        threads.swap(RetiredThreads());
    }
    if (timeoutMs >= 0) {
        // Those that end in time are joined; a worker stuck past the limit is
        // left to run on rather than holding up whoever waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const bool allEnded = std::all_of(threads.begin(), threads.end(), [](const Retired& r) { return r.ended(); });
            if (allEnded || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::list<Retired> running;
        for (auto it = threads.begin(); it != threads.end();) {
            const auto next = std::next(it);
            if (!it->ended())
                running.splice(running.end(), threads, it);
            it = next;
        }
        if (!running.empty()) {
            std::lock_guard lock(s_retiredLock);
            RetiredThreads().splice(RetiredThreads().end(), running);
        }
    }
    for (Retired& retired : threads)
        retired.thread.join();
    return !RetiredWorkerThreadsLeft();
}

bool RetiredWorkerThreadsLeft()
{
    std::lock_guard lock(s_retiredLock);
    return !RetiredThreads().empty();
}
