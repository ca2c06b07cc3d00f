#include "support/FakeDiskSpace.h"

CFakeDiskSpace::CFakeDiskSpace(qint64 free) : m_free(free)
{
    SetDiskSpace(this);
}

CFakeDiskSpace::~CFakeDiskSpace()
{
    SetDiskSpace(nullptr);
}

bool CFakeDiskSpace::FreeBytes(const QString& path, qint64& free)
{
    m_paths << path;
    const int query = m_queries++;
    free = 0;
    if (m_fails)
        return false;
    free = m_sequence ? m_sequence(query) : m_free;
    return free >= 0;
}
