#include "framework/ProductGuard.h"

CProductGuard::CProductGuard(const QString& dataLockPath, const QString& runtimeLockPath)
{
    m_data.path = dataLockPath;
    m_runtime.path = runtimeLockPath;
    for (Place* place : {&m_data, &m_runtime}) {
        if (!place->path.isEmpty())
            place->lock = std::make_unique<CProductLock>(place->path);
    }
}

CProductGuard::State CProductGuard::TryLock()
{
    // Always in this order, so that of two starts that try at once one wins.
    for (Place* place : {&m_data, &m_runtime}) {
        if (!place->lock)
            continue;
        place->state = place->lock->TryLock();
        if (place->state != CProductLock::State::HeldByAnother)
            continue;
        for (Place* taken : {&m_data, &m_runtime}) {
            if (taken->lock)
                taken->lock->Unlock();
        }
        return m_state = State::Later;
    }
    return m_state = m_data.IsUsable() || m_runtime.IsUsable() ? State::First : State::Unguarded;
}

QStringList CProductGuard::Problems() const
{
    QStringList lines;
    if (!m_data.lock)
        lines << QStringLiteral("product mutex: the user data folder cannot be made");
    if (!m_runtime.lock)
        lines << QStringLiteral("product mutex: no runtime folder that later starts look in");
    for (const Place* place : {&m_data, &m_runtime}) {
        if (place->lock && !place->lock->Problem().isEmpty())
            lines << QStringLiteral("product mutex: %1: %2").arg(place->path, place->lock->Problem());
    }
    if (m_state == State::Unguarded)
        lines << QStringLiteral("product mutex: no lock can be used: a later start runs beside this program");
    else if (m_state == State::First && !m_data.IsUsable())
        lines << QStringLiteral("product mutex: only later starts with this runtime folder find this program (%1)")
                     .arg(m_runtime.path);
    return lines;
}

bool CProductGuard::Publish(const QString& instancePath)
{
    if (m_state != State::First)
        return false;
    // Said in both: a later start reads it from the lock that holds it off.
    bool told = false;
    for (const Place* place : {&m_data, &m_runtime}) {
        if (place->IsUsable() && place->lock->Publish(instancePath))
            told = true;
    }
    return told;
}

std::optional<CProductLock::Holder> CProductGuard::ReadHolder() const
{
    // The data folder's record names a program on another computer too;
    // where it says nothing (unusable there, or a start that took it for a
    // moment), the runtime folder's names the one of this session.
    for (const Place* place : {&m_data, &m_runtime}) {
        if (!place->IsUsable())
            continue;
        if (std::optional<CProductLock::Holder> holder = place->lock->ReadHolder())
            return holder;
    }
    return std::nullopt;
}
