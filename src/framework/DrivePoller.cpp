/*
 * Keeps a list of optical drives current on a worker thread and posts CDrivesChangedEvent to a
 * receiver when a label or DVD state changes. Every field sits in a shared State that the object
 * and the thread each hold, so a thread left running by Stop keeps its data after the object goes.
 * ScanDrives fills the list once; Start runs ThreadProc, which waits up to intervalMs or until
 * woken, then runs PollPass and PostChanged. Stop raises stop, clears the receiver, wakes the
 * thread and waits for it. Readers and the thread share driveLock.
 */
#include "framework/DrivePoller.h"

#include "framework/LogFile.h"
#include "platform/Drives.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

struct CDrivePoller::State {
    IDrives* drives = nullptr;
    DriveStateTexts texts;
    int intervalMs = 200;

    // Guards list. It is held only to copy a name or store a result, never across QueryVolume.
    mutable std::mutex driveLock;
    CDriveList list;

    std::atomic<int> stop{0};
    std::atomic<int> passes{0};
    std::mutex wakeMutex;
    std::condition_variable wakeEvent;
    // Set by Wake and cleared after each wait. A wake that comes during a pass is still seen by
    // the next wait's predicate, so the next pass starts at once.
    bool woken = false;

    std::mutex receiverMutex;
    QObject* receiver = nullptr;

    std::mutex endMutex;
    std::condition_variable endEvent;
    // True from Start until ThreadProc's last step; Stop waits on endEvent for it to fall.
    bool running = false;
};

CDrivePoller::CDrivePoller(IDrives* drives)
    : m_state(std::make_shared<State>())
{
    // With no IDrives given, the one Drives() returns is used.
    m_state->drives = drives ? drives : &Drives();
    // Read here, on the user-interface thread: the poller never touches the string table.
    m_state->texts = LoadDriveStateTexts();
}

CDrivePoller::~CDrivePoller()
{
    Stop();
    RemoveAll();
}

void CDrivePoller::SetStateTexts(const DriveStateTexts& texts) { m_state->texts = texts; }

void CDrivePoller::ScanDrives(const QString& initialState)
{
    const QStringList drives = m_state->drives->ListOpticalDrives();
    std::lock_guard lock(m_state->driveLock);
    for (const QString& name : drives) {
        // Drives past 26 are dropped, matching the menu's id range.
        if (m_state->list.GetCount() >= kMaxOpticalDrives)
            break;
        auto drive = std::make_unique<CDriveInfo>();
        drive->name = name;
        if (!initialState.isEmpty())
            drive->label = name + QStringLiteral("   ") + initialState;
        // A failed Append ends the scan, keeping the drives added so far.
        if (FAILED(m_state->list.Append(std::move(drive))))
            break;
    }
}

void CDrivePoller::SetReceiver(QObject* receiver)
{
    std::lock_guard lock(m_state->receiverMutex);
    m_state->receiver = receiver;
}

bool CDrivePoller::Start(QObject* receiver, int intervalMs)
{
    // While a thread is still joined to this object, Start fails.
    if (m_thread.joinable())
        return false;
    SetReceiver(receiver);
    m_state->intervalMs = intervalMs;
    // Cleared because a previous Stop left it at 1.
    m_state->stop = 0;
    {
        std::lock_guard lock(m_state->endMutex);
        // Set before the thread exists, so a Stop right after Start waits for it instead of
        // finding it ended.
        m_state->running = true;
    }
    try {
        // The thread gets its own copy of the shared_ptr, which keeps State alive after a detach.
        m_thread = std::thread(&CDrivePoller::ThreadProc, m_state);
    } catch (const std::system_error&) {
        std::lock_guard lock(m_state->endMutex);
        m_state->running = false;
        AppLog("start drive poller: fail\n");
        return false;
    }
    return true;
}

bool CDrivePoller::Stop(int timeoutMs)
{
    m_state->stop = 1;
    // From here on nothing is posted, even by a thread that is still asking a drive.
    SetReceiver(nullptr);
    Wake();
    if (!m_thread.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock lock(m_state->endMutex);
        // Waits on running rather than on join, since join has no timeout.
        ended = m_state->endEvent.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [this] { return !m_state->running; });
    }
    if (ended) {
        m_thread.join();
        return true;
    }
    // It keeps its own share of the state, so letting it go is safe.
    m_thread.detach();
    AppLog("stop drive poller: fail\n");
    return false;
}

bool CDrivePoller::IsRunning() const
{
    std::lock_guard lock(m_state->endMutex);
    return m_state->running;
}

int CDrivePoller::Passes() const { return m_state->passes.load(); }

void CDrivePoller::Wake()
{
    {
        std::lock_guard lock(m_state->wakeMutex);
        m_state->woken = true;
    }
    m_state->wakeEvent.notify_all();
}

bool CDrivePoller::PollOnce()
{
    const bool changed = PollPass(*m_state);
    if (changed)
        PostChanged(*m_state);
    return changed;
}

void CDrivePoller::ThreadProc(std::shared_ptr<State> state)
{
    while (state->stop.load() == 0) {
        {
            std::unique_lock lock(state->wakeMutex);
            // Returns after intervalMs, or earlier on Wake or Stop; the predicate also catches a
            // wake sent before the wait began.
            state->wakeEvent.wait_for(lock, std::chrono::milliseconds(state->intervalMs),
                                      [&] { return state->woken || state->stop.load() != 0; });
            state->woken = false;
        }
        // A Stop during the wait ends the loop without another pass.
        if (state->stop.load() != 0)
            break;
        if (PollPass(*state))
            PostChanged(*state);
        ++state->passes;
    }
    {
        std::lock_guard lock(state->endMutex);
        state->running = false;
    }
    // Notified after endMutex is released; Stop reads running under that lock.
    state->endEvent.notify_all();
}

bool CDrivePoller::PollPass(State& state)
{
    bool changed = false;
    // Drives are walked by index, taking the lock twice per drive. The list can be emptied in
    // between by RemoveAll, so the second step looks the drive up again, and a missing one ends
    // the pass.
    for (int i = 0;; ++i) {
        QString name;
        {
            std::lock_guard lock(state.driveLock);
            const CDriveInfo* drive = state.list.At(i);
            if (!drive)
                break;
            name = drive->name;
        }
        // The slow part, outside the lock.
        const DriveState described = DescribeDrive(name, state.drives->QueryVolume(name), state.texts);
        {
            std::lock_guard lock(state.driveLock);
            CDriveInfo* drive = state.list.At(i);
            if (!drive)
                break;
            // Only label and DVD state count as a change; a new root alone is stored but posts
            // nothing.
            if (drive->holdsDvd != described.holdsDvd || drive->label != described.label)
                changed = true;
            drive->label = described.label;
            drive->holdsDvd = described.holdsDvd;
            drive->root = described.root;
        }
        // Checked after each drive, so a stopping thread finishes at most the drive it is asking.
        if (state.stop.load() != 0)
            break;
    }
    return changed;
}

void CDrivePoller::PostChanged(State& state)
{
    std::lock_guard lock(state.receiverMutex);
    // Posting under receiverMutex means Stop's SetReceiver(nullptr) cannot return while a post is
    // under way.
    if (state.receiver)
        QCoreApplication::postEvent(state.receiver, new CDrivesChangedEvent(1));
}

std::vector<CDriveInfo> CDrivePoller::Snapshot() const
{
    std::lock_guard lock(m_state->driveLock);
    std::vector<CDriveInfo> drives;
    for (int i = 0; i < m_state->list.GetCount(); ++i)
        drives.push_back(*m_state->list.At(i));
    return drives;
}

int CDrivePoller::GetCount() const
{
    std::lock_guard lock(m_state->driveLock);
    return m_state->list.GetCount();
}

bool CDrivePoller::HoldsDvd(int index) const
{
    std::lock_guard lock(m_state->driveLock);
    const CDriveInfo* drive = m_state->list.At(index);
    return drive && drive->holdsDvd;
}

QString CDrivePoller::Root(int index) const
{
    std::lock_guard lock(m_state->driveLock);
    const CDriveInfo* drive = m_state->list.At(index);
    return drive ? drive->root : QString();
}

void CDrivePoller::RemoveAll()
{
    std::lock_guard lock(m_state->driveLock);
    m_state->list.RemoveAll();
}
