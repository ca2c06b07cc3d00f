#pragma once

#include "platform/DriveInfoSource.h"

// Puts every source on an optical drive (or none) with a given label; installs
// itself for its lifetime.
class CFakeDriveInfoSource final : public IDriveInfoSource {
public:
    CFakeDriveInfoSource(bool optical, bool labelReadable, QString label)
        : m_optical(optical), m_labelReadable(labelReadable), m_label(std::move(label))
    {
        SetDriveInfoSource(this);
    }
    ~CFakeDriveInfoSource() override { SetDriveInfoSource(nullptr); }
    bool IsOpticalDrive(const QString&) override { return m_optical; }
    bool GetVolumeLabel(const QString&, QString& label) override
    {
        label = m_label;
        return m_labelReadable;
    }

    bool m_optical;
    bool m_labelReadable;
    QString m_label;
};
