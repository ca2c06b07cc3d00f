/*
 * Declares CProfileCollection, the IProfileCollection kept as a vector of profiles; Load replaces
 * the vector wholesale and Clear empties it without touching any file.
 */
#pragma once

#include "engine/ProfileInterfaces.h"

#include <vector>

class CProfileCollection final : public IProfileCollection {
public:
    HRESULT Load(const QString& path, QString* error = nullptr) override;
    HRESULT Save(const QString& path) const override;

    int GetCount() const override { return static_cast<int>(m_profiles.size()); }
    std::shared_ptr<IProfile> Get(int index) const override;
    HRESULT Set(int index, std::shared_ptr<IProfile> profile) override;
    HRESULT Add(std::shared_ptr<IProfile> profile) override;
    HRESULT Insert(int index, std::shared_ptr<IProfile> profile) override;
    void Clear() override { m_profiles.clear(); }

private:
    std::vector<std::shared_ptr<IProfile>> m_profiles;
};
