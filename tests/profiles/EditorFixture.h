/*
 * Builds, in a temporary folder, a shipped PSP profile file of five profiles in three groups
 * ("Normal", "High", "Low") and a profile manager that reads it with the PSP device and its first
 * format selected. Tests can then read the manager's profile names, or replace its groups with one
 * current profile. Free helpers find an editor's controls, whose object names are their decimal
 * ids, and read a combo box's item texts.
 */
#pragma once

// A profile manager over a PSP profile file of known groups, and finders for
// the editors' controls by their ids.

#include "engine/ProfileComponents.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include "support/Fakes.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A PSP profile: video of the codec row at 320 x 240, 29.970 fps, AAC 128 kbit/s 48000 Hz stereo.
inline std::shared_ptr<IProfile> MakePspProfile(const QString& name, const QString& group, int codecRow = 6)
{
    auto profile = CreateProfileComponent();
    profile->SetName(name);
    profile->SetDescription(name + QStringLiteral(" description"));
    profile->SetGroup(group);
    auto video = CreateDefaultVideoFormatFor(kFormatPsp, codecRow);
    video->SetWidth(320);
    video->SetHeight(240);
    // 30000 / 1001 = 29.97002..., the rate the name strings print as 29.970 fps.
    video->SetFrameRate(30000.0 / 1001.0);
    profile->AddStream(video);
    auto audio = CreateAudioFormat(3);
    audio->SetBitrate(128000);
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    profile->AddStream(audio);
    return profile;
}

class EditorFixture : public testing::Test {
protected:
    EditorFixture()
        : m_folders(m_root.path())
    {
        m_shipped = m_root.filePath(QStringLiteral("share/Profiles/"));
        QDir().mkpath(m_shipped);
        auto collection = CreateProfileCollectionComponent();
        collection->Add(MakePspProfile(QStringLiteral("A1"), QStringLiteral("Normal")));
        collection->Add(MakePspProfile(QStringLiteral("A2"), QStringLiteral("Normal"), 7));
        collection->Add(MakePspProfile(QStringLiteral("B1"), QStringLiteral("High"), 7));
        collection->Add(MakePspProfile(QStringLiteral("A3"), QStringLiteral("Normal")));
        collection->Add(MakePspProfile(QStringLiteral("C1"), QStringLiteral("Low")));
        // EXPECT rather than ASSERT, so the manager below is still built even if saving fails.
        EXPECT_EQ(collection->Save(m_shipped + QStringLiteral("PSP_MP4Profile.xml")), S_OK);

        ProfileManagerSetup setup;
        setup.shippedFolder = m_shipped;
        m_manager = std::make_unique<CProfileManager>(setup);
        m_manager->SetDevice(kDevicePsp);
        m_manager->SetFormatIndex(0);
    }

    // Same file name as the shipped collection, but under AppData in the temporary root.
    QString ChangedPath() const { return m_root.path() + QStringLiteral("/AppData/PSP_MP4Profile.xml"); }

    QStringList CollectionNames() const
    {
        QStringList names;
        for (int i = 0; i < m_manager->GetProfileCount(); ++i)
            names << m_manager->GetProfile(i)->GetName();
        return names;
    }

    // Puts one profile as the current entry of a group of its own, for
    // sub-editors of devices and formats that have no collection here.
    void MakeCurrent(std::shared_ptr<IProfile> profile)
    {
        // Ownership moves into the group and then into Groups() only after the raw pointers are
        // handed over. Moving a unique_ptr leaves its object where it is, so those pointers stay
        // valid.
        m_manager->DeleteGroups();
        auto group = std::make_unique<CProfileGroup>();
        auto entry = std::make_unique<CProfileEntry>();
        entry->profile = std::move(profile);
        m_manager->SetCurrentEntry(entry.get());
        m_manager->SetCurrentGroup(group.get());
        group->entries.push_back(std::move(entry));
        m_manager->Groups().push_back(std::move(group));
    }

    QTemporaryDir m_root;
    CFakeFolders m_folders;
    QString m_shipped;
    std::unique_ptr<CProfileManager> m_manager;
};

template <class T>
T* Control(const QWidget* parent, int id, bool directOnly = false)
{
    // The object name is the id in decimal, so id 1001 finds a child named "1001". directOnly
    // stops the search at the parent's immediate children.
    T* child = parent->findChild<T*>(QString::number(id),
                                     directOnly ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively);
    // A missing control fails the test but still returns nullptr, so callers must check before
    // using it.
    EXPECT_NE(child, nullptr) << "control " << id;
    return child;
}

inline QStringList Texts(const QComboBox* combo)
{
    QStringList texts;
    // A null combo gives an empty list instead of crashing.
    for (int i = 0; combo && i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}
