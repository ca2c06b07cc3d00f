/*
 * Runs a decode callback on a thread of its own and queues the blocks it yields under one mutex.
 * Take moves those blocks to the reader, and Stop ends the thread and hands back whatever nobody
 * took. Loop and Take pace each other through one condition variable: the thread pauses once
 * kAheadBytes are queued and resumes when at most half remain. The thread ends on the first result
 * other than S_OK, and Take reports it only after the queue is drained.
 */
#include "engine/AudioReadAhead.h"

#include "engine/RunInterrupt.h"
#include "engine/VectorState.h"

#include <chrono>

namespace {

constexpr std::size_t kAheadBytes = 1 << 20; // converted sound decoded before it is asked for
constexpr int kWaitSliceMs = 20;             // a wait looks at the stop this often

} // namespace

CAudioReadAhead::~CAudioReadAhead()
{
    std::vector<std::uint8_t> rest;
    Stop(rest);
}

void CAudioReadAhead::Start(Decode decode)
{
    if (m_thread.joinable())
        return;
    // Reset before the thread exists, so no flag or result from an earlier run carries over.
    m_stop = false;
    m_done = false;
    m_result = S_OK;
    m_thread = MediaThread([this, decode = std::move(decode)] { Loop(decode); });
}

void CAudioReadAhead::Stop(std::vector<std::uint8_t>& pcm)
{
    // Called from the decode thread itself it returns at once, since a thread cannot join itself.
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // After the join no lock is needed: only this thread touches the queue now.
    for (std::vector<std::uint8_t>& block : m_blocks)
        pcm.insert(pcm.end(), block.begin(), block.end());
    m_blocks.clear();
    m_bytes = 0;
    m_stop = false;
    m_done = false;
}

void CAudioReadAhead::Loop(const Decode& decode)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Once full it waits until half is taken: one wake-up per many blocks.
            if (m_bytes >= kAheadBytes)
                m_changed.wait(lock, [this] { return m_stop || m_bytes <= kAheadBytes / 2; });
            if (m_stop)
                return;
        }
        std::vector<std::uint8_t> block;
        HRESULT hr = S_OK;
        try {
            hr = decode(block);
        } catch (...) {
            // An exception becomes E_FAIL, so the thread still records a result instead of
            // escaping with it.
            hr = E_FAIL;
        }
        {
            std::lock_guard lock(m_mutex);
            if (!block.empty()) {
                m_bytes += block.size();
                m_blocks.push_back(std::move(block));
            }
            // S_FALSE also ends the loop, because it is not S_OK.
            if (hr != S_OK) {
                m_result = hr;
                m_done = true;
            }
        }
        m_changed.notify_all();
        if (hr != S_OK)
            return;
    }
}

HRESULT CAudioReadAhead::Take(std::vector<std::uint8_t>& pcm, std::size_t wanted, CRunInterrupt* interrupt)
{
    if (!m_thread.joinable())
        return S_OK;
    HRESULT result = S_OK;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // No more than asked for: the rest stays counted against the thread's limit.
            while (!m_blocks.empty() && pcm.size() < wanted) {
                std::vector<std::uint8_t> block = std::move(m_blocks.front());
                m_blocks.pop_front();
                m_bytes -= block.size();
                if (pcm.empty())
                    pcm = std::move(block);
                else
                    pcm.insert(pcm.end(), block.begin(), block.end());
            }
            if (m_bytes <= kAheadBytes / 2)
                m_changed.notify_all();
            if (pcm.size() >= wanted || (m_done && m_blocks.empty()))
                break;
            const bool ready = m_changed.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                                                  [this] { return !m_blocks.empty() || m_done; });
            if (!ready && interrupt) {
                // A slow disk: the window that owns the run stays alive meanwhile.
                lock.unlock();
                interrupt->Waiting();
                lock.lock();
            }
        }
        // The result waits while blocks remain or the thread still runs; a later call delivers it.
        if (!m_done || !m_blocks.empty())
            return S_OK;
        result = m_result;
    }
    m_thread.join();
    m_done = false;
    // S_FALSE, the normal end, becomes S_OK. Once joined, IsRunning is false, and further calls
    // return S_OK at once.
    return FAILED(result) ? result : S_OK;
}
