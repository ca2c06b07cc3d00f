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

#include <functional>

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

// A default video format of the codec row, changed as a stored one may be.
template <class Settings>
std::shared_ptr<IVideoFormat> Stored(int formatId, int codecRow, const std::function<void(Settings&)>& change)
{
    auto video = CreateDefaultVideoFormatFor(formatId, codecRow);
    change(*std::dynamic_pointer_cast<Settings>(video));
    return video;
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

// Settings beyond what the dialog shows: a stored profile from elsewhere, or
// a bitrate typed into the profile editor's own box.
TEST_F(EncoderLevelFitTest, TheDialogShowsWhatItChangesAndSaysSo)
{
    using X = IXviDEncoderSettings;
    using H = IH264EncoderSettings;
    const struct {
        const char* what;
        std::shared_ptr<IVideoFormat> video;
        QStringList told;
        int bitrate; // after OK
    } cases[] = {
        {"MPEG-4 at Simple @ L3 with tools it lacks", Stored<X>(kFormatAvi, 16, [](X& x) {
             x.SetProfileLevel(3);
             x.SetBitrate(1000000);
             x.SetQuarterPel(true);
             x.SetQuantType(1);
             x.SetUseBVops(true);
         }),
         {"Simple @ L3", "Target bitrate: 1000 kbps \u2192 384 kbps", "Quarter pixel: Yes \u2192 No",
          "Quantization type: MPEG \u2192 H.263", "Use B-VOPs: Yes \u2192 No"},
         384000},
        {"MPEG-4 quantizer below its range", Stored<X>(kFormatAvi, 16, [](X& x) {
             x.SetProfileLevel(243);
             x.SetUseBitrate(false);
             x.SetQuantizer(50);
         }),
         {"Advanced Simple @ L3", "Target quantizer: 50 \u2192 100"}, 600000},
        {"H.264 above level 1.3", Stored<H>(kFormatPsp, 7, [](H& h) { h.SetBitrate(1500000); }),
         {"Level 1.3", "Target bitrate: 1500 kbps \u2192 768 kbps"}, 768000},
        {"H.264 file size below its range", Stored<H>(kFormatPsp, 7, [](H& h) {
             h.SetLevel(30);
             h.SetBitrate(-5 * 1024);
         }),
         {"Level 3.0", "Target file size: 5 \u2192 20"}, -20 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto profile = CreateProfileComponent();
        profile->AddStream(c.video);
        const QString path = m_root.filePath(QStringLiteral("stored.xml"));
        const QByteArray stored = Saved(profile, path);

        // Closed without OK, the profile stays as it was; told once.
        m_boxes.m_shown.clear();
        ASSERT_TRUE(RunEncoderDialog(*profile, false));
        EXPECT_EQ(Saved(profile, path), stored);
        ASSERT_EQ(m_boxes.m_shown.size(), 1);
        const MessageBoxRequest& box = m_boxes.m_shown.front();
        EXPECT_EQ(box.flags & kMbIconMask, kMbIconWarning);
        for (const QString& words : c.told)
            EXPECT_TRUE(box.content.contains(words)) << words.toStdString() << " in " << box.content.toStdString();

        // OK keeps what was shown; the next opening has nothing to tell.
        ASSERT_TRUE(RunEncoderDialog(*profile));
        EXPECT_EQ(profile->GetVideoStream(0)->GetBitrate(), c.bitrate);
        EXPECT_TRUE(KeptThroughItsDialog(profile));
    }
}

} // namespace
