/*
 * Checks the Windows Media and RealMedia sub-editors of CProfilesPanel against a fake codec source
 * that answers differently by container. The fixture builds a CProfileManager whose media files
 * are this fake. Open then sets device and format, creates the panel, makes a profile current and
 * rebuilds, so the panel's sub-editor matches the format. Tests pick entries by visible text or
 * type into spin boxes, and read the result back from the current profile's streams. The result
 * shows whether each change reached the profile and how the lists follow the machine's codecs.
 */
#include "EditorFixture.h"

#include "profiles/AVIProfilesEditor.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/RMProfilesEditor.h"
#include "profiles/SizedSubEditor.h"
#include "profiles/WMProfilesEditor.h"

#include <QLabel>
#include <QTest>

namespace {

// The container value the fake treats as Windows Media; any other container the manager sets takes
// the RealMedia branch.
constexpr int kWindowsMedia = 130;

// Windows Media: "Uncompressed" and "WMV 9" video; "PCM" and "WMA 9" audio.
// RealMedia: RealVideo 8 and 10 coders; "RealAudio" with two flavors and
// "RealAudio Sipr" with one.
class CEditorsCodecSource final : public IProfileCodecSource {
public:
    HRESULT SetContainerType(int container) override
    {
        // Remembered so that every later listing answers for the container set last; the manager
        // sets the container before it asks for codecs.
        m_container = container;
        return S_OK;
    }
    int GetVideoCodecCount() override { return 2; }
    std::shared_ptr<IVideoFormat> GetVideoCodecFormat(int codec, int) override
    {
        if (m_container != kWindowsMedia) {
            // The RealMedia branch builds RealVideo formats carrying codec id 71 for the first
            // coder and 72 for the second, with no name of their own.
            auto format = CreateVideoFormatComponent(VideoFormatClass::RealVideo);
            format->SetCodecId(codec == 0 ? 71 : 72);
            return format;
        }
        auto format = CreateVideoFormatComponent(VideoFormatClass::Vfw);
        format->SetCodecName(codec == 0 ? QStringLiteral("Uncompressed") : QStringLiteral("WMV 9"));
        format->SetFourCC(codec == 0 ? 0 : MakeFourCC('W', 'M', 'V', '3'));
        return format;
    }
    int GetAudioCodecCount() override { return 2; }
    int GetAudioFormatCount(int codec) override
    {
        // The number of audio formats per codec decides the flavor and format lists: PCM has 1 and
        // WMA 9 has 3, while RealAudio has 2 and RealAudio Sipr has 1.
        if (m_container == kWindowsMedia)
            return codec == 0 ? 1 : 3;
        return codec == 0 ? 2 : 1;
    }
    std::shared_ptr<IAudioFormat> GetAudioCodecFormat(int codec, int index) override
    {
        auto audio = CreateAudioFormatComponent(AudioFormatClass::Audio);
        const bool wm = m_container == kWindowsMedia;
        audio->SetCodecName(wm ? (codec == 0 ? QStringLiteral("PCM") : QStringLiteral("WMA 9"))
                               : (codec == 0 ? QStringLiteral("RealAudio") : QStringLiteral("RealAudio Sipr")));
        audio->SetFormatId(codec == 0 ? 1 : 0x161);
        // Bitrate, channels and description follow the format index only, not the codec. Index 0
        // is 64000 mono, described "64 kbps 0". Indexes 1 and 2 are both 128000 stereo at 44100
        // Hz, described "128 kbps 1" and "128 kbps 2".
        const int bitrates[3] = {64000, 128000, 128000};
        audio->SetBitrate(bitrates[index]);
        audio->SetSampleRate(44100);
        audio->SetChannels(index == 0 ? 1 : 2);
        audio->SetFormatDescription(QStringLiteral("%1 kbps %2").arg(bitrates[index] / 1000).arg(index));
        return audio;
    }

private:
    int m_container = 0;
};

class MediaEditorsTest : public EditorFixture {
protected:
    MediaEditorsTest()
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_shipped;
        // A fresh fake is made each time the manager asks for a media file, so the container one
        // fake remembers never leaks into another.
        setup.makeMediaFile = [] { return std::make_shared<CEditorsCodecSource>(); };
        m_manager = std::make_unique<CProfileManager>(setup);
    }

    void Open(int formatId, std::shared_ptr<IProfile> profile)
    {
        // The order matters: the device and format are chosen before the panel is created, so
        // Rebuild picks the sub-editor for that format.
        m_manager->SetDevice(0);
        m_manager->SelectFormat(formatId);
        m_panel.Create(nullptr, m_manager.get());
        MakeCurrent(std::move(profile));
        m_panel.Rebuild(true);
    }

    QComboBox* Combo(int id) { return Control<QComboBox>(m_panel.SubEditor(), id); }
    CProfileSpinEdit* Spin(int id) { return Control<CProfileSpinEdit>(m_panel.SubEditor(), id); }
    void Choose(int id, const QString& text)
    {
        const int index = Combo(id)->findText(text);
        // ASSERT_GE inside a void helper only leaves the helper; the test goes on, with the
        // failure recorded.
        ASSERT_GE(index, 0) << text.toStdString();
        Combo(id)->setCurrentIndex(index);
    }
    std::shared_ptr<IProfile> Current() { return m_panel.GetCurrentProfile(); }

    CProfilesPanel m_panel;
};

std::shared_ptr<IProfile> RealProfile()
{
    auto profile = CreateProfileComponent();
    // A RealMedia profile: the video format that kFormatRm gets for 22 and the audio format made
    // for 16.
    profile->AddStream(CreateDefaultVideoFormatFor(kFormatRm, 22));
    profile->AddStream(CreateAudioFormat(16));
    return profile;
}

TEST_F(MediaEditorsTest, RealMediaEditsTheRealVideoAndRealAudioOptions)
{
    Open(kFormatRm, RealProfile());
    ASSERT_NE(dynamic_cast<CRMProfilesEditor*>(m_panel.SubEditor()), nullptr);
    // Only the rows whose coders the machine has.
    EXPECT_EQ(Texts(Combo(kIdVideoCodec)), QStringList({"RealVideo 8", "RealVideo 10"}));
    EXPECT_EQ(Combo(kIdVideoCodec)->currentText(), "RealVideo 10");
    EXPECT_EQ(Texts(Combo(kIdAudioCodec)), QStringList({"No audio", "RealAudio", "RealAudio Sipr"}));
    // The flavor list is built from the fake's format descriptions of RealAudio, its two formats
    // in index order.
    EXPECT_EQ(Texts(Combo(kIdAudioFlavor)), QStringList({"64 kbps 0", "128 kbps 1"}));
    auto* label = Control<QLabel>(m_panel.SubEditor(), kIdRmBitrateLabel);
    EXPECT_EQ(label->text(), "Bitrate:");
    EXPECT_EQ(Combo(kIdComplexity)->currentText(), "Medium");

    // "Variable video quality" stores encoding type 2 and relabels the bitrate label as a maximum;
    // the two variable types share that label, and the constant one restores "Bitrate:".
    Choose(kIdEncodingType, "Variable video quality");
    EXPECT_EQ(label->text(), "Max bitrate:");
    auto real = std::dynamic_pointer_cast<IRealVideoSettings>(Current()->GetVideoStream(0));
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->GetEncodingType(), 2);
    Choose(kIdEncodingType, "Variable unconstrained video bitrate");
    EXPECT_EQ(label->text(), "Max bitrate:");
    Choose(kIdEncodingType, "Constant video bitrate");
    EXPECT_EQ(label->text(), "Bitrate:");
    Choose(kIdVideoMode, "Slideshow video");
    EXPECT_EQ(real->GetVideoMode(), 3);
    Spin(kIdQuality)->SetValue(70);
    // Apply is called before the quality is read back from the profile's video stream.
    static_cast<CRMProfilesEditor*>(m_panel.SubEditor())->Apply();
    EXPECT_EQ(Current()->GetVideoStream(0)->GetQuality(), 70);

    // Choosing a flavor and "Voice" stores flavor index 1 and audio mode 1 on the RealAudio
    // stream. The stream's bitrate, sample rate and channels still read 0, even though the flavor
    // listed 128000 stereo.
    Choose(kIdAudioFlavor, "128 kbps 1");
    Choose(kIdAudioMode, "Voice");
    auto audio = Current()->GetAudioStream(0);
    auto realAudio = std::dynamic_pointer_cast<IRealAudioSettings>(audio);
    ASSERT_NE(realAudio, nullptr);
    EXPECT_EQ(realAudio->GetFlavor(), 1);
    EXPECT_EQ(realAudio->GetAudioMode(), 1);
    EXPECT_EQ(audio->GetBitrate(), 0);
    EXPECT_EQ(audio->GetSampleRate(), 0);
    EXPECT_EQ(audio->GetChannels(), 0);
}

TEST_F(MediaEditorsTest, RealMediaAudioChoicesFollowTheCodec)
{
    Open(kFormatRm, RealProfile());
    // "No audio" removes the audio stream and disables the flavor, mode and complexity lists.
    Choose(kIdAudioCodec, "No audio");
    EXPECT_EQ(Current()->GetAudioStreamCount(), 0);
    for (int id : {kIdAudioFlavor, kIdAudioMode, kIdAudioComplexity})
        EXPECT_FALSE(Combo(id)->isEnabled()) << id;
    // RealAudio Sipr has one format, so its flavor list holds one entry, already selected, and the
    // lists come back on.
    Choose(kIdAudioCodec, "RealAudio Sipr");
    EXPECT_EQ(Texts(Combo(kIdAudioFlavor)), QStringList({"64 kbps 0"}));
    EXPECT_EQ(Combo(kIdAudioFlavor)->currentIndex(), 0);
    EXPECT_TRUE(Combo(kIdAudioFlavor)->isEnabled());
    // Lossless is the third codec, which this machine lacks: it is not offered.
    EXPECT_EQ(Combo(kIdAudioCodec)->findText("RealAudio Lossless"), -1);
}

std::shared_ptr<IProfile> WindowsMediaProfile(CProfileManager& manager, int video, int codec, int format)
{
    auto profile = CreateProfileComponent();
    // The indexes pick entries from the manager's lists without checks. The formats are cloned, so
    // the profile never holds the manager's own listed object.
    profile->AddStream(manager.WindowsMediaVideoCodecs()[static_cast<size_t>(video)]->format->Clone());
    profile->AddStream(manager.WindowsMediaAudioCodecs()[static_cast<size_t>(codec)]
                           ->formats[static_cast<size_t>(format)]->format->Clone());
    return profile;
}

TEST_F(MediaEditorsTest, WindowsMediaBuildsStreamsFromTheMachinesCodecs)
{
    // Indexes 1, 1, 0 pick WMV 9 video and WMA 9 audio in its first format.
    Open(kFormatWmv, WindowsMediaProfile(*m_manager, 1, 1, 0));
    ASSERT_NE(dynamic_cast<CWMProfilesEditor*>(m_panel.SubEditor()), nullptr);
    EXPECT_EQ(Texts(Combo(kIdVideoCodec)), QStringList({"Uncompressed", "WMV 9"}));
    EXPECT_EQ(Combo(kIdVideoCodec)->currentText(), "WMV 9");
    EXPECT_EQ(Combo(kIdWmAudioCodec)->currentText(), "WMA 9");
    EXPECT_EQ(Combo(kIdWmAudioFormat)->currentIndex(), 0);
    EXPECT_TRUE(Spin(kIdBitrate)->isEnabled());

    // Every keystroke counts.
    Spin(kIdBitrate)->selectAll();
    // The bitrate box is in kbps and written on each key. "96" stores 96000, and one more "0"
    // turns 96 into 960 and stores 960000; the FourCC of WMV 9 is untouched.
    QTest::keyClicks(Spin(kIdBitrate), "96");
    EXPECT_EQ(Current()->GetVideoStream(0)->GetBitrate(), 96000);
    QTest::keyClicks(Spin(kIdBitrate), "0");
    EXPECT_EQ(Current()->GetVideoStream(0)->GetBitrate(), 960000);
    EXPECT_EQ(Current()->GetVideoStream(0)->GetFourCC(), MakeFourCC('W', 'M', 'V', '3'));

    // Uncompressed video disables both the bitrate and the quality boxes.
    Choose(kIdVideoCodec, "Uncompressed");
    EXPECT_FALSE(Spin(kIdBitrate)->isEnabled());
    EXPECT_FALSE(Spin(kIdQuality)->isEnabled());

    // A later 128 kbit/s, 44100 Hz stereo format is preselected.
    Choose(kIdWmAudioCodec, "PCM");
    // PCM lists one format, so index 0 is all it can select. Of WMA 9's three formats, indexes 1
    // and 2 both match 128000 stereo at 44100 Hz, and index 1 is picked.
    EXPECT_EQ(Combo(kIdWmAudioFormat)->currentIndex(), 0);
    Choose(kIdWmAudioCodec, "WMA 9");
    EXPECT_EQ(Combo(kIdWmAudioFormat)->currentIndex(), 1);
    EXPECT_EQ(Current()->GetAudioStream(0)->GetBitrate(), 128000);
    EXPECT_EQ(Current()->GetAudioStream(0)->GetChannels(), 2);
}

TEST_F(MediaEditorsTest, FrameSizesFollowTheListAndRoundLikeTheOtherEditors)
{
    for (const int formatId : {kFormatWmv, kFormatRm}) {
        SCOPED_TRACE(formatId);
        // A panel local to the loop, so each format's editor is created fresh on the shared
        // manager.
        CProfilesPanel panel;
        m_manager->SetDevice(0);
        m_manager->SelectFormat(formatId);
        panel.Create(nullptr, m_manager.get());
        MakeCurrent(formatId == kFormatWmv ? WindowsMediaProfile(*m_manager, 1, 1, 0) : RealProfile());
        panel.Rebuild(true);
        auto* editor = dynamic_cast<CSizedSubEditor*>(panel.SubEditor());
        ASSERT_NE(editor, nullptr);
        auto* resolution = Control<QComboBox>(editor, kIdResolution);
        auto* width = Control<CProfileSpinEdit>(editor, kIdWidth);
        auto* height = Control<CProfileSpinEdit>(editor, kIdHeight);
        const auto video = [&] { return panel.GetCurrentProfile()->GetVideoStream(0); };

        // The Custom entry sets 352 x 288.
        resolution->setCurrentIndex(resolution->count() - 1);
        EXPECT_EQ(video()->GetWidth(), 352);
        EXPECT_EQ(video()->GetHeight(), 288);
        // Typed sizes pick their entry; a side left is rounded and applied.
        width->SetValue(640);
        height->SetValue(480);
        EXPECT_EQ(resolution->currentText(), "640 x 480");
        // OnWidthKillFocus applies what leaving the box does: 250 comes back as 248, the multiple
        // of 8 below it, while 7 rises to 16. Each kept width is both shown and written into the
        // video stream.
        for (const auto& [typed, kept] : {std::pair{7, 16}, std::pair{250, 248}}) {
            width->SetValue(typed);
            editor->OnWidthKillFocus();
            EXPECT_EQ(width->GetValue(), kept);
            EXPECT_EQ(video()->GetWidth(), kept);
        }
        // After a typed width matches no listed size, the list stands on its last entry, the
        // Custom one.
        EXPECT_EQ(resolution->currentText(), resolution->itemText(resolution->count() - 1));
    }
}

TEST_F(MediaEditorsTest, WindowsMediaWithoutCodecsKeepsTheProfilesStreams)
{
    // The fixture's own manager lists no Windows Media codecs.
    ProfileManagerSetup setup;
    setup.shippedFolder = m_shipped;
    // This manager is built without makeMediaFile, so it lists no Windows Media codecs at all.
    m_manager = std::make_unique<CProfileManager>(setup);
    auto profile = CreateProfileComponent();
    profile->AddStream(CreateVideoFormatComponent(VideoFormatClass::Vfw));
    profile->AddStream(CreateAudioFormatComponent(AudioFormatClass::Audio));
    Open(kFormatWmv, profile);
    EXPECT_EQ(Combo(kIdVideoCodec)->count(), 0);
    // With no codecs to list, the video codec list is empty, and picking a frame size still leaves
    // the profile's one video and one audio stream in place.
    Choose(kIdResolution, "640 x 480");
    EXPECT_EQ(profile->GetVideoStreamCount(), 1);
    EXPECT_EQ(profile->GetAudioStreamCount(), 1);
}

} // namespace
