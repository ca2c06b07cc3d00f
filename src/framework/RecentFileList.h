#pragma once

#include <QString>
#include <QStringList>

// The most recently opened files, newest first, kept under "Recent File List"
// of the user's settings as File1 to FileN.
class CRecentFileList {
public:
    explicit CRecentFileList(int maxEntries = 10);

    void Load(const QString& productKey);
    void Save(const QString& productKey) const;

    // Moves an existing entry to the front. Taken by value: the path may be
    // one of the list's own entries, which the move shifts.
    void Add(QString path);
    void Remove(int index);
    void Remove(const QString& path);

    const QStringList& Items() const { return m_items; }
    int MaxEntries() const { return m_maxEntries; }

private:
    int m_maxEntries;
    QStringList m_items;
};
