#pragma once

#include <QString>

#include <optional>

// The lock of one user data folder, held by the program that runs on it: a
// file in that folder, locked with flock, that the kernel lets go of however
// the holder ends (a crash, SIGKILL), and that lives with the data it guards,
// so that every start on the folder sees it whatever its runtime folder. The
// holder writes into it where it listens, for later starts to find it.
class CProductLock {
public:
    enum class State { Held, HeldByAnother, Unusable };
    // Where the holder listens, as it wrote it, and the computer it runs on.
    struct Holder {
        QString machine;
        QString instancePath;
        bool IsOnThisMachine() const { return machine == ThisMachine(); }
    };

    // Opens the file, never through a link nor one that is not ours alone.
    explicit CProductLock(const QString& path);
    ~CProductLock();
    CProductLock(const CProductLock&) = delete;
    CProductLock& operator=(const CProductLock&) = delete;

    // Takes the lock when nobody holds it. Unusable: the file cannot be made
    // or is not ours, or the folder's file system cannot lock.
    State TryLock();
    // Lets go of the lock without a word for later starts: a start that
    // turned out not to be the first took it for a moment only.
    void Unlock();
    // For the log: why the lock is unusable, or that a gone holder's record
    // could not be cleared when it was taken; empty when all went well.
    const QString& Problem() const { return m_problem; }

    // The holder: says where it listens (a path without a line feed).
    bool Publish(const QString& instancePath);
    // A later start: where the holder listens; nothing while it has not said
    // so yet, as while it starts.
    std::optional<Holder> ReadHolder() const;

    static QString ThisMachine();

private:
    int m_fd = -1;
    bool m_held = false;
    QString m_problem;
};
