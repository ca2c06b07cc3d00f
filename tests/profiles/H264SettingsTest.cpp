/*
 * Drives the H.264 settings dialog through the EncoderDialogTest fixture: each test fills an
 * IH264EncoderSettings, opens the dialog on it, and works its lists, number boxes and check boxes
 * by control id. It then reads either what the dialog shows or, after OnOK, what was written back.
 * The tests pin down how stored values turn into box values and back. In the rate-mode encoding,
 * the sign of the bitrate tells a target size from a bitrate, and rate mode 0 holds a quantizer in
 * the bitrate field.
 */
#include "EncoderDialogFixture.h"

#include "profiles/H264Settings.h"
#include "profiles/ProfileSpinEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Every test starts from encoder settings made for kFormatPsp with the 7 passed here, so the
// ranges and defaults they see come from that pair.
std::shared_ptr<IH264EncoderSettings> MakeH264() { return MakeEncoderSettings<IH264EncoderSettings>(kFormatPsp, 7); }

// Open, List, Number, Check, C, Choose and m_dialog all come from the base fixture; each test
// calls Open again to see the dialog rebuilt from whatever the last OnOK wrote.
class H264SettingsTest : public EncoderDialogTest<CH264Settings, IH264EncoderSettings> {};

// A stored level of 13 shows as "Level 1.3", and 472000 bps appears as 472 in the kbps box. The
// level also sets the range of the box, the slider and both range labels: 16 to 768 at level 1.3,
// while level 4.1 lifts the top to 32000.
TEST_F(H264SettingsTest, TheLevelBoundsTheBitrate)
{
    auto h264 = MakeH264();
    h264->SetLevel(13);
    h264->SetBitrate(472000);
    Open(h264);
    EXPECT_EQ(m_dialog->windowTitle(), "H264 Settings");
    EXPECT_EQ(List(1004)->currentText(), "Level 1.3");
    EXPECT_EQ(List(1006)->currentText(), "Target bitrate");
    EXPECT_EQ(Number(1007)->GetValue(), 472);
    EXPECT_EQ(Number(1007)->minimum(), 16);
    EXPECT_EQ(Number(1007)->maximum(), 768);
    EXPECT_EQ(C<QLabel>(1010)->text(), "16 kbps");
    EXPECT_EQ(C<QLabel>(1011)->text(), "768 kbps");
    Choose(1004, "Level 4.1");
    EXPECT_EQ(Number(1007)->maximum(), 32000);
    EXPECT_EQ(C<QSlider>(1009)->maximum(), 32000);
}

TEST_F(H264SettingsTest, RateModesAndTheirBoxes)
{
    auto h264 = MakeH264();
    h264->SetRateMode(2);
    // A target size is stored negated and multiplied by 1024: -700 * 1024 reads back as 700 in the
    // box, with "Target file size" chosen and the slider disabled.
    h264->SetBitrate(-700 * 1024);
    Open(h264);
    EXPECT_EQ(List(1006)->currentText(), "Target file size");
    EXPECT_EQ(Number(1007)->GetValue(), 700);
    EXPECT_FALSE(C<QSlider>(1009)->isEnabled());

    h264->SetBitrate(500000);
    Open(h264);
    List(1006)->setCurrentIndex(1);
    // A profile holding a plain bitrate of 500000, switched to the size entry, starts the size box
    // at 690.
    EXPECT_EQ(Number(1007)->GetValue(), 690);
    // The disabled slider shows no bitrate range beside a size in MB.
    EXPECT_FALSE(C<QSlider>(1009)->isEnabled());
    EXPECT_EQ(C<QLabel>(1010)->text(), "");
    EXPECT_EQ(C<QLabel>(1011)->text(), "");
    List(1006)->setCurrentIndex(2);
    // Quantizer mode turns off the four boxes 1014 to 1017 and relabels the slider's ends as the
    // quantizer's range, 1 to 51; going back to a bitrate turns them on again.
    for (int id : {1014, 1015, 1016, 1017})
        EXPECT_FALSE(Number(id)->isEnabled()) << id;
    EXPECT_EQ(C<QLabel>(1010)->text(), "1 (maximum quality)");
    EXPECT_EQ(C<QLabel>(1011)->text(), "51 (smallest file)");
    List(1006)->setCurrentIndex(0);
    for (int id : {1014, 1015, 1016, 1017})
        EXPECT_TRUE(Number(id)->isEnabled()) << id;
    List(1006)->setCurrentIndex(1);
    Number(1007)->SetValue(650);
    // 650 in size mode is written as rate mode 2 with a bitrate of -650 * 1024 = -665600.
    m_dialog->OnOK();
    EXPECT_EQ(h264->GetRateMode(), 2);
    EXPECT_EQ(h264->GetBitrate(), -650 * 1024);
}

TEST_F(H264SettingsTest, AQuantizerAndAnUnlistedLevelSurviveReopening)
{
    auto h264 = MakeH264();
    h264->SetLevel(9); // not offered by the list
    Open(h264);
    // An unlisted level leaves the list with no selection, and OnOK writes the stored 9 back
    // untouched rather than a level read from the list.
    EXPECT_EQ(List(1004)->currentIndex(), -1);
    List(1006)->setCurrentIndex(2);
    Number(1007)->SetValue(30);
    m_dialog->OnOK();
    EXPECT_EQ(h264->GetLevel(), 9);
    // The quantizer entry is stored as rate mode 0 with the quantizer, 30, in the bitrate field;
    // reopening shows the same entry and 30, and GetQuantizer reads that 30 too.
    EXPECT_EQ(h264->GetRateMode(), 0);
    EXPECT_EQ(h264->GetBitrate(), 30);

    Open(h264);
    EXPECT_EQ(List(1006)->currentText(), "Target quantizer");
    EXPECT_EQ(Number(1007)->GetValue(), 30);
    m_dialog->OnOK();
    EXPECT_EQ(h264->GetLevel(), 9);
    EXPECT_EQ(h264->GetQuantizer(), 30);

    // Back to a bitrate: the quantizer held as the bitrate is no bitrate to
    // offer, and the box shows the one a target size falls back to.
    Open(h264);
    List(1006)->setCurrentIndex(0);
    EXPECT_EQ(Number(1007)->GetValue(), 600);
    m_dialog->OnOK();
    // From quantizer mode, the bitrate entry shows 600, and OnOK writes rate mode 2 with 600 *
    // 1000 = 600000.
    EXPECT_EQ(h264->GetRateMode(), 2);
    EXPECT_EQ(h264->GetBitrate(), 600000);
}

TEST_F(H264SettingsTest, RulesEnableTheDependentOptions)
{
    auto h264 = MakeH264();
    h264->SetMaxBFrames(1);
    h264->SetAdaptiveBFrames(true);
    h264->SetTransform8x8(false);
    h264->SetPartitions(0x10);
    h264->SetCabac(false);
    h264->SetDeblocking(false);
    h264->SetMaxRefFrames(1);
    h264->SetMotionMethod(1);
    h264->SetSubpelRefine(3);
    h264->SetIpRatio(1.4);
    Open(h264);
    // An IP ratio of 1.4 shows as 40: the box holds (ratio - 1) * 100.
    EXPECT_EQ(Number(1012)->GetValue(), 40);
    EXPECT_TRUE(List(1034)->isEnabled());
    EXPECT_TRUE(Check(1023)->isEnabled());
    EXPECT_FALSE(Number(1028)->isEnabled());
    EXPECT_FALSE(Check(1030)->isEnabled());
    EXPECT_FALSE(Check(1033)->isEnabled());
    EXPECT_FALSE(Check(1025)->isEnabled());
    EXPECT_TRUE(Check(1024)->isEnabled());
    EXPECT_FALSE(Check(1047)->isEnabled());
    EXPECT_FALSE(Number(1043)->isEnabled());
    EXPECT_FALSE(Check(1039)->isEnabled());
    EXPECT_FALSE(Number(1038)->isEnabled());
    EXPECT_FALSE(Check(1037)->isEnabled());

    // Each dependent control follows the box or check it hangs on. Raising box 1027 from 1 to 3
    // enables 1028 and 1030, and 0 there disables list 1034, which 1 had left enabled.
    Number(1027)->SetValue(3);
    EXPECT_TRUE(Number(1028)->isEnabled());
    EXPECT_TRUE(Check(1030)->isEnabled());
    Number(1027)->SetValue(0);
    EXPECT_FALSE(List(1034)->isEnabled());
    Check(1021)->click();
    EXPECT_TRUE(Check(1025)->isEnabled());
    Check(1022)->click();
    EXPECT_FALSE(Check(1024)->isEnabled());
    Check(1046)->click();
    EXPECT_TRUE(Check(1047)->isEnabled());
    Check(1045)->click();
    EXPECT_TRUE(Number(1044)->isEnabled());
    Number(1040)->SetValue(2);
    EXPECT_TRUE(Check(1039)->isEnabled());
    Choose(1036, "Exhaustive Search");
    EXPECT_TRUE(Number(1038)->isEnabled());
    Choose(1035, "5 (High Quality)");
    EXPECT_TRUE(Check(1037)->isEnabled());
}

TEST_F(H264SettingsTest, QuantizerLimitsAndPartitionDecision)
{
    auto h264 = MakeH264();
    Open(h264);
    Number(1015)->SetValue(40);
    Number(1016)->SetValue(30);
    // Maximum 30 typed after minimum 40 pulls the minimum down with it, so OnOK writes 30 as the
    // minimum. The "6b" entry stores a subpel refine of 6 with BFrameRdo set; plain "6" stores the
    // same 6 with it cleared, and reopening tells the two apart by that flag.
    Choose(1035, "6b (RDO on B-frames)");
    m_dialog->OnOK();
    EXPECT_EQ(h264->GetMinQp(), 30);
    EXPECT_EQ(h264->GetSubpelRefine(), 6);
    EXPECT_TRUE(h264->GetBFrameRdo());

    Open(h264);
    EXPECT_EQ(List(1035)->currentText(), "6b (RDO on B-frames)");
    Choose(1035, "6 (RDO)");
    m_dialog->OnOK();
    EXPECT_EQ(h264->GetSubpelRefine(), 6);
    EXPECT_FALSE(h264->GetBFrameRdo());
}

TEST_F(H264SettingsTest, OnlyOkWritesAndRestoreDefaultsWaitsForIt)
{
    auto h264 = MakeH264();
    h264->SetMaxRefFrames(9);
    Open(h264);
    // Button 1003 resets the dialog's controls to defaults, so the box no longer reads 9. The
    // settings object is untouched until Ok; reject leaves it at 9.
    C<QPushButton>(1003)->click();
    EXPECT_NE(Number(1040)->GetValue(), 9);
    m_dialog->reject();
    EXPECT_EQ(h264->GetMaxRefFrames(), 9);

    Open(h264);
    C<QPushButton>(1003)->click();
    C<QPushButton>(1002)->click();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // The expected value is taken from a clone reset to defaults, so the test does not depend on
    // what the default number is.
    auto defaults = std::dynamic_pointer_cast<IH264EncoderSettings>(h264->Clone());
    defaults->ResetToDefaults();
    EXPECT_EQ(h264->GetMaxRefFrames(), defaults->GetMaxRefFrames());
}

TEST_F(H264SettingsTest, EveryOptionSurvivesASavedAndReloadedProfileFile)
{
    QTemporaryDir dir;
    auto h264 = MakeH264();
    auto profile = CreateProfileComponent();
    // The stream is put in a profile so that SavedAndReloaded can write the whole collection to
    // the temporary folder and read it back.
    profile->AddStream(std::static_pointer_cast<IVideoFormat>(h264));
    Open(h264);
    Choose(1004, "Level 3.1");
    Choose(1005, "Two pass");
    List(1006)->setCurrentIndex(0);
    Number(1007)->SetValue(1500);
    Number(1012)->SetValue(25);
    Number(1013)->SetValue(35);
    Number(1014)->SetValue(80);
    Number(1015)->SetValue(12);
    Number(1016)->SetValue(45);
    Number(1017)->SetValue(6);
    Number(1018)->SetValue(-1);
    Number(1019)->SetValue(10);
    Number(1020)->SetValue(300);
    Check(1021)->setChecked(true);
    Check(1022)->setChecked(true);
    Check(1023)->setChecked(true);
    Check(1024)->setChecked(false);
    Check(1025)->setChecked(true);
    Check(1026)->setChecked(false);
    Number(1027)->SetValue(3);
    Number(1028)->SetValue(-20);
    Check(1030)->setChecked(true);
    Check(1031)->setChecked(true);
    Check(1032)->setChecked(false);
    Check(1033)->setChecked(true);
    Choose(1034, "Temporal");
    Choose(1035, "4");
    Choose(1036, "Uneven Multi-Hexagonal");
    Number(1038)->SetValue(24);
    Check(1037)->setChecked(false);
    Number(1040)->SetValue(4);
    Check(1039)->setChecked(true);
    Number(1041)->SetValue(2);
    Number(1042)->SetValue(500);
    Check(1045)->setChecked(true);
    Number(1043)->SetValue(-2);
    Number(1044)->SetValue(3);
    Check(1046)->setChecked(true);
    Check(1047)->setChecked(true);
    // OnOK converts box values as the dialog shows them: 25, 35 and 80 become the ratios 1.25 and
    // 1.35 and the variability 0.8, and 1500 kbps becomes 1500000.
    m_dialog->OnOK();

    // h is the H.264 stream of the reloaded profile, so every check below goes through the profile
    // file's writer and reader.
    auto h = SavedAndReloaded(profile, dir.filePath(QStringLiteral("profiles.xml")));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetLevel(), 31);
    EXPECT_EQ(h->GetPassMode(), 2);
    EXPECT_EQ(h->GetRateMode(), 2);
    EXPECT_EQ(h->GetBitrate(), 1500000);
    EXPECT_DOUBLE_EQ(h->GetIpRatio(), 1.25);
    EXPECT_DOUBLE_EQ(h->GetPbRatio(), 1.35);
    EXPECT_DOUBLE_EQ(h->GetRateVariability(), 0.8);
    EXPECT_EQ(h->GetMinQp(), 12);
    EXPECT_EQ(h->GetMaxQp(), 45);
    EXPECT_EQ(h->GetMaxQpStep(), 6);
    EXPECT_EQ(h->GetSceneCutThreshold(), -1);
    EXPECT_EQ(h->GetMinIdrInterval(), 10);
    EXPECT_EQ(h->GetMaxIdrInterval(), 300);
    EXPECT_TRUE(h->GetTransform8x8());
    EXPECT_EQ(h->GetPartitions(), 0x10u | 0x100u | 0x02u);
    EXPECT_EQ(h->GetMaxBFrames(), 3);
    EXPECT_EQ(h->GetBFrameBias(), -20);
    EXPECT_TRUE(h->GetBFrameReferences());
    EXPECT_TRUE(h->GetBidirectionalMotion());
    EXPECT_FALSE(h->GetAdaptiveBFrames());
    EXPECT_TRUE(h->GetWeightedBiPrediction());
    EXPECT_EQ(h->GetDirectMode(), 2);
    EXPECT_EQ(h->GetSubpelRefine(), 4);
    EXPECT_FALSE(h->GetBFrameRdo());
    EXPECT_EQ(h->GetMotionMethod(), 2);
    EXPECT_EQ(h->GetMotionRange(), 24);
    EXPECT_FALSE(h->GetChromaMotion());
    EXPECT_EQ(h->GetMaxRefFrames(), 4);
    EXPECT_TRUE(h->GetMixedRefs());
    EXPECT_EQ(h->GetThreads(), 2);
    EXPECT_EQ(h->GetNoiseReduction(), 500);
    EXPECT_TRUE(h->GetDeblocking());
    EXPECT_EQ(h->GetDeblockStrength(), -2);
    EXPECT_EQ(h->GetDeblockThreshold(), 3);
    EXPECT_TRUE(h->GetCabac());
    EXPECT_EQ(h->GetTrellis(), 1);
}

} // namespace
