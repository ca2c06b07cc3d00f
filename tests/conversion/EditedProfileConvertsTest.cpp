// A profile edited in the encoder dialog and saved to its file converts with
// exactly those encoder options.
#include "ConversionTestSupport.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "engine/ProfileComponents.h"
#include "profiles/EditorFixture.h"
#include "profiles/H264Settings.h"
#include "profiles/ProfileSpinEdit.h"
#include "support/FakeDiskSpace.h"
#include "support/MediaFixtures.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Choose(QWidget* dialog, int id, const QString& text)
{
    auto* list = Control<QComboBox>(dialog, id);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
}

} // namespace

TEST(EditedProfileConverts, H264OptionsFromTheDialogReachTheFile)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    auto profile = ShippedPspProfile(0);
    ASSERT_NE(profile, nullptr);
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0));
    ASSERT_NE(h264, nullptr);

    {
        CH264Settings dialog;
        dialog.SetSettings(h264);
        Choose(&dialog, 1004, QStringLiteral("Level 3.0"));
        Choose(&dialog, 1005, QStringLiteral("Single pass"));
        Control<QComboBox>(&dialog, 1006)->setCurrentIndex(0); // target bitrate
        Control<CProfileSpinEdit>(&dialog, 1007)->SetValue(1200);
        Control<CProfileSpinEdit>(&dialog, 1027)->SetValue(2);
        Control<CProfileSpinEdit>(&dialog, 1040)->SetValue(3);
        dialog.OnOK();
    }

    auto collection = CreateProfileCollectionComponent();
    collection->Add(profile);
    const QString file = dir.filePath(QStringLiteral("PSP_MP4Profile.xml"));
    ASSERT_EQ(collection->Save(file), S_OK);
    auto reloaded = CreateProfileCollectionComponent();
    ASSERT_EQ(reloaded->Load(file), S_OK);

    CMediaItem item(nullptr);
    const QString source = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_EQ(item.Open(false, source), 0);
    COutputJob job(nullptr);
    job.Sources().push_back(&item);
    ASSERT_EQ(job.Rebuild(false, true, true, reloaded->Get(0), kContainerPsp), S_OK);
    CRecordingCallback callback;
    callback.m_folder = dir.path() + QLatin1Char('/');
    CConversionRunner runner;
    runner.SetCallback(&callback);
    ASSERT_EQ(runner.Convert(job.Task()), S_OK);
    ASSERT_TRUE(callback.m_errors.isEmpty());
    ASSERT_EQ(callback.m_given.size(), 1);

    const OutputProbe probe = ProbeOutput(callback.m_given.front());
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.videoProfile, QStringLiteral("Main"));
    EXPECT_EQ(probe.videoLevel, 30);
    EXPECT_EQ(probe.referenceFrames, 3);
    EXPECT_TRUE(probe.bFrames);
}
