// Renders the profile editor and both encoder dialogs offscreen, as a user
// would see them; the pictures are kept where support/Screenshots.h says.
#include "EditorFixture.h"

#include "profiles/H264Settings.h"
#include "profiles/ProfileCodecSource.h"
#include "profiles/ProfilesPanel.h"
#include "profiles/ProfilesEditor.h"
#include "profiles/XviDSettings.h"
#include "support/Screenshots.h"

#include <QImage>
#include <QPixmap>
#include <QTabWidget>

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

TEST_F(EditorScreenshotsTest, TheWindowsMediaAndRealMediaEditorsShowTheMachinesCodecs)
{
    ProfileManagerSetup setup;
    setup.shippedFolder = m_shipped;
    setup.makeMediaFile = CreateMediaFileCodecSource;
    m_manager = std::make_unique<CProfileManager>(setup);
    for (const int formatId : {kFormatWmv, kFormatRm}) {
        m_manager->SetDevice(0);
        m_manager->SelectFormat(formatId);
        CProfilesPanel panel;
        panel.Create(nullptr, m_manager.get());
        MakeCurrent(m_manager->CreateDefaultProfile(QStringLiteral("Machine")));
        panel.Rebuild(true);
        panel.resize(720, 600);
        Grab(panel, formatId == kFormatWmv ? QStringLiteral("wmv-editor") : QStringLiteral("rm-editor"));
    }
}

} // namespace
