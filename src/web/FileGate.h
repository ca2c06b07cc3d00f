#pragma once

#include <functional>
#include <mutex>

// Between a transfer's worker and the owner that stops it. The worker runs
// each operation on its file (open, write, resize, stamp) inside the gate;
// the owner's Close never waits for one: once Close has returned no
// operation starts, one already under way ends on its own (a disk that
// stalls holds the worker, never the window), and the worker, leaving the
// gate, learns that it was the last. The lock is held only to change the
// gate's state, never across a disk operation.
class CFileGate {
public:
    // The worker, before an operation: false once the gate is closed, and
    // then the operation is not done.
    bool Enter();
    // The worker, after an operation it entered for; settle runs under the
    // gate's lock, told whether the gate was closed meanwhile, which makes
    // this operation the file's last.
    void Leave(const std::function<void(bool closed)>& settle = {});
    // The owner: from now on no operation starts. settleIfIdle runs under the
    // gate's lock when none is under way; else the one under way settles as
    // it leaves.
    void Close(const std::function<void()>& settleIfIdle = {});
    bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    bool m_closed = false;
    bool m_busy = false;
};
