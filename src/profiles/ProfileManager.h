#pragma once

#include "engine/MediaInterfaces.h"
#include "engine/ProfileInterfaces.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileCodecSource.h"
#include "profiles/ProfileManagerItem.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CProfileManager;

// The profile editor's view of the current collection.
struct CProfileEntry {
    QString name;
    QString description;
    void* treeItem = nullptr; // set by the profile editor
    std::shared_ptr<IProfile> profile;
};

struct CProfileGroup {
    QString name;
    void* treeItem = nullptr; // set by the profile editor
    std::vector<std::unique_ptr<CProfileEntry>> entries;
};

using ProfileManagerItems = std::vector<std::unique_ptr<IProfileManagerItem>>;

// What the manager needs from its surroundings, all optional.
struct ProfileManagerSetup {
    // Progress steps of the splash window during construction.
    std::function<void(int percent)> splash;
    // Folder of the shipped profile files; empty: the data folder's "Profiles/".
    QString shippedFolder;
    // Makes the item that joins all items into one output, with its own job.
    std::function<std::unique_ptr<IProfileManagerItem>(CProfileManager&)> makeJoinItem;
    // Makes the media file that lists a container's codecs; null when it cannot be made.
    std::function<std::shared_ptr<IProfileCodecSource>()> makeMediaFile;
    // Tells the user something that went wrong with the profile files.
    std::function<void(const QString& text)> tell;
};

// What the user converts to and what is being converted: the current device,
// format and profile, one profile collection per device and format, the
// codec lists of this machine, and the opened media items.
class CProfileManager {
public:
    explicit CProfileManager(ProfileManagerSetup setup = {});
    ~CProfileManager();
    CProfileManager(const CProfileManager&) = delete;
    CProfileManager& operator=(const CProfileManager&) = delete;

    // Current device, format and profile.
    int GetDevice() const { return m_device; }
    void SetDevice(int device);
    int GetFormatIndex() const;
    void SetFormatIndex(int position);
    int GetFormat() const;
    void SelectFormat(int formatId);
    int GetProfileCount() const;
    int GetProfileIndex() const;
    void SetProfileIndex(int index);
    // -1 for the selected profile; null without a device or for an index outside the collection.
    std::shared_ptr<IProfile> GetProfile(int index = -1) const;
    void SetProfile(std::shared_ptr<IProfile> profile, int index = -1);

    // Profile files of the current collection.
    void LoadProfiles();
    // Writes the current collection's changed copy whole or not at all; false
    // (with the file's path in `path` when asked) when it could not be written.
    bool SaveProfiles(QString* path = nullptr);
    // Deletes the changed copy and reads the shipped profiles; false (with the
    // copy's path in `path` when asked), changing nothing, when the copy
    // cannot be deleted.
    bool RestoreDefaultProfiles(QString* path = nullptr);
    // The shipped file and the changed copy of the current device and format.
    QString GetShippedProfilePath() const;
    QString GetChangedProfilePath(bool create) const;

    // Null without a device; a null group text leaves the group unset. Its
    // values are ones the editor offers on the device, its name and
    // description tell them; videoRow (a VideoCodecTable row) picks another
    // codec than the format's own.
    std::shared_ptr<IProfile> CreateDefaultProfile(const QString& group = QString(), int videoRow = -1) const;
    // The profile's values in words, as the default profiles are named.
    QString DescribeProfile(const IProfile& profile) const;

    // Catalogue lookups that depend on the current device or format.
    int FindVideoCodec(int codecId, std::uint32_t subType) const;
    static int FindFrameRate(double rate) { return FindFrameRateRow(rate); }
    std::shared_ptr<IVideoFormat> CreateDefaultVideoFormat(int formatId, int row) const;
    void SetAspectMode(IProfile* profile, int mode) const;
    const CDeviceCodecList* GetCodecList(int device, const CDeviceCodecList* table) const;
    const CDeviceValueList* GetValueList(int device, const CDeviceValueList* table) const;

    // Groups of the profile editor.
    void BuildGroups();
    void CommitGroups();
    std::vector<std::unique_ptr<CProfileGroup>>& Groups() { return m_groups; }
    void DeleteGroups();
    // Counts the changes of the groups' shape: each time they are let go
    // (emptied, or built again) and each time an editor shows them anew after
    // changing them. An editor whose view is of another count may hold
    // pointers into groups or entries that are gone.
    int GroupsGeneration() const { return m_groupsGeneration; }
    int NextGroupsGeneration() { return ++m_groupsGeneration; }
    CProfileGroup* GetCurrentGroup() const { return m_currentGroup; }
    void SetCurrentGroup(CProfileGroup* group) { m_currentGroup = group; }
    CProfileEntry* GetCurrentEntry() const { return m_currentEntry; }
    void SetCurrentEntry(CProfileEntry* entry) { m_currentEntry = entry; }

    // Media items.
    void AddItem(std::unique_ptr<IProfileManagerItem> item);
    void RebuildJoinList();
    void SelectItem(int index);
    // Rebuilds the working item's job from the current profile and options.
    void UpdateJobs();
    // While a window works on the listed items or their jobs (the video
    // editor, a file's sound export or information), none of them may be
    // freed: an item taken out of the list meanwhile is kept until the last
    // hold ends.
    class CItemsHold {
    public:
        explicit CItemsHold(CProfileManager& manager);
        ~CItemsHold();
        CItemsHold(const CItemsHold&) = delete;
        CItemsHold& operator=(const CItemsHold&) = delete;

    private:
        CProfileManager& m_manager;
    };
    [[nodiscard]] CItemsHold HoldItems() { return CItemsHold(*this); }
    bool ItemsHeld() const { return m_itemHolds > 0; }
    // Takes one item or all of them out of the list and deletes them, once
    // no hold is left. The caller selects again and rebuilds the join list.
    void RemoveItem(int index);
    void DeleteMediaItems();
    ProfileManagerItems& Items() { return m_items; }
    const ProfileManagerItems& Items() const { return m_items; }
    int GetCurrentIndex() const { return m_currentIndex; }
    IProfileManagerItem* GetCurrentItem() const { return m_currentItem; }
    IProfileManagerItem* GetWorkingItem() const { return m_workingItem; }
    IProfileManagerItem* GetJoinItem() const { return m_joinItem.get(); }
    // Shared by the media items for their thumbnails; null when it could not be made.
    std::shared_ptr<IVideoProcessor> GetVideoProcessor() const { return m_videoProcessor; }
    // 1: every item its own output; 0: all items joined into one.
    int GetSeparateFiles() const { return m_separateFiles; }
    void SetSeparateFiles(int separate) { m_separateFiles = separate; }

    // Output names, asked of the namer (which knows what an index means);
    // without one no output has a name. The namer is not owned.
    void SetOutputNaming(const IOutputNaming* naming) { m_outputNaming = naming; }
    QString GetOutputFileName(int index) const;
    void SetOutputPath(int index, const QString& path);

    // Codecs of this machine.
    void EnumWindowsMediaCodecs();
    void EnumRealMediaCodecs();
    const std::vector<std::unique_ptr<CVideoCodecEntry>>& WindowsMediaVideoCodecs() const { return m_wmVideoCodecs; }
    const std::vector<std::unique_ptr<CAudioCodecEntry>>& WindowsMediaAudioCodecs() const { return m_wmAudioCodecs; }
    const std::vector<std::unique_ptr<CVideoCodecEntry>>& RealMediaVideoCodecs() const { return m_rmVideoCodecs; }
    const std::vector<std::unique_ptr<CAudioCodecEntry>>& RealMediaAudioCodecs() const { return m_rmAudioCodecs; }
    const QString& GetDivXCodecName() const { return m_divxName; }

private:
    // Deletes an item that left the list, or keeps it while the items are held.
    void LetGo(std::unique_ptr<IProfileManagerItem> item);
    IProfileCollection* CurrentCollection() const;
    int DefaultVideoRow(int formatId, int row) const;
    QString ProfileFileName() const;
    void EnumVideoCodecs(IProfileCodecSource& file, std::vector<std::unique_ptr<CVideoCodecEntry>>& list);
    void EnumAudioCodecs(IProfileCodecSource& file, std::vector<std::unique_ptr<CAudioCodecEntry>>& list);

    ProfileManagerSetup m_setup;
    QString m_shippedFolder;
    int m_device = -1;
    std::array<int, kDeviceCount> m_formatIndex{};
    std::array<std::array<int, kMaxDeviceFormats>, kDeviceCount> m_profileIndex{};
    std::array<std::array<std::shared_ptr<IProfileCollection>, kMaxDeviceFormats>, kDeviceCount> m_collections;
    std::vector<std::unique_ptr<CVideoCodecEntry>> m_wmVideoCodecs;
    std::vector<std::unique_ptr<CAudioCodecEntry>> m_wmAudioCodecs;
    std::vector<std::unique_ptr<CVideoCodecEntry>> m_rmVideoCodecs; // the RealVideo coders the machine has
    std::vector<std::unique_ptr<CAudioCodecEntry>> m_rmAudioCodecs;
    QString m_divxName;
    int m_separateFiles = 1;
    int m_currentIndex = -1;
    ProfileManagerItems m_items;
    int m_itemHolds = 0;
    ProfileManagerItems m_keptItems; // out of the list, freed when the last hold ends
    std::unique_ptr<IProfileManagerItem> m_joinItem;
    const IOutputNaming* m_outputNaming = nullptr;
    std::shared_ptr<IVideoProcessor> m_videoProcessor;
    IProfileManagerItem* m_currentItem = nullptr;
    IProfileManagerItem* m_workingItem = nullptr;
    CProfileGroup* m_currentGroup = nullptr;
    CProfileEntry* m_currentEntry = nullptr;
    std::vector<std::unique_ptr<CProfileGroup>> m_groups;
    int m_groupsGeneration = 0;
};
