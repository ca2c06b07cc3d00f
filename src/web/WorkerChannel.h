#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <thread>

class QEvent;
class QObject;

// Where a worker's reports go. The owner opens one on a receiver for each
// worker it starts and closes it when it stops listening: once closed,
// nothing more is posted, however long the worker still runs, and what was
// posted before and is still on its way says so (IsOpen) when it arrives.
class CWorkerChannel {
public:
    explicit CWorkerChannel(QObject* receiver) : m_receiver(receiver) {}
    CWorkerChannel(const CWorkerChannel&) = delete;
    CWorkerChannel& operator=(const CWorkerChannel&) = delete;

    // Any thread; the channel takes the event. False (and the event dropped)
    // once closed.
    bool Post(QEvent* event);
    // The owner's thread. After it returns no event of this channel reaches
    // the receiver as current.
    void Close();
    bool IsOpen() const;

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver;
};

// Threads of workers their owners have stopped: they end on their own, are
// never waited for on the window thread, and are joined here once ended.
// ended tells, from any thread, whether the thread's work is over.
void RetireWorkerThread(std::thread thread, std::function<bool()> ended);
// Waits for every retired worker thread to end and joins it: at the end of
// the program, once the windows are gone, and at the end of tests. With a
// time limit (ms) the wait ends then, and the threads still running stay
// retired. True when none is left.
bool JoinRetiredWorkerThreads(int timeoutMs = -1);
// True while a retired worker thread has not been joined.
bool RetiredWorkerThreadsLeft();
