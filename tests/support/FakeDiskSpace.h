#pragma once

#include "platform/DiskSpace.h"

#include <QStringList>

#include <functional>

// Free space as the test says; installs itself for its lifetime.
class CFakeDiskSpace final : public IDiskSpace {
public:
    explicit CFakeDiskSpace(qint64 free = qint64(1) << 40);
    ~CFakeDiskSpace() override;
    CFakeDiskSpace(const CFakeDiskSpace&) = delete;
    CFakeDiskSpace& operator=(const CFakeDiskSpace&) = delete;

    bool FreeBytes(const QString& path, qint64& free) override;

    qint64 m_free;
    bool m_fails = false;
    // When set, decides each answer (called with the query's number from 0).
    std::function<qint64(int query)> m_sequence;
    // When set, answers by the folder the system would ask about: the one
    // that holds the named path.
    std::function<qint64(const QString& folder)> m_byFolder;
    int m_queries = 0;
    QStringList m_paths;
};
