/*
 * Drives the XviD encoder settings dialog through its controls, which the fixture finds by numeric
 * id with List, Check, Number and C<>. Each test fills an IXviDEncoderSettings, opens the dialog
 * on it and changes controls. It then accepts with OnOK or cancels with reject and reads the
 * settings back. The tests pin down several rules: how the chosen profile enables or disables
 * tools, how the rate-mode list maps the one number field to bitrate, target size or quantizer,
 * and how the processor flags are written. They also check that nothing is written without OK, and
 * that every option survives saving and reloading a profile file.
 */
#include "EncoderDialogFixture.h"

#include "profiles/ProfileSpinEdit.h"
#include "profiles/XviDSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace {

// Settings for the AVI format; every test starts from a fresh object.
std::shared_ptr<IXviDEncoderSettings> MakeXviD() { return MakeEncoderSettings<IXviDEncoderSettings>(kFormatAvi, 16); }

class XviDSettingsTest : public EncoderDialogTest<CXviDSettings, IXviDEncoderSettings> {};

TEST_F(XviDSettingsTest, SimpleProfileDisablesTheAdvancedTools)
{
    auto xvid = MakeXviD();
    // The test expects level 8 to show as "Simple @ L0". The tools switched on below must then
    // appear unchecked and disabled, and quantizer type 1 must show as "H.263" and be locked.
    xvid->SetProfileLevel(8);
    xvid->SetQuarterPel(true);
    xvid->SetLumiMasking(true);
    xvid->SetGlobalMotion(true);
    xvid->SetUseBVops(true);
    xvid->SetQuantType(1);
    Open(xvid);
    EXPECT_EQ(m_dialog->windowTitle(), "MPEG4 settings");
    EXPECT_EQ(List(1028)->currentText(), "Simple @ L0");
    for (int id : {1031, 1033, 1038, 1024}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Check(id)->isChecked());
        EXPECT_FALSE(Check(id)->isEnabled());
    }
    EXPECT_EQ(List(1003)->currentText(), "H.263");
    EXPECT_FALSE(List(1003)->isEnabled());
    EXPECT_FALSE(Number(1025)->isEnabled());
    EXPECT_EQ(List(1004)->currentText(), "Target bitrate");
    // Under the Simple profile the bitrate field and its labels run from 16 to 64 kbps. Choosing
    // "Unrestricted" below raises the maximum to 10000.
    EXPECT_EQ(Number(1030)->minimum(), 16);
    EXPECT_EQ(Number(1030)->maximum(), 64);
    EXPECT_EQ(C<QLabel>(1043)->text(), "16 kbps");
    EXPECT_EQ(C<QLabel>(1044)->text(), "64 kbps");

    Choose(1028, "Unrestricted");
    for (int id : {1031, 1033, 1038, 1024})
        EXPECT_TRUE(Check(id)->isEnabled());
    EXPECT_TRUE(List(1003)->isEnabled());
    EXPECT_EQ(Number(1030)->maximum(), 10000);
    EXPECT_EQ(C<QLabel>(1044)->text(), "10000 kbps");
}

TEST_F(XviDSettingsTest, RateModesWriteBitrateSizeOrQuantizer)
{
    auto xvid = MakeXviD();
    xvid->SetProfileLevel(0);
    xvid->SetBitrate(900000);
    xvid->SetTargetSize(0);
    xvid->SetQuantizer(400);
    Open(xvid);
    // The field shows the bitrate in kbps: 900000 appears as 900.
    EXPECT_EQ(Number(1030)->GetValue(), 900);
    List(1004)->setCurrentIndex(1);
    // Index 1 is "Target file size". With a stored size of 0, the field offers 700.
    EXPECT_EQ(Number(1030)->GetValue(), 700);
    // The disabled slider shows no bitrate range beside a size in MB.
    EXPECT_FALSE(C<QSlider>(1009)->isEnabled());
    EXPECT_EQ(C<QLabel>(1043)->text(), "");
    EXPECT_EQ(C<QLabel>(1044)->text(), "");
    Number(1030)->SetValue(650);
    m_dialog->OnOK();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(xvid->GetUseBitrate());
    // The field is in MB and is stored times 1024, so 650 becomes 665600. The bitrate is left at
    // its old value.
    EXPECT_EQ(xvid->GetTargetSize(), 650 * 1024);
    EXPECT_EQ(xvid->GetBitrate(), 900000);

    Open(xvid);
    EXPECT_EQ(List(1004)->currentText(), "Target file size");
    List(1004)->setCurrentIndex(2);
    // Index 2 is the quantizer mode: the field shows the stored 400, and the slider and field move
    // together.
    EXPECT_EQ(Number(1030)->GetValue(), 400);
    EXPECT_EQ(C<QLabel>(1043)->text(), "100 (maximum quality)");
    EXPECT_EQ(C<QLabel>(1044)->text(), "3100 (smallest file)");
    C<QSlider>(1009)->setValue(1200);
    EXPECT_EQ(Number(1030)->GetValue(), 1200);
    m_dialog->OnOK();
    // Accepting in quantizer mode clears both the bitrate flag and the target size, and writes the
    // slider's value.
    EXPECT_FALSE(xvid->GetUseBitrate());
    EXPECT_EQ(xvid->GetTargetSize(), 0);
    EXPECT_EQ(xvid->GetQuantizer(), 1200);

    // Two passes offer no quantizer: a chosen one becomes the bitrate.
    Open(xvid);
    // The reopened dialog restores the quantizer mode from the settings it was given.
    EXPECT_EQ(List(1004)->currentIndex(), 2);
    // Choosing two passes cuts the rate list to two entries, so the quantizer choice falls back to
    // "Target bitrate". Pass mode 1 is written on OK.
    Choose(1029, "Two pass");
    EXPECT_EQ(List(1004)->count(), 2);
    EXPECT_EQ(List(1004)->currentText(), "Target bitrate");
    m_dialog->OnOK();
    EXPECT_EQ(xvid->GetPassMode(), 1);
    EXPECT_TRUE(xvid->GetUseBitrate());
}

TEST_F(XviDSettingsTest, ProcessorFlagsAreForcedOrDetected)
{
    auto xvid = MakeXviD();
    // From 0x80000005 the dialog shows radio 1021 chosen with boxes 1042 and 1012 ticked. Swapping
    // those two boxes for 1013 must write 0x80000008.
    xvid->SetCpuFlags(0x80000005u);
    Open(xvid);
    EXPECT_TRUE(C<QRadioButton>(1021)->isChecked());
    EXPECT_FALSE(C<QRadioButton>(1020)->isChecked());
    EXPECT_TRUE(Check(1042)->isChecked());
    EXPECT_TRUE(Check(1012)->isChecked());
    EXPECT_TRUE(Check(1011)->isEnabled());
    Check(1042)->setChecked(false);
    Check(1012)->setChecked(false);
    Check(1013)->setChecked(true);
    m_dialog->OnOK();
    EXPECT_EQ(xvid->GetCpuFlags(), 0x80000008u);

    Open(xvid);
    // Choosing 1020 disables the boxes, and OK writes 0 whatever they held.
    C<QRadioButton>(1020)->click();
    EXPECT_FALSE(C<QRadioButton>(1021)->isChecked());
    EXPECT_FALSE(Check(1013)->isEnabled());
    m_dialog->OnOK();
    EXPECT_EQ(xvid->GetCpuFlags(), 0u);
}

TEST_F(XviDSettingsTest, OnlyOkWritesAndRestoreDefaultsWaitsForIt)
{
    auto xvid = MakeXviD();
    xvid->SetMaxKeyInterval(77);
    // A stored level missing from the list leaves it with no selection (index -1).
    xvid->SetProfileLevel(145); // a profile the list does not offer
    Open(xvid);
    EXPECT_EQ(List(1028)->currentIndex(), -1);
    Number(1037)->SetValue(500);
    C<QPushButton>(1006)->click();
    // Restore defaults changes the fields at once, but reject must leave every stored value as it
    // was.
    EXPECT_NE(Number(1037)->GetValue(), 77);
    m_dialog->reject();
    EXPECT_EQ(xvid->GetMaxKeyInterval(), 77);
    EXPECT_EQ(xvid->GetProfileLevel(), 145);

    Open(xvid);
    m_dialog->OnOK();
    // Accepting while the list has no selection keeps the stored level, 145, instead of writing a
    // list entry.
    EXPECT_EQ(xvid->GetProfileLevel(), 145);
    EXPECT_EQ(xvid->GetMaxKeyInterval(), 77);

    // A reset clone gives the expected defaults without touching xvid itself.
    auto defaults = std::dynamic_pointer_cast<IXviDEncoderSettings>(xvid->Clone());
    defaults->ResetToDefaults();
    Open(xvid);
    // Restore defaults followed by OK is the only path that writes the defaults.
    C<QPushButton>(1006)->click();
    m_dialog->OnOK();
    EXPECT_EQ(xvid->GetMaxKeyInterval(), defaults->GetMaxKeyInterval());
    EXPECT_EQ(xvid->GetProfileLevel(), defaults->GetProfileLevel());
}

TEST_F(XviDSettingsTest, EveryOptionSurvivesASavedAndReloadedProfileFile)
{
    QTemporaryDir dir;
    auto xvid = MakeXviD();
    auto profile = CreateProfileComponent();
    // The stream is added to a profile so the whole profile can be written to a file and read
    // back.
    profile->AddStream(std::static_pointer_cast<IVideoFormat>(xvid));
    Open(xvid);
    Choose(1028, "Advanced Simple @ L4");
    Choose(1029, "Two pass");
    List(1004)->setCurrentIndex(1);
    Number(1030)->SetValue(1234);
    for (int id : {1031, 1032, 1033, 1034, 1038, 1039, 1040, 1041, 1010, 1024})
        Check(id)->setChecked(true);
    // The B-VOP handler runs directly after box 1024 is ticked, so whatever it updates is in place
    // before the B-VOP fields below are set.
    m_dialog->OnUseBVops();
    List(1035)->setCurrentIndex(4);
    List(1007)->setCurrentIndex(3);
    Number(1036)->SetValue(12);
    Number(1037)->SetValue(250);
    List(1003)->setCurrentIndex(1);
    // The six limit fields get 3 to 8 in order. They read back as the minimum and maximum I, P and
    // B quantizers.
    const int limits[6] = {1008, 1014, 1015, 1016, 1018, 1019};
    for (int i = 0; i < 6; ++i)
        Number(limits[i])->SetValue(3 + i);
    Number(1025)->SetValue(3);
    Number(1026)->SetValue(150);
    Number(1027)->SetValue(120);
    C<QRadioButton>(1021)->click();
    Check(1011)->setChecked(true);
    Check(1023)->setChecked(true);
    m_dialog->OnOK();

    // Writes the profile to the file, reloads it and hands back the reloaded XviD stream, or null.
    auto x = SavedAndReloaded(profile, dir.filePath(QStringLiteral("profiles.xml")));
    ASSERT_NE(x, nullptr);
    // The test expects "Advanced Simple @ L4" to be stored as 244.
    EXPECT_EQ(x->GetProfileLevel(), 244);
    EXPECT_EQ(x->GetPassMode(), 1);
    EXPECT_TRUE(x->GetUseBitrate());
    EXPECT_EQ(x->GetTargetSize(), 1234 * 1024);
    EXPECT_TRUE(x->GetQuarterPel());
    EXPECT_TRUE(x->GetChromaOptimizer(0));
    EXPECT_TRUE(x->GetLumiMasking());
    EXPECT_TRUE(x->GetGrayscale(0));
    EXPECT_TRUE(x->GetGlobalMotion());
    EXPECT_TRUE(x->GetChromaMotion());
    EXPECT_TRUE(x->GetCartoonMode(0));
    EXPECT_TRUE(x->GetTurboMode());
    EXPECT_TRUE(x->GetTrellis());
    EXPECT_TRUE(x->GetUseBVops());
    EXPECT_EQ(x->GetMotionSearch(), 4);
    EXPECT_EQ(x->GetVhqMode(), 3);
    EXPECT_EQ(x->GetFrameDropRatio(), 12);
    EXPECT_EQ(x->GetMaxKeyInterval(), 250);
    EXPECT_EQ(x->GetQuantType(), 1);
    EXPECT_EQ(x->GetMinIQuant(), 3);
    EXPECT_EQ(x->GetMaxIQuant(), 4);
    EXPECT_EQ(x->GetMinPQuant(), 5);
    EXPECT_EQ(x->GetMaxPQuant(), 6);
    EXPECT_EQ(x->GetMinBQuant(), 7);
    EXPECT_EQ(x->GetMaxBQuant(), 8);
    EXPECT_EQ(x->GetMaxBVops(), 3);
    EXPECT_EQ(x->GetBQuantRatio(), 150);
    EXPECT_EQ(x->GetBQuantOffset(), 120);
    // The flags the test expects from radio 1021 with boxes 1011 and 1023.
    EXPECT_EQ(x->GetCpuFlags(), 0x80000022u);
}

} // namespace
