#pragma once

#include "platform/Result.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CRunInterrupt;

// Sound decoded ahead on a thread of its own, for a reader of sound alone, so
// the encoder it feeds never waits for the file. While the thread runs it is
// the only one that touches the demuxer and the decoder: every other use of
// them stops it first.
class CAudioReadAhead {
public:
    // Decodes the next block onto the end of the vector: S_OK, S_FALSE at the
    // end of the sound, or a failure.
    using Decode = std::function<HRESULT(std::vector<std::uint8_t>&)>;

    CAudioReadAhead() = default;
    ~CAudioReadAhead();
    CAudioReadAhead(const CAudioReadAhead&) = delete;
    CAudioReadAhead& operator=(const CAudioReadAhead&) = delete;

    bool IsRunning() const { return m_thread.joinable(); }
    void Start(Decode decode);
    // Joins the thread; what it decoded and nobody took goes onto the end of
    // pcm, in its order. Nothing from the thread itself.
    void Stop(std::vector<std::uint8_t>& pcm);
    // Moves decoded sound onto pcm until it holds wanted bytes or the thread
    // has ended; the thread's error is handed on as a read on this thread
    // would have given it. Waits look at the run's stop and keep its window alive.
    HRESULT Take(std::vector<std::uint8_t>& pcm, std::size_t wanted, CRunInterrupt* interrupt);

private:
    void Loop(const Decode& decode);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<std::uint8_t>> m_blocks; // in order, after what the reader holds
    std::size_t m_bytes = 0;
    HRESULT m_result = S_OK; // how the thread ended: S_FALSE at the end of the sound
    bool m_done = false;
    bool m_stop = false;
};
