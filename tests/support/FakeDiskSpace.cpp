/*
 * Answers free-space queries from a fixed value, a per-query function or a per-folder function,
 * and records each path asked about.
 */
#include "support/FakeDiskSpace.h"

#include <QFileInfo>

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
    // The query is numbered and its path recorded before the failure check, so failed queries
    // count too.
    const int query = m_queries++;
    free = 0;
    if (m_fails)
        return false;
    if (m_byFolder)
        free = m_byFolder(QFileInfo(path).absolutePath());
    else
        free = m_sequence ? m_sequence(query) : m_free;
    // A negative answer from any source reports failure.
    return free >= 0;
}
