#pragma once

#include "engine/MediaInterfaces.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QString;

// Opens and closes the playlist entries' media objects on one thread of its
// own while the caller waits. Reading a file's streams fills and empties large
// decoder buffers; on the window's thread they would come and go between the
// small lasting allocations of the entries read meanwhile, which pin their
// place, so the heap would grow with every entry of a long playlist. On a
// thread of its own they come and go in a heap of their own.
// Progress events of an open arrive on that thread.
class CMediaOpenThread {
public:
    static HRESULT Open(IMediaFile& file, const QString& path);
    static HRESULT Close(IMediaFile& file);
    // For a worker thread that reads entries on its own (its heap is its own
    // already): its opens and closes run on it, without waiting for this thread.
    static void RunOnCallingThread();

    CMediaOpenThread(const CMediaOpenThread&) = delete;
    CMediaOpenThread& operator=(const CMediaOpenThread&) = delete;

private:
    CMediaOpenThread();
    ~CMediaOpenThread();
    static CMediaOpenThread& Instance();
    HRESULT Run(const std::function<HRESULT()>& job);
    void Loop();

    std::mutex m_callers; // one job at a time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<HRESULT()>* m_job = nullptr;
    HRESULT m_result = S_OK;
    bool m_done = false;
    bool m_quit = false;
    std::thread m_thread;
};
