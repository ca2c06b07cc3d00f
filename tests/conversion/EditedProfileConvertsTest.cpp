// A profile edited in the encoder dialog and saved to its file converts with
// exactly those encoder options.
#include "ConversionTestSupport.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "engine/ProfileComponents.h"
#include "profiles/EncoderDialogFixture.h"
#include "profiles/H264Settings.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/XviDSettings.h"
#include "support/FakeDiskSpace.h"
#include "support/MediaFixtures.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Choose(QWidget* dialog, int id, const QString& text)
{
    // A missing control fails the test here and returns at once, so the steps after the Choose
    // call still run on the dialog without this choice.
    auto* list = Control<QComboBox>(dialog, id);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(text);
    // findText gives -1 when no entry has the text, and the assertion prints the missing text.
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
}

// The profile saved to a file, read back and converted from the test clip:
// what the written file holds.
OutputProbe ConvertedThroughItsFile(const std::shared_ptr<IProfile>& profile)
{
    // Both the profile file and the converted output go into this directory, which is removed when
    // the function returns.
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    auto collection = CreateProfileCollectionComponent();
    collection->Add(profile);
    const QString file = dir.filePath(QStringLiteral("PSP_MP4Profile.xml"));
    // Saving to a file and loading it into a new collection means the conversion reads the encoder
    // options from the file, not from the edited object.
    EXPECT_EQ(collection->Save(file), S_OK);
    auto reloaded = CreateProfileCollectionComponent();
    EXPECT_EQ(reloaded->Load(file), S_OK);
    // Any count other than one returns an empty probe instead of touching Get(0), and the caller's
    // check of opened then fails.
    if (reloaded->GetCount() != 1)
        return {};

    CMediaItem item(nullptr);
    const QString source = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    EXPECT_EQ(item.Open(false, source), 0);
    COutputJob job(nullptr);
    job.Sources().push_back(&item);
    EXPECT_EQ(job.Rebuild(false, true, true, reloaded->Get(0), kContainerPsp), S_OK);
    CRecordingCallback callback;
    // The trailing slash is added because the callback is given a folder, not a file name.
    callback.m_folder = dir.path() + QLatin1Char('/');
    CConversionRunner runner;
    runner.SetCallback(&callback);
    EXPECT_EQ(runner.Convert(job.Task()), S_OK);
    EXPECT_TRUE(callback.m_errors.isEmpty());
    // Exactly one output file is expected, so an empty probe also stands for a missing or extra
    // output.
    if (callback.m_given.size() != 1)
        return {};
    return ProbeOutput(callback.m_given.front());
}

} // namespace

TEST(EditedProfileConverts, H264OptionsFromTheDialogReachTheFile)
{
    auto profile = ShippedPspProfile(0);
    ASSERT_NE(profile, nullptr);
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0));
    ASSERT_NE(h264, nullptr);

    {
        // The dialog sits in its own scope so it is destroyed before the conversion, which then
        // sees only what OnOK wrote back.
        CH264Settings dialog;
        dialog.SetSettings(h264);
        Choose(&dialog, 1004, QStringLiteral("Level 3.0"));
        Choose(&dialog, 1005, QStringLiteral("Single pass"));
        Control<QComboBox>(&dialog, 1006)->setCurrentIndex(0); // target bitrate
        Control<CProfileSpinEdit>(&dialog, 1007)->SetValue(1200);
        Control<CProfileSpinEdit>(&dialog, 1027)->SetValue(2);
        Control<CProfileSpinEdit>(&dialog, 1040)->SetValue(3);
        // OnOK writes the controls into the settings object taken from the profile, so the profile
        // passed on below carries the edits.
        dialog.OnOK();
    }

    const OutputProbe probe = ConvertedThroughItsFile(profile);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.videoProfile, QStringLiteral("Main"));
    EXPECT_EQ(probe.videoLevel, 30);
    EXPECT_EQ(probe.referenceFrames, 3);
    EXPECT_TRUE(probe.bFrames);
}

TEST(EditedProfileConverts, TheXviDQuantizerFromTheDialogDecidesTheFileSize)
{
    // Each call builds a fresh shipped profile and dialog, so the first conversion's quantizer
    // never carries over to the second.
    const auto convertAt = [](int quantizer) {
        auto profile = ShippedPspProfile(4);
        auto xvid = profile ? std::dynamic_pointer_cast<IXviDEncoderSettings>(profile->GetVideoStream(0)) : nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a lambda that returns a probe.
        EXPECT_NE(xvid, nullptr);
        if (!xvid)
            return OutputProbe();
        CXviDSettings dialog;
        dialog.SetSettings(xvid);
        Choose(&dialog, 1029, QStringLiteral("Single pass"));
        Choose(&dialog, 1004, QStringLiteral("Target quantizer"));
        Control<CProfileSpinEdit>(&dialog, 1030)->SetValue(quantizer);
        dialog.OnOK();
        return ConvertedThroughItsFile(profile);
    };
    // 200 and 3100 are the two ends whose outputs are compared below.
    const OutputProbe finest = convertAt(200);
    const OutputProbe coarsest = convertAt(3100);
    ASSERT_TRUE(finest.opened);
    ASSERT_TRUE(coarsest.opened);
    EXPECT_EQ(coarsest.videoCodec, QStringLiteral("mpeg4"));
    // Quantizer 31 against 2: a small fraction of the picture's bytes.
    EXPECT_LT(coarsest.bytes * 3, finest.bytes) << coarsest.bytes << " against " << finest.bytes;
}

// The rate asked in the dialog is the rate written, even far below what the
// coarsest quantizer of the H.264 scale makes of the picture.
TEST(EditedProfileConverts, ALowTwoPassBitrateFromTheDialogIsTheFilesBitrate)
{
    auto profile = ShippedPspProfile(0);
    ASSERT_NE(profile, nullptr);
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0));
    ASSERT_NE(h264, nullptr);
    {
        CH264Settings dialog;
        dialog.SetSettings(h264);
        // The dialog is shown and waited on until active so that the typed keys, the Tab and the
        // click reach it the way a user's input would.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        Choose(&dialog, 1005, QStringLiteral("Two pass"));
        auto* rate = Control<CProfileSpinEdit>(&dialog, 1007);
        TypeInto(rate, QStringLiteral("16"));
        QTest::keyClick(rate, Qt::Key_Tab);
        QTest::mouseClick(Control<QPushButton>(&dialog, 1002), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Typing 16 leaves 16000 in the settings, a factor of a thousand between the field and the
    // stored bitrate.
    ASSERT_EQ(h264->GetBitrate(), 16000);
    ASSERT_EQ(h264->GetPassMode(), 2);

    const OutputProbe probe = ConvertedThroughItsFile(profile);
    ASSERT_TRUE(probe.opened);
    ASSERT_GT(probe.videoSeconds, 0.0);
    // Bits per second of video in thousands, e.g. 60000 bytes over 30 seconds gives
    // 60000*8/30/1000 = 16.
    const double kbps = double(probe.videoBytes) * 8.0 / probe.videoSeconds / 1000.0;
    // Two passes land near the rate; held at quantizer 51 this picture takes some 100 kbps.
    EXPECT_LT(kbps, 2 * 16) << kbps;
}

// A reversed quantizer pair in a profile file converts as the encoder
// dialogs show it: the minimum at the maximum.
TEST(EditedProfileConverts, AReversedQuantizerPairConvertsAsTheDialogShowsIt)
{
    struct Case {
        const char* codec;
        int profile; // of the shipped PSP profiles
        int low;
        int high;
    };
    // Each case gives a shipped profile index and a low and high quantizer for its codec's
    // setters.
    const Case cases[] = {{"H.264", 0, 5, 40}, {"MPEG-4", 4, 4, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        // Only the video byte count is compared, so the same clip at the same settings must give
        // the same count for the equality below to hold.
        const auto videoBytesWith = [&c](int minimum, int maximum) {
            auto profile = ShippedPspProfile(c.profile);
            const auto video = profile ? profile->GetVideoStream(0) : nullptr;
            auto* h264 = dynamic_cast<IH264EncoderSettings*>(video.get());
            auto* xvid = dynamic_cast<IXviDEncoderSettings*>(video.get());
            EXPECT_TRUE(h264 || xvid);
            if (h264) {
                h264->SetPassMode(0);
                h264->SetMinQp(minimum);
                h264->SetMaxQp(maximum);
            } else if (xvid) {
                xvid->SetPassMode(0);
                xvid->SetMinPQuant(minimum);
                xvid->SetMaxPQuant(maximum);
            } else {
                // The returned zero keeps the lambda's type as qint64 and makes the check after
                // the call fail.
                return qint64(0);
            }
            return ConvertedThroughItsFile(profile).videoBytes;
        };
        // Minimum and maximum are passed reversed. For H.264 a minimum of 40 with a maximum of 5
        // must match 5 with 5 and differ from 40 with 40, i.e. the maximum wins.
        const qint64 reversed = videoBytesWith(c.high, c.low);
        EXPECT_GT(reversed, 0);
        EXPECT_EQ(reversed, videoBytesWith(c.low, c.low));
        EXPECT_NE(reversed, videoBytesWith(c.high, c.high));
    }
}
