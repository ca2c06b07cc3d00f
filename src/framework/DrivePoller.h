#pragma once

#include "framework/DriveList.h"
#include "framework/EventTypes.h"

#include <QEvent>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

class IDrives;
class QObject;

// Posted to the main window after a poll that changed a drive's label or DVD state.
inline const QEvent::Type WM_MAIN_DRIVES_CHANGED = EventType(AppEvent::MainDrivesChanged);

class CDrivesChangedEvent final : public QEvent {
public:
    explicit CDrivesChangedEvent(int wParam = 1)
        : QEvent(WM_MAIN_DRIVES_CHANGED)
        , m_wParam(wParam)
    {
    }
    int WParam() const { return m_wParam; }

private:
    int m_wParam;
};

// Most drives the menus can show (command ids 32940 to 32965).
constexpr int kMaxOpticalDrives = 26;

// The drive list of a window with its drive lock and the thread that keeps
// the labels and DVD states current. The drives are asked outside the lock,
// so a drive that spins up never holds up the window's readers of the list.
class CDrivePoller {
public:
    explicit CDrivePoller(IDrives* drives = nullptr);
    // Stops the thread when the owner did not.
    ~CDrivePoller();
    CDrivePoller(const CDrivePoller&) = delete;
    CDrivePoller& operator=(const CDrivePoller&) = delete;

    // The bracketed state texts of the labels; before Start.
    void SetStateTexts(const DriveStateTexts& texts);
    // Lists the optical drives once; drives that come later are not seen.
    // With a state text, each label starts as the drive's name and that state
    // instead of empty.
    void ScanDrives(const QString& initialState = QString());
    // Where WM_MAIN_DRIVES_CHANGED goes; nullptr posts nothing.
    void SetReceiver(QObject* receiver);
    // Starts the thread, which looks at every drive each intervalMs or when woken.
    bool Start(QObject* receiver, int intervalMs = 200);
    // Asks the thread to end after the drive it is asking and waits up to
    // timeoutMs. False when it did not end in time: it is then left to finish
    // that drive on its own; it posts nothing more and holds no lock.
    bool Stop(int timeoutMs = 5000);
    bool IsRunning() const;
    // Passes the thread has made so far.
    int Passes() const;
    // Ends the wait of the thread at once.
    void Wake();

    // One pass over the drives as the thread makes it: true, and the message
    // posted, when a label or a DVD state changed.
    bool PollOnce();

    // Readers, each under the drive lock.
    std::vector<CDriveInfo> Snapshot() const;
    int GetCount() const;
    // False for an index outside the list.
    bool HoldsDvd(int index) const;
    // Empty for an index outside the list or a drive without a disc.
    QString Root(int index) const;
    void RemoveAll();

private:
    struct State;
    static void ThreadProc(std::shared_ptr<State> state);
    static bool PollPass(State& state);
    static void PostChanged(State& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
