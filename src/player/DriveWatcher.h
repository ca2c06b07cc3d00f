#pragma once

#include "framework/DrivePoller.h"

#include <QString>

#include <vector>

// The player's optical drives with labels kept current by a thread of their
// own ("/dev/sr0   [Movie title]"). The drive set is read once; a disc's
// state is asked outside the lock, so a slow drive never holds up a menu,
// and the player's close waits for a drive that spins up only so long.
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
    // Asks the thread to end and waits for it up to timeoutMs; a drive still
    // answering then is left to finish on its own. Safe to call again.
    void Stop(int timeoutMs = 5000);
    bool IsRunning() const { return m_poller.IsRunning(); }

    // A copy of the list as it stands.
    std::vector<Drive> Snapshot() const;
    int Count() const { return m_poller.GetCount(); }
    // Tests: rounds of queries done so far.
    int Rounds() const { return m_poller.Passes(); }

private:
    CDrivePoller m_poller;
    bool m_started = false;
};
