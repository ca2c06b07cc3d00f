#include "journeys/JourneyApp.h"
#include "journeys/JourneyTray.h"
#include "journeys/UserInput.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "framework/ProductApp.h"
#include "conversion/ConverterPage.h"
#include "conversion/OutputProbe.h"
#include "profiles/ProfileManager.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <csignal>

#include <xcb/xproto.h>

#include <signal.h>
#include <unistd.h>

using namespace journey;

namespace {

// Opens the one chosen file and brings the command that starts a run into view.
bool OpenForARun(CMainDlg& window)
{
    if (!CJourneyApp::ClickCommand(window, cmd::kOpenFiles)
        || !WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }))
        return false;
    if (!CJourneyApp::RibbonControl(window, cmd::kStartConversion))
        CJourneyApp::ClickTab(window, QStringLiteral("Conversion"));
    return true;
}

QToolButton* ShownTabRowButton(CMainDlg& window, int command)
{
    for (QWidget* control : window.Parts().ribbon->FindControls(command))
        if (auto* button = qobject_cast<QToolButton*>(control); button && button->isVisible())
            return button;
    ADD_FAILURE() << "no shown button for command " << command;
    return nullptr;
}

// The recent files as the application menu lists them, by file name.
QStringList RecentFilesShown(CMainDlg& window)
{
    CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
    if (!Click(window.Parts().ribbon->SystemButton()) || !WaitFor([&] { return menu->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the application menu did not open";
        return {};
    }
    QStringList names;
    for (QToolButton* button : menu->RecentButtons())
        names << button->text().section(QLatin1Char(' '), 1);
    return names;
}

} // namespace

// With "Minimize to tray" on, the window is minimised during a conversion:
// it hides in the tray while the conversion goes on, comes back from the
// tray's menu, and the conversion finishes with its file. The run is started
// from the window's own loop, as a click on Start does, so the program's
// life after the run is the program's own.
TEST(MainWindowJourney, HidesInTheTrayWhileAConversionRunsAndComesBack)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    const QString clip = app.UserClip("long.mp4", QStringLiteral("holiday.mp4"));
    app.m_files.Choose({clip});
    bool hiddenWhileConverting = false;
    bool backWhileConverting = false;
    bool upAfterTheRun = false;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));

        // Options > Minimize to tray puts the icon in the tray.
        EXPECT_TRUE(WithMenu([&] { Click(ShownTabRowButton(window, cmd::kOptionsPopup)); },
                             [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Minimize to tray")); }));
        CJourneyDesktopTray* tray = CJourneyDesktopTray::Current();
        ASSERT_NE(tray, nullptr);
        EXPECT_TRUE(tray->IsShown());
        if (!CJourneyApp::RibbonControl(window, cmd::kStartConversion))
            CJourneyApp::ClickTab(window, QStringLiteral("Conversion"));

        // During the run: the title bar's minimise, then back through the
        // tray's menu once the run has moved on while hidden; after it, leave.
        QProgressBar* total = window.Parts().progressBars[0];
        auto* during = new QTimer(&window);
        auto phase = std::make_shared<int>(0);
        auto progressWhenHidden = std::make_shared<int>(0);
        const auto backFromTheTray = [&window, &backWhileConverting, tray] {
            tray->ChooseFromMenu(QStringLiteral("Minimize / Maximize to tray"));
            backWhileConverting = window.isVisible() && window.IsConverting();
        };
        // The bar moves at most once a second and is emptied as the run ends, so
        // a short run may show its only move while hidden just before its end:
        // the move is seen as it is shown, and the user reaches for the tray at
        // once, while the run still goes on.
        QObject::connect(total, &QProgressBar::valueChanged, &window,
                         [&window, phase, progressWhenHidden, backFromTheTray](int value) {
                             if (*phase != 2 || value <= *progressWhenHidden || !window.IsConverting())
                                 return;
                             *phase = 3;
                             QTimer::singleShot(0, &window, backFromTheTray);
                         });
        // The journey has returned by the time the run starts: its locals are
        // gone, so the timer holds copies of them and refers only to what outlives it.
        QObject::connect(during, &QTimer::timeout, &window,
                         [&window, &hiddenWhileConverting, &upAfterTheRun, total, during, phase, progressWhenHidden,
                          backFromTheTray] {
            if (*phase == 0 && window.IsConverting()) {
                *phase = 1;
                window.showMinimized();
            } else if (*phase == 1 && window.isHidden()) {
                *phase = 2;
                hiddenWhileConverting = window.IsConverting();
                *progressWhenHidden = total->value();
            } else if (*phase == 2 && !window.IsConverting()) {
                // The run ended without moving on while hidden; its message
                // has brought the window back already.
                *phase = 3;
                if (window.isHidden())
                    backFromTheTray();
            } else if (*phase == 3 && !window.IsConverting()) {
                *phase = 4;
                during->stop();
                upAfterTheRun = window.isVisible();
                Shot(&window, QStringLiteral("tray-back"));
                CJourneyApp::Quit(window);
            }
        });
        during->start(10);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kStartConversion));
        app.KeepRunning();
    }));
    EXPECT_TRUE(hiddenWhileConverting);
    EXPECT_TRUE(backWhileConverting) << "the run ended before it moved on while hidden";
    EXPECT_TRUE(upAfterTheRun) << "the program ended with its run";
    for (const MessageBoxRequest& box : app.m_boxes.m_shown)
        EXPECT_NE(box.flags & kMbIconMask, unsigned(kMbIconError)) << box.content.toStdString();
    const OutputProbe probe = ProbeOutput(app.Home() + QStringLiteral("/Videos/holiday_New.mp4"));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_NEAR(probe.videoSeconds, 10.0, 0.2);
}

// Opening files makes them the recent files, newest first; opening one of
// them from the application menu moves it to the front and keeps the others.
TEST(MainWindowJourney, ARecentFileOpenedFromTheMenuMovesToTheFront)
{
    CJourneyApp app;
    const QString a = app.UserClip("clip.mp4", QStringLiteral("a.mp4"));
    const QString b = app.UserClip("clip.avi", QStringLiteral("b.avi"));
    const QString c = app.UserClip("clip.mkv", QStringLiteral("c.mkv"));
    app.m_files.Choose({a, b, c});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 3; }));
        EXPECT_EQ(RecentFilesShown(window), (QStringList{QStringLiteral("c.mkv"), QStringLiteral("b.avi"), QStringLiteral("a.mp4")}));

        // The menu is open: the middle entry, then (after a fresh open) the last one.
        const auto openRecent = [&](int index) {
            CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
            ASSERT_GT(menu->RecentButtons().size(), index);
            ASSERT_TRUE(Click(menu->RecentButtons()[index]));
            EXPECT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
            Pump(200);
        };
        openRecent(1);
        EXPECT_EQ(RecentFilesShown(window), (QStringList{QStringLiteral("b.avi"), QStringLiteral("c.mkv"), QStringLiteral("a.mp4")}));
        openRecent(2);
        EXPECT_EQ(RecentFilesShown(window), (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.avi"), QStringLiteral("c.mkv")}));
        Key(window.Parts().ribbon->AppMenu(), Qt::Key_Escape);
    }));
}

// A recent file moved away since it was opened: its entry says the file
// cannot be opened, naming it, and leaves the list; the list of files stays.
TEST(MainWindowJourney, ARecentFileThatIsGoneSaysSoAndLeavesTheMenu)
{
    CJourneyApp app;
    const QString a = app.UserClip("clip.mp4", QStringLiteral("a.mp4"));
    const QString b = app.UserClip("clip.avi", QStringLiteral("b.avi"));
    app.m_files.Choose({a, b});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 2; }));
        ASSERT_TRUE(QFile::remove(a));
        ASSERT_EQ(RecentFilesShown(window), (QStringList{QStringLiteral("b.avi"), QStringLiteral("a.mp4")}));
        app.m_boxes.m_shown.clear();
        CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
        ASSERT_TRUE(Click(menu->RecentButtons()[1]));
        ASSERT_TRUE(WaitFor([&] { return !app.m_boxes.m_shown.isEmpty(); }, 5000));
        const MessageBoxRequest box = app.m_boxes.m_shown.first();
        EXPECT_EQ(box.content, QStringLiteral("Error during opening file!\n") + a);
        EXPECT_EQ(box.flags & kMbIconMask, unsigned(kMbIconError));
        EXPECT_EQ(window.ProfileManager()->Items().size(), 2u);
        Pump(200);
        EXPECT_EQ(RecentFilesShown(window), QStringList{QStringLiteral("b.avi")});
        Key(window.Parts().ribbon->AppMenu(), Qt::Key_Escape);
    }));
}

// The application menu from the keyboard: Alt+F opens it, Down and Up walk
// its entries, Enter runs the one in focus, and the underlined letter of
// "Options" opens that menu without Alt, as in any menu.
TEST(MainWindowJourney, TheFileMenuAnswersTheKeyboard)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("clip.mp4", QStringLiteral("a.mp4"))});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
        const auto inFocus = [&] {
            QWidget* entry = QApplication::focusWidget();
            return entry && menu->isAncestorOf(entry) ? entry->property("commandId").toInt() : 0;
        };
        const auto altF = [&] {
            // The desktop hands the keyboard back to the window (offscreen
            // nothing does once a popup has closed).
            window.activateWindow();
            ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }, 5000));
            Key(&window, Qt::Key_F, Qt::AltModifier);
            ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
        };
        altF();
        EXPECT_EQ(inFocus(), 0);
        Key(menu, Qt::Key_Down);
        EXPECT_EQ(inFocus(), cmd::kOpenFiles);
        Key(menu, Qt::Key_Down);
        EXPECT_EQ(inFocus(), cmd::kAddFiles);
        Key(menu, Qt::Key_Up);
        EXPECT_EQ(inFocus(), cmd::kOpenFiles);
        Key(menu, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
        EXPECT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));

        // Up goes to the bottom button, past the recent file listed since
        // the menu was made, and Down from there comes round to the top.
        altF();
        ASSERT_EQ(menu->RecentButtons().size(), 1);
        Key(menu, Qt::Key_Up);
        EXPECT_EQ(inFocus(), cmd::kCloseApplication);
        Key(menu, Qt::Key_Down);
        EXPECT_EQ(inFocus(), cmd::kOpenFiles);
        EXPECT_TRUE(WithMenu([&] { Key(menu, Qt::Key_I); },
                             [&](QMenu* shown) { ClickMenuEntry(shown, QStringLiteral("Style > Black")); }));
        EXPECT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
        EXPECT_EQ(CProductApp::Instance()->Settings().RibbonStyle, cmd::kStyleBlack);
    }));
}

// The File button, the quick-access style button and the Options button look
// as before once their menus have closed and the pointer has moved on.
TEST(MainWindowJourney, MenuButtonsLetGoOfTheirHighlightWhenTheMenuCloses)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CRibbonBar* ribbon = window.Parts().ribbon;
        const auto moveAway = [&] {
            QWidget* page = window.ConverterPage();
            QTest::mouseMove(window.windowHandle(),
                             window.windowHandle()->mapFromGlobal(page->mapToGlobal(page->rect().center())));
            Pump(50);
        };
        moveAway();
        const struct {
            const char* name;
            QWidget* button;
            std::function<void()> useMenu;
        } buttons[] = {
            {"File", ribbon->SystemButton(),
             [&] {
                 // "Open Files...", its file dialog cancelled.
                 ASSERT_TRUE(Click(ribbon->SystemButton()));
                 ASSERT_TRUE(WaitFor([&] { return ribbon->AppMenu()->isVisible(); }, 5000));
                 for (QToolButton* entry : ribbon->AppMenu()->findChildren<QToolButton*>()) {
                     if (entry->property("commandId").toInt() == cmd::kOpenFiles) {
                         ASSERT_TRUE(Click(entry));
                     }
                 }
                 EXPECT_TRUE(WaitFor([&] { return !ribbon->AppMenu()->isVisible() && app.m_files.m_shown.size() == 1; }, 5000));
             }},
            {"Style", ribbon->QuickAccessButtons().value(0),
             [&] {
                 WithMenu([&] { Click(ribbon->QuickAccessButtons().value(0)); },
                          [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Blue style")); });
             }},
            {"Options", ShownTabRowButton(window, cmd::kOptionsPopup),
             [&] {
                 WithMenu([&] { Click(ShownTabRowButton(window, cmd::kOptionsPopup)); },
                          [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Style > Blue")); });
             }},
        };
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.name);
            ASSERT_NE(b.button, nullptr);
            const QImage before = b.button->grab().toImage();
            b.useMenu();
            moveAway();
            EXPECT_FALSE(b.button->underMouse());
            EXPECT_EQ(b.button->grab().toImage(), before) << "still highlighted";
        }
        Shot(&window, QStringLiteral("menus-closed"));
    }));
}

// The application menu's "Options" opens the options: a style chosen there
// is worn and kept, and the menu closes.
TEST(MainWindowJourney, TheFileMenusOptionsChooseTheStyle)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
        ASSERT_TRUE(Click(window.Parts().ribbon->SystemButton()));
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
        QToolButton* options = nullptr;
        for (QToolButton* entry : menu->findChildren<QToolButton*>())
            if (entry->property("commandId").toInt() == cmd::kOptions)
                options = entry;
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(WithMenu([&] { Click(options); },
                             [&](QMenu* shown) {
                                 Shot(shown, QStringLiteral("file-options"));
                                 ClickMenuEntry(shown, QStringLiteral("Style > Black"));
                             }));
        EXPECT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
        EXPECT_EQ(CProductApp::Instance()->Settings().RibbonStyle, cmd::kStyleBlack);
        Shot(&window, QStringLiteral("file-options-black"));
    }));
    // Kept for the next start.
    QSettings saved(app.Home() + QStringLiteral("/.config/OrvoMedia/Pallendo.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("RibbonStyle")).toInt(), cmd::kStyleBlack);
}

// "Add DVD..." in the application menu opens its drive menu beside itself,
// as a menu's sub-menu does: to the right, or to the left when the screen
// ends there; never over the entries below it.
TEST(MainWindowJourney, TheFileMenusAddDvdOpensBesideItsEntry)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
        const QRect screen = window.screen()->availableGeometry();
        // An entry by its command, or by the menu it opens.
        const auto entry = [&](int command, const QString& subMenu = QString()) -> QToolButton* {
            for (QToolButton* button : menu->findChildren<QToolButton*>())
                if (subMenu.isEmpty() ? button->property("commandId").toInt() == command
                                      : button->menu() && button->menu()->objectName() == subMenu)
                    return button;
            return nullptr;
        };
        const auto globalRect = [](QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
        // Where the entry's right edge lies from the window's left, measured in the first case.
        int entryRightInWindow = 0;
        const struct {
            const char* name;
            bool roomOnTheRight;
        } cases[] = {{"room on the right", true}, {"the screen ends at the right", false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            window.move(c.roomOnTheRight ? screen.left() : screen.right() - entryRightInWindow - 20, screen.top());
            Pump(50);
            ASSERT_TRUE(Click(window.Parts().ribbon->SystemButton()));
            ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000));
            QToolButton* addDvd = entry(0, QStringLiteral("AddDvdMenu"));
            QToolButton* closeFiles = entry(cmd::kCloseFiles);
            ASSERT_NE(addDvd, nullptr);
            ASSERT_NE(closeFiles, nullptr);
            const QRect dvd = globalRect(addDvd);
            entryRightInWindow = dvd.right() - window.geometry().left();
            EXPECT_TRUE(WithMenu([&] { Click(addDvd); },
                                 [&](QMenu* drives) {
                                     const QRect shown = drives->geometry();
                                     EXPECT_FALSE(shown.intersects(globalRect(closeFiles))) << "over \"Close Files\"";
                                     EXPECT_EQ(shown.top(), dvd.top());
                                     if (c.roomOnTheRight)
                                         EXPECT_EQ(shown.left(), dvd.right() + 1);
                                     else
                                         EXPECT_EQ(shown.right(), dvd.left() - 1);
                                     EXPECT_TRUE(screen.contains(shown));
                                     Key(drives, Qt::Key_Escape);
                                 }));
            Key(menu, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }, 5000));
        }
    }));
}

// The "Standard" toolbar dragged by its handle docks on each side of the
// pages, which keep clear of it, and floats when let go over them.
TEST(MainWindowJourney, TheStandardToolbarDocksOnEverySideAndFloats)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        QMainWindow* host = window.ToolbarHost();
        QToolBar* toolbar = window.Parts().toolbar;
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->toolBarArea(toolbar), Qt::TopToolBarArea);
        // Room beside the pages for the toolbar on their side, as on any
        // screen wider than the test's own, which the window fits exactly.
        window.resize(std::max(window.width(), 1000), window.height());
        Pump(50);
        // A right click offers no menu that would hide it.
        ASSERT_TRUE(RightClick(toolbar, QPoint(toolbar->width() - 5, toolbar->height() / 2)));
        Pump(50);
        EXPECT_EQ(FindWindow("QMenu"), nullptr);
        QWidget* page = window.ConverterPage();
        const auto toolbarRect = [&] { return QRect(toolbar->mapTo(&window, QPoint(0, 0)), toolbar->size()); };
        const auto handle = [&] {
            return toolbar->orientation() == Qt::Horizontal ? QPoint(4, toolbar->height() / 2)
                                                            : QPoint(toolbar->width() / 2, 4);
        };
        const struct {
            const char* name;
            std::function<QPoint()> target; // in the host
            Qt::ToolBarArea area;
        } moves[] = {
            {"left", [&] { return QPoint(3, host->height() / 2); }, Qt::LeftToolBarArea},
            {"bottom", [&] { return QPoint(host->width() / 2, host->height() - 3); }, Qt::BottomToolBarArea},
            {"right", [&] { return QPoint(host->width() - 3, host->height() / 2); }, Qt::RightToolBarArea},
            {"top", [&] { return QPoint(host->width() / 2, 3); }, Qt::TopToolBarArea},
        };
        for (const auto& m : moves) {
            SCOPED_TRACE(m.name);
            ASSERT_TRUE(Drag(toolbar, handle(), toolbar->mapFrom(host, m.target())));
            EXPECT_TRUE(WaitFor([&] { return host->toolBarArea(toolbar) == m.area && !toolbar->isFloating(); }, 5000));
            // The pages take the rest of the host, clear of the toolbar, once it has settled.
            const QRect whole(host->mapTo(&window, QPoint(0, 0)), host->size());
            EXPECT_TRUE(WaitFor([&] { return page->geometry().united(toolbarRect()) == whole; }, 5000))
                << "pages " << page->geometry().x() << "," << page->geometry().y() << " " << page->width() << "x"
                << page->height();
            EXPECT_FALSE(page->geometry().intersects(toolbarRect()));
            Shot(&window, QStringLiteral("toolbar-") + QLatin1String(m.name));
        }
        // Let go over the pages: it floats, and the pages take the whole host.
        ASSERT_TRUE(Drag(toolbar, handle(), toolbar->mapFrom(host, host->rect().center())));
        EXPECT_TRUE(WaitFor([&] { return toolbar->isFloating(); }, 5000));
        const QRect whole(host->mapTo(&window, QPoint(0, 0)), host->size());
        EXPECT_TRUE(WaitFor([&] { return page->geometry() == whole; }, 5000));
        EXPECT_TRUE(toolbar->isVisible());
        Shot(&window, QStringLiteral("toolbar-floating"));
    }));
}

// With the window hidden in the tray, a second start of the program (as from
// a file manager) brings the window back and opens the file it was given.
TEST(MainWindowJourney, ASecondStartBringsTheWindowBackFromTheTray)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    const QString clip = app.UserClip("clip.mp4", QStringLiteral("holiday.mp4"));
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/pallendo"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        EXPECT_TRUE(WithMenu([&] { Click(ShownTabRowButton(window, cmd::kOptionsPopup)); },
                             [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Minimize to tray")); }));
        window.showMinimized();
        ASSERT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000));

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(program, {clip});
        const bool ended = WaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000);
        if (!ended)
            second.kill();
        ASSERT_TRUE(ended) << "the second start made a window of its own";
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
        EXPECT_TRUE(WaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 5000));
        EXPECT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }, 10000));
    }));
}

// The session ends while the about box is open (a logout, or `kill`): the
// box goes, the window closes as the user's close closes it, and what that
// close keeps is kept: the minimised ribbon and the window's placement.
TEST(MainWindowJourney, ALogoutClosesTheWindowAsACloseDoesAndKeepsItsState)
{
    CJourneyApp app;
    bool aboutWentAway = false;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        auto* minimize = window.Parts().ribbon->findChild<QToolButton*>(QStringLiteral("RibbonMinimizeButton"));
        ASSERT_NE(minimize, nullptr);
        ASSERT_TRUE(Click(minimize));
        ASSERT_TRUE(window.Parts().ribbon->IsMinimized());
        app.KeepRunning();
        QTimer::singleShot(300, [] { ::kill(::getpid(), SIGTERM); });
        // The about box runs until something ends it.
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kAbout));
        aboutWentAway = true;
    }));
    EXPECT_TRUE(aboutWentAway);
    EXPECT_TRUE(app.m_boxes.m_shown.isEmpty());
    QSettings saved(app.Home() + QStringLiteral("/.config/OrvoMedia/Pallendo.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("MinimizedRibbon")).toInt(), 1);
    EXPECT_FALSE(saved.value(QStringLiteral("CMainDlg/WindowPlacement")).toByteArray().isEmpty());
}

namespace {

// What the X server tells the program when someone else destroys one of its
// windows (`xdotool windowclose`, a window manager's destroy).
void ReportWindowDestroyed(QWidget* widget)
{
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = event.window = static_cast<xcb_window_t>(widget->internalWinId());
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("xcb_generic_event_t"), &event,
                                                            &result);
}

} // namespace

// The window system destroys the about box, then the main window, under the
// program: the box closes and frees the window, and the program ends as a
// close ends it, keeping its state, instead of running on with nothing on
// the screen for the user to reach.
TEST(MainWindowJourney, WindowsDestroyedByTheWindowSystemCloseAndTheMainOneEndsTheProgram)
{
    CJourneyApp app;
    bool aboutClosed = false;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        auto* minimize = window.Parts().ribbon->findChild<QToolButton*>(QStringLiteral("RibbonMinimizeButton"));
        ASSERT_NE(minimize, nullptr);
        ASSERT_TRUE(Click(minimize));
        QTimer::singleShot(200, &window, [&window, &aboutClosed] {
            QWidget* about = QApplication::activeModalWidget();
            ASSERT_TRUE(about && about != &window);
            ReportWindowDestroyed(about);
            aboutClosed = WaitFor([about] { return !about->isVisible(); }, 5000);
            // Not closed: the journey goes on without it.
            if (!aboutClosed)
                about->close();
        });
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kAbout));
        ReportWindowDestroyed(&window);
        EXPECT_TRUE(WaitFor([&window] { return window.isHidden(); }, 5000));
    }));
    EXPECT_TRUE(aboutClosed);
    QSettings saved(app.Home() + QStringLiteral("/.config/OrvoMedia/Pallendo.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("MinimizedRibbon")).toInt(), 1);
    EXPECT_FALSE(saved.value(QStringLiteral("CMainDlg/WindowPlacement")).toByteArray().isEmpty());
}

// The terminal the program was started from closes during a conversion:
// nobody is asked, the run stops, and the program ends as a close ends it,
// keeping the window's placement and the opened file among the recent files.
TEST(MainWindowJourney, AHangUpDuringAConversionStopsItAndEndsWithoutAsking)
{
    CJourneyApp app;
    const QString clip = app.UserClip("long.mp4", QStringLiteral("party.mp4"));
    app.m_files.Choose({clip});
    bool wasConverting = false;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenForARun(window));
        auto* during = new QTimer(&window);
        QObject::connect(during, &QTimer::timeout, &window, [&window, &wasConverting, during] {
            if (!window.IsConverting())
                return;
            during->stop();
            wasConverting = true;
            ::kill(::getpid(), SIGHUP);
        });
        during->start(10);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kStartConversion));
        app.KeepRunning();
    }));
    EXPECT_TRUE(wasConverting);
    EXPECT_TRUE(app.m_boxes.m_shown.isEmpty());
    QSettings saved(app.Home() + QStringLiteral("/.config/OrvoMedia/Pallendo.ini"), QSettings::IniFormat);
    EXPECT_FALSE(saved.value(QStringLiteral("CMainDlg/WindowPlacement")).toByteArray().isEmpty());
    EXPECT_EQ(saved.value(QStringLiteral("Recent File List/File1")).toString(), clip);
}

// The Help tab's links answer a click: the site (with the partner id when
// there is one) from its link and from the logo, the support letter and the
// donate page; the page shown before stays shown.
TEST(MainWindowJourney, TheHelpTabsLinksOpenTheirAddresses)
{
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Help")));
        EXPECT_TRUE(window.ConverterPage()->isVisible());
        EXPECT_EQ(window.GetActivePage(), 1);
        CProductApp::Instance()->Settings().Partner = QStringLiteral("shop7");
        for (const int link : {cmd::kVisitSite, cmd::kLogo, cmd::kTechnicalSupport, cmd::kDonate})
            ASSERT_TRUE(CJourneyApp::ClickCommand(window, link)) << link;
        ASSERT_TRUE(WaitFor([&] { return app.m_opener.m_opened.size() == 4; }));
        for (const int i : {0, 1}) {
            EXPECT_EQ(app.m_opener.m_opened[i].scheme(), QStringLiteral("https"));
            EXPECT_EQ(app.m_opener.m_opened[i].query(), QStringLiteral("Partner=shop7"));
        }
        EXPECT_EQ(app.m_opener.m_opened[2].scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(app.m_opener.m_opened[3].toString(), static_cast<CConverterApp*>(CProductApp::Instance())->BuyLinkUrl().toString());
    }));
}

namespace {

// The arrow part of a split button, where its menu opens.
QPoint MenuPart(QToolButton* button)
{
    return SplitButtonMenuPart(button).center();
}

} // namespace

// During a run the Stop button's menu pauses it and shows Continue, whose
// menu lets it go on and shows Stop again, Start staying hidden; a click on
// Stop itself ends the run, and nothing says it was completed.
TEST(MainWindowJourney, TheConversionButtonsPauseContinueAndStopARun)
{
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("long.mp4", QStringLiteral("holiday.mp4"))});
    struct Seen {
        int phase = 0;
        bool paused = false, continueShown = false, resumed = false, stopShownAgain = false, startHidden = true;
        bool ended = false;
        QList<int> busyReachable;
    };
    auto seen = std::make_shared<Seen>();
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenForARun(window));
        QToolButton* start = window.Parts().conversionButtons[0];
        QToolButton* stop = window.Parts().conversionButtons[1];
        QToolButton* resume = window.Parts().conversionButtons[2];
        CConverterPage* page = window.ConverterPage();
        // The journey has returned by the time the run starts: the timer
        // refers only to what outlives it.
        auto* during = new QTimer(&window);
        QObject::connect(during, &QTimer::timeout, &window, [&window, seen, start, stop, resume, page, during] {
            if (seen->phase == 0 && window.IsConverting() && stop->isVisible()) {
                seen->phase = 1;
                WithMenu([&] { Click(stop, MenuPart(stop)); },
                         [](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Pause conversion")); });
                seen->paused = page->IsPaused() && window.IsConverting();
                seen->continueShown = resume->isVisible() && !stop->isVisible();
                seen->startHidden = seen->startHidden && !start->isVisible();
                // What must wait for the end of the run cannot be reached meanwhile.
                for (const int busy : {cmd::kAbout, cmd::kOptionsPopup, cmd::kStylePopup})
                    for (QWidget* control : window.Parts().ribbon->FindControls(busy))
                        if (control->isVisible() && control->isEnabled())
                            seen->busyReachable << busy;
                Shot(&window, QStringLiteral("conversion-paused"));
            } else if (seen->phase == 1) {
                seen->phase = 2;
                WithMenu([&] { Click(resume, MenuPart(resume)); },
                         [](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Continue conversion")); });
                seen->resumed = !page->IsPaused() && window.IsConverting();
                seen->stopShownAgain = stop->isVisible() && !resume->isVisible();
                seen->startHidden = seen->startHidden && !start->isVisible();
            } else if (seen->phase == 2) {
                seen->phase = 3;
                Click(stop, QPoint(stop->width() / 4, stop->height() / 2));
            } else if (seen->phase == 3 && !window.IsConverting()) {
                seen->phase = 4;
                during->stop();
                seen->ended = start->isVisible() && !stop->isVisible() && !resume->isVisible();
                CJourneyApp::Quit(window);
            }
        });
        during->start(10);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kStartConversion));
        app.KeepRunning();
    }));
    EXPECT_TRUE(seen->paused);
    EXPECT_TRUE(seen->continueShown);
    EXPECT_TRUE(seen->resumed);
    EXPECT_TRUE(seen->stopShownAgain);
    EXPECT_TRUE(seen->startHidden);
    EXPECT_TRUE(seen->ended) << "phase " << seen->phase;
    EXPECT_TRUE(seen->busyReachable.isEmpty()) << seen->busyReachable.size() << " " << seen->busyReachable.value(0);
    for (const MessageBoxRequest& box : app.m_boxes.m_shown)
        EXPECT_NE(box.content, QStringLiteral("Conversion is completed!"));
}

// The run stands still while the close question waits for the user: the time
// it stays up is no working time, as a pause's is.
TEST(MainWindowJourney, TimeAtTheCloseQuestionIsLeftOutOfTheRunsTimes)
{
    std::optional<CFakeClock> clock;
    CJourneyApp app;
    app.m_files.Choose({app.UserClip("long.mp4", QStringLiteral("concert.mp4"))});
    auto asked = std::make_shared<bool>(false);
    auto elapsed = std::make_shared<QStringList>();
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(OpenForARun(window));
        app.m_boxes.m_responder = [&app, &clock, asked](const MessageBoxRequest& box) {
            if (!box.content.startsWith(QStringLiteral("Conversion isn't complete!")))
                return MessageBoxAnswer{app.m_boxes.m_defaultButton};
            *asked = true;
            clock->Advance(90000); // a minute and a half to think it over
            return MessageBoxAnswer{IDNO};
        };
        auto* during = new QTimer(&window);
        QObject::connect(during, &QTimer::timeout, &window, [&window, &clock, asked, elapsed, during] {
            if (!window.IsConverting())
                return;
            if (!clock) {
                clock.emplace(QDateTime::currentDateTime());
                window.close();
                return;
            }
            if (*asked && !window.PaneText(2).isEmpty())
                *elapsed << window.PaneText(2);
            if (elapsed->size() >= 3) {
                during->stop();
                window.ConverterPage()->StopRun();
            }
        });
        during->start(10);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kStartConversion));
        ASSERT_TRUE(WaitFor([&] { return !window.IsConverting() && clock; }, 60000));
    }));
    EXPECT_TRUE(*asked);
    ASSERT_FALSE(elapsed->isEmpty());
    for (const QString& text : *elapsed)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Elapsed: 00:00:0"))) << text.toStdString();
}
