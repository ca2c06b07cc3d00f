// Windows Media and RealMedia profiles made in their editors from the codecs
// this machine has, converted through the runner into files that read back.
#include "ConversionTestSupport.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "profiles/AVIProfilesEditor.h"
#include "profiles/ProfileCodecSource.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/RMProfilesEditor.h"
#include "profiles/WMProfilesEditor.h"
#include "support/FakeDiskSpace.h"
#include "support/Fakes.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a profile manager over a temporary root and opens a format's editor through a profiles
// panel. It drives the editor's combo boxes and converts a test clip with the edited profile.
class MachineCodecsConvert : public testing::Test {
protected:
    // m_root is declared before m_folders, so the temporary path exists when m_folders is built
    // from it.
    MachineCodecsConvert()
        : m_folders(m_root.path())
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_root.filePath(QStringLiteral("Profiles/"));
        // Media files are made through CreateMediaFileCodecSource, which feeds the codec lists the
        // editors offer.
        setup.makeMediaFile = CreateMediaFileCodecSource;
        m_manager = std::make_unique<CProfileManager>(setup);
    }

    // Opens the editor of the format on the PC with its default profile as the current one.
    std::shared_ptr<IProfile> Edit(int formatId)
    {
        // Device and format are set before the panel is created. A new default profile is then
        // wrapped in an entry and a group that become current, and Rebuild(true) builds the
        // sub-editor for it.
        m_manager->SetDevice(0);
        m_manager->SelectFormat(formatId);
        m_panel.Create(nullptr, m_manager.get());
        auto profile = m_manager->CreateDefaultProfile();
        auto group = std::make_unique<CProfileGroup>();
        auto entry = std::make_unique<CProfileEntry>();
        entry->profile = profile;
        // The raw pointers handed to the manager stay valid after the moves, since moving a
        // unique_ptr leaves the object where it is.
        m_manager->SetCurrentEntry(entry.get());
        m_manager->SetCurrentGroup(group.get());
        group->entries.push_back(std::move(entry));
        m_manager->Groups().push_back(std::move(group));
        m_panel.Rebuild(true);
        // The returned profile is the one the editor changes, so later Choose calls reach it.
        return profile;
    }

    // Combo boxes are found by an object name equal to their numeric id; a missing box gives
    // nullptr.
    QComboBox* Combo(int id) { return m_panel.SubEditor()->findChild<QComboBox*>(QString::number(id)); }
    QStringList Texts(int id)
    {
        QStringList texts;
        // Combo is looked up again on each pass, and with no such box the list comes back empty.
        for (int i = 0; Combo(id) && i < Combo(id)->count(); ++i)
            texts << Combo(id)->itemText(i);
        return texts;
    }
    void Choose(int id, const QString& text)
    {
        // These ASSERTs end only this helper, not the calling test.
        ASSERT_NE(Combo(id), nullptr) << id;
        const int index = Combo(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Combo(id)->setCurrentIndex(index);
    }

    OutputProbe Convert(const std::shared_ptr<IProfile>& profile, std::int32_t container, const QString& name)
    {
        CFakeDiskSpace disk;
        CMediaItem item(nullptr);
        const QString source = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
        // Opening clip.avi must return 0, and its probed video length is kept to compare with the
        // output.
        EXPECT_EQ(item.Open(false, source), 0);
        m_sourceSeconds = ProbeOutput(source).videoSeconds;
        COutputJob job(nullptr);
        job.Sources().push_back(&item);
        // The job is rebuilt from the one source with the given profile and container; the
        // callback supplies the output path under the temporary root.
        EXPECT_EQ(job.Rebuild(false, true, true, profile, container), S_OK);
        CRecordingCallback callback;
        callback.m_names << m_root.filePath(name);
        CConversionRunner runner;
        runner.SetCallback(&callback);
        EXPECT_EQ(runner.Convert(job.Task()), S_OK);
        EXPECT_TRUE(callback.m_errors.isEmpty());
        // The written file is probed, so the tests read what was actually produced.
        return ProbeOutput(m_root.filePath(name));
    }

    QTemporaryDir m_root;
    CFakeFolders m_folders;
    std::unique_ptr<CProfileManager> m_manager;
    CProfilesPanel m_panel;
    double m_sourceSeconds = 0.0;
};

TEST_F(MachineCodecsConvert, AWindowsMediaProfileWritesAnAsfFile)
{
    auto profile = Edit(kFormatWmv);
    EXPECT_EQ(Texts(kIdVideoCodec), QStringList({"Uncompressed", "Windows Media Video 7", "Windows Media Video 8",
                                                 "Microsoft MPEG-4 Video Codec V3"}));
    EXPECT_EQ(Texts(kIdWmAudioCodec), QStringList({"PCM", "Windows Media Audio 1", "Windows Media Audio 2"}));
    Choose(kIdVideoCodec, QStringLiteral("Windows Media Video 8"));
    Choose(kIdResolution, QStringLiteral("320 x 240"));
    Choose(kIdWmAudioCodec, QStringLiteral("Windows Media Audio 2"));
    // Choosing Windows Media Audio 2 leaves 128 kbps, 44100 Hz, Stereo as its format, which the
    // probe reads back as 44100 Hz and two channels.
    EXPECT_EQ(Combo(kIdWmAudioFormat)->currentText(), QStringLiteral("128 kbps, 44100 Hz, Stereo"));

    const OutputProbe probe = Convert(profile, kContainerAsf, QStringLiteral("edited.wmv"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.formatName, QStringLiteral("asf"));
    // Windows Media Video 8 is read back as wmv2.
    EXPECT_EQ(probe.videoCodec, QStringLiteral("wmv2"));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("wmav2"));
    EXPECT_EQ(probe.sampleRate, 44100);
    EXPECT_EQ(probe.channels, 2);
    // The output must last as long as the source to within 0.1 s.
    EXPECT_NEAR(probe.videoSeconds, m_sourceSeconds, 0.1);
}

TEST_F(MachineCodecsConvert, ARealMediaProfileWritesAnRmFile)
{
    auto profile = Edit(kFormatRm);
    // Only what the machine can write: no RealVideo 8 to 10, no Sipr or Lossless.
    EXPECT_EQ(Texts(kIdVideoCodec), QStringList({"FFMPEG Real Video", "RealVideo G2"}));
    EXPECT_EQ(Texts(kIdAudioCodec), QStringList({"No audio", "RealAudio"}));
    Choose(kIdVideoCodec, QStringLiteral("RealVideo G2"));
    Choose(kIdResolution, QStringLiteral("176 x 144"));
    EXPECT_EQ(Combo(kIdAudioCodec)->currentText(), QStringLiteral("RealAudio"));
    // RealAudio offers one flavor here, 8 kbps, 8000 Hz, Mono, read back as ra_144 with 8000 Hz
    // and one channel.
    EXPECT_EQ(Texts(kIdAudioFlavor), QStringList({"8 kbps, 8000 Hz, Mono"}));

    const OutputProbe probe = Convert(profile, kContainerRealMedia, QStringLiteral("edited.rm"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.formatName, QStringLiteral("rm"));
    // RealVideo G2 is read back as rv20.
    EXPECT_EQ(probe.videoCodec, QStringLiteral("rv20"));
    EXPECT_EQ(probe.width, 176);
    EXPECT_EQ(probe.height, 144);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("ra_144"));
    EXPECT_EQ(probe.sampleRate, 8000);
    EXPECT_EQ(probe.channels, 1);
}

} // namespace
