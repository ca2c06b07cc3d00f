/*
 * Exercises CProfileManager against a temporary folder tree. A fixture supplies fake program-data
 * folders, a log, a splash recorder, a fake join item and, when a test asks, a fake media file
 * that lists codecs. Tests write profile files into the shipped folder or at the changed-copy
 * path, build the manager with Make or MakePsp, and read back names, log lines, kept copies of
 * damaged files, default profiles, groups, items and codec lists. The setup is copied into the
 * manager when it is built, so m_tell and m_shipped must be set before Make.
 */
#include "engine/ComponentFactory.h"
#include "engine/ProfileComponents.h"
#include "framework/LogFile.h"
#include "profiles/ProfileDescription.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileManager.h"

#include "support/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The one file name used both in the shipped folder and at the changed-copy path.
const QString kPspFile = QStringLiteral("PSP_MP4Profile.xml");

// Stands for a media item and for the join item. It records the sources handed to its job, counts
// RebuildJob calls, keeps an output path, and reports a video size.
class CFakeItem final : public IProfileManagerItem {
public:
    explicit CFakeItem(QString output = {})
        : m_outputPath(std::move(output))
    {
    }
    void ClearJobSources() override { m_sources.clear(); }
    void AddJobSource(IProfileManagerItem* source) override { m_sources.push_back(source); }
    void RebuildJob() override { ++m_rebuilds; }
    QString GetOutputPath() const override { return m_outputPath; }
    void SetOutputPath(const QString& path) override { m_outputPath = path; }
    bool GetSelectedVideoSize(int& width, int& height) const override
    {
        // The stored size is handed out even when m_hasVideo is false; the return value tells the
        // caller whether to use it.
        width = m_width;
        height = m_height;
        return m_hasVideo;
    }

    std::vector<IProfileManagerItem*> m_sources;
    int m_rebuilds = 0;
    QString m_outputPath;
    bool m_hasVideo = false;
    int m_width = 0;
    int m_height = 0;
};

// Lists two video codecs and two audio codecs (the first with two formats).
class CFakeCodecSource final : public IProfileCodecSource {
public:
    HRESULT SetContainerType(int container) override
    {
        // Every container is recorded in call order, so a test can see which container each made
        // source was asked for.
        m_containers.push_back(container);
        return S_OK;
    }
    int GetVideoCodecCount() override { return 2; }
    std::shared_ptr<IVideoFormat> GetVideoCodecFormat(int codec, int) override
    {
        auto format = CreateVideoFormatComponent(VideoFormatClass::Vfw);
        format->SetCodecName(codec == 0 ? QStringLiteral("Uncompressed") : QStringLiteral("WMV 9"));
        format->SetFourCC(codec == 0 ? 0 : MakeFourCC('W', 'M', 'V', '3'));
        format->SetWidth(352);
        format->SetHeight(288);
        format->SetFrameRate(25.0);
        format->SetBitrate(0);
        return format;
    }
    int GetAudioCodecCount() override { return 2; }
    int GetAudioFormatCount(int codec) override { return codec == 0 ? 2 : 1; }
    std::shared_ptr<IAudioFormat> GetAudioCodecFormat(int codec, int format) override
    {
        auto audio = CreateAudioFormatComponent(AudioFormatClass::Audio);
        audio->SetCodecName(codec == 0 ? QStringLiteral("PCM") : QStringLiteral("WMA 9"));
        audio->SetCodecId(codec == 0 ? 65536 : 86025);
        audio->SetFormatId(codec == 0 ? 1 : 0x161);
        // Codec 0's formats differ only in sample rate, 8000 * (format + 1): format 0 is 8000 Hz
        // and format 1 is 16000 Hz, with matching descriptions.
        audio->SetSampleRate(8000 * (format + 1));
        audio->SetChannels(1);
        audio->SetFormatDescription(QStringLiteral("%1 Hz, Mono").arg(8000 * (format + 1)));
        return audio;
    }

    std::vector<int> m_containers;
};

// A temporary program data folder and per-user folders, a log, and a
// manager made on demand.
class ProfileManagerTest : public testing::Test {
protected:
    ProfileManagerTest()
        : m_folders(m_root.path())
        , m_log(m_root.filePath(QStringLiteral("test.log")))
    {
        // The log is installed globally for the code under test. The shipped folder is created
        // empty, so each test decides which files it holds.
        SetAppLog(&m_log);
        m_shipped = m_root.filePath(QStringLiteral("share/Profiles/"));
        QDir().mkpath(m_shipped);
    }
    ~ProfileManagerTest() override
    {
        // The manager is destroyed first, while the log it was given and any component override
        // are still in place; then both are cleared so the next test starts without them.
        m_manager.reset();
        SetAppLog(nullptr);
        SetComponentOverride({});
    }

    CProfileManager& Make(std::function<std::shared_ptr<IProfileCodecSource>()> mediaFile = {})
    {
        ProfileManagerSetup setup;
        setup.splash = [this](int percent) { m_splash.push_back(percent); };
        setup.shippedFolder = m_shipped;
        // The manager owns the join item; m_join only keeps a pointer to it, replaced each time a
        // manager is made.
        setup.makeJoinItem = [this](CProfileManager&) {
            auto item = std::make_unique<CFakeItem>();
            m_join = item.get();
            return item;
        };
        setup.makeMediaFile = std::move(mediaFile);
        // m_tell is copied here, so a test must assign it before Make for the new manager to
        // report through it.
        setup.tell = m_tell;
        // The old manager is released before the new one is built. Otherwise the old one would
        // live until the assignment, and both would share the folders and log during construction.
        m_manager.reset();
        m_manager = std::make_unique<CProfileManager>(setup);
        return *m_manager;
    }

    CProfileManager& MakePsp()
    {
        Make();
        // PSP device with its first format: the state in which the PSP profile file is read.
        m_manager->SetDevice(kDevicePsp);
        m_manager->SetFormatIndex(0);
        return *m_manager;
    }

    // The changed copy lives under the fake folders' AppData, beside where MakePsp looks for it.
    QString ChangedPath() const { return m_folders.m_root + QStringLiteral("/AppData/") + kPspFile; }

    void WriteChanged(const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(ChangedPath()).absolutePath());
        QFile file(ChangedPath());
        // ASSERT inside a void helper ends only the helper; the test continues with nothing
        // written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The copies a damaged changed file was kept as, and what one holds.
    QStringList KeptCopies() const
    {
        // A damaged changed copy is kept under PSP_MP4Profile.damaged-<something>.xml in the same
        // folder; this lists those.
        return QDir(QFileInfo(ChangedPath()).absolutePath())
            .entryList({QStringLiteral("PSP_MP4Profile.damaged-*.xml")}, QDir::Files);
    }
    QByteArray KeptBytes(const QString& name) const
    {
        QFile copy(QFileInfo(ChangedPath()).absolutePath() + QLatin1Char('/') + name);
        // A copy that cannot be opened reads as empty bytes, which no test expects as content.
        return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
    }

    // A profile file of its own with profiles named by the texts.
    void WriteCollection(const QString& path, const QStringList& names, const QStringList& groups = {})
    {
        auto collection = CreateProfileCollectionComponent();
        for (int i = 0; i < names.size(); ++i) {
            auto profile = CreateProfileComponent();
            profile->SetName(names[i]);
            // Groups may be shorter than names; the remaining profiles get no group.
            if (i < groups.size())
                profile->SetGroup(groups[i]);
            auto video = CreateVideoFormatComponent(VideoFormatClass::H264);
            video->SetFrameRate(30000.0 / 1001.0); // one the PSP's editor offers
            profile->AddStream(video);
            collection->Add(profile);
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        // ASSERT_EQ leaves the helper, not the test, when saving fails.
        ASSERT_EQ(collection->Save(path), S_OK);
    }

    QStringList LogLines()
    {
        QFile file(m_log.Path());
        file.open(QIODevice::ReadOnly);
        QStringList lines;
        // Removes a leading "(...): " up to the first ')', so "(x): init divx: done" becomes "init
        // divx: done". A log that cannot be opened yields an empty list.
        static const QRegularExpression prefix(QStringLiteral("^\\([^)]*\\): "));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << QString(line).remove(prefix);
        return lines;
    }

    static QStringList Names(CProfileManager& manager)
    {
        QStringList names;
        // Names in collection index order, the order every test compares against.
        for (int i = 0; i < manager.GetProfileCount(); ++i)
            names << manager.GetProfile(i)->GetName();
        return names;
    }

    QTemporaryDir m_root;
    CFakeFolders m_folders;
    CLogFile m_log;
    QString m_shipped;
    // Each percentage handed to the splash callback, in order.
    std::vector<int> m_splash;
    std::function<void(const QString&)> m_tell;
    CFakeItem* m_join = nullptr;
    std::unique_ptr<CProfileManager> m_manager;
};

} // namespace

TEST_F(ProfileManagerTest, ConstructionRunsInOrderWithLogLinesAndSplashSteps)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("shipped")});
    CProfileManager& manager = Make();
    // With no media-file factory, both "create ... media file" steps log "fail", yet each init
    // still ends "done". The profile restore and the all-profiles step follow in that order.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("init divx: done"), QStringLiteral("create wm media file: fail"),
                                       QStringLiteral("init wmv: done"), QStringLiteral("create rm media file: fail"),
                                       QStringLiteral("init rm: done"), QStringLiteral("restore profile (0-0): done"),
                                       QStringLiteral("create all profiles: done")}));
    EXPECT_EQ(m_splash, (std::vector<int>{10, 20, 30, 40, 50}));
    // A new manager has no device, no current item, and separate files set to 1; GetJoinItem is
    // the item made by the factory.
    EXPECT_EQ(manager.GetDevice(), -1);
    EXPECT_EQ(manager.GetDivXCodecName(), QStringLiteral("DivX Video Codec"));
    EXPECT_EQ(manager.GetSeparateFiles(), 1);
    EXPECT_EQ(manager.GetCurrentIndex(), -1);
    EXPECT_EQ(manager.GetJoinItem(), m_join);
}

TEST_F(ProfileManagerTest, FreshInstallReadsTheShippedFileAndWritesNothing)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("a"), QStringLiteral("b")});
    CProfileManager& manager = MakePsp();
    EXPECT_EQ(manager.GetFormat(), kFormatPsp);
    EXPECT_EQ(manager.GetShippedProfilePath(), m_shipped + kPspFile);
    EXPECT_EQ(Names(manager), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Reading only the shipped file leaves the changed path empty: nothing is written until
    // something changes.
    EXPECT_FALSE(QFile::exists(ChangedPath()));
}

TEST_F(ProfileManagerTest, AChangedCopyIsReadInsteadOfTheShippedFile)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("shipped")});
    WriteCollection(ChangedPath(), {QStringLiteral("mine")});
    CProfileManager& manager = MakePsp();
    // A changed copy takes the place of the shipped file, not added to it.
    EXPECT_EQ(Names(manager), QStringList({QStringLiteral("mine")}));
}

TEST_F(ProfileManagerTest, WithoutAnyFileTheDefaultProfileIsMadeAndSaved)
{
    // With neither file, the manager makes one default profile, selects it, and writes it to the
    // changed path; GetProfile(-1) means the current profile.
    CProfileManager& manager = MakePsp();
    ASSERT_EQ(manager.GetProfileCount(), 1);
    const auto profile = manager.GetProfile(-1);
    ASSERT_TRUE(profile);
    // The PSP's editor offers neither 24 fps nor 44100 Hz: the nearest it
    // offers stand in, and the name says so; the bitrate is what Simple @ L3 allows.
    EXPECT_EQ(profile->GetName(),
              QStringLiteral("Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"));
    EXPECT_EQ(profile->GetDescription(), profile->GetName());
    const auto video = As<IXviDEncoderSettings>(profile->GetVideoStream(0));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetWidth(), 320);
    EXPECT_EQ(video->GetBitrate(), 384000);
    EXPECT_DOUBLE_EQ(video->GetFrameRate(), 30000.0 / 1001.0);
    EXPECT_EQ(video->GetProfileLevel(), 3);
    ASSERT_TRUE(profile->GetAudioStream(0));
    EXPECT_EQ(profile->GetAudioStream(0)->GetCodecId(), 86018);
    EXPECT_EQ(profile->GetAudioStream(0)->GetBitrate(), 128000);
    // The default's audio is stored at the 48000 Hz that the name tells, not 44100 Hz.
    EXPECT_EQ(profile->GetAudioStream(0)->GetSampleRate(), 48000);

    auto saved = CreateProfileCollectionComponent();
    // The default profile was saved to the changed path at once, so the next start reads it from
    // there.
    ASSERT_EQ(saved->Load(ChangedPath()), S_OK);
    ASSERT_EQ(saved->GetCount(), 1);
    EXPECT_EQ(saved->Get(0)->GetName(), profile->GetName());
    EXPECT_FALSE(QFile::exists(m_shipped + kPspFile)) << "the shipped file is never written";
}

TEST_F(ProfileManagerTest, AnUnreadableChangedCopyIsKeptAsideAndTheShippedProfilesStandIn)
{
    struct Case {
        const char* what;
        QByteArray content;
    };
    // One copy cut off inside a profile and one with a version of 99; neither can be read.
    const Case cases[] = {
        {"damaged", "<PallendoProfiles version=\"1\"><Profile><Name>mine</Name>"},
        {"from a newer build",
         "<PallendoProfiles version=\"99\"><Profile><Name>mine</Name></Profile></PallendoProfiles>"},
    };
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("shipped a"), QStringLiteral("shipped b")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AppData is emptied for each case so that the previous case's kept copy does not add to
        // the count.
        QDir(m_folders.m_root + QStringLiteral("/AppData")).removeRecursively();
        WriteChanged(c.content);

        QStringList told;
        // Set before MakePsp, since Make copies m_tell into the setup.
        m_tell = [&told](const QString& text) { told << text; };
        CProfileManager& manager = MakePsp();
        EXPECT_EQ(Names(manager), QStringList({QStringLiteral("shipped a"), QStringLiteral("shipped b")}));

        // The user's file is kept byte for byte under a name that says so.
        const QStringList kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(KeptBytes(kept.front()), c.content);
        EXPECT_FALSE(QFile::exists(ChangedPath())) << "nothing was written over it";

        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().startsWith(QStringLiteral("Your saved profiles could not be read")));
        // The message ends with the kept copy's file name, so the user can find it; both the
        // failed load and the renaming appear in the log.
        EXPECT_TRUE(told.front().endsWith(kept.front()));
        EXPECT_FALSE(LogLines().filter(QStringLiteral("load profiles (") + ChangedPath()).isEmpty());
        EXPECT_FALSE(LogLines().filter(QStringLiteral(" kept as ")).isEmpty());

        // Told once: the next start reads the shipped profiles quietly.
        told.clear();
        // On the next start no changed copy remains, so the shipped profiles are read with no
        // message.
        MakePsp();
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(Names(*m_manager).size(), 2);
    }
}

TEST_F(ProfileManagerTest, ADamagedChangedCopyKeepsItsWholeProfilesAndIsKeptAside)
{
    struct Case {
        const char* what;
        QByteArray (*damage)(const QByteArray& whole);
        QStringList names;
    };
    const Case cases[] = {
        // Cut inside the third profile, as a write that never ended leaves it.
        {"cut short", [](const QByteArray& whole) { return whole.left(whole.indexOf("mine c") + 3); },
         {QStringLiteral("mine a"), QStringLiteral("mine b")}},
        // One byte of the second profile's picture width turned to junk.
        {"a value flipped",
         [](const QByteArray& whole) {
             QByteArray flipped = whole;
             // indexOf("mine b") finds the second profile, the first `Width="` after it is its
             // width, and + 7 skips the seven characters of `Width="` to land on the value's first
             // digit.
             flipped[flipped.indexOf("Width=\"", flipped.indexOf("mine b")) + 7] = '?';
             return flipped;
         },
         {QStringLiteral("mine a"), QStringLiteral("mine c")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_folders.m_root + QStringLiteral("/AppData")).removeRecursively();
        // The shipped file is rewritten for each case, since AppData removal leaves it alone but
        // the case must start from a known state.
        WriteCollection(m_shipped + kPspFile, {QStringLiteral("shipped")});
        WriteCollection(ChangedPath(), {QStringLiteral("mine a"), QStringLiteral("mine b"), QStringLiteral("mine c")});
        QFile file(ChangedPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // For "cut short", indexOf finds the "m" of "mine c" and + 3 keeps "min", so the file ends
        // inside the third profile's name.
        const QByteArray damaged = c.damage(file.readAll());
        file.close();
        WriteChanged(damaged);

        QStringList told;
        m_tell = [&told](const QString& text) { told << text; };
        CProfileManager& manager = MakePsp();
        // Whole, readable profiles are kept in file order, and the damaged one is dropped; the
        // shipped profile does not stand in.
        EXPECT_EQ(Names(manager), c.names);
        const QStringList kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(KeptBytes(kept.front()), damaged);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().startsWith(QStringLiteral("Some of your saved profiles could not be read")));
        EXPECT_TRUE(told.front().endsWith(kept.front()));

        // The profiles read are the user's from now on, also after a restart.
        told.clear();
        MakePsp();
        EXPECT_TRUE(told.isEmpty());
        // A restart brings the same names back without a message, so the profiles read were
        // written as the new changed copy.
        EXPECT_EQ(Names(*m_manager), c.names);
    }
}

TEST_F(ProfileManagerTest, RestoreDeletesTheCopyAndKeepsTheSelection)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    WriteCollection(ChangedPath(), {QStringLiteral("mine")});
    CProfileManager& manager = MakePsp();
    manager.SetProfileIndex(2);
    // Restoring removes the changed copy and reloads the shipped three; index 2 is still inside
    // the list, so it is kept.
    manager.RestoreDefaultProfiles();
    EXPECT_FALSE(QFile::exists(ChangedPath()));
    EXPECT_EQ(Names(manager), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(manager.GetProfileIndex(), 2);

    // A choice past what the file brings back stays on its last profile.
    WriteCollection(ChangedPath(), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    // LoadProfiles rereads the rewritten changed copy with four profiles. Index 3 is then past the
    // three shipped ones, so restoring moves it to 2, profile "c".
    manager.LoadProfiles();
    manager.SetProfileIndex(3);
    manager.RestoreDefaultProfiles();
    EXPECT_EQ(manager.GetProfileIndex(), 2);
    ASSERT_NE(manager.GetProfile(-1), nullptr);
    EXPECT_EQ(manager.GetProfile(-1)->GetName(), QStringLiteral("c"));
}

TEST_F(ProfileManagerTest, WithoutAnApplicationDataFolderTheCopyGoesToTheChangedFolder)
{
    // With AppData reported missing, the changed copy path falls back to
    // LocalData/Profiles/Changed, and the default profile made at start is written there.
    m_folders.m_missing << StandardFolder::AppData;
    CProfileManager& manager = MakePsp();
    const QString fallback = m_folders.m_root + QStringLiteral("/LocalData/Profiles/Changed/") + kPspFile;
    EXPECT_EQ(manager.GetChangedProfilePath(false), fallback);
    EXPECT_TRUE(QFile::exists(fallback));
}

TEST_F(ProfileManagerTest, ARefusedCollectionLeavesEveryOperationEmpty)
{
    // handled is true only for ProfileCollection, so that class alone is refused with null; other
    // classes are created as usual.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::ProfileCollection;
        return nullptr;
    });
    CProfileManager& manager = MakePsp();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("create profile system (0-0): fail")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("restore profile (0-0): done")));
    EXPECT_EQ(manager.GetProfileCount(), 0);
    EXPECT_FALSE(manager.GetProfile(-1));
    // With no collection, saving, loading and committing groups do nothing, and no changed copy
    // appears.
    manager.SaveProfiles();
    manager.LoadProfiles();
    manager.CommitGroups();
    EXPECT_FALSE(QFile::exists(ChangedPath()));
}

TEST_F(ProfileManagerTest, DeviceFormatAndProfileState)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("a"), QStringLiteral("b")});
    CProfileManager& manager = Make();
    // Without a device.
    EXPECT_EQ(manager.GetFormat(), kFormatAvi);
    EXPECT_EQ(manager.GetFormatIndex(), 0);
    EXPECT_EQ(manager.GetProfileCount(), 0);
    EXPECT_EQ(manager.GetProfileIndex(), 0);
    EXPECT_FALSE(manager.GetProfile(0));
    EXPECT_FALSE(manager.CreateDefaultProfile());

    manager.SetDevice(7); // Play Station: PSP, DVD
    manager.SelectFormat(kFormatDvd);
    // Format indexes count inside the device's own list, so DVD is index 1 for device 7.
    EXPECT_EQ(manager.GetFormatIndex(), 1);
    manager.SelectFormat(kFormatAvi);
    EXPECT_EQ(manager.GetFormatIndex(), 1) << "a format the device does not offer changes nothing";
    manager.SetFormatIndex(9);
    EXPECT_EQ(manager.GetFormatIndex(), 1) << "kept inside the device's list";
    EXPECT_EQ(manager.GetProfileCount(), 0) << "no collection is made for this device";

    manager.SetDevice(99);
    // Device 99 lies outside the table and resets the device to -1.
    EXPECT_EQ(manager.GetDevice(), -1) << "a device outside the table is none";

    manager.SetDevice(kDevicePsp);
    // Choosing the PSP loads the shipped "a" and "b" and selects the first.
    EXPECT_EQ(manager.GetProfile(-1)->GetName(), QStringLiteral("a"));
    manager.SetProfileIndex(1);
    EXPECT_EQ(manager.GetProfile(-1)->GetName(), QStringLiteral("b"));
    // Index 2 is past the end and -3 is a negative other than -1; both give no profile.
    EXPECT_FALSE(manager.GetProfile(2));
    EXPECT_FALSE(manager.GetProfile(-3));
    manager.SetProfileIndex(5);
    // A profile index past the end is kept as set, and the current profile reads as none.
    EXPECT_FALSE(manager.GetProfile(-1));

    auto replacement = CreateProfileComponent();
    replacement->SetName(QStringLiteral("z"));
    manager.SetProfile(replacement, 0);
    EXPECT_EQ(manager.GetProfile(0), replacement);
    // Index 2 equals the count, so SetProfile does not append there: the count stays 2.
    manager.SetProfile(CreateProfileComponent(), 2);
    EXPECT_EQ(manager.GetProfileCount(), 2);
}

TEST_F(ProfileManagerTest, DefaultProfilesFollowTheOutputFormat)
{
    struct Case {
        int device;
        int format;
        // Each case pairs a device with a format, and gives the codec id, width, audio codec and
        // sample rate the default stream should have, plus its name.
        int videoCodec; // -1: no video stream
        int width;
        int audioCodec; // -1: no audio stream
        int sampleRate;
        const char* text;
    };
    const Case cases[] = {
        {0, kFormatAvi, 63, 320, 86017, 44100,
         "Video: MPEG4 - 600 kbps, 320x240, 24 fps; Audio: MP3 - 128 kbps, 44100 Hz, Stereo"},
        {1, kFormatDvd, 2, 720, 86016, 48000,
         "Video: MPEG2 - 6200 kbps, 720x480, 29.970 fps; Audio: MP2 - 224 kbps, 48000 Hz, Stereo"},
        {1, kFormatVcd, 1, 352, 86016, 44100,
         "Video: MPEG1 - 1150 kbps, 352x288, 25 fps; Audio: MP2 - 224 kbps, 44100 Hz, Stereo"},
        // The RealVideo format runs at 30 fps: the name says so.
        {0, kFormatRm, 72, 320, 86039, 8000,
         "Video: Real Video 10 - 600 kbps, 320x240, 30 fps; Audio: Real Audio - 8 kbps, 8000 Hz, Mono"},
        {0, kFormatFlv, 22, 320, 86017, 44100,
         "Video: FLV - 600 kbps, 320x240, 24 fps; Audio: MP3 - 128 kbps, 44100 Hz, Stereo"},
        {5, kFormat3gp, 5, 176, 73728, 8000,
         "Video: H263 - 200 kbps, 176x144, 15 fps; Audio: AMR - 12.2 kbps, 8000 Hz, Mono"},
        {4, kFormatMtv, 14, 128, 86017, 44100,
         "Video: Uncompressed RGB565 - 128x96, 16 fps; Audio: MP3 - 128 kbps, 44100 Hz, Stereo"},
        {4, kFormatAmv, 111, 128, 69651, 22050,
         "Video: AMV JPEG - 128x128, 16 fps; Audio: IMA ADPCM - 64 kbps, 22050 Hz, Mono"},
        {0, kFormatMkv, 28, 320, 86018, 44100,
         "Video: H264 - 600 kbps, 320x240, 24 fps; Audio: AAC - 128 kbps, 44100 Hz, Stereo"},
        // Without the machine's Windows Media codecs there is nothing to hold.
        {0, kFormatWmv, -1, 0, -1, 0, "Video: No Video; Audio: No audio"},
        // Simple @ L3 allows 384 kbps, not the 600 every format starts from.
        {2, kFormatPsp, 63, 320, 86018, 48000,
         "Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"},
    };
    // One manager serves every case; the device is set before the format, since formats are looked
    // up in the device's list.
    CProfileManager& manager = Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        manager.SetDevice(c.device);
        manager.SelectFormat(c.format);
        ASSERT_EQ(manager.GetFormat(), c.format);
        const auto profile = manager.CreateDefaultProfile(QStringLiteral("G"));
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->GetGroup(), QStringLiteral("G"));
        EXPECT_EQ(profile->GetName(), QString::fromUtf8(c.text));
        EXPECT_EQ(profile->GetDescription(), QString::fromUtf8(c.text));
        EXPECT_TRUE(profile->GetNote().isEmpty());
        // FitProfileToEditor returning 0 means the default holds nothing its editor would have to
        // change.
        EXPECT_EQ(FitProfileToEditor(*profile, c.format, c.device), 0) << "its editor shows it as it is";
        if (c.videoCodec < 0) {
            EXPECT_EQ(profile->GetVideoStreamCount(), 0);
        } else {
            ASSERT_EQ(profile->GetVideoStreamCount(), 1);
            EXPECT_EQ(profile->GetVideoStream(0)->GetCodecId(), c.videoCodec);
            EXPECT_EQ(profile->GetVideoStream(0)->GetWidth(), c.width);
        }
        if (c.audioCodec < 0) {
            EXPECT_EQ(profile->GetAudioStreamCount(), 0);
        } else {
            ASSERT_EQ(profile->GetAudioStreamCount(), 1);
            EXPECT_EQ(profile->GetAudioStream(0)->GetCodecId(), c.audioCodec);
            EXPECT_EQ(profile->GetAudioStream(0)->GetSampleRate(), c.sampleRate);
        }
    }
    // Without a group argument, the default profile's group is empty.
    EXPECT_TRUE(manager.CreateDefaultProfile()->GetGroup().isEmpty());
}

TEST_F(ProfileManagerTest, ShippedDescriptionsTellTheValuesOfTheirProfiles)
{
    // So that a description follows the values when they change in the editor.
    m_shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pallendo/Profiles/");
    CProfileManager& manager = MakePsp();
    ASSERT_GT(manager.GetProfileCount(), 1);
    for (int i = 0; i < manager.GetProfileCount(); ++i) {
        const auto profile = manager.GetProfile(i);
        // DescribeProfile rebuilds the description from the profile's values, and each shipped
        // description must equal it.
        EXPECT_EQ(manager.DescribeProfile(*profile), profile->GetDescription());
    }
}

// A short name tells the size and bitrate the profile has: a bitrate given up
// for a quantizer or a file size leaves it, and one chosen again comes back.
TEST(ProfileShortName, TellsTheSizeAndTheBitrateInUse)
{
    struct Case {
        const char* text;
        CProfileShortValues from;
        // From and to give the size, the bitrate and the codec text, in that order; an empty text
        // means the profile has none.
        CProfileShortValues to;
        const char* expected;
    };
    const Case cases[] = {
        {"H.264 - 320x240, 500 kbps", {"320x240", "500 kbps", ""}, {"320x240", "600 kbps", ""},
         "H.264 - 320x240, 600 kbps"},
        {"H.264 - 320x240, 500 kbps", {"320x240", "500 kbps", ""}, {"320x240", "", ""}, "H.264 - 320x240"},
        {"H.264 - 320x240", {"320x240", "", ""}, {"320x240", "600 kbps", ""}, "H.264 - 320x240, 600 kbps"},
        {"MPEG-4 - 480x272 (sharp)", {"480x272", "", ""}, {"368x208", "900 kbps", ""},
         "MPEG-4 - 368x208, 900 kbps (sharp)"},
        // A bitrate of the user's own words, or no size to follow, stays as written.
        {"Phone 320x240 at 400 kbps", {"320x240", "", ""}, {"320x240", "600 kbps", ""}, "Phone 320x240 at 400 kbps"},
        {"Mine", {"320x240", "", ""}, {"320x240", "600 kbps", ""}, "Mine"},
        // The codec is told as the shipped names tell it, and only as a whole word.
        {"H.264 - 480x272, 768 kbps", {"480x272", "768 kbps", "H.264"}, {"480x272", "768 kbps", "MPEG-4"},
         "MPEG-4 - 480x272, 768 kbps"},
        {"MPEG-4 - 320x240", {"320x240", "", "MPEG-4"}, {"320x240", "", "H.264"}, "H.264 - 320x240"},
        {"XH.2640 - 320x240", {"320x240", "", "H.264"}, {"320x240", "", "MPEG-4"}, "XH.2640 - 320x240"},
        {"For a 320x2400 wall", {"320x240", "", ""}, {"320x240", "600 kbps", ""}, "For a 320x2400 wall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // For example, "MPEG-4 - 480x272 (sharp)" with no bitrate before becomes "MPEG-4 -
        // 368x208, 900 kbps (sharp)": the size is swapped, and the bitrate is added right after
        // it, before the trailing words.
        EXPECT_EQ(FollowShortValues(QString::fromUtf8(c.text), c.from, c.to), QString::fromUtf8(c.expected));
    }
}

TEST_F(ProfileManagerTest, CodecListsComeFromTheMediaFile)
{
    std::vector<std::shared_ptr<CFakeCodecSource>> made;
    // The factory keeps each fake it makes, so the test can count them and see the container each
    // was given.
    CProfileManager& manager = Make([&made] {
        made.push_back(std::make_shared<CFakeCodecSource>());
        return made.back();
    });
    ASSERT_EQ(made.size(), 2u);
    // Two media files are made, one per container: the first is asked for 130 and the second for
    // 103, once each.
    EXPECT_EQ(made[0]->m_containers, std::vector<int>{130});
    EXPECT_EQ(made[1]->m_containers, std::vector<int>{103});
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("create wm file: done")));
    EXPECT_TRUE(log.contains(QStringLiteral("create rm file: done")));

    ASSERT_EQ(manager.WindowsMediaVideoCodecs().size(), 2u);
    EXPECT_EQ(manager.WindowsMediaVideoCodecs()[1]->name, QStringLiteral("WMV 9"));
    EXPECT_EQ(manager.WindowsMediaVideoCodecs()[1]->codecId, MakeFourCC('W', 'M', 'V', '3'));
    ASSERT_EQ(manager.WindowsMediaAudioCodecs().size(), 2u);
    const auto& pcm = *manager.WindowsMediaAudioCodecs()[0];
    EXPECT_EQ(pcm.name, QStringLiteral("PCM"));
    EXPECT_EQ(pcm.codecId, 1);
    ASSERT_EQ(pcm.formats.size(), 2u);
    // PCM lists both of its formats; the second is 8000 * 2 = 16000 Hz, and its description is
    // taken as it stands.
    EXPECT_EQ(pcm.formats[1]->description, QStringLiteral("16000 Hz, Mono"));
    EXPECT_EQ(manager.RealMediaAudioCodecs().size(), 2u);
    EXPECT_EQ(manager.RealMediaVideoCodecs().size(), 2u) << "RealMedia's video coders are listed too";

    // The Windows Media default profile copies the first codecs' formats.
    manager.SetDevice(0);
    manager.SelectFormat(kFormatWmv);
    // The Windows Media default takes Uncompressed video and PCM at its first format, 8000 Hz. The
    // 600000 bitrate is set on the profile's copy, while the listed format still reads 0, so the
    // two are different objects.
    const auto profile = manager.CreateDefaultProfile();
    ASSERT_EQ(profile->GetVideoStreamCount(), 1);
    EXPECT_EQ(profile->GetVideoStream(0)->GetBitrate(), 600000);
    EXPECT_NE(profile->GetVideoStream(0), manager.WindowsMediaVideoCodecs()[0]->format);
    EXPECT_EQ(manager.WindowsMediaVideoCodecs()[0]->format->GetBitrate(), 0);
    ASSERT_EQ(profile->GetAudioStreamCount(), 1);
    EXPECT_EQ(profile->GetAudioStream(0)->GetSampleRate(), 8000);
    EXPECT_EQ(profile->GetName(),
              QStringLiteral("Video: Uncompressed - 600 kbps, 352x288, 25 fps; Audio: PCM - 8000 Hz, Mono"));

    // A second listing appends.
    manager.EnumWindowsMediaCodecs();
    // Listing again adds to the lists without clearing them, so two video codecs become four.
    EXPECT_EQ(manager.WindowsMediaVideoCodecs().size(), 4u);
}

TEST_F(ProfileManagerTest, GroupsAreBuiltAndCommittedInTreeOrder)
{
    // Groups A, B, A: "three" belongs with "one" although "two" lies between them in the file.
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")},
                    {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
    CProfileManager& manager = MakePsp();
    manager.SetProfileIndex(1);
    manager.BuildGroups();
    auto& groups = manager.Groups();
    ASSERT_EQ(groups.size(), 2u);
    // Groups appear in the order their first profile is met, and each holds its profiles in file
    // order.
    EXPECT_EQ(groups[0]->name, QStringLiteral("A"));
    ASSERT_EQ(groups[0]->entries.size(), 2u);
    EXPECT_EQ(groups[0]->entries[0]->name, QStringLiteral("one"));
    EXPECT_EQ(groups[0]->entries[1]->name, QStringLiteral("three"));
    // Profile index 1, "two", makes group B and its only entry current.
    EXPECT_EQ(manager.GetCurrentGroup(), groups[1].get());
    EXPECT_EQ(manager.GetCurrentEntry(), groups[1]->entries[0].get());

    groups[1]->entries[0]->name = QStringLiteral("two renamed");
    // Committing rewrites the collection in tree order, group by group, with the entry's new name.
    // The selection follows the current entry to its new index, 2.
    manager.CommitGroups();
    EXPECT_EQ(Names(manager),
              QStringList({QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("two renamed")}));
    EXPECT_EQ(manager.GetProfile(2)->GetGroup(), QStringLiteral("B"));
    EXPECT_EQ(manager.GetProfileIndex(), 2);

    // With no current entry the selection stays on a profile that exists.
    manager.SetCurrentEntry(nullptr);
    manager.SetCurrentGroup(nullptr);
    manager.CommitGroups();
    // With neither a current entry nor a current group, the index is left at 2, which still names
    // a profile.
    EXPECT_EQ(manager.GetProfileIndex(), 2);
    manager.SetCurrentGroup(groups[1].get());
    manager.CommitGroups();
    EXPECT_EQ(manager.GetProfileIndex(), 2) << "stops at the current group when there is no entry";
}

TEST_F(ProfileManagerTest, ProfilesWithoutAGroupShareTheEmptyGroup)
{
    WriteCollection(m_shipped + kPspFile, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
                    {QString(), QStringLiteral("a"), QString()});
    CProfileManager& manager = MakePsp();
    manager.BuildGroups();
    ASSERT_EQ(manager.Groups().size(), 2u);
    // Profiles without a group gather in one group with an empty name, listed first because "x" is
    // met first.
    EXPECT_TRUE(manager.Groups()[0]->name.isEmpty());
    EXPECT_EQ(manager.Groups()[0]->entries.size(), 2u);
}

TEST_F(ProfileManagerTest, ItemsJoinListAndJobs)
{
    CProfileManager& manager = MakePsp();
    auto first = std::make_unique<CFakeItem>();
    auto second = std::make_unique<CFakeItem>();
    CFakeItem* a = first.get();
    CFakeItem* b = second.get();
    manager.AddItem(std::move(first));
    manager.AddItem(std::move(second));
    // Each added item becomes the only source of its own job, and the join job collects every item
    // in the order added.
    EXPECT_EQ(a->m_sources, std::vector<IProfileManagerItem*>{a});
    EXPECT_EQ(m_join->m_sources, (std::vector<IProfileManagerItem*>{a, b}));

    manager.SelectItem(1);
    EXPECT_EQ(manager.GetCurrentItem(), b);
    // With separate files on, the working item is the selected item itself.
    EXPECT_EQ(manager.GetWorkingItem(), b);
    // Only the working item's job is rebuilt.
    manager.UpdateJobs();
    EXPECT_EQ(a->m_rebuilds, 0);
    EXPECT_EQ(b->m_rebuilds, 1);

    manager.SetSeparateFiles(0);
    manager.SelectItem(0);
    EXPECT_EQ(manager.GetCurrentItem(), a);
    // With separate files off, the join item works for whichever item is selected.
    EXPECT_EQ(manager.GetWorkingItem(), m_join);
    manager.UpdateJobs();
    EXPECT_EQ(m_join->m_rebuilds, 1);
    EXPECT_EQ(a->m_rebuilds, 0);

    manager.SelectItem(5);
    // An index past the items is stored as it is, and both the current and the working item read
    // as none.
    EXPECT_EQ(manager.GetCurrentIndex(), 5);
    EXPECT_FALSE(manager.GetCurrentItem());
    EXPECT_FALSE(manager.GetWorkingItem());

    manager.SelectItem(0);
    // Deleting the media items empties the list and the join job's sources, and clears the current
    // item.
    manager.DeleteMediaItems();
    EXPECT_TRUE(manager.Items().empty());
    EXPECT_TRUE(m_join->m_sources.empty()) << "the join job keeps no deleted item";
    EXPECT_FALSE(manager.GetCurrentItem());
}

// The manager keeps no naming rule: it hands every question to its namer.
class CRecordingNaming final : public IOutputNaming {
public:
    QString Proposed(const CProfileManager&, int index) const override
    {
        // Answers for any index, including negatives and indexes with no item, so the test can see
        // that the manager passes the index on unchanged.
        return QStringLiteral("/named/%1").arg(index);
    }
    void Store(CProfileManager&, int index, const QString& path) const override
    {
        m_stored << QStringLiteral("%1 %2").arg(index).arg(path);
    }
    // mutable because Store is a const method yet has to record each call.
    mutable QStringList m_stored;
};

TEST_F(ProfileManagerTest, OutputNamesAreTheNamersAlone)
{
    CProfileManager& manager = Make();
    manager.AddItem(std::make_unique<CFakeItem>(QStringLiteral("/out/first.avi")));
    EXPECT_TRUE(manager.GetOutputFileName(0).isEmpty()) << "without a namer nothing has a name";
    manager.SetOutputPath(0, QStringLiteral("/x.avi"));
    // Without a namer, SetOutputPath leaves the item's own output path as it was.
    EXPECT_EQ(static_cast<CFakeItem*>(manager.Items()[0].get())->m_outputPath, QStringLiteral("/out/first.avi"));

    CRecordingNaming naming;
    manager.SetOutputNaming(&naming);
    // Both -2 and 3 go to the namer unchanged, although no item has either index.
    EXPECT_EQ(manager.GetOutputFileName(-2), QStringLiteral("/named/-2"));
    manager.SetOutputPath(3, QStringLiteral("/x.avi"));
    EXPECT_EQ(naming.m_stored, QStringList{QStringLiteral("3 /x.avi")});
}

TEST_F(ProfileManagerTest, AspectModesAndLookupsUseTheCurrentState)
{
    CProfileManager& manager = MakePsp();
    auto profile = CreateProfileComponent();
    auto video = CreateVideoFormat(63);
    // A stream with no size of its own, so reaspecting has to take the size from elsewhere.
    video->SetWidth(0);
    video->SetHeight(0);
    profile->AddStream(video);

    manager.SetAspectMode(profile.get(), kAspectReaspect);
    // With no item, reaspecting gives 320 x 240; once an item reports 720 x 576 video, its size is
    // used instead.
    EXPECT_EQ(video->GetAspectX(), 320);
    EXPECT_EQ(video->GetAspectY(), 240);
    auto item = std::make_unique<CFakeItem>();
    item->m_hasVideo = true;
    item->m_width = 720;
    item->m_height = 576;
    manager.AddItem(std::move(item));
    manager.SetAspectMode(profile.get(), kAspectReaspect);
    EXPECT_EQ(video->GetAspectX(), 720);
    EXPECT_EQ(video->GetAspectY(), 576);
    manager.SetAspectMode(profile.get(), kAspect16x9);
    EXPECT_EQ(GetAspectMode(profile.get()), kAspect16x9);
    // Mode kAspectCorrectSize leaves the aspect set by kAspect16x9 as it was, and kAspectNone
    // clears it to 0.
    manager.SetAspectMode(profile.get(), kAspectCorrectSize);
    EXPECT_EQ(GetAspectMode(profile.get()), kAspect16x9) << "mode 1 leaves the aspect alone";
    manager.SetAspectMode(profile.get(), kAspectNone);
    EXPECT_EQ(video->GetAspectX(), 0);

    // Codec 63 is found at 6 in the device's list and codec 1 at 0; 29.97 fps is entry 15 of the
    // frame rate table.
    EXPECT_EQ(manager.FindVideoCodec(63, 0), 6);
    EXPECT_EQ(manager.FindVideoCodec(1, 0), 0);
    EXPECT_EQ(CProfileManager::FindFrameRate(29.97), 15);
    const int codecs[] = {6, 7};
    // The first field is a bit mask of devices, and a zeroed entry ends the table. Device -1
    // stands for the current device, so PSP finds the first entry, while device 0 and no current
    // device find none.
    const CDeviceCodecList table[] = {{1u << kDevicePsp, codecs, 2, 0}, {0, nullptr, 0, 0}};
    EXPECT_EQ(manager.GetCodecList(-1, table), &table[0]);
    EXPECT_EQ(manager.GetCodecList(0, table), nullptr);
    manager.SetDevice(-1);
    EXPECT_EQ(manager.GetCodecList(-1, table), nullptr);
}

TEST_F(ProfileManagerTest, SharesOneVideoProcessorUnlessTheEngineRefusesIt)
{
    // The manager makes one video processor when it is built, and has none when the component
    // factory refuses that class.
    EXPECT_NE(Make().GetVideoProcessor(), nullptr);
    m_manager.reset();
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::VideoProcessor;
        return nullptr;
    });
    EXPECT_EQ(Make().GetVideoProcessor(), nullptr);
}
