#include "conversion/PendingPicture.h"

#include "engine/VectorState.h"

#include <deque>
#include <exception>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// One thread makes the pictures in turn: a list of files opened at once would
// otherwise decode all of them together, with all their memory.
class CPictureWorker {
public:
    ~CPictureWorker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Add(const std::shared_ptr<CPendingPicture>& picture)
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(picture);
        if (!m_thread.joinable())
            m_thread = MediaThread([this] { Run(); });
        m_wake.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::weak_ptr<CPendingPicture> next;
            bool last = false;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                next = std::move(m_queue.front());
                m_queue.pop_front();
                last = m_queue.empty();
            }
            if (const std::shared_ptr<CPendingPicture> picture = next.lock())
                picture->MakeInBackground();
            // The decoders took their memory from this thread's own heap, which
            // would keep it from the conversion that may be starting meanwhile.
#if defined(__GLIBC__)
            if (last)
                malloc_trim(0);
#endif
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::weak_ptr<CPendingPicture>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

CPictureWorker& Worker()
{
    static CPictureWorker worker;
    return worker;
}

} // namespace

CPendingPicture::CPendingPicture(Maker make) : m_make(std::move(make))
{
    if (!m_make)
        m_state = State::Made;
}

std::shared_ptr<CPendingPicture> CPendingPicture::Made(std::shared_ptr<IVideoFrame> picture)
{
    auto made = std::make_shared<CPendingPicture>(nullptr);
    made->m_picture = std::move(picture);
    return made;
}

std::shared_ptr<CPendingPicture> CPendingPicture::Start(Maker make)
{
    auto pending = std::make_shared<CPendingPicture>(std::move(make));
    Worker().Add(pending);
    return pending;
}

std::shared_ptr<IVideoFrame> CPendingPicture::Get()
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting)
        Make(lock, false);
    m_made.wait(lock, [this] { return m_state == State::Made; });
    return m_picture;
}

bool CPendingPicture::CameEmpty()
{
    const std::lock_guard lock(m_mutex);
    return m_state == State::Made && !m_picture;
}

void CPendingPicture::GiveUp()
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting) {
        m_state = State::Made;
        m_make = nullptr;
        return;
    }
    m_made.wait(lock, [this] { return m_state == State::Made; });
}

void CPendingPicture::MakeInBackground()
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Waiting)
        Make(lock, true);
}

void CPendingPicture::Make(std::unique_lock<std::mutex>& lock, bool background)
{
    m_state = State::Making;
    Maker make = std::move(m_make);
    m_make = nullptr;
    lock.unlock();
    std::shared_ptr<IVideoFrame> picture;
    try {
        picture = make(background);
    } catch (const std::exception&) {
        // No picture, as from a maker that found none.
    }
    make = nullptr; // what it holds goes on this thread, before anyone is told
    lock.lock();
    m_picture = std::move(picture);
    m_state = State::Made;
    m_made.notify_all();
}
