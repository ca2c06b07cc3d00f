/*
 * Drives the screenshot settings dialog through real widget clicks and key presses. It looks the
 * widgets up by object names made of their numeric ids. A counting application supplies the stored
 * folder and format and counts how often settings are saved. A fake file dialog records each
 * folder request and answers with queued choices. The tests check that the saved format picks its
 * radio button, that only the create button writes the settings back, and that browsing shows the
 * chosen folder with a trailing separator.
 */
#include "editor/ScreenShotManager.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "support/CountingApp.h"
#include "support/FakeFileDialog.h"
#include "support/Screenshots.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ScreenShotManagerTest : public testing::Test {
protected:
    // Every dialog in these tests is constructed after these settings are in place and is expected
    // to show them.
    ScreenShotManagerTest()
    {
        m_app.Settings().ScreenShotFolder = QStringLiteral("/home/user/Pictures/");
        m_app.Settings().ScreenShotFormat = 2;
    }
    // Buttons are found by an object name equal to their id; clicking 1000 opens the folder
    // browse, 1 closes and 1153 creates.
    static void Click(CScreenShotManager& dialog, int id)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
    }
    CCountingApp m_app;
    CFakeFileDialog m_dialogs;
};

TEST_F(ScreenShotManagerTest, ChecksTheRadioOfTheSavedFormat)
{
    const struct {
        int format;
        int radio;
    } cases[] = {{0, 1149}, {1, 1150}, {2, 1152}, {3, 1151}, {7, 1149}, {-1, 1149}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        m_app.Settings().ScreenShotFormat = c.format;
        CScreenShotManager dialog;
        const auto* radio = dialog.findChild<QRadioButton*>(QString::number(c.radio));
        ASSERT_NE(radio, nullptr);
        EXPECT_TRUE(radio->isChecked());
        EXPECT_EQ(dialog.Folder(), QStringLiteral("/home/user/Pictures/"));
        // The folder is shown in a read-only edit, so it can only change through the browse
        // button.
        EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("1148"))->isReadOnly());
    }
}

TEST_F(ScreenShotManagerTest, OnlyCreateSavesTheChoice)
{
    struct Case {
        const char* name;
        int expectedResult;
    };
    const Case cases[] = {{"close", IDOK}, {"escape", IDCANCEL}, {"create", kScreenShotCreate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and the save counter are reset on every pass, because the create case changes
        // them and would leak into later cases.
        m_app.Settings().ScreenShotFolder = QStringLiteral("/home/user/Pictures/");
        m_app.Settings().ScreenShotFormat = 2;
        m_app.m_saves = 0;
        CScreenShotManager dialog;
        dialog.show();
        dialog.FormatRadio(3)->click();
        // The queued answer is consumed by the browse click that follows, so the dialog holds a
        // changed format and folder before it is left.
        m_dialogs.Choose({QStringLiteral("/srv/shots")});
        Click(dialog, 1000);
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("close"))
            Click(dialog, 1);
        else if (name == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            Click(dialog, 1153);
        // Closing gives IDOK and Escape gives IDCANCEL, yet neither saves; only the create result
        // kScreenShotCreate does.
        EXPECT_EQ(dialog.result(), c.expectedResult);
        EXPECT_FALSE(dialog.isVisible());
        const bool created = c.expectedResult == kScreenShotCreate;
        EXPECT_EQ(m_app.m_saves, created ? 1 : 0);
        // After create the stored folder gains a trailing separator ("/srv/shots" becomes
        // "/srv/shots/"), and the format becomes the clicked 3.
        EXPECT_EQ(m_app.Settings().ScreenShotFormat, created ? 3 : 2);
        EXPECT_EQ(m_app.Settings().ScreenShotFolder,
                  created ? QStringLiteral("/srv/shots/") : QStringLiteral("/home/user/Pictures/"));
    }
}

TEST_F(ScreenShotManagerTest, BrowseFillsTheFolderWithItsSeparator)
{
    CScreenShotManager dialog;
    // A cancelled browse keeps the folder.
    Click(dialog, 1000);
    ASSERT_EQ(m_dialogs.m_shown.size(), 1);
    const FileDialogRequest& request = m_dialogs.m_shown[0];
    EXPECT_TRUE(request.chooseFolder);
    EXPECT_EQ(request.title, QStringLiteral("Select output directory"));
    EXPECT_EQ(request.folder, QStringLiteral("/home/user/Pictures/"));
    EXPECT_EQ(dialog.Folder(), QStringLiteral("/home/user/Pictures/"));

    const struct {
        const char* chosen;
        const char* shown;
    } cases[] = {{"/home/user/Shots", "/home/user/Shots/"}, {"/", "/"}, {"/media/card/", "/media/card/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        m_dialogs.Choose({QString::fromLatin1(c.chosen)});
        Click(dialog, 1000);
        EXPECT_EQ(dialog.Folder(), QString::fromLatin1(c.shown));
    }
    // The setting only changes with "Create screenshot".
    EXPECT_EQ(m_app.Settings().ScreenShotFolder, QStringLiteral("/home/user/Pictures/"));
    // Saves an image of the dialog in its final state for the screenshot set.
    dialog.grab().save(ScreenshotPath(QStringLiteral("screenshot-settings.png")));
}

} // namespace
