// A profile fits the level of its encoder: Add and Insert make only such
// profiles, so that their settings dialog keeps them as they are; a stored
// one that does not fit is shown fitted, and the dialog says what it changed.
#include "EditorFixture.h"

#include "engine/ConversionInterfaces.h"
#include "profiles/EditorValueLists.h"
#include "profiles/H264Settings.h"
#include "profiles/XviDSettings.h"
#include "support/FakeMessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

// The profile as its file holds it: names, streams and every setting.
QByteArray Saved(const std::shared_ptr<IProfile>& profile, const QString& path)
{
    auto collection = CreateProfileCollectionComponent();
    collection->Add(profile);
    EXPECT_EQ(collection->Save(path), S_OK);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The codec's settings dialog shown over the profile's video stream, then
// closed with a click on OK (the stream put back as the profile editor does)
// or without OK. False for a codec without such a dialog.
template <class Dialog, class Settings>
bool RunDialog(IProfile& profile, bool ok)
{
    auto settings = std::dynamic_pointer_cast<Settings>(profile.GetVideoStream(0));
    if (!settings)
        return false;
    Dialog dialog;
    dialog.SetSettings(settings);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    if (ok) {
        auto* button = Control<QPushButton>(&dialog, 1002);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    } else {
        dialog.reject();
    }
    EXPECT_FALSE(dialog.isVisible());
    if (dialog.result() == QDialog::Accepted)
        profile.SetVideoStream(0, settings);
    return true;
}

bool RunEncoderDialog(IProfile& profile, bool ok = true)
{
    return RunDialog<CXviDSettings, IXviDEncoderSettings>(profile, ok)
        || RunDialog<CH264Settings, IH264EncoderSettings>(profile, ok);
}

class EncoderLevelFitTest : public EditorFixture {
protected:
    // Opened in its dialog and closed with OK, the profile stays as it was,
    // and nothing is told. False for a profile whose codec has no dialog.
    bool KeptThroughItsDialog(const std::shared_ptr<IProfile>& profile)
    {
        SCOPED_TRACE(profile->GetName().toStdString());
        const QString path = m_root.filePath(QStringLiteral("profile.xml"));
        const QByteArray before = Saved(profile, path);
        const qsizetype told = m_boxes.m_shown.size();
        if (!RunEncoderDialog(*profile))
            return false;
        EXPECT_EQ(Saved(profile, path), before);
        EXPECT_EQ(m_boxes.m_shown.size(), told);
        return true;
    }

    CFakeMessageBox m_boxes;
};

// Every device and format, every codec its editor offers there (as Add and
// Insert make one in a group of that codec's profiles) and the format's own
// default; then the shipped profiles a new one is made beside.
TEST_F(EncoderLevelFitTest, NewAndShippedProfilesKeepTheirValuesThroughTheirEncoderDialog)
{
    QStringList withDialog;
    for (int device = 0; device < kDeviceCount; ++device) {
        m_manager->SetDevice(device);
        const DeviceFormatsRow& formats = DeviceFormatsTable[static_cast<size_t>(device)];
        for (int i = 0; i < formats.count; ++i) {
            const int format = formats.formats[static_cast<size_t>(i)];
            m_manager->SelectFormat(format);
            std::vector<int> rows = {-1};
            const CDeviceCodecList* codecs = FindCodecListForDevice(device, GetFormatValueLists(format).videoCodecs);
            if (codecs)
                rows.insert(rows.end(), codecs->codecs, codecs->codecs + codecs->count);
            for (const int row : rows) {
                SCOPED_TRACE(testing::Message() << "device " << device << ", format " << format << ", row " << row);
                const auto profile = m_manager->CreateDefaultProfile(QStringLiteral("G"), row);
                ASSERT_TRUE(profile);
                if (KeptThroughItsDialog(profile))
                    withDialog << QStringLiteral("%1/%2").arg(format).arg(row);
            }
        }
    }
    // The PSP's two: the MPEG-4 one at Simple @ L3 and the H.264 one at level 1.3.
    EXPECT_TRUE(withDialog.contains(QStringLiteral("9/6"))) << withDialog.join(u' ').toStdString();
    EXPECT_TRUE(withDialog.contains(QStringLiteral("9/7")));
    EXPECT_TRUE(withDialog.contains(QStringLiteral("0/16")));

    auto shipped = CreateProfileCollectionComponent();
    ASSERT_EQ(shipped->Load(QCoreApplication::applicationDirPath()
                            + QStringLiteral("/../share/pallendo/Profiles/PSP_MP4Profile.xml")),
              S_OK);
    ASSERT_GT(shipped->GetCount(), 0);
    for (int i = 0; i < shipped->GetCount(); ++i)
        EXPECT_TRUE(KeptThroughItsDialog(shipped->Get(i)));
}

TEST_F(EncoderLevelFitTest, TheNewPspProfilesAreNamedByTheRateTheirLevelAllows)
{
    m_manager->SetDevice(kDevicePsp);
    const auto mpeg4 = m_manager->CreateDefaultProfile(QStringLiteral("MPEG-4"), 6);
    EXPECT_EQ(mpeg4->GetName(),
              QStringLiteral("Video: MPEG4 - 384 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"));
    const auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(mpeg4->GetVideoStream(0));
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->GetProfileLevel(), 3);
    EXPECT_EQ(xvid->GetBitrate(), 384000);
    // 600 kbit/s in all less the sound's 128: within level 1.3's 768.
    const auto h264 = m_manager->CreateDefaultProfile(QStringLiteral("H.264"), 7);
    EXPECT_EQ(h264->GetName(),
              QStringLiteral("Video: H264 - 472 kbps, 320x240, 29.970 fps; Audio: AAC - 128 kbps, 48000 Hz, Stereo"));
}

} // namespace
