/*
 * Keeps an ordered list of profiles, fills it from a profile file, writes it back whole, and
 * checks index-based edits against the list's size.
 */
#include "engine/ProfileCollection.h"

#include "engine/ProfileFile.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>

HRESULT CProfileCollection::Load(const QString& path, QString* error)
{
    // Emptied first, so a failed or missing load never leaves earlier profiles behind.
    m_profiles.clear();
    // A file that is not there is no error: S_FALSE with an empty list.
    if (!QFileInfo::exists(path))
        return S_FALSE;
    QFile file(path);
    QString reason;
    std::vector<std::shared_ptr<IProfile>> profiles;
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else
        ReadProfileFile(file, profiles, reason);
    // Whatever the reader kept is installed even on error, so a damaged file still gives its whole
    // profiles before the damage, along with E_FAIL and the reason.
    m_profiles = std::move(profiles);
    if (reason.isEmpty())
        return S_OK;
    if (error)
        *error = reason;
    return E_FAIL;
}

HRESULT CProfileCollection::Save(const QString& path) const
{
    const auto write = [this](QIODevice& file) { return WriteProfileFile(file, m_profiles); };
    return WriteWholeFile(path, write) ? S_OK : E_FAIL;
}

std::shared_ptr<IProfile> CProfileCollection::Get(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_profiles[static_cast<size_t>(index)];
}

HRESULT CProfileCollection::Set(int index, std::shared_ptr<IProfile> profile)
{
    if (!profile)
        return E_POINTER;
    if (index < 0 || index >= GetCount())
        return E_INVALIDARG;
    m_profiles[static_cast<size_t>(index)] = std::move(profile);
    return S_OK;
}

HRESULT CProfileCollection::Add(std::shared_ptr<IProfile> profile)
{
    if (!profile)
        return E_POINTER;
    m_profiles.push_back(std::move(profile));
    return S_OK;
}

HRESULT CProfileCollection::Insert(int index, std::shared_ptr<IProfile> profile)
{
    if (!profile)
        return E_POINTER;
    // Unlike Get and Set, index == count is allowed here and appends at the end.
    if (index < 0 || index > GetCount())
        return E_INVALIDARG;
    m_profiles.insert(m_profiles.begin() + index, std::move(profile));
    return S_OK;
}
