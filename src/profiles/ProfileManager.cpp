/*
 * Keeps the profile collections of every device and output format and loads and saves them between
 * the shipped files and the user's changed copies. It also builds the grouped view the profile
 * editor works on. The constructor first lists this machine's Windows Media and RealMedia codecs,
 * because the default profiles of those formats are made from them. It then loads one collection
 * per startup device and format. Most calls act on the current device and its current format
 * position, and with no device set they return empty results or do nothing. The manager also holds
 * the media items to convert, the join item that combines them, and items kept alive while a
 * window still works on them.
 */
#include "profiles/ProfileManager.h"

#include "engine/MediaEngine.h"
#include "engine/ProfileComponents.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"
#include "profiles/ProfileDescription.h"
#include "profiles/ProfileLimits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The container types are set on the codec source before its codecs are listed.
constexpr int kContainerWindowsMedia = 130;
constexpr int kContainerRealMedia = 103;
// The frame size SetAspectMode uses when a side is 0 and no media item gives a size.
constexpr int kDefaultAspectWidth = 320;
constexpr int kDefaultAspectHeight = 240;

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

// String ids of the message shown when the user's profile file could not be read at all, or was
// read only in part.
constexpr unsigned kIdsProfilesNotRead = 21120;
constexpr unsigned kIdsProfilesPartlyRead = 21121;

// Moves a profile file that could not be read beside itself, under a name
// that says so and when ("PSP_MP4Profile.damaged-20261214-172500.xml"). The
// new path; empty when the file stayed where it was.
QString KeepDamagedProfiles(const QString& path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".damaged-") + stamp;
    QString kept = base + QStringLiteral(".xml");
    // When a kept copy with the same second already exists, "-2", "-3" and so on are added until
    // the name is free.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".xml");
    if (QFile::rename(path, kept))
        return kept;
    // Where it cannot move, a copy keeps it and the unreadable file goes, so
    // that the next start does not stumble over it again.
    if (!QFile::copy(path, kept))
        return {};
    QFile::remove(path);
    return kept;
}

// The codecs of each output format's default profile, as catalogue rows.
struct DefaultProfileRow {
    int videoRow;
    int audioRow;
};

// WMV gets -1 for both rows, because its default profile is made from this machine's Windows Media
// codecs instead of catalogue rows. A format not listed here gets row 0 for both.
DefaultProfileRow DefaultProfileFor(int formatId)
{
    switch (formatId) {
    case kFormatAvi:
        return {16, 2};
    case kFormatDvd:
        return {5, 14};
    case kFormatVcd:
    case kFormatMpeg:
        return {4, 14};
    case kFormatQt:
    case kFormatMp4:
    case kFormatPsp:
    case kFormatM4v:
        return {6, 3};
    case kFormatWmv:
        return {-1, -1};
    case kFormatRm:
        return {22, 16};
    case kFormatSwf:
    case kFormatFlv:
        return {15, 2};
    case kFormat3gp:
    case kFormat3gpp:
        return {3, 9};
    case kFormatMtv:
        return {27, 2};
    case kFormatAmv:
        return {28, 19};
    case kFormatMkv:
        return {7, 3};
    default:
        return {0, 0};
    }
}

} // namespace

CProfileManager::CProfileManager(ProfileManagerSetup setup)
    : m_setup(std::move(setup))
{
    // An empty folder in the setup means the application's data folder followed by "Profiles/",
    // when an application instance exists.
    m_shippedFolder = m_setup.shippedFolder;
    if (m_shippedFolder.isEmpty() && CProductApp::Instance())
        m_shippedFolder = CProductApp::Instance()->DataFolder() + QStringLiteral("Profiles/");
    m_shippedFolder = WithTrailingSlash(m_shippedFolder);
    // Splash progress is optional, and each step reports a fixed percentage.
    const auto splash = [this](int percent) {
        if (m_setup.splash)
            m_setup.splash(percent);
    };

    // No codec of the desktop describes itself here, so the name stays ours.
    m_divxName = QStringLiteral("DivX Video Codec");
    AppLog("init divx: done\n");
    splash(10);

    // The codecs are listed before any profile loads, because LoadProfiles may make default
    // profiles, and those read these lists for WMV and RealMedia.
    EnumWindowsMediaCodecs();
    AppLog("init wmv: done\n");
    splash(20);

    EnumRealMediaCodecs();
    AppLog("init rm: done\n");
    splash(30);

    // For each startup device, the collection of every format is made and loaded in turn. The
    // format position is moved to each one first, so that CurrentCollection and the file paths
    // point at that collection.
    for (size_t k = 0; k < StartupDevices.size(); ++k) {
        const int device = StartupDevices[k];
        SetDevice(device);
        const DeviceFormatsRow& formats = DeviceFormatsTable[static_cast<size_t>(device)];
        for (int i = 0; i < formats.count; ++i) {
            auto collection = CreateProfileCollectionComponent();
            // A collection that fails is logged and stored as null. LoadProfiles then does nothing
            // for it, and later calls on that format see no profiles.
            if (!collection)
                AppLog("create profile system (%i-%i): fail\n", static_cast<int>(k), i);
            m_collections[static_cast<size_t>(device)][static_cast<size_t>(i)] = std::move(collection);
            m_formatIndex[static_cast<size_t>(device)] = i;
            LoadProfiles();
            AppLog("restore profile (%i-%i): done\n", static_cast<int>(k), i);
        }
        // After loading, each device starts on its first format. No device is current until a
        // caller sets one.
        m_formatIndex[static_cast<size_t>(device)] = 0;
        if (k == 0)
            splash(40);
    }
    m_device = -1;
    AppLog("create all profiles: done\n");

    // The join item's factory receives the manager itself, with all its collections loaded.
    if (m_setup.makeJoinItem)
        m_joinItem = m_setup.makeJoinItem(*this);
    splash(50);

    m_videoProcessor = CreateVideoProcessor();
}

CProfileManager::~CProfileManager()
{
    // The working item is cleared before the join item is reset, so it never points at a freed
    // item. Kept items are cleared last, after DeleteMediaItems may have added to them.
    DeleteGroups();
    m_wmVideoCodecs.clear();
    m_wmAudioCodecs.clear();
    m_rmVideoCodecs.clear();
    m_rmAudioCodecs.clear();
    for (auto& device : m_collections) {
        for (auto& collection : device)
            collection.reset();
    }
    m_workingItem = nullptr;
    m_joinItem.reset();
    DeleteMediaItems();
    m_keptItems.clear();
}

// ---- current device, format and profile ----

void CProfileManager::SetDevice(int device)
{
    // The device may come from a stored setting; one outside the table is none.
    m_device = IsValidDevice(device) ? device : -1;
}

int CProfileManager::GetFormatIndex() const
{
    // Each device remembers its own format position. With no device, position 0 is reported.
    return m_device < 0 ? 0 : m_formatIndex[static_cast<size_t>(m_device)];
}

void CProfileManager::SetFormatIndex(int position)
{
    if (m_device < 0)
        return;
    // Kept inside the device's list, whatever a caller or a setting hands in.
    const int count = DeviceFormatsTable[static_cast<size_t>(m_device)].count;
    m_formatIndex[static_cast<size_t>(m_device)] = std::clamp(position, 0, count - 1);
}

int CProfileManager::GetFormat() const
{
    // With no device the format reads as AVI, even though no collection is available then.
    if (m_device < 0)
        return kFormatAvi;
    return DeviceFormatsTable[static_cast<size_t>(m_device)].formats[static_cast<size_t>(GetFormatIndex())];
}

void CProfileManager::SelectFormat(int formatId)
{
    if (m_device < 0)
        return;
    const DeviceFormatsRow& formats = DeviceFormatsTable[static_cast<size_t>(m_device)];
    for (int i = 0; i < formats.count; ++i) {
        // A format the device does not offer leaves the position as it was.
        if (formats.formats[static_cast<size_t>(i)] == formatId) {
            m_formatIndex[static_cast<size_t>(m_device)] = i;
            return;
        }
    }
}

IProfileCollection* CProfileManager::CurrentCollection() const
{
    if (m_device < 0)
        return nullptr;
    // Collections are indexed by device and format position, the same way the constructor stored
    // them.
    return m_collections[static_cast<size_t>(m_device)][static_cast<size_t>(GetFormatIndex())].get();
}

int CProfileManager::GetProfileCount() const
{
    const IProfileCollection* collection = CurrentCollection();
    return collection ? collection->GetCount() : 0;
}

int CProfileManager::GetProfileIndex() const
{
    if (m_device < 0)
        return 0;
    // The chosen profile is remembered separately for each device and format position.
    return m_profileIndex[static_cast<size_t>(m_device)][static_cast<size_t>(GetFormatIndex())];
}

void CProfileManager::SetProfileIndex(int index)
{
    if (m_device < 0)
        return;
    // The index is not checked against the count here. GetProfile and SetProfile turn away an
    // index out of range.
    m_profileIndex[static_cast<size_t>(m_device)][static_cast<size_t>(GetFormatIndex())] = index;
}

std::shared_ptr<IProfile> CProfileManager::GetProfile(int index) const
{
    const IProfileCollection* collection = CurrentCollection();
    if (!collection)
        return nullptr;
    // An index of -1 stands for the currently chosen profile.
    if (index == -1)
        index = GetProfileIndex();
    if (index < 0 || index >= collection->GetCount())
        return nullptr;
    return collection->Get(index);
}

void CProfileManager::SetProfile(std::shared_ptr<IProfile> profile, int index)
{
    IProfileCollection* collection = CurrentCollection();
    if (!collection)
        return;
    if (index == -1)
        index = GetProfileIndex();
    // An index past the end is ignored rather than appended. New profiles go in through Insert.
    if (index < 0 || index >= collection->GetCount())
        return;
    collection->Set(index, std::move(profile));
}

// ---- profile files ----

QString CProfileManager::ProfileFileName() const
{
    // The device row is indexed directly, so callers check for a device first. The file name is
    // the device's prefix followed by the format's profile file name.
    return QString::fromUtf8(DeviceTable[static_cast<size_t>(m_device)].prefix)
        + QString::fromUtf8(FormatAt(GetFormat()).profileFile);
}

QString CProfileManager::GetShippedProfilePath() const
{
    if (m_device < 0)
        return {};
    return m_shippedFolder + ProfileFileName();
}

QString CProfileManager::GetChangedProfilePath(bool create) const
{
    if (m_device < 0)
        return {};
    // The application data folder is already this program's own.
    const QString appData = Folders().Get(StandardFolder::AppData, create);
    if (!appData.isEmpty())
        return appData + ProfileFileName();
    // Without it the copy goes to "Profiles/Changed/" in the per-user data
    // folder: the program's own folder is not the user's to write.
    const QString local = Folders().Get(StandardFolder::LocalData, create);
    if (local.isEmpty())
        return {};
    const QString folder = local + QStringLiteral("Profiles/Changed/");
    // The subfolder is made only when the caller asks for creation, as saving does.
    if (create)
        QDir().mkpath(folder);
    return folder + ProfileFileName();
}

void CProfileManager::LoadProfiles()
{
    IProfileCollection* collection = CurrentCollection();
    if (!collection)
        return;
    // The user's changed copy, when it exists, is read in place of the shipped file. Without an
    // application data folder or local data folder, the shipped file is read.
    const QString changed = GetChangedProfilePath(false);
    const bool useChanged = !changed.isEmpty() && QFileInfo::exists(changed);
    const QString path = useChanged ? changed : GetShippedProfilePath();
    QString error;
    bool saveRead = false;
    // A failed load of the shipped file is only logged. The steps below still run on whatever the
    // collection holds.
    if (FAILED(collection->Load(path, &error))) {
        AppLog("load profiles (%s: %s): fail\n", Utf8(path).constData(), Utf8(error).constData());
        // The user's own profiles (damaged, or written by a newer build) are
        // put aside under a name that says so before anything can overwrite
        // them. The whole profiles read before the damage stay in use and
        // are saved in the file's place, so that they are there at the next
        // start too; only without any do the shipped profiles stand in.
        if (useChanged) {
            const QString kept = KeepDamagedProfiles(changed);
            AppLogText(QStringLiteral("profiles %1 kept as %2\n")
                           .arg(changed, kept.isEmpty() ? QStringLiteral("(no copy)") : kept));
            // Profiles read before the failure remain in the collection. Only when none were read
            // is the shipped file loaded into it.
            const bool partly = collection->GetCount() > 0;
            // They are saved back only when the damaged file was set aside, so the save cannot
            // overwrite the only copy of the user's profiles.
            saveRead = partly && !kept.isEmpty();
            const QString shipped = GetShippedProfilePath();
            if (!partly && FAILED(collection->Load(shipped, &error)))
                AppLog("load profiles (%s: %s): fail\n", Utf8(shipped).constData(), Utf8(error).constData());
            // The message names where the damaged profiles now are, or their old path when they
            // could be neither moved nor copied.
            if (m_setup.tell)
                m_setup.tell(CProductApp::GetString(partly ? kIdsProfilesPartlyRead : kIdsProfilesNotRead)
                             + QLatin1Char('\n') + (kept.isEmpty() ? changed : kept));
        }
    }
    // A file may ask for what the device cannot play: such values become the defaults.
    if (const auto defaults = CreateDefaultProfile()) {
        for (int i = 0; i < collection->GetCount(); ++i) {
            const auto profile = collection->Get(i);
            if (profile && LimitProfileToEditor(*profile, GetFormat(), m_device, *defaults) > 0)
                collection->Set(i, profile);
        }
    }

    // A load may bring fewer profiles than the one chosen stood at (the
    // editor's Restore profiles after an applied new profile): the choice
    // stays on a profile that exists.
    if (GetProfileIndex() >= collection->GetCount())
        SetProfileIndex(std::max(collection->GetCount() - 1, 0));
    // Saving comes after the limits and the index clamp, so the saved file holds the adjusted
    // profiles.
    if (saveRead)
        SaveProfiles();
    if (collection->GetCount() > 0)
        return;
    // Only a made profile is saved: an empty changed copy would hide the
    // shipped profiles from then on.
    if (auto profile = CreateDefaultProfile()) {
        collection->Insert(collection->GetCount(), std::move(profile));
        SaveProfiles();
    }
}

bool CProfileManager::SaveProfiles(QString* path)
{
    IProfileCollection* collection = CurrentCollection();
    // No collection counts as nothing to save, and the call succeeds.
    if (!collection)
        return true;
    const QString changed = GetChangedProfilePath(true);
    // The reported path is where the save went or would have gone. If the creating lookup gives no
    // path, the path from the non-creating lookup is reported instead.
    if (path)
        *path = changed.isEmpty() ? GetChangedProfilePath(false) : changed;
    // The save fails when there is no path or Save fails. Either way, the path tried is logged.
    if (!changed.isEmpty() && SUCCEEDED(collection->Save(changed)))
        return true;
    AppLog("save profiles (%s): fail\n", Utf8(changed).constData());
    return false;
}

bool CProfileManager::RestoreDefaultProfiles(QString* path)
{
    const QString changed = GetChangedProfilePath(false);
    if (path)
        *path = changed;
    // A copy that stays would be read again in place of the shipped profiles.
    if (!changed.isEmpty() && QFileInfo::exists(changed) && !QFile::remove(changed)) {
        AppLog("delete profiles (%s): fail\n", Utf8(changed).constData());
        return false;
    }
    // The reload then falls back to the shipped file, because the changed copy is gone.
    LoadProfiles();
    return true;
}

QString CProfileManager::DescribeProfile(const IProfile& profile) const
{
    // This machine's RealAudio codecs are passed in, so that a RealAudio stream can be described
    // by its flavor.
    return ::DescribeProfile(profile, GetFormat(), m_rmAudioCodecs);
}

std::shared_ptr<IProfile> CProfileManager::CreateDefaultProfile(const QString& group, int videoRow) const
{
    if (m_device < 0)
        return nullptr;
    auto profile = CreateProfileComponent();
    if (!profile)
        return nullptr;
    // A null group leaves the component's own group as it is. An empty but non-null group is set.
    if (!group.isNull())
        profile->SetGroup(group);

    const int formatId = GetFormat();
    const DefaultProfileRow row = DefaultProfileFor(formatId);
    std::shared_ptr<IVideoFormat> video;
    std::shared_ptr<IAudioFormat> audio;
    // WMV takes its codecs from this machine: the first listed video codec at a bitrate of 600000,
    // and the first format of the first audio codec. When none are listed, the profile goes
    // without that stream.
    if (formatId == kFormatWmv) {
        if (!m_wmVideoCodecs.empty() && m_wmVideoCodecs.front()->format) {
            video = m_wmVideoCodecs.front()->format->Clone();
            if (video)
                video->SetBitrate(600000);
        }
        if (!m_wmAudioCodecs.empty() && !m_wmAudioCodecs.front()->formats.empty()
            && m_wmAudioCodecs.front()->formats.front()->format)
            audio = m_wmAudioCodecs.front()->formats.front()->format->Clone();
    } else {
        // A videoRow above 0 chooses the row. Otherwise the format's default row is used, passed
        // through DefaultVideoRow for RealMedia.
        video = CreateDefaultVideoFormat(formatId, videoRow > 0 ? videoRow : DefaultVideoRow(formatId, row.videoRow));
        audio = CreateAudioFormat(row.audioRow);
        // DVD audio is set to 48000 Hz, whatever the catalogue row gives.
        if (audio && formatId == kFormatDvd)
            audio->SetSampleRate(48000);
    }

    profile->SetNote(QString());
    if (video)
        profile->AddStream(video);
    if (audio)
        profile->AddStream(audio);
    // A new profile is one its editor shows as it is, named by what it holds.
    FitProfileToEditor(*profile, formatId, m_device);
    // Name and description get the same generated text. It is made after fitting, so it states the
    // final values.
    const QString text = DescribeProfile(*profile);
    profile->SetName(text);
    profile->SetDescription(text);
    return profile;
}

int CProfileManager::DefaultVideoRow(int formatId, int row) const
{
    // RealVideo 10 has no coder here: the first RealVideo this machine writes stands in.
    if (formatId != kFormatRm || m_rmVideoCodecs.empty())
        return row;
    const int codecId = VideoCodecAt(row).codecId;
    for (const auto& machine : m_rmVideoCodecs) {
        if (machine->format && machine->format->GetCodecId() == codecId)
            return row;
    }
    const auto& first = m_rmVideoCodecs.front()->format;
    const int machineRow = first ? FindVideoCodecInFormat(kFormatRm, first->GetCodecId(), 0) : 0;
    return machineRow > 0 ? machineRow : row;
}

// ---- catalogue lookups ----

int CProfileManager::FindVideoCodec(int codecId, std::uint32_t subType) const
{
    return FindVideoCodecInFormat(GetFormat(), codecId, subType);
}

std::shared_ptr<IVideoFormat> CProfileManager::CreateDefaultVideoFormat(int formatId, int row) const
{
    return CreateDefaultVideoFormatFor(formatId, row);
}

void CProfileManager::SetAspectMode(IProfile* profile, int mode) const
{
    // Only stream 0 is changed. A null profile, or one without video, is left alone.
    auto format = profile ? profile->GetVideoStream(0) : nullptr;
    if (!format)
        return;
    int width = format->GetWidth();
    int height = format->GetHeight();
    int itemWidth = 0;
    int itemHeight = 0;
    // Unset sides come from the first media item's selected size when it reports one, and
    // otherwise from 320x240.
    const bool fromItem = !m_items.empty() && m_items.front()->GetSelectedVideoSize(itemWidth, itemHeight);
    if (width == 0)
        width = fromItem ? itemWidth : kDefaultAspectWidth;
    if (height == 0)
        height = fromItem ? itemHeight : kDefaultAspectHeight;

    switch (mode) {
    case kAspectNone:
        format->SetAspectX(0);
        format->SetAspectY(0);
        break;
    case kAspectReaspect:
        // Reaspect uses the frame size itself as the ratio, so a 720x480 frame gets the aspect
        // 720:480.
        format->SetAspectX(width);
        format->SetAspectY(height);
        break;
    case kAspect16x9:
        format->SetAspectX(16);
        format->SetAspectY(9);
        break;
    case kAspect4x3:
        format->SetAspectX(4);
        format->SetAspectY(3);
        break;
    case kAspect221x100:
        format->SetAspectX(221);
        format->SetAspectY(100);
        break;
    // An unknown mode leaves the aspect as it was, but the stream is still set back.
    default:
        break;
    }
    profile->SetVideoStream(0, format);
}

const CDeviceCodecList* CProfileManager::GetCodecList(int device, const CDeviceCodecList* table) const
{
    // A device of -1 means the current device.
    return FindCodecListForDevice(device == -1 ? m_device : device, table);
}

const CDeviceValueList* CProfileManager::GetValueList(int device, const CDeviceValueList* table) const
{
    return FindValueListForDevice(device == -1 ? m_device : device, table);
}

// ---- groups ----

void CProfileManager::DeleteGroups()
{
    m_currentGroup = nullptr;
    m_currentEntry = nullptr;
    m_groups.clear();
    // The generation changes on every delete, including the delete each BuildGroups starts with.
    ++m_groupsGeneration;
}

void CProfileManager::BuildGroups()
{
    // Rebuilds the group tree from the current collection. Groups appear in the order of their
    // first profile, and each entry copies its profile's name and description for editing.
    DeleteGroups();
    const int selected = GetProfileIndex();
    const int count = GetProfileCount();
    int k = 0;
    for (int i = 0; i < count; ++i) {
        auto profile = GetProfile(i);
        if (!profile)
            continue;
        const QString groupName = profile->GetGroup();
        CProfileGroup* group = nullptr;
        for (const auto& existing : m_groups) {
            if (existing->name == groupName) {
                group = existing.get();
                break;
            }
        }
        if (!group) {
            m_groups.push_back(std::make_unique<CProfileGroup>());
            group = m_groups.back().get();
            group->name = groupName;
        }
        auto entry = std::make_unique<CProfileEntry>();
        entry->name = profile->GetName();
        entry->description = profile->GetDescription();
        entry->profile = std::move(profile);
        // k counts only non-null profiles, so the selection matches by position among them. With
        // the selection at 2 and profile 1 null, profile 3 becomes current.
        if (k == selected) {
            m_currentGroup = group;
            m_currentEntry = entry.get();
        }
        group->entries.push_back(std::move(entry));
        ++k;
    }
}

void CProfileManager::CommitGroups()
{
    // Writes the edited tree back. The collection is cleared and refilled group by group, so the
    // profiles of one group end up next to each other, each taking its entry's group, name and
    // description.
    IProfileCollection* collection = CurrentCollection();
    if (collection)
        collection->Clear();
    for (const auto& group : m_groups) {
        for (const auto& entry : group->entries) {
            if (!entry->profile)
                continue;
            entry->profile->SetGroup(group->name);
            entry->profile->SetName(entry->name);
            entry->profile->SetDescription(entry->description);
            if (collection)
                collection->Add(entry->profile);
        }
    }

    int index = 0;
    bool found = false;
    for (const auto& group : m_groups) {
        // A current group with no current entry selects that group's first position. With groups
        // of 2 and 3 profiles and the second group current, the index is 2.
        if (group.get() == m_currentGroup && !m_currentEntry) {
            found = true;
            break;
        }
        for (const auto& entry : group->entries) {
            if (entry.get() == m_currentEntry) {
                found = true;
                break;
            }
            ++index;
        }
        if (found)
            break;
    }
    // Without a current entry the walk ends past the last profile; the
    // selection is kept on a profile that exists.
    const int count = GetProfileCount();
    if (index >= count)
        index = std::max(count - 1, 0);
    SetProfileIndex(index);
}

// ---- media items ----

void CProfileManager::AddItem(std::unique_ptr<IProfileManagerItem> item)
{
    if (!item)
        return;
    IProfileManagerItem* added = item.get();
    m_items.push_back(std::move(item));
    // Each item is its own job source. The join item is then given every item in list order.
    added->AddJobSource(added);
    RebuildJoinList();
}

void CProfileManager::RebuildJoinList()
{
    if (!m_joinItem)
        return;
    m_joinItem->ClearJobSources();
    for (const auto& item : m_items)
        m_joinItem->AddJobSource(item.get());
    m_joinItem->FollowJobSources();
    // A name chosen for the joined output belongs to the list it was chosen for.
    if (m_items.empty())
        m_joinItem->SetOutputPath(QString());
}

void CProfileManager::SelectItem(int index)
{
    m_currentIndex = index;
    if (index >= 0 && index < static_cast<int>(m_items.size())) {
        m_currentItem = m_items[static_cast<size_t>(index)].get();
        // In separate-files mode the item itself is worked on, and otherwise the join item, which
        // covers all items. An index out of range clears both.
        m_workingItem = m_separateFiles ? m_currentItem : m_joinItem.get();
    } else {
        m_currentItem = nullptr;
        m_workingItem = nullptr;
    }
}

void CProfileManager::UpdateJobs()
{
    if (m_workingItem)
        m_workingItem->RebuildJob();
}

CProfileManager::CItemsHold::CItemsHold(CProfileManager& manager)
    : m_manager(manager)
{
    // Holds nest. Items let go while any hold is open are kept, and they are freed only when the
    // last hold ends.
    ++m_manager.m_itemHolds;
}

CProfileManager::CItemsHold::~CItemsHold()
{
    if (--m_manager.m_itemHolds == 0)
        m_manager.m_keptItems.clear();
}

void CProfileManager::LetGo(std::unique_ptr<IProfileManagerItem> item)
{
    // With no hold open, the item is destroyed when the unique_ptr parameter goes out of scope on
    // return.
    if (!ItemsHeld())
        return;
    AppLog("media items: one kept until the window working on it closes\n");
    m_keptItems.push_back(std::move(item));
}

void CProfileManager::RemoveItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    std::unique_ptr<IProfileManagerItem> gone = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    // Nothing in the list may point at the item once it is out.
    if (m_currentItem == gone.get() || m_workingItem == gone.get())
        SelectItem(-1);
    // The item is let go last, when no pointer in the manager refers to it any more.
    LetGo(std::move(gone));
}

void CProfileManager::DeleteMediaItems()
{
    // The join job must not keep pointing at deleted items, nor may the
    // current ones, until the caller selects again.
    if (m_joinItem) {
        m_joinItem->ClearJobSources();
        // What was cut and marked in these files goes with them: a file opened
        // later must not take it up.
        m_joinItem->FollowJobSources();
        m_joinItem->SetOutputPath(QString());
    }
    // The join item survives, so a working item that is the join item stays set.
    if (m_workingItem != m_joinItem.get())
        m_workingItem = nullptr;
    m_currentItem = nullptr;
    m_currentIndex = -1;
    // Each item is moved into LetGo, which keeps it while a hold is open and frees it otherwise.
    // clear then drops the emptied slots.
    for (auto& item : m_items)
        LetGo(std::move(item));
    m_items.clear();
}

// ---- output names ----

QString CProfileManager::GetOutputFileName(int index) const
{
    // Naming is passed on to the naming object. Without one, names are empty and Store is never
    // called.
    return m_outputNaming ? m_outputNaming->Proposed(*this, index) : QString();
}

void CProfileManager::SetOutputPath(int index, const QString& path)
{
    if (m_outputNaming)
        m_outputNaming->Store(*this, index, path);
}

// ---- codecs of this machine ----

void CProfileManager::EnumWindowsMediaCodecs()
{
    // The setup's factory makes the media file. Without one, no Windows Media codecs are listed,
    // and WMV default profiles get no streams.
    auto file = m_setup.makeMediaFile ? m_setup.makeMediaFile() : nullptr;
    if (!file) {
        AppLog("create wm media file: fail\n");
        return;
    }
    // The container is set before listing, so the codecs counted are the ones this machine offers
    // for that container.
    file->SetContainerType(kContainerWindowsMedia);
    AppLog("create wm file: done\n");

    EnumVideoCodecs(*file, m_wmVideoCodecs);
    EnumAudioCodecs(*file, m_wmAudioCodecs);
}

void CProfileManager::EnumRealMediaCodecs()
{
    auto file = m_setup.makeMediaFile ? m_setup.makeMediaFile() : nullptr;
    if (!file) {
        AppLog("create rm media file: fail\n");
        return;
    }
    file->SetContainerType(kContainerRealMedia);
    AppLog("create rm file: done\n");
    // The catalogue's RealVideo rows are only what the machine can write.
    EnumVideoCodecs(*file, m_rmVideoCodecs);
    EnumAudioCodecs(*file, m_rmAudioCodecs);
}

void CProfileManager::EnumVideoCodecs(IProfileCodecSource& file, std::vector<std::unique_ptr<CVideoCodecEntry>>& list)
{
    const int videoCount = file.GetVideoCodecCount();
    for (int i = 0; i < videoCount; ++i) {
        // Only format 0 of each video codec is kept, and a codec without that format is skipped.
        auto format = file.GetVideoCodecFormat(i, 0);
        if (!format)
            continue;
        auto entry = std::make_unique<CVideoCodecEntry>();
        entry->name = format->GetCodecName();
        // The FourCC becomes the entry's codec id.
        entry->codecId = format->GetFourCC();
        entry->format = std::move(format);
        list.push_back(std::move(entry));
    }
}

void CProfileManager::EnumAudioCodecs(IProfileCodecSource& file, std::vector<std::unique_ptr<CAudioCodecEntry>>& list)
{
    const int codecCount = file.GetAudioCodecCount();
    for (int i = 0; i < codecCount; ++i) {
        // Every audio codec gets an entry, even one whose formats all fail, so positions in the
        // list follow the source's codec numbering.
        auto codec = std::make_unique<CAudioCodecEntry>();
        const int formatCount = file.GetAudioFormatCount(i);
        for (int k = 0; k < formatCount; ++k) {
            auto format = file.GetAudioCodecFormat(i, k);
            if (!format)
                continue;
            // Name and id come from format 0 only. If that format is missing, they stay empty and
            // 0.
            if (k == 0) {
                codec->name = format->GetCodecName();
                codec->codecId = format->GetFormatId();
            }
            auto entry = std::make_unique<CAudioFormatEntry>();
            entry->description = format->GetFormatDescription();
            entry->format = std::move(format);
            // Missing formats are skipped, so a format can sit at a lower position in the list
            // than its source number. AudioPart reads flavors by list position.
            codec->formats.push_back(std::move(entry));
        }
        list.push_back(std::move(codec));
    }
}
