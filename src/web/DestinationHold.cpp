#include "web/DestinationHold.h"

#include "web/FileGate.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// How often a transfer waiting for a stopped one looks at its own stop.
constexpr auto kStopLook = std::chrono::milliseconds(20);

struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    QHash<FileId, const CFileGate*> files;
};

// Never destroyed: a worker that outlives the program's end may still let go.
Holds& TheHolds()
{
    static Holds* holds = new Holds;
    return *holds;
}

} // namespace

CDestinationHold::Outcome CDestinationHold::Take(FileId file, const CFileGate& gate,
                                                  const std::function<bool()>& stopped)
{
    Release();
    Holds& holds = TheHolds();
    std::unique_lock lock(holds.mutex);
    for (;;) {
        const auto holder = holds.files.constFind(file);
        if (holder == holds.files.cend()) {
            holds.files.insert(file, &gate);
            m_file = file;
            m_gate = &gate;
            return Outcome::Held;
        }
        if (!(*holder)->IsClosed())
            return Outcome::HeldByAnother;
        if (stopped())
            return Outcome::Stopped;
        holds.released.wait_for(lock, kStopLook);
    }
}

void CDestinationHold::Release()
{
    if (!m_gate)
        return;
    Holds& holds = TheHolds();
    std::lock_guard lock(holds.mutex);
    if (holds.files.value(m_file) == m_gate)
        holds.files.remove(m_file);
    m_gate = nullptr;
    holds.released.notify_all();
}
