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
#include "profiles/ProfileManager.h"

#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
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

// A run ends while the window is in the tray: its message brings the window
// back with it, and the window stays once the message is answered.
TEST(TrayJourney, AMessageOfTheWindowInTheTrayBringsTheWindowBack)
{
    CJourneyTrayScope desktopTray;
    bool hiddenWhileConverting = false;
    bool shownWithTheMessage = false;
    bool shownAfterIt = false;
    QStringList messages;
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("long.mp4", QStringLiteral("holiday.mp4"))});
    EXPECT_TRUE(app.Run([&](CMainDlg& shownWindow) {
        CMainDlg* window = &shownWindow;
        ASSERT_TRUE(CJourneyApp::ClickCommand(*window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window->ProfileManager()->Items().size() == 1; }));
        ASSERT_TRUE(SwitchTrayOption(*window));
        app.m_boxes.m_responder = [&, window](const MessageBoxRequest& box) {
            messages << box.content;
            shownWithTheMessage = window->isVisible() && !window->isMinimized();
            return MessageBoxAnswer{IDOK, false};
        };
        // Into the tray as the run starts; the program's life after the run is its own.
        auto* during = new QTimer(window);
        auto phase = std::make_shared<int>(0);
        QObject::connect(during, &QTimer::timeout, window, [&, window, during, phase] {
            if (*phase == 0 && window->IsConverting()) {
                *phase = 1;
                window->showMinimized();
            } else if (*phase == 1 && window->isHidden()) {
                *phase = 2;
                hiddenWhileConverting = window->IsConverting();
            } else if (*phase == 2 && !window->IsConverting()) {
                *phase = 3;
                during->stop();
                shownAfterIt = window->isVisible();
                Shot(window, QStringLiteral("tray-message"));
                // Out of the tray to leave, had the message left it there.
                if (!shownAfterIt)
                    CJourneyDesktopTray::Current()->Click();
                CJourneyApp::Quit(*window);
            }
        });
        during->start(10);
        ASSERT_TRUE(CJourneyApp::StartConversion(*window));
        app.KeepRunning();
    }));
    ASSERT_TRUE(hiddenWhileConverting) << "the run ended before the window was in the tray";
    EXPECT_EQ(messages, QStringList{QStringLiteral("Conversion is completed!")});
    EXPECT_TRUE(shownWithTheMessage) << "the message came up without its window";
    EXPECT_TRUE(shownAfterIt);
}

// The "Standard" toolbar floating beside the window goes into the tray with
// the window and comes back with it, where it was; its buttons then act on
// the window in view.
TEST(TrayJourney, AFloatingToolbarGoesIntoTheTrayWithItsWindow)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("clip.mp4", QStringLiteral("holiday.mp4"))});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(SwitchTrayOption(window));
        QMainWindow* host = window.ToolbarHost();
        QToolBar* toolbar = window.Parts().toolbar;
        // Let go over the pages by its handle: it floats.
        ASSERT_TRUE(Drag(toolbar, QPoint(4, toolbar->height() / 2), toolbar->mapFrom(host, host->rect().center())));
        ASSERT_TRUE(WaitFor([&] { return toolbar->isFloating() && toolbar->isVisible(); }, 5000));
        const QPoint place = toolbar->pos();

        window.showMinimized();
        ASSERT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000));
        EXPECT_FALSE(toolbar->isVisible()) << "the toolbar stayed on the desktop";

        ASSERT_TRUE(CJourneyDesktopTray::Current()->Click());
        ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }, 5000));
        EXPECT_TRUE(WaitFor([&] { return toolbar->isVisible(); }, 5000));
        EXPECT_TRUE(toolbar->isFloating());
        EXPECT_EQ(toolbar->pos(), place);
        ASSERT_TRUE(Click(toolbar->widgetForAction(window.Commands().Action(cmd::kOpenFiles))));
        EXPECT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));
    }));
}

// Without a tray on the desktop the option finds none; once the desktop has
// one, switching the option off and on again puts the icon there, and each
// try is in the log.
TEST(TrayJourney, SwitchingTheOptionAgainFindsATrayThatCameLater)
{
    CJourneyTrayScope desktopTray;
    CJourneyDesktopTray::DesktopHasTray() = false;
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(SwitchTrayOption(window));
        CJourneyDesktopTray* tray = CJourneyDesktopTray::Current();
        ASSERT_NE(tray, nullptr);
        EXPECT_FALSE(tray->IsShown());

        CJourneyDesktopTray::DesktopHasTray() = true;
        ASSERT_TRUE(SwitchTrayOption(window));
        EXPECT_FALSE(tray->IsShown());
        ASSERT_TRUE(SwitchTrayOption(window));
        EXPECT_TRUE(tray->IsShown());
        window.showMinimized();
        EXPECT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000));
        ASSERT_TRUE(tray->Click());
        EXPECT_TRUE(WaitFor([&] { return window.isVisible(); }, 5000));
    }));
    QFile log(app.LocalDataFolder() + QStringLiteral("Pallendo.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList tries;
    const QRegularExpression line(QStringLiteral("Creating TrayIcon: \\d"));
    for (auto it = line.globalMatch(QString::fromUtf8(log.readAll())); it.hasNext();)
        tries << it.next().captured();
    EXPECT_EQ(tries, (QStringList{QStringLiteral("Creating TrayIcon: 0"), QStringLiteral("Creating TrayIcon: 1")}));
}
