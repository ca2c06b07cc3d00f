// Renders the profile editor, its Windows Media and RealMedia settings and
// both encoder dialogs offscreen, as a user would see them; the pictures are
// kept where support/Screenshots.h says.
#include "EditorFixture.h"

#include "profiles/H264Settings.h"
#include "profiles/ProfileCodecSource.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/ProfilesEditor.h"
#include "profiles/RMProfilesEditor.h"
#include "profiles/WMProfilesEditor.h"
#include "profiles/XviDSettings.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

#include <algorithm>

namespace {

class EditorScreenshotsTest : public EditorFixture {
protected:
    void Grab(QWidget& window, const QString& name)
    {
        window.show();
        const QImage image = window.grab().toImage();
        window.hide();
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 300);
        EXPECT_GE(image.height(), 200);
        // Something is drawn: not one flat colour.
        const QRgb corner = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7) {
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixel(x, y) != corner;
        }
        EXPECT_TRUE(varied);
        EXPECT_TRUE(image.save(ScreenshotPath(name + QStringLiteral(".png"))));
    }
};

TEST_F(EditorScreenshotsTest, TheEditorAndBothEncoderDialogsRender)
{
    CProfilesEditor editor;
    editor.SetProfileManager(m_manager.get());
    Grab(editor, QStringLiteral("profile-editor"));

    auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(CreateDefaultVideoFormatFor(kFormatPsp, 6));
    CXviDSettings xvidDialog;
    xvidDialog.SetSettings(xvid);
    Grab(xvidDialog, QStringLiteral("xvid-settings"));

    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(CreateDefaultVideoFormatFor(kFormatPsp, 7));
    CH264Settings h264Dialog;
    h264Dialog.SetSettings(h264);
    Grab(h264Dialog, QStringLiteral("h264-settings"));
    auto* tabs = Control<QTabWidget>(&h264Dialog, 1001);
    for (int page = 1; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        Grab(h264Dialog, QStringLiteral("h264-settings-%1").arg(page));
    }
}

// A list of the editor shown whole on the panel with an entry chosen.
void ExpectListShown(const QWidget& panel, const QComboBox* list)
{
    ASSERT_NE(list, nullptr);
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_TRUE(list->isVisibleTo(&panel));
    EXPECT_TRUE(panel.rect().contains(QRect(list->mapTo(&panel, QPoint(0, 0)), list->size())));
    EXPECT_GE(list->currentIndex(), 0);
    EXPECT_FALSE(list->currentText().isEmpty());
}

// The Windows Media and RealMedia editors offer the codecs the media engine
// writes on this machine, as the profile manager listed them: FFmpeg's
// Windows Media Video 7 and 8, Microsoft MPEG-4 V3, PCM and Windows Media
// Audio 1 and 2; RealVideo 1.0 and G2 and the 14.4 kbit/s RealAudio.
class MachineCodecEditors : public EditorScreenshotsTest {
protected:
    MachineCodecEditors()
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_shipped;
        setup.makeMediaFile = CreateMediaFileCodecSource;
        m_manager = std::make_unique<CProfileManager>(setup);
    }

    void Open(int formatId)
    {
        m_manager->SetDevice(0);
        m_manager->SelectFormat(formatId);
        m_panel.Create(nullptr, m_manager.get());
        MakeCurrent(m_manager->CreateDefaultProfile(QStringLiteral("Machine")));
        m_panel.Rebuild(true);
        m_panel.resize(720, 600);
        m_panel.show();
        QApplication::processEvents();
    }
    QComboBox* List(int id) { return Control<QComboBox>(m_panel.SubEditor(), id); }

    CProfilesPanel m_panel;
};

template <class Entries>
QStringList Names(const Entries& entries)
{
    QStringList names;
    for (const auto& entry : entries)
        names << entry->name;
    return names;
}

TEST_F(MachineCodecEditors, WindowsMediaListsTheMachinesCodecsAndFormats)
{
    Open(kFormatWmv);
    ASSERT_NE(dynamic_cast<CWMProfilesEditor*>(m_panel.SubEditor()), nullptr);
    const QStringList video = Names(m_manager->WindowsMediaVideoCodecs());
    const QStringList audio = Names(m_manager->WindowsMediaAudioCodecs());
    EXPECT_TRUE(video.contains(QStringLiteral("Windows Media Video 8"))) << video.join(", ").toStdString();
    EXPECT_TRUE(audio.contains(QStringLiteral("Windows Media Audio 2"))) << audio.join(", ").toStdString();
    EXPECT_EQ(Texts(List(kIdVideoCodec)), video);
    EXPECT_EQ(Texts(List(kIdWmAudioCodec)), audio);
    // The chosen audio codec's own formats.
    const int codec = List(kIdWmAudioCodec)->currentIndex();
    ASSERT_GE(codec, 0);
    QStringList formats;
    for (const auto& format : m_manager->WindowsMediaAudioCodecs()[static_cast<size_t>(codec)]->formats)
        formats << format->description;
    EXPECT_FALSE(formats.isEmpty());
    EXPECT_EQ(Texts(List(kIdWmAudioFormat)), formats);
    for (const int id : {int(kIdVideoCodec), int(kIdWmAudioCodec), int(kIdWmAudioFormat)})
        ExpectListShown(m_panel, List(id));
    Grab(m_panel, QStringLiteral("wmv-editor"));
}

TEST_F(MachineCodecEditors, RealMediaListsTheMachinesCodecsAndFlavors)
{
    Open(kFormatRm);
    ASSERT_NE(dynamic_cast<CRMProfilesEditor*>(m_panel.SubEditor()), nullptr);
    // Only catalogue rows whose coder the machine has, and all of those.
    QList<int> machine;
    for (const auto& codec : m_manager->RealMediaVideoCodecs())
        machine << codec->format->GetCodecId();
    QList<int> offered;
    const QComboBox* video = List(kIdVideoCodec);
    for (int i = 0; video && i < video->count(); ++i)
        offered << VideoCodecTable[static_cast<size_t>(video->itemData(i).toInt())].codecId;
    std::sort(machine.begin(), machine.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, machine);
    EXPECT_TRUE(Texts(List(kIdVideoCodec)).contains(QStringLiteral("RealVideo G2")));
    // The machine's RealAudio with the flavors it offers.
    ASSERT_FALSE(m_manager->RealMediaAudioCodecs().empty());
    QStringList flavors;
    for (const auto& format : m_manager->RealMediaAudioCodecs().front()->formats)
        flavors << format->description;
    EXPECT_FALSE(flavors.isEmpty());
    EXPECT_EQ(List(kIdAudioCodec)->currentText(), QStringLiteral("RealAudio"));
    EXPECT_EQ(Texts(List(kIdAudioFlavor)), flavors);
    for (const int id : {int(kIdVideoCodec), int(kIdAudioCodec), int(kIdAudioFlavor)})
        ExpectListShown(m_panel, List(id));
    Grab(m_panel, QStringLiteral("rm-editor"));
}

} // namespace
