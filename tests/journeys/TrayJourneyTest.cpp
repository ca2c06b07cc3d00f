// The tray icon as a user meets it on a desktop with a freedesktop tray: its
// clicks and menu, the window's way into the tray and back, and what goes
// and comes with the window.
#include "journeys/JourneyApp.h"
#include "journeys/JourneyTray.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"

#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace journey;

namespace {

// Options > Minimize to tray, as the user switches it.
bool SwitchTrayOption(CMainDlg& window)
{
    for (QWidget* control : window.Parts().ribbon->FindControls(cmd::kOptionsPopup)) {
        auto* button = qobject_cast<QToolButton*>(control);
        if (button && button->isVisible())
            return WithMenu([&] { Click(button); },
                            [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Minimize to tray")); });
    }
    ADD_FAILURE() << "no Options button in view";
    return false;
}

} // namespace

// The icon takes clicks and opens its menu while the window shows, as it does
// while the window is in the tray: the menu's first entry and a click each
// send the window into the tray and bring it back; a double click brings it
// back once and for good; Exit ends the program.
TEST(TrayJourney, TheIconAnswersClicksAndItsMenuWhileTheWindowShows)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(SwitchTrayOption(window));
        CJourneyDesktopTray* tray = CJourneyDesktopTray::Current();
        ASSERT_NE(tray, nullptr);
        ASSERT_TRUE(tray->IsShown());
        const auto hidden = [&] { return WaitFor([&] { return window.isHidden(); }, 5000); };
        const auto shown = [&] { return WaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 5000); };

        ASSERT_TRUE(tray->ChooseFromMenu(QStringLiteral("Minimize / Maximize to tray")));
        EXPECT_TRUE(hidden());
        ASSERT_TRUE(tray->ChooseFromMenu(QStringLiteral("Minimize / Maximize to tray")));
        EXPECT_TRUE(shown());

        ASSERT_TRUE(tray->Click());
        EXPECT_TRUE(hidden());
        ASSERT_TRUE(tray->Click());
        EXPECT_TRUE(shown());

        window.showMinimized();
        ASSERT_TRUE(hidden());
        ASSERT_TRUE(tray->DoubleClick());
        Pump(100);
        EXPECT_TRUE(window.isVisible()) << "the double click's second half sent the window back";

        ASSERT_TRUE(tray->ChooseFromMenu(QStringLiteral("Exit")));
        EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }, 30000));
    }));
}
