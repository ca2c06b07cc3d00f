#include "player/PlayListDetailReader.h"

#include "engine/MediaInterfaces.h"
#include "engine/VectorState.h"
#include "player/MediaOpenThread.h"
#include "player/PlayListItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Between a reader and the worker: where the readings go, until the reader stops.
struct CPlayListDetailChannel {
    struct Reading {
        std::uint64_t sequence;
        CRefPtr<CPlayListItem> read;
    };

    std::mutex mutex;
    QObject* receiver = nullptr; // null once the reader has stopped
    std::vector<Reading> readings;
    bool wakePosted = false;
};

namespace {

// How long one slice of handing over may hold the window thread.
constexpr qint64 kDetailSliceNs = 8'000'000;

QEvent::Type DetailWakeEvent()
{
    static const auto s_type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return s_type;
}

struct DetailJob {
    std::shared_ptr<CPlayListDetailChannel> channel;
    std::uint64_t sequence = 0;
    std::shared_ptr<IMediaFile> file;
    std::shared_ptr<const std::atomic<bool>> wanted;
    QString path;
    QString title;
    bool listTitle = false;
};

// One thread for the program's run reads every player's entries, one at a
// time. The program's end waits for the entry it is reading, no more.
class CDetailWorker {
public:
    static CDetailWorker& Instance()
    {
        static CDetailWorker s_worker;
        return s_worker;
    }

    void Push(std::vector<DetailJob> jobs)
    {
        {
            const std::lock_guard lock(m_mutex);
            for (DetailJob& job : jobs)
                m_jobs.push_back(std::move(job));
        }
        m_changed.notify_all();
    }

    // The channel's jobs still waiting go; the one being read ends on its own.
    void Drop(const CPlayListDetailChannel* channel)
    {
        std::deque<DetailJob> dropped;
        {
            const std::lock_guard lock(m_mutex);
            auto keep = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                              [channel](const DetailJob& job) { return job.channel.get() != channel; });
            std::move(keep, m_jobs.end(), std::back_inserter(dropped));
            m_jobs.erase(keep, m_jobs.end());
        }
        // Their media objects are let go outside the lock.
    }

    CDetailWorker(const CDetailWorker&) = delete;
    CDetailWorker& operator=(const CDetailWorker&) = delete;

private:
    CDetailWorker() : m_thread(MediaThread([this] { Loop(); })) {}

    ~CDetailWorker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
            m_jobs.clear();
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Loop()
    {
        // This thread's heap is apart from the window thread's already.
        CMediaOpenThread::RunOnCallingThread();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            DetailJob job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            Read(job);
            job = DetailJob();
            lock.lock();
        }
    }

    static void Read(DetailJob& job)
    {
        {
            // A reader that stopped meanwhile wants nothing more.
            const std::lock_guard lock(job.channel->mutex);
            if (!job.channel->receiver)
                return;
        }
        // An entry played or let go meanwhile is not read: it is passed back unread.
        CRefPtr<CPlayListItem> read =
            job.wanted && job.wanted->load()
                ? CPlayListItem::ReadDetails(std::move(job.file), job.path, job.title, job.listTitle)
                : nullptr;
        CPlayListDetailChannel& channel = *job.channel;
        const std::lock_guard lock(channel.mutex);
        if (!channel.receiver)
            return;
        channel.readings.push_back({job.sequence, std::move(read)});
        // One wake-up for as many readings as arrive before the window thread takes them.
        if (!channel.wakePosted) {
            channel.wakePosted = true;
            QCoreApplication::postEvent(channel.receiver, new QEvent(DetailWakeEvent()));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DetailJob> m_jobs;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

CPlayListDetailReader::CPlayListDetailReader(Handler handler)
    : m_handler(std::move(handler)), m_channel(std::make_shared<CPlayListDetailChannel>())
{
    m_channel->receiver = this;
}

CPlayListDetailReader::~CPlayListDetailReader()
{
    Stop();
}

void CPlayListDetailReader::Add(const std::vector<CPlayListItem*>& items, const std::shared_ptr<CPlayListLoad>& load)
{
    if (m_stopped || items.empty())
        return;
    std::vector<DetailJob> jobs;
    jobs.reserve(items.size());
    for (CPlayListItem* item : items) {
        const std::uint64_t sequence = m_nextSequence++;
        m_waiting.push_back({sequence, CRefPtr<CPlayListItem>(item), load});
        DetailJob job{m_channel, sequence, nullptr, nullptr, item->Path(), item->Title(), item->HasListTitle()};
        job.file = item->HandOutMediaForDetails(job.wanted);
        jobs.push_back(std::move(job));
    }
    CDetailWorker::Instance().Push(std::move(jobs));
}

void CPlayListDetailReader::Cancel()
{
    CDetailWorker::Instance().Drop(m_channel.get());
    std::deque<WaitingEntry> waiting;
    waiting.swap(m_waiting);
    for (const WaitingEntry& entry : waiting)
        entry.item->ForgetDetails();
    // Readings still on their way find nobody waiting for them and are let go.
}

void CPlayListDetailReader::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    {
        const std::lock_guard lock(m_channel->mutex);
        m_channel->receiver = nullptr;
    }
    Cancel();
    m_arrived.clear();
}

bool CPlayListDetailReader::event(QEvent* event)
{
    if (event->type() != DetailWakeEvent())
        return QObject::event(event);
    // Readings beyond a slice wait for the timer that goes on with them.
    if (!m_stopped && !m_continuePosted)
        TakeArrived();
    return true;
}

void CPlayListDetailReader::TakeArrived()
{
    {
        const std::lock_guard lock(m_channel->mutex);
        m_channel->wakePosted = false;
        for (CPlayListDetailChannel::Reading& reading : m_channel->readings)
            m_arrived.push_back({reading.sequence, std::move(reading.read)});
        m_channel->readings.clear();
    }
    QElapsedTimer slice;
    slice.start();
    while (!m_arrived.empty() && !m_stopped) {
        // The rest waits for the next turn of the event loop.
        if (slice.nsecsElapsed() > kDetailSliceNs) {
            PostContinue();
            return;
        }
        ArrivedEntry arrived = std::move(m_arrived.front());
        m_arrived.pop_front();
        // Readings come in the order asked; one of an entry let go meanwhile finds none.
        while (!m_waiting.empty() && m_waiting.front().sequence < arrived.sequence)
            m_waiting.pop_front();
        if (m_waiting.empty() || m_waiting.front().sequence != arrived.sequence)
            continue;
        const WaitingEntry entry = std::move(m_waiting.front());
        m_waiting.pop_front();
        const bool taken = arrived.read && entry.item->TakeDetails(*arrived.read);
        arrived.read.Reset();
        if (taken && m_handler)
            m_handler(entry.item.Get(), *entry.load);
    }
}

void CPlayListDetailReader::PostContinue()
{
    if (m_continuePosted)
        return;
    m_continuePosted = true;
    // A timer, not a posted event: events posted while posted events are
    // delivered are delivered in the same round, and the window would wait.
    QTimer::singleShot(0, this, [this] {
        m_continuePosted = false;
        if (!m_stopped)
            TakeArrived();
    });
}
