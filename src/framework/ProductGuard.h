#pragma once

#include "framework/ProductLock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One program per user data folder, decided by two locks: the one in the
// data folder, which every start on that folder sees whatever its runtime
// folder, and one beside the program's socket in the runtime folder, which
// the starts of one session still see where something unusable stands in
// the data folder's place (a link, another user's file, a folder without
// write access). A start is the first only when it holds every lock that
// can be used; the lock that holds a later start off tells where the
// running program listens.
class CProductGuard {
public:
    enum class State {
        // This start holds every lock that can be used.
        First,
        // Another start holds one of them.
        Later,
        // No lock can be used: nothing keeps a later start from running
        // beside this one.
        Unguarded,
    };

    // An empty path stands for a lock that cannot be had at all.
    CProductGuard(const QString& dataLockPath, const QString& runtimeLockPath);

    // Takes every usable lock, or none: a start held off by one lets go of
    // those it took, so that the one that holds it off is not held off in turn.
    State TryLock();
    // What the last TryLock found.
    State Current() const { return m_state; }
    // The locks that cannot be used and why, one line each, and what that
    // leaves of the guard; for the log of a first start.
    QStringList Problems() const;

    // The first start: says where it listens, in every lock it holds.
    bool Publish(const QString& instancePath);
    // A later start: where the running program listens, as the lock that
    // holds this start off says; nothing while it has not said so yet.
    std::optional<CProductLock::Holder> ReadHolder() const;

private:
    struct Place {
        QString path;
        std::unique_ptr<CProductLock> lock;
        CProductLock::State state = CProductLock::State::Unusable;
        bool IsUsable() const { return lock && state != CProductLock::State::Unusable; }
    };
    Place m_data;
    Place m_runtime;
    State m_state = State::Unguarded;
};
