// What a dialog works on stays while it is open, even when a command reaches
// the main window around the dialog's modality (called here as such a way
// would call it): the video editor's file lives on though it leaves the list,
// and a second profile editor does not open over the first.

#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "conversion/ConverterPage.h"
#include "conversion/ReportViewEx.h"
#include "editor/VideoEditor.h"
#include "player/MediaPlayerInterfaces.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfilesPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;

namespace in_use {

constexpr int kAddMarker = 1136;
constexpr int kApply = 1150;
constexpr int kPlayPause = 1023;

int Listed(CMainDlg& window) { return int(window.ProfileManager()->Items().size()); }

// The page's commands that take files out of the list, and how many stay listed.
struct ListCommandCase {
    const char* what;
    std::function<void(CConverterPage&)> command;
    int listed;
};
const ListCommandCase kListCommands[] = {
    {"Close all files", [](CConverterPage& page) { page.OnCloseAllFiles(); }, 0},
    {"Close file", [](CConverterPage& page) { page.CloseFile(); }, 0},
    {"Open files (a new list)", [](CConverterPage& page) { page.OpenFiles(); }, 1},
};

} // namespace in_use

using namespace in_use;

// With the video editor open on the only file, a command takes it out of the
// list; the editor still plays, marks and applies on the file it shows, which
// lives on until the editor is closed.
TEST(InUseJourney, TheVideoEditorsFileOutlivesItsPlaceInTheList)
{
    for (const ListCommandCase& c : kListCommands) {
        SCOPED_TRACE(c.what);
        CJourneyApp app;
        const QString clip = app.UserClip("clip.avi", QStringLiteral("party.avi"));
        app.m_files.Choose({clip});
        EXPECT_TRUE(app.Run([&](CMainDlg& window) {
            ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
            ASSERT_TRUE(WaitFor([&] { return Listed(window) == 1; }));
            // A second "Open files" lists the other clip.
            app.m_files.Choose({app.UserClip("clip.mp4", QStringLiteral("garden.mp4"))});
            const auto editorTab = [&] { CJourneyApp::ClickTab(window, QStringLiteral("Editor")); };
            EXPECT_TRUE(InDialog("CVideoEditor", editorTab, [&](QWidget* shown) {
                auto& editor = *static_cast<CVideoEditor*>(shown);
                const auto paused = [&] { return editor.Player() && editor.Player()->GetState() == kPlayerPaused; };
                ASSERT_TRUE(WaitFor(paused));
                c.command(*window.ConverterPage());
                EXPECT_TRUE(WaitFor([&] { return Listed(window) == c.listed; }));
                EXPECT_EQ(window.ConverterPage()->FileList()->topLevelItemCount(), c.listed);

                ASSERT_TRUE(Click(editor.Button(kPlayPause)));
                ASSERT_TRUE(Click(editor.Button(kPlayPause)));
                ASSERT_TRUE(WaitFor(paused));
                ASSERT_TRUE(Click(editor.Button(kAddMarker)));
                Click(editor.Button(kApply));
            }));
            EXPECT_EQ(Listed(window), c.listed);
        }));
    }
}

// With the profile editor open, a second "Edit profile..." (as a way around
// its modality would press it) opens nothing; the open editor goes on
// working on the profiles it shows, and deleting and applying there is safe.
TEST(InUseJourney, ASecondEditProfileOpensNoSecondEditor)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("clip.avi", QStringLiteral("party.avi"))});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return Listed(window) == 1; }));
        CConverterPage* page = window.ConverterPage();
        auto* editProfile = qobject_cast<QPushButton*>(page->Control(1006));
        ASSERT_NE(editProfile, nullptr);
        EXPECT_TRUE(InDialog("CProfilesEditor", [&] { Click(editProfile); }, [&](QWidget* first) {
            auto* panel = first->findChild<CProfilesPanel*>();
            ASSERT_NE(panel, nullptr);
            auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
            ASSERT_NE(tree, nullptr);
            // The second press, and what a second editor would do if it opened.
            bool looked = false;
            QWidget* second = nullptr;
            QTimer::singleShot(500, first, [&] {
                for (QWidget* shown : QApplication::topLevelWidgets()) {
                    if (shown != first && shown->isVisible() && shown->inherits("CProfilesEditor"))
                        second = shown;
                }
                looked = true;
                if (!second)
                    return;
                auto* otherPanel = second->findChild<CProfilesPanel*>();
                Click(otherPanel->findChild<QPushButton*>(QString::number(kIdDeleteProfile)));
                Click(otherPanel->findChild<QPushButton*>(QString::number(kIdApplyProfile)));
            });
            editProfile->click();
            ASSERT_TRUE(WaitFor([&] { return looked; }));
            EXPECT_EQ(second, nullptr) << "a second profile editor opened";
            EXPECT_TRUE(first->isVisible());
            // Every profile row of the first editor still shows its profile.
            QTreeWidgetItem* group = tree->topLevelItem(0);
            ASSERT_NE(group, nullptr);
            ASSERT_GT(group->childCount(), 1);
            for (int i = 0; i < group->childCount(); ++i) {
                ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(group->child(i))));
                EXPECT_EQ(panel->findChild<QLineEdit*>(QString::number(kIdProfileName))->text(),
                          group->child(i)->text(0));
            }
            Click(panel->findChild<QPushButton*>(QString::number(kIdPanelCancel)));
        }));
    }));
}
