#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The player's optical drives with labels kept current by a thread of their
// own ("/dev/sr0   [Movie title]"). The drive set is read once; a disc's
// state is asked outside the lock, so a slow drive never holds up a menu.
class CDriveWatcher {
public:
    struct Drive {
        QString name;       // the device node
        QString label;      // name, three blanks and the bracketed state
        bool dvd = false;   // the disc is a DVD-Video
        QString mountPoint; // with a trailing slash; empty when not mounted
    };

    CDriveWatcher();
    ~CDriveWatcher();
    CDriveWatcher(const CDriveWatcher&) = delete;
    CDriveWatcher& operator=(const CDriveWatcher&) = delete;

    // Starts the thread (once).
    void Start();
    // Asks the thread to end and waits for it; safe to call again.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // A copy of the list as it stands.
    std::vector<Drive> Snapshot() const;
    int Count() const;
    // Tests: rounds of queries done so far.
    int Rounds() const;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Drive> m_drives;
    bool m_stop = false;
    int m_rounds = 0;
    std::thread m_thread;
};
