#pragma once

// The session's logout, a `kill`, Ctrl+C in a terminal or the terminal
// closing ask the program to end by a signal (SIGTERM, SIGINT, SIGHUP). Left
// to itself the process would die on the spot and lose everything a close of
// its window saves. The handler only writes the signal's number into a pipe;
// the user-interface thread reads it and gets an ordinary call, from which
// the window closes the way the user's close does. A second signal while the
// first is being answered ends the process at once, as it would without us.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    // onRequest runs on the thread that made this object, once per signal
    // received, with the signal's number. One watch at a time: while one
    // lives, another does not install itself.
    explicit CTerminationSignals(std::function<void(int signal)> onRequest, QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~CTerminationSignals() override;

    bool IsInstalled() const { return m_installed; }

private:
    void OnReadable();

    std::function<void(int)> m_onRequest;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};
