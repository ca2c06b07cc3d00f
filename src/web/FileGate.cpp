/*
 * Keeps a closed flag and a busy flag under one mutex: Enter refuses work once closed, Leave hands
 * settle the closed flag, and Close runs settleIfIdle only when nothing is busy.
 */
#include "web/FileGate.h"

bool CFileGate::Enter()
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_busy = true;
    return true;
}

void CFileGate::Leave(const std::function<void(bool closed)>& settle)
{
    std::lock_guard lock(m_mutex);
    m_busy = false;
    if (settle)
        settle(m_closed);
}

void CFileGate::Close(const std::function<void()>& settleIfIdle)
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    if (!m_busy && settleIfIdle)
        settleIfIdle();
}

bool CFileGate::IsClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}
