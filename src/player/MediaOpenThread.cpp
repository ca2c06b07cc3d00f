/*
 * Runs the media objects' opens and closes as jobs on one lasting thread, created on first use,
 * while the caller blocks. Run publishes a pointer to the caller's job under m_mutex and wakes
 * Loop, which runs it unlocked, stores the result and sets m_done.
 */
#include "player/MediaOpenThread.h"

#include "engine/VectorState.h"

#include <QString>

#include <exception>

namespace {

// Set per thread; it changes only the thread that calls RunOnCallingThread.
thread_local bool t_opensItself = false;

} // namespace

CMediaOpenThread::CMediaOpenThread() : m_thread(MediaThread([this] { Loop(); })) {}

CMediaOpenThread::~CMediaOpenThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

CMediaOpenThread& CMediaOpenThread::Instance()
{
    static CMediaOpenThread s_thread;
    return s_thread;
}

void CMediaOpenThread::RunOnCallingThread()
{
    t_opensItself = true;
}

HRESULT CMediaOpenThread::Open(IMediaFile& file, const QString& path)
{
    if (t_opensItself)
        return file.Open(path);
    return Instance().Run([&file, &path] { return file.Open(path); });
}

HRESULT CMediaOpenThread::Close(IMediaFile& file)
{
    if (t_opensItself)
        return file.Close();
    return Instance().Run([&file] { return file.Close(); });
}

HRESULT CMediaOpenThread::Run(const std::function<HRESULT()>& job)
{
    // From inside a job (a progress listener that closes): at once.
    if (std::this_thread::get_id() == m_thread.get_id())
        return job();
    // Held across the whole wait, so a second caller cannot replace m_job before the first has its
    // result.
    const std::lock_guard caller(m_callers);
    std::unique_lock lock(m_mutex);
    m_job = &job;
    m_done = false;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_done; });
    m_job = nullptr;
    return m_result;
}

void CMediaOpenThread::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Requiring !m_done keeps a finished job from running again before its caller clears
        // m_job.
        m_changed.wait(lock, [this] { return m_quit || (m_job && !m_done); });
        if (m_quit)
            return;
        lock.unlock();
        HRESULT result = E_FAIL;
        try {
            result = (*m_job)();
        } catch (const std::exception&) {
            // Only std::exception is caught, and it is reported as E_OUTOFMEMORY.
            result = E_OUTOFMEMORY;
        }
        lock.lock();
        m_result = result;
        m_done = true;
        m_changed.notify_all();
    }
}
