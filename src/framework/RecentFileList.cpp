/*
 * Keeps a capped list of paths without duplicates, newest first, and mirrors it to the registry
 * values File1 to FileN under the product key. Load rebuilds the list from those values, Add and
 * Remove change it in memory only, and Save writes it back, so changes last only once Save is
 * called.
 */
#include "framework/RecentFileList.h"

#include "framework/RegistryKey.h"

namespace {

QString SectionKey(const QString& productKey) { return productKey + QStringLiteral("\\Recent File List"); }

// Index 2 gives File3.
QString EntryName(int index) { return QStringLiteral("File%1").arg(index + 1); }

} // namespace

CRecentFileList::CRecentFileList(int maxEntries)
    : m_maxEntries(maxEntries)
{
}

void CRecentFileList::Load(const QString& productKey)
{
    m_items.clear();
    CRegistryKey key;
    if (!key.Open(RegistryRoot::CurrentUser, SectionKey(productKey), RegistryAccess::Read))
        return;
    for (int i = 0; i < m_maxEntries; ++i) {
        QString path;
        // Empty or repeated values are skipped, so with File2 empty the path in File3 becomes the
        // second entry.
        if (key.QueryStringValue(EntryName(i), nullptr, path) && !path.isEmpty() && !m_items.contains(path))
            m_items.append(path);
    }
}

void CRecentFileList::Save(const QString& productKey) const
{
    CRegistryKey key;
    if (!key.Create(RegistryRoot::CurrentUser, SectionKey(productKey), RegistryAccess::Write))
        return;
    // Every slot is written, so entries removed since the last save disappear.
    for (int i = 0; i < m_maxEntries; ++i)
        key.SetStringValue(EntryName(i), i < m_items.size() ? m_items[i] : QString());
}

void CRecentFileList::Add(QString path)
{
    if (path.isEmpty())
        return;
    m_items.removeAll(path);
    m_items.prepend(path);
    while (m_items.size() > m_maxEntries)
        m_items.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.removeAt(index);
}

void CRecentFileList::Remove(const QString& path) { m_items.removeAll(path); }
