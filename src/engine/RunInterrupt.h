#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

// The stop of one run, shared by every reader and writer it makes. The stop
// reaches a read that waits for data (a slow disc, a stalled pipe) as well as
// the next sample; while such a read waits on the run's own thread, the
// run's wait hook is called, so the window that owns the run stays alive.
// A writer that drains its encoder at the close calls it too.
class CRunInterrupt {
public:
    void RequestStop() { m_stop.store(true); }
    void ClearStop() { m_stop.store(false); }
    bool StopRequested() const { return m_stop.load(); }

    // Set before the run starts, on the thread the run goes on.
    void SetWaitHook(std::function<void()> hook)
    {
        m_hook = std::move(hook);
        m_owner = std::this_thread::get_id();
    }
    // Called by a read that waits; true when it is to give up.
    bool Waiting()
    {
        if (m_hook && std::this_thread::get_id() == m_owner)
            m_hook();
        return StopRequested();
    }

private:
    std::atomic<bool> m_stop{false};
    std::function<void()> m_hook;
    std::thread::id m_owner;
};
