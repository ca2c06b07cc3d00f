#include "web/WorkerChannel.h"

#include <QCoreApplication>
#include <QEvent>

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

void JoinRetiredWorkerThreads()
{
    std::list<Retired> threads;
    {
        std::lock_guard lock(s_retiredLock);
        threads.swap(RetiredThreads());
    }
    for (Retired& retired : threads)
        retired.thread.join();
}
