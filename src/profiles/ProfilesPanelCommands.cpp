// The list commands of the profiles panel: moving, adding, inserting and
// deleting profiles, saving and restoring them, and Apply.

#include "profiles/ProfilesPanel.h"

#include "framework/MessageBox.h"
#include "profiles/EditorStrings.h"
#include "profiles/EditorValueLists.h"
#include "profiles/ProfileManager.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

// Swaps the current entry with the entry step places away in the same group. When no entry is
// current but a group is, it swaps the group with its neighbour in the manager's list instead. A
// step past either end does nothing. Example: entries A,B,C with B current and step -1 give B,A,C.
// Only the model changes, and Rebuild(false) then shows the tree again from it.
void CProfilesPanel::Move(int step)
{
    // A move needs a selected tree row as well as the manager.
    if (!m_manager || !m_tree->currentItem())
        return;
    CProfileGroup* group = m_manager->GetCurrentGroup();
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    if (entry && group) {
        auto& entries = group->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
        // The current entry may no longer belong to its group, and then nothing moves.
        if (it == entries.end())
            return;
        const auto place = std::distance(entries.begin(), it);
        const auto other = place + step;
        if (other < 0 || other >= static_cast<std::ptrdiff_t>(entries.size()))
            return;
        std::swap(entries[static_cast<size_t>(place)], entries[static_cast<size_t>(other)]);
    } else if (group) {
        auto& groups = m_manager->Groups();
        const int place = GroupPlace(group);
        const int other = place + step;
        // GroupPlace gives -1 for a group that is no longer in the manager's list.
        if (place < 0 || other < 0 || other >= static_cast<int>(groups.size()))
            return;
        std::swap(groups[static_cast<size_t>(place)], groups[static_cast<size_t>(other)]);
    } else {
        return;
    }
    Rebuild(false);
}

void CProfilesPanel::OnMoveUp() { Move(-1); }

void CProfilesPanel::OnMoveDown() { Move(1); }

// Appends a new profile to the current group, or to a new group when none is current. The group
// takes the profile's group name. The entry is made current before Rebuild, so the tree selects
// it.
void CProfilesPanel::OnAddProfile()
{
    if (!m_manager)
        return;
    const QString text = m_filter->currentText();
    CProfileGroup* group = m_manager->GetCurrentGroup();
    // Without a device no profile can be made, and an entry without one is of no use.
    auto profile = CreateProfileFor(group, text);
    if (!profile)
        return;
    // The empty group is created only after the profile exists, so a failed creation leaves the
    // groups as they were.
    if (!group) {
        m_manager->Groups().push_back(std::make_unique<CProfileGroup>());
        group = m_manager->Groups().back().get();
        m_manager->SetCurrentGroup(group);
    }
    auto entry = std::make_unique<CProfileEntry>();
    entry->profile = profile;
    group->name = profile->GetGroup();
    entry->name = profile->GetName();
    entry->description = profile->GetDescription();
    // The raw pointer stays valid after the unique_ptr moves into the list, because the entry
    // object itself does not move.
    m_manager->SetCurrentEntry(entry.get());
    group->entries.push_back(std::move(entry));
    Rebuild(false);
}

// Puts the new entry just before the current one, and falls back to adding at the end when no
// entry or group is current. If the current entry is not in the group, find_if yields end and the
// entry goes last.
void CProfilesPanel::OnInsertProfile()
{
    if (!m_manager)
        return;
    CProfileEntry* current = m_manager->GetCurrentEntry();
    CProfileGroup* group = m_manager->GetCurrentGroup();
    if (!current || !group) {
        OnAddProfile();
        return;
    }
    auto profile = CreateProfileFor(group, m_filter->currentText());
    if (!profile)
        return;
    auto& entries = group->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [current](const auto& e) { return e.get() == current; });
    auto entry = std::make_unique<CProfileEntry>();
    entry->profile = profile;
    entry->name = profile->GetName();
    entry->description = profile->GetDescription();
    m_manager->SetCurrentEntry(entry.get());
    entries.insert(it, std::move(entry));
    Rebuild(false);
}

// The default profile, in the codec its group's profiles share: a new
// profile in a group of H.264 profiles is one too.
std::shared_ptr<IProfile> CProfilesPanel::CreateProfileFor(CProfileGroup* group, const QString& groupText) const
{
    if (!group)
        return m_manager->CreateDefaultProfile();
    // shared holds the codec row common to every entry so far. An entry without video, with a row
    // of 0 or less, or with a different row gives a default profile with no codec choice. Example:
    // rows 5,5 make shared 5, while rows 5,7 give the default. An empty group leaves shared at -1.
    int shared = -1;
    for (const auto& entry : group->entries) {
        const auto video = entry->profile ? entry->profile->GetVideoStream(0) : nullptr;
        const int row = video ? m_manager->FindVideoCodec(video->GetCodecId(), video->GetFourCC()) : 0;
        if (row <= 0 || (shared >= 0 && row != shared))
            return m_manager->CreateDefaultProfile(groupText);
        shared = row;
    }
    // Only a codec the device's editor offers.
    const CDeviceCodecList* offered =
        m_manager->GetCodecList(-1, GetFormatValueLists(m_manager->GetFormat()).videoCodecs);
    // The shared row is passed only if the device's codec list holds it, and -1 is passed
    // otherwise.
    bool listed = false;
    for (int i = 0; offered && i < offered->count; ++i)
        listed = listed || offered->codecs[i] == shared;
    return m_manager->CreateDefaultProfile(groupText, listed ? shared : -1);
}

// Removes the current entry and makes current the entry that took its place, or the new last one.
// Example: with A,B,C, deleting C (place 2) gives min(2,1)=1, so B. A group left empty, or a
// current group with no current entry, is removed with the same rule. When no group remains,
// OnAddProfile runs.
void CProfilesPanel::OnDeleteProfile()
{
    if (!m_manager)
        return;
    auto& groups = m_manager->Groups();
    CProfileGroup* group = m_manager->GetCurrentGroup();
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    // A group that is no longer in the manager's list is left untouched.
    if (group && GroupPlace(group) >= 0) {
        const int groupPlace = GroupPlace(group);
        bool removeGroup = !entry;
        if (entry) {
            auto& entries = group->entries;
            auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
            // The place is taken before erase, because erase invalidates the iterator.
            const auto place = static_cast<size_t>(std::distance(entries.begin(), it));
            if (it != entries.end())
                entries.erase(it);
            if (entries.empty())
                m_manager->SetCurrentEntry(nullptr);
            else
                m_manager->SetCurrentEntry(entries[std::min(place, entries.size() - 1)].get());
            removeGroup = entries.empty();
        }
        if (removeGroup) {
            groups.erase(groups.begin() + groupPlace);
            if (groups.empty())
                m_manager->SetCurrentGroup(nullptr);
            else
                m_manager->SetCurrentGroup(groups[std::min(static_cast<size_t>(groupPlace), groups.size() - 1)].get());
        }
    }
    if (m_manager->GetCurrentGroup())
        Rebuild(false);
    else
        OnAddProfile();
}

// OnNameKillFocus restores an emptied name before CommitGroups, so an empty name is never stored.
// The groups are committed into the collection before the file is written.
void CProfilesPanel::OnSaveProfiles()
{
    if (!m_manager)
        return;
    OnNameKillFocus();
    m_manager->CommitGroups();
    // The profiles stay as the editor shows them; only the file is missing,
    // and the user must know that before closing.
    QString path;
    // SaveProfiles reports through the pointer the path it tried, which the error message shows.
    if (!m_manager->SaveProfiles(&path))
        ShowMessageBox(QString(), Text(kIdsPanelNotSaved) + QLatin1Char('\n') + path, Text(kIdsError),
                       kMbOk | kMbIconError, this);
    Rebuild(false);
}

// Drops the edits: the collection is read again from the file and the groups are rebuilt from it.
void CProfilesPanel::OnRestoreProfiles()
{
    if (!m_manager)
        return;
    m_manager->LoadProfiles();
    m_manager->BuildGroups();
    Rebuild(false);
}

void CProfilesPanel::OnRestoreDefaults()
{
    if (!m_manager)
        return;
    const int answer = ShowMessageBox(QString(), Text(kIdsRestoreDefaultsQuestion), Text(kIdsConfirmation),
                                      kMbYes | kMbNo | kMbIconInformation, this);
    if (answer != IDYES)
        return;
    QString path;
    if (!m_manager->RestoreDefaultProfiles(&path)) {
        ShowMessageBox(QString(), Text(kIdsPanelDefaultsNotRestored) + QLatin1Char('\n') + path, Text(kIdsError),
                       kMbOk | kMbIconError, this);
        return;
    }
    // The defaults replace the collection, so the current index goes back to the first profile
    // before the groups are rebuilt.
    m_manager->SetProfileIndex(0);
    m_manager->BuildGroups();
    Rebuild(false);
}

void CProfilesPanel::CommitPendingEdits()
{
    m_apply->setFocus();
    CommitTypedGroup();
}

void CProfilesPanel::OnApply()
{
    // When another editor has replaced the groups, the panel only shows them again and Apply stops
    // there. Nothing stale is committed, and the window stays open.
    if (RefreshedFromReplacedGroups())
        return;
    // Pending edits and the name restore run before CommitGroups, so the committed groups carry
    // the last typed values. The owner then refreshes its item and closes with OK.
    CommitPendingEdits();
    OnNameKillFocus();
    if (m_manager)
        m_manager->CommitGroups();
    if (m_editor) {
        m_editor->UpdateCurrentItem();
        m_editor->EndWithOk();
    }
}
