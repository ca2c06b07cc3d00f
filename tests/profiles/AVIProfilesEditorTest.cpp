/*
 * Tests the AVI-style profile sub-editor by working its combo boxes, spin boxes and focus handlers
 * inside a profiles panel, then checking that each choice is written into the current profile of
 * the manager's selected format. The fixture opens the panel in one of two ways: on the PSP
 * collection with a named profile selected, or on another device and format with a freshly built
 * profile made current. Both ways call Create before Rebuild, because Rebuild produces the
 * sub-editor that Editor(), Combo() and Spin() look up. Results are read back through Video() and
 * Audio(), which fetch stream 0 of the current profile on every call, so a replaced stream object
 * is seen.
 */
#include "EditorFixture.h"

#include "profiles/AVIProfilesEditor.h"
#include "profiles/H264Settings.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/XviDSettings.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {

class AVIProfilesEditorTest : public EditorFixture {
protected:
    // Clears the settings-dialog runner after each test. The runners installed below capture test
    // locals by reference and must not outlive them.
    ~AVIProfilesEditorTest() override { SetSettingsDialogRunner({}); }

    // The panel over the PSP collection, with profile `name` selected.
    CAVIProfilesEditor& OpenPsp(const QString& name = QStringLiteral("A1"))
    {
        // A null parent is passed and the fixture's manager is used, so the panel lists the
        // collection the manager has selected.
        m_panel.Create(nullptr, m_manager.get());
        m_panel.Rebuild(true);
        auto* tree = Control<QTreeWidget>(&m_panel, kIdProfileTree, true);
        // The recursive search also finds a profile nested under a group node. value(0) gives a
        // null item when nothing matches, instead of indexing an empty list.
        tree->setCurrentItem(tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
        return Editor();
    }

    // A sub-editor of another device and format, showing one profile of its own.
    CAVIProfilesEditor& OpenOther(int device, int formatId, std::shared_ptr<IProfile> profile)
    {
        // Device comes before format, and the EXPECT confirms the manager accepted that format for
        // the device. If it did not, later checks would run against a different format.
        m_manager->SetDevice(device);
        m_manager->SelectFormat(formatId);
        EXPECT_EQ(m_manager->GetFormat(), formatId);
        m_panel.Create(nullptr, m_manager.get());
        // The profile is made current between Create and Rebuild, so the rebuilt panel starts on
        // it rather than on a collection entry.
        MakeCurrent(std::move(profile));
        m_panel.Rebuild(true);
        return Editor();
    }

    CAVIProfilesEditor& Editor()
    {
        // The sub-editor is reached through the panel, so the cast confirms the panel chose the
        // AVI profiles editor for this format.
        auto* editor = dynamic_cast<CAVIProfilesEditor*>(m_panel.SubEditor());
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // Both helpers look the control up by id on every call, always within the panel's present
    // sub-editor.
    QComboBox* Combo(int id) { return Control<QComboBox>(m_panel.SubEditor(), id); }
    CProfileSpinEdit* Spin(int id) { return Control<CProfileSpinEdit>(m_panel.SubEditor(), id); }
    void Choose(int id, const QString& text)
    {
        // findText matches the whole text exactly. On a miss the ASSERT returns from this helper
        // only, failing the test with the missing text in the message.
        const int index = Combo(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        Combo(id)->setCurrentIndex(index);
    }

    std::shared_ptr<IVideoFormat> Video() { return m_panel.GetCurrentProfile()->GetVideoStream(0); }
    std::shared_ptr<IAudioFormat> Audio() { return m_panel.GetCurrentProfile()->GetAudioStream(0); }

    // videoRow and audioRow are rows of the catalogue's video and audio codec tables (for example
    // 6 is MPEG4 and 7 is H.264). CreateAudioFormat gives null for row 0, "No audio", so the
    // profile then holds video only.
    static std::shared_ptr<IProfile> Profile(int formatId, int videoRow, int audioRow)
    {
        auto profile = CreateProfileComponent();
        profile->AddStream(CreateDefaultVideoFormatFor(formatId, videoRow));
        if (auto audio = CreateAudioFormat(audioRow))
            profile->AddStream(audio);
        return profile;
    }

    // Shared by most tests. The size-rounding test builds its own panel for each case.
    CProfilesPanel m_panel;
};

TEST_F(AVIProfilesEditorTest, PspListsComeFromTheDeviceTables)
{
    OpenPsp();
    EXPECT_EQ(Texts(Combo(kIdVideoCodec)),
              QStringList({"MPEG4 Video Codec", "H.264/AVC (Advanced Video Coding)"}));
    EXPECT_EQ(Texts(Combo(kIdFrameRate)), QStringList({"15 fps", "29.970 fps", "30 fps"}));
    EXPECT_EQ(Texts(Combo(kIdResolution)),
              QStringList({"176 x 96", "240 x 176", "320 x 176", "320 x 240", "368 x 208", "384 x 160", "400 x 192",
                           "416 x 176", "480 x 160", "Custom..."}));
    EXPECT_EQ(Texts(Combo(kIdAspect)), QStringList({"No correction", "Reaspect image"}));
    EXPECT_EQ(Texts(Combo(kIdAudioCodec)), QStringList({"No audio", "AAC MPEG2/4"}));
    EXPECT_EQ(Texts(Combo(kIdAudioBitrate)), QStringList({"64 kbps", "96 kbps", "128 kbps"}));
    EXPECT_EQ(Texts(Combo(kIdSampleRate)), QStringList({"24000", "48000"}));
    EXPECT_EQ(Texts(Combo(kIdChannels)), QStringList({"Original", "Mono", "Stereo"}));
    // The box counts kbit/s: a value of 800 is stored as 800000 once applied.
    EXPECT_EQ(Spin(kIdBitrate)->minimum(), 16);
    EXPECT_EQ(Spin(kIdBitrate)->maximum(), 4000);

    // A1: MPEG-4, 320 x 240, 29.970 fps, AAC 128 kbit/s, 48000 Hz, stereo.
    EXPECT_EQ(Combo(kIdVideoCodec)->currentText(), "MPEG4 Video Codec");
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "320 x 240");
    EXPECT_EQ(Combo(kIdFrameRate)->currentText(), "29.970 fps");
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "128 kbps");
    EXPECT_EQ(Combo(kIdSampleRate)->currentText(), "48000");
    EXPECT_EQ(Combo(kIdChannels)->currentText(), "Stereo");
    // Both codecs have encoder settings: MPEG-4 the XviD ones, H.264 its own.
    auto* configure = Control<QPushButton>(m_panel.SubEditor(), kIdConfigure);
    // Configure is enabled for both codecs the PSP offers.
    EXPECT_TRUE(configure->isEnabled());
    Choose(kIdVideoCodec, "H.264/AVC (Advanced Video Coding)");
    EXPECT_TRUE(configure->isEnabled());
}

TEST_F(AVIProfilesEditorTest, EveryChangeLandsInTheCollectionsOwnProfile)
{
    OpenPsp();
    // Pointer equality shows the panel edits the object stored at index 0 of the collection, not a
    // copy of it.
    const auto own = m_manager->GetProfile(0);
    ASSERT_EQ(m_panel.GetCurrentProfile(), own);

    Choose(kIdResolution, "480 x 160");
    EXPECT_EQ(Video()->GetWidth(), 480);
    EXPECT_EQ(Video()->GetHeight(), 160);
    Choose(kIdFrameRate, "15 fps");
    EXPECT_DOUBLE_EQ(Video()->GetFrameRate(), 15.0);
    Spin(kIdBitrate)->SetValue(800);
    EXPECT_EQ(Video()->GetBitrate(), 600000); // not before the box is left
    // Apply commits the typed value: 800 kbit/s becomes 800000. 600000 is the default bitrate of
    // the MPEG4 row.
    Editor().Apply();
    EXPECT_EQ(Video()->GetBitrate(), 800000);
    // "Reaspect image" copies the frame size into the aspect pair, here 480:160.
    Choose(kIdAspect, "Reaspect image");
    EXPECT_EQ(Video()->GetAspectX(), 480);
    EXPECT_EQ(Video()->GetAspectY(), 160);
    Choose(kIdAudioBitrate, "64 kbps");
    EXPECT_EQ(Audio()->GetBitrate(), 64000);
    Choose(kIdSampleRate, "24000");
    EXPECT_EQ(Audio()->GetSampleRate(), 24000);
    Choose(kIdChannels, "Mono");
    EXPECT_EQ(Audio()->GetChannels(), 1);

    // Choosing another codec swaps the stream for an H.264 settings object, yet the width and the
    // applied bitrate are carried over to it.
    Choose(kIdVideoCodec, "H.264/AVC (Advanced Video Coding)");
    EXPECT_NE(std::dynamic_pointer_cast<IH264EncoderSettings>(Video()), nullptr);
    EXPECT_EQ(Video()->GetWidth(), 480);
    EXPECT_EQ(Video()->GetBitrate(), 800000);

    // "No audio" removes the audio stream outright and disables the audio-only combos.
    Choose(kIdAudioCodec, "No audio");
    EXPECT_EQ(own->GetAudioStreamCount(), 0);
    EXPECT_FALSE(Combo(kIdAudioBitrate)->isEnabled());
    EXPECT_FALSE(Combo(kIdSampleRate)->isEnabled());
    // AAC again: the PSP offers no 44100 Hz, so the rate stays.
    Choose(kIdAudioCodec, "AAC MPEG2/4");
    ASSERT_NE(Audio(), nullptr);
    // The AAC stream comes back with its own default of 128 kbit/s, not the 64 chosen before it
    // was removed.
    EXPECT_EQ(Combo(kIdSampleRate)->currentText(), "24000");
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "128 kbps");
    // The collection still holds the same profile object with its single video stream.
    EXPECT_EQ(own, m_manager->GetProfile(0));
    EXPECT_EQ(own->GetVideoStreamCount(), 1);
}

TEST_F(AVIProfilesEditorTest, LeavingAFrameSideRoundsIt)
{
    struct Case {
        int formatId;
        int device;
        int typed;
        int expected;
    };
    // 0 is the source's size, which the PSP's list does not offer (a PSP
    // file must not take a camera's 1312 x 992); the PC's AVI list does.
    const Case cases[] = {
        {kFormatPsp, kDevicePsp, 7, 16},  {kFormatPsp, kDevicePsp, 250, 248}, {kFormatPsp, kDevicePsp, 0, 16},
        {kFormatPsp, kDevicePsp, 16, 16}, {kFormatAmv, 4, 251, 250},          {kFormatAvi, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh panel per case gives each format its own sub-editor, independent of m_panel.
        CProfilesPanel panel;
        m_manager->SetDevice(c.device);
        m_manager->SelectFormat(c.formatId);
        panel.Create(nullptr, m_manager.get());
        // Row 28 is AMV Jpeg, 16 is XviD for AVI and 6 is MPEG4 for PSP. Audio row 0 leaves the
        // profile without audio.
        MakeCurrent(Profile(c.formatId, c.formatId == kFormatAmv ? 28 : c.formatId == kFormatAvi ? 16 : 6, 0));
        panel.Rebuild(true);
        auto* editor = dynamic_cast<CAVIProfilesEditor*>(panel.SubEditor());
        auto* width = Control<CProfileSpinEdit>(editor, kIdWidth);
        // The width box can be disabled for some codecs, as the MTV test shows, so it is enabled
        // before typing.
        width->setEnabled(true);
        width->SetValue(c.typed);
        // The focus-out handler is called directly, so no window has to be shown or focused.
        editor->OnWidthKillFocus();
        EXPECT_EQ(width->GetValue(), c.expected);
        EXPECT_EQ(panel.GetCurrentProfile()->GetVideoStream(0)->GetWidth(), c.expected);
    }
}

TEST_F(AVIProfilesEditorTest, TypedSizesMatchFromTheSecondEntryLoadedOnesFromTheFirst)
{
    OpenPsp();
    Spin(kIdWidth)->SetValue(240);
    Spin(kIdHeight)->SetValue(176);
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "240 x 176");
    // 176 x 96 is entry 0 of the list. Typed sides are only matched from entry 1 on, so this pair
    // shows Custom....
    Spin(kIdWidth)->SetValue(176);
    Spin(kIdHeight)->SetValue(96);
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "Custom...");
    // Leaving the box commits the size to the profile. Reloading then matches from entry 0, so the
    // first entry is shown.
    Editor().OnHeightKillFocus();
    Editor().LoadFromProfile();
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "176 x 96");
    // A side rounded down onto a listed size when the box is left shows that size.
    Spin(kIdWidth)->SetValue(245);
    Spin(kIdHeight)->SetValue(176);
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "Custom...");
    Editor().OnWidthKillFocus();
    // 245 is taken down to 240, which is a listed width, so the list follows.
    EXPECT_EQ(Spin(kIdWidth)->GetValue(), 240);
    EXPECT_EQ(Combo(kIdResolution)->currentText(), "240 x 176");
    EXPECT_EQ(Video()->GetWidth(), 240);
}

// Every choice lands in the profile at once, and a codec chosen anew brings
// back its encoder's defaults: a wheel that passes over a list or a number
// box changes nothing until the user works in that box.
TEST_F(AVIProfilesEditorTest, AWheelPassingOverAValueChangesNothing)
{
    OpenPsp();
    // The panel is shown and active so that focus and wheel delivery behave as they do in use.
    m_panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_panel));
    // Sends one synthetic wheel event at the box's centre. A delta of 120 is one standard notch.
    const auto wheel = [](QWidget* box, int delta) {
        const QPointF at(box->rect().center());
        QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    };
    // Kept to prove the stream object survives. A codec re-chosen would replace it with encoder
    // defaults, even if a second notch brought the text back.
    const std::shared_ptr<IVideoFormat> video = Video();
    const QString codec = Combo(kIdVideoCodec)->currentText();
    const int bitrate = Video()->GetBitrate();
    const int sampleRate = Audio()->GetSampleRate();
    // Focus goes to the panel, so none of the three boxes has focus while the wheel passes over
    // them.
    m_panel.setFocus();
    for (QWidget* box : {static_cast<QWidget*>(Combo(kIdVideoCodec)), static_cast<QWidget*>(Spin(kIdBitrate)),
                         static_cast<QWidget*>(Combo(kIdSampleRate))}) {
        // Each box gets an up notch then a down notch. A box that reacted would return to the same
        // text, which is why the stream pointer is compared as well.
        wheel(box, 120);
        wheel(box, -120);
    }
    EXPECT_EQ(Combo(kIdVideoCodec)->currentText(), codec);
    EXPECT_EQ(Video(), video) << "the encoder settings stay the profile's own";
    EXPECT_EQ(Video()->GetBitrate(), bitrate);
    EXPECT_EQ(Audio()->GetSampleRate(), sampleRate);

    // In the box the user works in, the wheel chooses.
    Combo(kIdSampleRate)->setFocus();
    // The direction is picked so that the move stays inside the list.
    wheel(Combo(kIdSampleRate), Combo(kIdSampleRate)->currentIndex() > 0 ? 120 : -120);
    EXPECT_NE(Audio()->GetSampleRate(), sampleRate);
    m_panel.hide();
}

TEST_F(AVIProfilesEditorTest, ADisabledBitrateBoxLeavesTargetSizeAndQuantizerAlone)
{
    OpenPsp("B1");
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(Video());
    ASSERT_NE(h264, nullptr);
    // A negative H.264 bitrate is read as a target size of 700*1024, which disables the bitrate
    // box. Other choices must leave that negative value untouched.
    h264->SetBitrate(-700 * 1024);
    Editor().LoadFromProfile();
    EXPECT_FALSE(Spin(kIdBitrate)->isEnabled());
    Choose(kIdAudioBitrate, "96 kbps");
    Choose(kIdResolution, "368 x 208");
    EXPECT_EQ(h264, Video());
    EXPECT_EQ(Video()->GetBitrate(), -700 * 1024);

    // In rate mode 0 the stored 30 reads back as the quantizer too. A frame-rate choice must not
    // overwrite it with a bitrate.
    h264->SetRateMode(0);
    h264->SetBitrate(30);
    Editor().LoadFromProfile();
    Choose(kIdFrameRate, "30 fps");
    EXPECT_EQ(Video()->GetBitrate(), 30);
    EXPECT_EQ(h264->GetQuantizer(), 30);
}

TEST_F(AVIProfilesEditorTest, M4vVideoBitrateMakesRoomForTheAudio)
{
    // Device 3 with M4v, video row 7 (H.264) and audio row 3 (AAC, 128 kbit/s by default).
    auto& editor = OpenOther(3, kFormatM4v, Profile(kFormatM4v, 7, 3));
    // The video ceiling is lowered by the audio bitrate: 700 - 128 = 572.
    EXPECT_EQ(Spin(kIdBitrate)->maximum(), 700 - 128);
    Spin(kIdBitrate)->setEnabled(true);
    // Typing 700 is applied as the ceiling: 572 kbit/s stored as 572000.
    Spin(kIdBitrate)->SetValue(700);
    editor.Apply();
    EXPECT_EQ(Video()->GetBitrate(), 572000);
    Choose(kIdVideoCodec, "MPEG4 Video Codec");
    // MPEG4's ceiling of 2500 gets the same audio deduction.
    EXPECT_EQ(Spin(kIdBitrate)->maximum(), 2500 - 128);
}

TEST_F(AVIProfilesEditorTest, MtvKeepsAudioBitratesThatFitTheFrameRate)
{
    // Row 27 is Uncompressed RGB565. Audio row 2 is Mpeg Layer 3 at 128 kbit/s.
    OpenOther(4, kFormatMtv, Profile(kFormatMtv, 27, 2));
    Choose(kIdFrameRate, "12 fps");
    EXPECT_EQ(Texts(Combo(kIdAudioBitrate)), QStringList({"48 kbps", "96 kbps", "192 kbps"}));
    // The stored 128 kbit/s is not among them: the last entry is taken.
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "192 kbps");
    Choose(kIdFrameRate, "16 fps");
    EXPECT_EQ(Texts(Combo(kIdAudioBitrate)),
              QStringList({"64 kbps", "128 kbps", "192 kbps", "256 kbps", "320 kbps"}));
    // The 192 taken at 12 fps stays selected when the longer list appears, rather than going back
    // to 128.
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "192 kbps");
    Choose(kIdResolution, "96 x 64");
    // The expected bitrate is width*height*16 = 98304. The default 128 x 96 gives 196608 the same
    // way.
    EXPECT_EQ(Video()->GetBitrate(), 96 * 64 * 16);
    EXPECT_EQ(Video()->GetPixelFormat(), 44u);
    // The RGB555 row changes the pixel format from 44 to 46 and takes bitrate and width out of the
    // user's hands.
    Choose(kIdVideoCodec, "Uncompressed RGB555");
    EXPECT_EQ(Video()->GetPixelFormat(), 46u);
    EXPECT_FALSE(Spin(kIdBitrate)->isEnabled());
    EXPECT_FALSE(Spin(kIdWidth)->isEnabled());
}

TEST_F(AVIProfilesEditorTest, DvdFrameRateFollowsTheFrameSize)
{
    // Device 1 with DVD, video row 11 (MPEG2 DVD) and audio row 14 (Mpeg Layer 2).
    OpenOther(1, kFormatDvd, Profile(kFormatDvd, 11, 14));
    EXPECT_FALSE(Combo(kIdFrameRate)->isEnabled());
    EXPECT_EQ(Spin(kIdBitrate)->maximum(), 9000);
    Choose(kIdResolution, "720 x 576");
    // The frame-rate box is disabled because the resolution sets the rate: 576 lines give 25 fps
    // and 480 lines give 29.970.
    EXPECT_EQ(Combo(kIdFrameRate)->currentText(), "25 fps");
    EXPECT_DOUBLE_EQ(Video()->GetFrameRate(), 25.0);
    Choose(kIdResolution, "720 x 480");
    EXPECT_EQ(Combo(kIdFrameRate)->currentText(), "29.970 fps");
    Choose(kIdAudioCodec, "AC3 Audio");
    // Each audio codec chosen brings its own default bitrate, 320 for AC3 and 224 for Layer 2, and
    // that default is stored in the profile.
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "320 kbps");
    Choose(kIdAudioCodec, "Mpeg Layer 2");
    EXPECT_EQ(Combo(kIdAudioBitrate)->currentText(), "224 kbps");
    EXPECT_EQ(Audio()->GetBitrate(), 224000);
}

TEST_F(AVIProfilesEditorTest, ConfigureOpensTheEncoderDialogOfTheCodec)
{
    OpenPsp("B1");
    int runs = 0;
    SetSettingsDialogRunner([&](QDialog& dialog) {
        ++runs;
        EXPECT_NE(dynamic_cast<CH264Settings*>(&dialog), nullptr);
        Control<CProfileSpinEdit>(&dialog, 1040)->SetValue(5);
        // The first run rejects the dialog. The second run calls OnOK and accepts, so only the
        // second run's value reaches the stream.
        return runs == 1 ? QDialog::Rejected : (static_cast<CH264Settings&>(dialog).OnOK(), QDialog::Accepted);
    });
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(Video());
    const int refs = h264->GetMaxRefFrames();
    Editor().OnConfigure();
    // A rejected dialog leaves the settings exactly as they were, even though a value was typed
    // into it.
    EXPECT_EQ(h264->GetMaxRefFrames(), refs);
    Editor().OnConfigure();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(std::dynamic_pointer_cast<IH264EncoderSettings>(Video())->GetMaxRefFrames(), 5);

    // MPEG-4 opens the XviD dialog when asked.
    Choose(kIdVideoCodec, "MPEG4 Video Codec");
    SetSettingsDialogRunner([&](QDialog& dialog) {
        ++runs;
        EXPECT_NE(dynamic_cast<CXviDSettings*>(&dialog), nullptr);
        return QDialog::Rejected;
    });
    Editor().OnConfigure();
    EXPECT_EQ(runs, 3);
}

TEST_F(AVIProfilesEditorTest, DivXAndVp6HaveNoCodecHereAndKeepTheirBitrate)
{
    // Device 0 with AVI, video row 17 (DivX) and audio row 2.
    auto& editor = OpenOther(0, kFormatAvi, Profile(kFormatAvi, 17, 2));
    EXPECT_EQ(Combo(kIdVideoCodec)->currentText(), "DivX Video Codec");
    auto* configure = Control<QPushButton>(m_panel.SubEditor(), kIdConfigure);
    EXPECT_TRUE(configure->isEnabled());
    int runs = 0;
    // The comma operator counts the run and then returns Accepted.
    SetSettingsDialogRunner([&](QDialog&) { return ++runs, QDialog::Accepted; });
    const int bitrate = Video()->GetBitrate();
    editor.OnConfigure();
    Choose(kIdVideoCodec, QString::fromUtf8("VP61\u00ae Advanced Profile"));
    editor.OnConfigure();
    // Configure is enabled, yet neither DivX nor VP61 opens a dialog, so the runner is never
    // reached.
    EXPECT_EQ(runs, 0);
    // A VP61 choice is marked by its FourCC, and the bitrate carries over unchanged.
    EXPECT_EQ(Video()->GetFourCC(), MakeFourCC('V', 'P', '6', '1'));
    EXPECT_EQ(Video()->GetBitrate(), bitrate);
}

TEST_F(AVIProfilesEditorTest, NothingHappensWithoutACurrentProfile)
{
    m_manager->SetDevice(4);
    m_manager->SelectFormat(kFormatAmv);
    m_panel.Create(nullptr, m_manager.get());
    m_panel.Rebuild(true);
    // No profile is made current on the AMV format, so the editor has no profile to write to.
    ASSERT_EQ(m_panel.GetCurrentProfile(), nullptr);
    // Applying and configuring must return quietly, and a resolution choice still fills the width
    // box.
    Editor().ApplyToProfile();
    Editor().OnConfigure();
    Choose(kIdResolution, "160 x 120");
    EXPECT_EQ(Spin(kIdWidth)->GetValue(), 160);
}

} // namespace
