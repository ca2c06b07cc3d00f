// The tray icon as a user meets it on a desktop with a freedesktop tray: its
// clicks and menu, the window's way into the tray and back, and what goes
// and comes with the window.
#include "journeys/JourneyApp.h"
#include "journeys/JourneyTray.h"
#include "journeys/UserInput.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "app/ProductInstance.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "conversion/ConverterPage.h"
#include "editor/AudioExport.h"
#include "editor/VideoEditor.h"
#include "player/MediaPlayerInterfaces.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSubEditor.h"
#include "profiles/ProfilesPanel.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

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

// "Minimize to tray" switched on: its icon in the tray; null (and a failed
// test) when none shows there.
CJourneyDesktopTray* SwitchTrayOn(CMainDlg& window)
{
    if (!SwitchTrayOption(window))
        return nullptr;
    CJourneyDesktopTray* tray = CJourneyDesktopTray::Current();
    if (!tray || !tray->IsShown()) {
        ADD_FAILURE() << "no icon in the tray";
        return nullptr;
    }
    return tray;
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
        CJourneyDesktopTray* tray = SwitchTrayOn(window);
        ASSERT_NE(tray, nullptr);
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

namespace {

// For a while the program's own message boxes show, for the user to
// answer them by a click as any dialog; the journey's answers come back
// with End().
class CRealMessageBoxes {
public:
    CRealMessageBoxes() : m_hook(SetMessageBoxHook({})) {}
    ~CRealMessageBoxes() { End(); }
    CRealMessageBoxes(const CRealMessageBoxes&) = delete;
    CRealMessageBoxes& operator=(const CRealMessageBoxes&) = delete;
    void End()
    {
        if (m_hook)
            SetMessageBoxHook(std::exchange(m_hook, {}));
    }

private:
    MessageBoxHook m_hook;
};

// A later start of the program, as a file manager starts it without a file:
// the running program comes forward.
bool StartTheProgramAgain()
{
    std::atomic<int> taken{-1};
    std::thread later([&] {
        taken = CProductInstance(CConverterApp::Instance()->InstancePath()).HandOver(QString()) ==
                CProductInstance::HandOverResult::Taken;
    });
    const bool ended = WaitFor([&] { return taken >= 0; }, 10000);
    later.join();
    return ended && taken == 1;
}

bool IsInView(QWidget* window) { return window->isVisible() && !window->isMinimized(); }

// Out of the tray to leave, should a step have left the window there with
// no way back: a tray that starts again shows the icon to click.
auto LeaveTheTray(CMainDlg& window)
{
    return qScopeGuard([&window] {
        CJourneyDesktopTray* tray = CJourneyDesktopTray::Current();
        if (!window.isHidden() || !tray)
            return;
        tray->StartTray();
        tray->Click();
        WaitFor([&] { return window.isVisible(); }, 5000);
    });
}


int VisibleWindowsOf(const char* className)
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->isVisible() && widget->inherits(className);
    return count;
}

// A click where the user would click, when there is something to click:
// a control the window shows disabled takes nothing either.
void TryToClick(QWidget* control)
{
    if (control && control->isVisible() && control->isEnabled())
        Click(control);
}

// What a user tries on the window while dialogs are open over it: Edit
// profile, the Downloader tab, Close all files, and the tray icon. None of
// it may reach the window.
void TryTheWindow(CMainDlg& window)
{
    TryToClick(window.ConverterPage()->Control(1006));
    if (CRibbonTab* tab = window.Parts().ribbon->FindTabByCaption(QStringLiteral("Downloader")))
        TryToClick(tab->TabButton());
    TryToClick(CJourneyApp::RibbonControl(window, cmd::kCloseAllFiles));
    if (CJourneyDesktopTray* tray = CJourneyDesktopTray::Current(); tray && tray->IsShown())
        TryToClick(tray->IconWindow());
    Pump(200);
}

// With dialogs open one over the other up to `top`, the user minimises the
// window and brings it back through the task bar, then through a later
// start: each time the window waits in the task bar rather than in the tray,
// comes back with every dialog, and takes none of the clicks `untouched`
// would see.
void MinimiseAndComeBack(CMainDlg& window, QWidget* top, const std::function<void()>& untouched)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "back through the task bar" : "back through a later start");
        MinimizeByTitleBar(&window);
        EXPECT_TRUE(window.isVisible()) << "the window went into the tray under its dialogs";
        EXPECT_EQ(window.Tray()->Place(), TrayPlace::WaitingForAnswer);
        if (round == 0)
            ASSERT_TRUE(ClickInTaskBar(&window));
        else
            ASSERT_TRUE(StartTheProgramAgain());
        EXPECT_TRUE(WaitFor([&] { return IsInView(&window) && IsInView(top); }, 5000));
        EXPECT_EQ(QApplication::activeModalWidget(), top);
        TryTheWindow(window);
        untouched();
        EXPECT_TRUE(IsInView(top));
    }
}

// Minimised once more, the window waits for its dialogs, which the user
// brings back by the task-bar entry of the outermost, leaving the window
// minimised; the caller closes them, and the window is then in the tray,
// from where a click brings it back to take the user's clicks again.
void MinimiseForTheTray(CMainDlg& window, QWidget* outermost)
{
    MinimizeByTitleBar(&window);
    ASSERT_TRUE(ClickInTaskBar(outermost));
    EXPECT_TRUE(window.isMinimized());
}

void ExpectInTheTrayOnceAnswered(CMainDlg& window)
{
    EXPECT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000)) << "not into the tray once every dialog closed";
    ASSERT_TRUE(CJourneyDesktopTray::Current()->Click());
    EXPECT_TRUE(WaitFor([&] { return IsInView(&window); }, 5000));
}

} // namespace

// The run asks whether to replace an output that is there, and the user
// minimises the window before answering, with "Minimize to tray" on: the
// window waits in the task bar with its question instead of hiding in the
// tray, where the question would hold the program out of sight with an
// icon that takes no clicks while it is open. A later start brings both back.
TEST(TrayJourney, AQuestionOpenWhenTheWindowIsMinimisedStaysInReach)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    const QString clip = app.UserClip("clip.mp4", QStringLiteral("holiday.mp4"));
    ASSERT_TRUE(QFile::copy(clip, app.Home() + QStringLiteral("/Videos/holiday_New.mp4")));
    app.m_files.Choose({clip});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));
        ASSERT_TRUE(SwitchTrayOption(window));
        const auto leave = LeaveTheTray(window);
        CRealMessageBoxes realBoxes;
        ASSERT_TRUE(InDialog("QMessageBox", [&] { CJourneyApp::StartConversion(window); }, [&](QWidget* shown) {
            auto* box = static_cast<QMessageBox*>(shown);
            EXPECT_EQ(box->text(), QStringLiteral("Output file already exists, are you sure you want to replace it?"));
            MinimiseAndComeBack(window, box, [&] {
                EXPECT_EQ(window.ProfileManager()->Items().size(), 1u) << "the run's file was closed";
            });
            Shot(box, QStringLiteral("tray-question-back"));
            realBoxes.End();
            Click(box->button(QMessageBox::Cancel));
        }));
        EXPECT_TRUE(WaitFor([&] { return !window.IsConverting(); }, 60000));
    }));
}

// With the tray gone (the panel that holds it ended), minimising leaves the
// window in the task bar, as when there was no tray at start; a tray gone
// while the window is in it sends the window to the task bar too.
TEST(TrayJourney, WithTheTrayGoneTheWindowWaitsInTheTaskBar)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        CJourneyDesktopTray* tray = SwitchTrayOn(window);
        ASSERT_NE(tray, nullptr);
        const auto leave = LeaveTheTray(window);

        tray->EndTray();
        MinimizeByTitleBar(&window);
        EXPECT_TRUE(window.isVisible() && window.isMinimized()) << "the window vanished with the tray";
        ASSERT_TRUE(ClickInTaskBar(&window));
        EXPECT_TRUE(IsInView(&window));

        tray->StartTray();
        MinimizeByTitleBar(&window);
        ASSERT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000)) << "a tray again, and the window goes into it";
        tray->EndTray();
        EXPECT_TRUE(WaitFor([&] { return window.isVisible() && window.isMinimized(); }, 5000))
            << "the window stayed in a tray that is gone";
        ASSERT_TRUE(ClickInTaskBar(&window));
        EXPECT_TRUE(IsInView(&window));
    }));
}

// The profile editor, its MPEG-4 settings and their warning that the typed
// bitrate does not fit the level, open one over the other, when the user
// minimises the window with "Minimize to tray" on: the window waits in the
// task bar with all three, and whatever way it comes back it takes no click
// (no second profile editor opens) until the last of them is closed; then it
// goes into the tray.
TEST(TrayJourney, ThreeDialogsOverTheProfileEditorHoldTheWindowWhereverItComesBackFrom)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(SwitchTrayOption(window));
        const auto leave = LeaveTheTray(window);
        CConverterPage* page = window.ConverterPage();
        const auto configure = [](QWidget* panel) {
            return panel->findChild<CProfilesPanel*>()->SubEditor()->findChild<QPushButton*>(QStringLiteral("1136"));
        };
        ASSERT_TRUE(InDialog("CProfilesEditor", [&] { Click(page->Control(1006)); }, [&](QWidget* editor) {
            auto* panel = editor->findChild<CProfilesPanel*>();
            ASSERT_NE(panel, nullptr);
            auto* tree = panel->findChild<QTreeWidget*>(QString::number(kIdProfileTree));
            const auto found = tree->findItems(QStringLiteral("MPEG-4 - 368x208, 600 kbps"), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            ASSERT_TRUE(ClickRow(tree, tree->indexFromItem(found.first())));
            auto* bitrate = panel->SubEditor()->findChild<QSpinBox*>(QStringLiteral("1142"));
            ASSERT_TRUE(Click(bitrate));
            Key(bitrate, Qt::Key_A, Qt::ControlModifier);
            Type(bitrate, QStringLiteral("1000"));
            Key(bitrate, Qt::Key_Tab);

            CRealMessageBoxes realBoxes;
            // The warning shows as the settings dialog opens over the editor.
            EXPECT_TRUE(WhileShown("QMessageBox", [&] { Click(configure(editor)); }, [&](QWidget* shown) {
                auto* warning = static_cast<QMessageBox*>(shown);
                QWidget* settings = FindWindow("CXviDSettings");
                ASSERT_NE(settings, nullptr);
                MinimiseAndComeBack(window, warning, [&] {
                    EXPECT_EQ(VisibleWindowsOf("CProfilesEditor"), 1) << "a second profile editor opened";
                    EXPECT_TRUE(page->isVisible()) << "the window switched to another page";
                });
                Shot(&window, QStringLiteral("tray-three-dialogs"));
                MinimiseForTheTray(window, editor);
                realBoxes.End();
                Click(warning->button(QMessageBox::Ok));
                // Once the warning's loop has returned, the settings are kept with OK.
                QTimer::singleShot(0, settings, [settings] {
                    Click(settings->findChild<QPushButton*>(QStringLiteral("1002")));
                });
            }));
            EXPECT_TRUE(WaitFor([] { return VisibleWindowsOf("CXviDSettings") == 0; }, 5000));
            EXPECT_TRUE(window.isVisible()) << "into the tray with the editor still open";
            Click(panel->findChild<QPushButton*>(QString::number(kIdPanelCancel)));
        }));
        ExpectInTheTrayOnceAnswered(window);
        // The window takes clicks again: Edit profile opens the editor.
        EXPECT_TRUE(InDialog("CProfilesEditor", [&] { Click(page->Control(1006)); }, [&](QWidget* editor) {
            Key(editor, Qt::Key_Escape);
        }));
    }));
}

// The video editor, its sound export and the export's question whether to
// replace the file it wrote a moment ago, open one over the other, when the
// user minimises the window: the window waits in the task bar with them,
// and whatever way it comes back Close all files does nothing to the file
// the editor holds; the editor then applies its edits to the file.
TEST(TrayJourney, ThreeDialogsOverTheVideoEditorHoldTheWindowWhereverItComesBackFrom)
{
    CJourneyTrayScope desktopTray;
    CJourneyApp app;
    const QString clip = app.UserClip("clip.mp4", QStringLiteral("holiday.mp4"));
    app.m_files.Choose({clip});
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kOpenFiles));
        ASSERT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().size() == 1; }));
        ASSERT_TRUE(SwitchTrayOption(window));
        const auto leave = LeaveTheTray(window);
        const auto editorTab = [&] { CJourneyApp::ClickTab(window, QStringLiteral("Editor")); };
        ASSERT_TRUE(InDialog("CVideoEditor", editorTab, [&](QWidget* shown) {
            auto* editor = static_cast<CVideoEditor*>(shown);
            ASSERT_TRUE(WaitFor([&] { return editor->Player() && editor->Player()->GetState() == kPlayerPaused; }));
            EXPECT_TRUE(InDialog("CAudioExport", [&] { Click(editor->Button(1154)); }, [&](QWidget* dialog) {
                auto* exporter = static_cast<CAudioExport*>(dialog);
                ClickCheck(exporter->FormatRadio(1));
                app.m_files.Choose({app.Home() + QStringLiteral("/Videos/holiday.mp3")});
                Click(exporter->BrowseButton());
                Click(exporter->ExportButton());
                ASSERT_TRUE(WaitFor([&] { return !exporter->IsExporting(); }));

                CRealMessageBoxes realBoxes;
                EXPECT_TRUE(WhileShown("QMessageBox", [&] { Click(exporter->ExportButton()); }, [&](QWidget* shown) {
                    auto* question = static_cast<QMessageBox*>(shown);
                    MinimiseAndComeBack(window, question, [&] {
                        EXPECT_EQ(window.ProfileManager()->Items().size(), 1u) << "the editor's file was closed";
                        EXPECT_EQ(VisibleWindowsOf("CVideoEditor"), 1);
                    });
                    Shot(&window, QStringLiteral("tray-editor-dialogs"));
                    realBoxes.End();
                    Click(question->button(QMessageBox::No));
                }));
                ASSERT_TRUE(WaitFor([&] { return !exporter->IsExporting(); }));
                Click(exporter->CloseButton());
            }));
            MinimiseForTheTray(window, editor);
            EXPECT_TRUE(window.isVisible()) << "into the tray with the editor still open";
            Click(editor->Button(1150));
            EXPECT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000)) << "not into the tray once every dialog closed";
        }));
        // The page's warning about the applied edits is the window's own
        // question: the window comes back with it, and takes clicks again.
        EXPECT_TRUE(WaitFor([&] { return IsInView(&window); }, 5000)) << "the warning came without its window";
        EXPECT_EQ(app.m_boxes.m_shown.back().content, CProductApp::GetString(23060));
        ASSERT_EQ(window.ProfileManager()->Items().size(), 1u);
        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kCloseAllFiles));
        EXPECT_TRUE(WaitFor([&] { return window.ProfileManager()->Items().empty(); }));
    }));
}
