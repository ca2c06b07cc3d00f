/*
 * Checks how the main dialog enables, routes and runs its commands, using the MainDlgFixture's
 * fake converter page, manager, timers, message boxes, registry and opener. CommandsFixture
 * registers one DVD drive whose volume is rooted in a temporary disc folder, opens the dialog and
 * polls the drives once, so the disc commands have a drive to act on. One test compares every
 * action's enabled state after UpdateCommandBars with ExpectedEnabled, across all combinations of
 * running, page, list contents and readiness. Other tests send ids through OnCommand and read the
 * calls the fake page recorded. Tests that set Page().m_duringRun run handlers from inside a
 * conversion, at each step of the fake page's run.
 */
#include "app/MainDlgFixture.h"

#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"
#include "editor/VideoEditor.h"
#include "web/Connection.h"
#include "web/Downloader.h"
#include "web/WebRequest.h"
#include "web/WebTask.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <optional>

using namespace maindlg_test;

namespace {

// Online without asking anyone.
class COnline final : public IConnectionState {
public:
    // Registers itself as the connection state for its lifetime; the destructor sets null rather
    // than restoring any earlier state.
    COnline() { SetConnectionState(this); }
    ~COnline() override { SetConnectionState(nullptr); }
    bool IsConnected() override { return true; }
    bool CheckConnection(const QString&) override { return true; }
};

// The Help variants select the Help tab after the page's own tab, and the page under it stays the
// active one.
enum class Shown { Converter, Downloader, HelpOverConverter, HelpOverDownloader };

// One combination of conditions that the enabling rules depend on; ready mirrors
// app.SetMainWindowReady.
struct RuleState {
    bool converting;
    Shown page;
    bool listEmpty;
    bool ready;
};

// What the rules give a command in a state; nullopt: the rule leaves it as it was.
std::optional<bool> ExpectedEnabled(int id, const RuleState& s)
{
    // idle is true when no conversion runs. active is 1 for the converter or Help over it and 3
    // for the downloader or Help over it, matching the values GetActivePage returns.
    const bool idle = !s.converting;
    const int active = s.page == Shown::Converter || s.page == Shown::HelpOverConverter ? 1 : 3;
    const bool files = active == 1 && idle;
    switch (id) {
    // These follow only whether a conversion runs, whatever page shows.
    case 25022: case 25023: case 133: case 135: case 32772: case 32773: case 32776: case 32777: case 33111:
    case 57616: case 57631:
        return idle;
    // Enabled in every state, running or not.
    case 33113: case 33114:
        return true;
    case 25152: case 25040: case 25109:
        // While the window isn't ready, the rule isn't applied, so the test expects each action to
        // keep the state it had before the update.
        return s.ready ? std::optional<bool>(idle) : std::nullopt;
    case 25036: case 25037: case 25038: case 25039:
        // Follows whether the list has items, even during a run, but only once the window is
        // ready.
        return s.ready ? std::optional<bool>(!s.listEmpty) : std::nullopt;
    case 25060: case 25061: case 25062: case 25063:
        // Downloader-side commands follow only the page, so they stay enabled during a run.
        return active == 3;
    case 25027: case 25028: case 25029: case 25030: case 25031:
        // Example: the converter page shown while idle gives true; the same page during a run, or
        // any downloader page, gives false.
        return files;
    case 25032: case 25033: case 25035:
        return files && !s.listEmpty;
    case 32922: case 32940:
        // The one drive holds a DVD.
        return files;
    default:
        // An id with no rule fails the test and expects the action to keep its earlier state.
        ADD_FAILURE() << id;
        return std::nullopt;
    }
}

// Thirty-four ids; every one needs a case in ExpectedEnabled and an action in dlg->Commands().
const int kRuleIds[] = {25022, 25023, 133,   135,   32772, 32773, 32776, 32777, 33111, 33113, 33114,
                        25152, 25040, 25109, 25036, 25037, 25038, 25039, 25060, 25061, 25062, 25063,
                        25027, 25028, 25029, 25030, 25031, 25032, 25033, 25035, 32922, 32940, 57616, 57631};

struct CommandsFixture : MainDlgFixture {
    QString discRoot;

    // Creates disc/VIDEO_TS under the fixture root and gives /dev/sr0 a volume labelled HOLIDAY
    // rooted there. It then opens the dialog, polls the drives once and reports one change, so the
    // drive menus list the disc before any test runs.
    void SetUp() override
    {
        discRoot = root.filePath(QStringLiteral("disc/"));
        QDir().mkpath(discRoot + QStringLiteral("VIDEO_TS"));
        drives.SetVolume(QStringLiteral("/dev/sr0"), DvdVolume(QStringLiteral("HOLIDAY"), discRoot));
        Open();
        dlg->DrivePoller().PollOnce();
        dlg->OnDrivesChanged(1);
    }
    // Casts the tab index to size_t to index into the ribbon's tab list.
    void SelectTab(int index) { dlg->Parts().ribbon->SelectTab(dlg->Parts().tabs[static_cast<size_t>(index)]); }
    void ShowPage(Shown page)
    {
        SelectTab(page == Shown::Converter || page == Shown::HelpOverConverter ? CRibbonParts::kConversion
                                                                            : CRibbonParts::kDownloader);
        if (page == Shown::HelpOverConverter || page == Shown::HelpOverDownloader)
            SelectTab(CRibbonParts::kHelp);
    }
    // Returns null for an id with no registered action; UpdatePassAppliesEveryRule asserts that
    // none is null before using them.
    QAction* Action(int id) { return dlg->Commands().Find(id); }
    // The application menu's "Add DVD...", which opens the drive menu.
    QToolButton* AppMenuAddDvd()
    {
        // Identifies the button by the object name of the menu it drops down, not by its text.
        for (QToolButton* button : dlg->Parts().ribbon->AppMenu()->findChildren<QToolButton*>())
            if (button->menu() && button->menu()->objectName() == QLatin1String("AddDvdMenu"))
                return button;
        return nullptr;
    }
};

TEST_F(CommandsFixture, UpdatePassAppliesEveryRule)
{
    for (int id : kRuleIds)
        ASSERT_NE(Action(id), nullptr) << id;
    const QString discItem = root.filePath(QStringLiteral("clip.avi"));
    for (bool converting : {false, true}) {
        for (Shown page : {Shown::Converter, Shown::Downloader, Shown::HelpOverConverter, Shown::HelpOverDownloader}) {
            for (bool listEmpty : {true, false}) {
                for (bool ready : {true, false}) {
                    const RuleState state{converting, page, listEmpty, ready};
                    SCOPED_TRACE(testing::Message() << "converting " << converting << ", page " << static_cast<int>(page)
                                                    << ", empty " << listEmpty << ", ready " << ready);
                    // Each combination starts from a ready, idle window to show the page and
                    // rebuild the list; the converting flag and readiness under test are applied
                    // only after that.
                    app.SetMainWindowReady(true);
                    SetConverting(false);
                    ShowPage(page);
                    Manager().DeleteMediaItems();
                    if (!listEmpty)
                        AddItem(discItem, false);
                    SetConverting(converting);
                    app.SetMainWindowReady(ready);
                    EXPECT_EQ(dlg->GetActivePage(), page == Shown::Converter || page == Shown::HelpOverConverter ? 1 : 3);

                    // Every action is first preset disabled and then preset enabled, so a rule
                    // that returns nullopt is seen to keep either value. The two device and format
                    // actions are unticked beforehand, so any tick afterwards comes from the
                    // update.
                    for (bool before : {false, true}) {
                        for (int id : kRuleIds)
                            Action(id)->setEnabled(before);
                        Action(25152)->setChecked(false);
                        Action(25109)->setChecked(false);
                        dlg->UpdateCommandBars();
                        for (int id : kRuleIds) {
                            const std::optional<bool> expected = ExpectedEnabled(id, state);
                            EXPECT_EQ(Action(id)->isEnabled(), expected.value_or(before)) << id;
                        }
                        // The current device and format are ticked once ready.
                        EXPECT_EQ(Action(25152)->isChecked(), ready);
                        EXPECT_EQ(Action(25109)->isChecked(), ready);
                        EXPECT_FALSE(Action(33111)->isChecked());
                        // The controls follow their commands.
                        CRibbonBar* ribbon = dlg->Parts().ribbon;
                        for (int id : {25027, 25032, 25061, 25109})
                            EXPECT_EQ(ribbon->FindControl(id)->isEnabled(), Action(id)->isEnabled()) << id;
                        // The ribbon button's checked state follows readiness, like its command's.
                        EXPECT_EQ(static_cast<QToolButton*>(ribbon->FindControl(25109))->isChecked(), ready);
                        EXPECT_EQ(dlg->Parts().conversionButtons[1]->isEnabled(), Action(25038)->isEnabled());
                        EXPECT_EQ(dlg->Parts().deviceGallery->isEnabled(), Action(25040)->isEnabled());
                        EXPECT_EQ(dlg->Parts().urlEdit->isEnabled(), Action(25060)->isEnabled());
                        EXPECT_EQ(dlg->Parts().toolbar->widgetForAction(Action(25033))->isEnabled(),
                                  Action(25033)->isEnabled());
                        EXPECT_EQ(AppMenuAddDvd()->isEnabled(), Action(25031)->isEnabled());
                    }
                    // With true, the editor tab is enabled only when idle, with items in the list
                    // and a converter-side page shown; with false it is disabled in every case.
                    dlg->UpdateEditorTab(true);
                    EXPECT_EQ(dlg->Parts().tabs[CRibbonParts::kEditor]->IsEnabled(),
                              !converting && !listEmpty && (page == Shown::Converter || page == Shown::HelpOverConverter));
                    dlg->UpdateEditorTab(false);
                    EXPECT_FALSE(dlg->Parts().tabs[CRibbonParts::kEditor]->IsEnabled());
                }
            }
        }
    }
    app.SetMainWindowReady(true);
    SetConverting(false);
    // Only outside the loop is MinimizeToTray set, so the update now ticks the tray action that
    // stayed unticked throughout the loop.
    app.Settings().MinimizeToTray = 1;
    dlg->UpdateCommandBars();
    EXPECT_TRUE(Action(33111)->isChecked());
}

// One command id, the call it should make on the fake page, and whether that call happens only
// while the converter page is shown.
struct RouteCase {
    int id;
    const char* call;
    bool onlyWithConverterShown;
};

TEST_F(CommandsFixture, EveryCommandReachesItsHandler)
{
    const RouteCase cases[] = {
        {25027, "OpenFiles", false},          {25028, "AddFiles", true},
        {25029, "AddFolderDialog", true},     {25030, "AddFolderDialog", true},
        {25032, "CloseFile -1", true},        {25033, "OnCloseAllFiles", true},
        {25035, "OnFileInformation", false},  {25109, "SelectFormat 9", false},
        {25100, "SelectFormat 0", false},     {32922, "AddDvdFolder", false},
    };
    // Each case runs with the converter shown and then with the downloader shown. Converter-only
    // cases must record nothing in the second pass.
    for (bool converterShown : {true, false}) {
        ShowPage(converterShown ? Shown::Converter : Shown::Downloader);
        for (const RouteCase& c : cases) {
            SCOPED_TRACE(c.id);
            Page().m_calls.clear();
            dlg->OnCommand(c.id);
            QStringList expected =
                converterShown || !c.onlyWithConverterShown ? QStringList{QLatin1String(c.call)} : QStringList();
            // Closing refreshes the summary even when nothing was closed.
            if (c.id == 25032 && !expected.isEmpty())
                expected << QStringLiteral("UpdateSummary");
            EXPECT_EQ(Page().m_calls, expected);
        }
    }
    ShowPage(Shown::Converter);

    // A drive holding a DVD opens its root; one past the list does nothing.
    Page().m_calls.clear();
    dlg->OnCommand(32940);
    // The disc root is added first, then the summary is refreshed, then the controls are enabled,
    // in that order.
    EXPECT_EQ(Page().m_calls, (QStringList{QStringLiteral("AddFolder ") + discRoot, QStringLiteral("UpdateSummary"),
                                           QStringLiteral("EnableControls 1")}));
    Page().m_calls.clear();
    dlg->OnCommand(32941);
    EXPECT_TRUE(Page().m_calls.isEmpty());

    // "Add DVD" drops the drive menu down.
    dlg->OnCommand(25031);
    ASSERT_NE(dlg->DrivePopup(), nullptr);
    QStringList items;
    for (QAction* action : dlg->DrivePopup()->actions()) {
        if (!action->isSeparator() && action->isVisible())
            items << action->text();
    }
    // The entry shows the device path and the volume label in title case (HOLIDAY becomes
    // Holiday), followed by the hard-disk entry.
    EXPECT_EQ(items, (QStringList{QStringLiteral("/dev/sr0   [Holiday]"), QStringLiteral("From HDD drive...")}));
    // The application menu's drive list has it too, instead of "Drives not found".
    auto* appDrives = dlg->Parts().ribbon->AppMenu()->findChild<QMenu*>(QStringLiteral("AddDvdMenu"));
    ASSERT_NE(appDrives, nullptr);
    EXPECT_TRUE(appDrives->actions().contains(Action(32940)));
    EXPECT_FALSE(Action(32921)->isVisible());

    // Help tab: About and Donate (web addresses only).
    dlg->OnCommand(25022);
    EXPECT_EQ(aboutBoxes, 1);
    // A link that is not a web address opens nothing; the https link that follows is opened once,
    // unchanged.
    app.Settings().BuyLink = QStringLiteral("file:///bin/sh");
    dlg->OnCommand(25023);
    EXPECT_TRUE(opener.m_opened.isEmpty());
    app.Settings().BuyLink = QStringLiteral("https://donate.example/?ProductID=11");
    dlg->OnCommand(25023);
    ASSERT_EQ(opener.m_opened.size(), 1);
    EXPECT_EQ(opener.m_opened[0], QUrl(QStringLiteral("https://donate.example/?ProductID=11")));

    // Downloader commands: the link dialog finds a file it is told to leave stopped.
    COnline online;
    // Takes the place of running the link dialog: it fills the task from the pasted address,
    // leaves it Stopped and accepts. The guard below clears the runner afterwards.
    SetLinkRequestRunner([](CWebRequest& dialog) {
        CWebTask* task = dialog.Task();
        task->SetVideoURL(dialog.PageAddress());
        task->SetTitle(QStringLiteral("Clip"));
        task->SetState(WebTaskState::Stopped);
        return QDialog::Accepted;
    });
    auto restoreRunner = qScopeGuard([] { SetLinkRequestRunner({}); });
    dlg->Parts().urlEdit->SetText(QStringLiteral("https://video.example/watch?v=1"));
    // The pasted address becomes one downloader row, and the edit box is emptied.
    dlg->OnCommand(25061);
    EXPECT_EQ(dlg->Downloader()->RowCount(), 1);
    EXPECT_TRUE(dlg->Parts().urlEdit->Text().isEmpty());
    QString asked;
    SetFolderChooser([&](QWidget*, const QString& title, const QString&) {
        asked = title;
        return root.filePath(QStringLiteral("downloads"));
    });
    auto restore = qScopeGuard([] { SetFolderChooser({}); });
    dlg->OnCommand(25063);
    EXPECT_EQ(asked, QStringLiteral("Select output directory"));
    // The chosen folder gets a trailing slash ("downloads" becomes "downloads/"), and the
    // output-folder edit shows the stored value.
    EXPECT_EQ(app.Settings().WebOutputFolder, root.filePath(QStringLiteral("downloads/")));
    EXPECT_EQ(dlg->Parts().outputFolderEdit->Text(), app.Settings().WebOutputFolder);

    // Style and tray options.
    dlg->OnCommand(32773);
    // The style command stores its own id as the ribbon style setting.
    EXPECT_EQ(app.Settings().RibbonStyle, 32773);
    dlg->OnCommand(33111);
    EXPECT_EQ(app.Settings().MinimizeToTray, 1);
    EXPECT_TRUE(Action(33111)->isChecked());

    // Stop and Pause do nothing while idle; Convert is posted, not run at once.
    Page().m_calls.clear();
    dlg->OnCommand(25038);
    dlg->OnCommand(33114);
    dlg->OnCommand(25039);
    dlg->OnCommand(33113);
    EXPECT_TRUE(Page().m_calls.isEmpty());
    EXPECT_FALSE(Page().IsPaused());
    Page().m_duringRun = [this](int) { dlg->OnCommand(25038); };
    // The command is posted, so nothing is recorded yet. During the run the page sends Stop, and
    // both Start and Stop reach OnStartStop, giving two calls after one run.
    dlg->OnCommand(25036);
    EXPECT_TRUE(Page().m_calls.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(Page().m_runs, 1);
    EXPECT_EQ(Page().m_calls, (QStringList{QStringLiteral("OnStartStop"), QStringLiteral("OnStartStop")}));

    // Exit from the tray menu closes like the title bar.
    dlg->OnCommand(32935);
    // Exit from the tray only marks the application as closing.
    EXPECT_TRUE(app.IsClosing());
}

TEST_F(CommandsFixture, EditorTabOpensTheEditorAndHelpKeepsThePage)
{
    CRibbonBar* ribbon = dlg->Parts().ribbon;
    CRibbonTab* before = ribbon->SelectedTab();
    AddItem(root.filePath(QStringLiteral("clip.avi")), false);
    dlg->UpdateEditorTab(true);
    ASSERT_TRUE(dlg->Parts().tabs[CRibbonParts::kEditor]->IsEnabled());
    Page().m_calls.clear();
    // A click on the enabled editor tab opens the editor through the page, and the ribbon keeps
    // the tab that was selected before.
    QTest::mouseClick(dlg->Parts().tabs[CRibbonParts::kEditor]->TabButton(), Qt::LeftButton);
    EXPECT_EQ(Page().m_calls, QStringList{QStringLiteral("OnEditVideo")});
    EXPECT_EQ(ribbon->SelectedTab(), before);

    // Help over either page hides the other page and leaves the active page number unchanged.
    ShowPage(Shown::HelpOverDownloader);
    EXPECT_TRUE(Page().isHidden());
    EXPECT_FALSE(dlg->Downloader()->isHidden());
    EXPECT_EQ(dlg->GetActivePage(), 3);
    ShowPage(Shown::HelpOverConverter);
    EXPECT_FALSE(Page().isHidden());
    EXPECT_TRUE(dlg->Downloader()->isHidden());
    EXPECT_EQ(dlg->GetActivePage(), 1);
}

TEST_F(CommandsFixture, DeviceChoiceSavesOnlyAChangeAndIgnoresDevicesOutsideTheGallery)
{
    // Counts how often the fake registry has written the UsedDevice value.
    const auto usedDeviceWrites = [this] {
        return registry.m_writes.count(QStringLiteral("Software\\OrvoMedia\\Pallendo|UsedDevice"));
    };
    const int writes = usedDeviceWrites();
    Page().m_calls.clear();
    // 25152 is the device already in use, so choosing it again writes nothing. 25150 lies outside
    // the gallery and is ignored; neither reaches the page.
    dlg->OnCommand(25152);
    dlg->OnCommand(25150);
    EXPECT_EQ(usedDeviceWrites(), writes);
    EXPECT_TRUE(Page().m_calls.isEmpty());

    // The device changes under the window: choosing it again sets it back.
    Manager().SetDevice(-1);
    dlg->OnCommand(25152);
    // With the manager's device cleared to -1, choosing 25152 sets device 2 again, notifies the
    // page, enables its controls and ticks 25152 in the gallery.
    EXPECT_EQ(Manager().GetDevice(), 2);
    EXPECT_EQ(Page().m_calls, (QStringList{QStringLiteral("OnDeviceChanged"), QStringLiteral("EnableControls 1")}));
    EXPECT_EQ(dlg->Parts().galleryItems->CheckedId(), 25152);
}

TEST_F(MainDlgFixture, AStoredDevicePositionOutsideTheGalleryFallsBackToTheFirst)
{
    // Position 7 lies outside the gallery: opening resets it to 0, writes 0 to the registry and
    // gives the manager device 2.
    app.Settings().UsedDevice = 7;
    Open();
    EXPECT_EQ(app.Settings().UsedDevice, 0);
    EXPECT_EQ(registry.Get(RegistryRoot::CurrentUser, QStringLiteral("Software\\OrvoMedia\\Pallendo"),
                           QStringLiteral("UsedDevice")),
              QVariant(0));
    EXPECT_EQ(Manager().GetDevice(), 2);
}

// ---- handlers run from inside a conversion's message pump

TEST_F(CommandsFixture, PauseContinueAndTheDiscCheckInsideARun)
{
    // An empty VOB under the disc folder is a disc item; the hard-disk item's file is never
    // created.
    const QString onDisc = discRoot + QStringLiteral("VIDEO_TS/VTS_01_1.VOB");
    QFile(onDisc).open(QIODevice::WriteOnly);
    AddItem(onDisc, true);
    AddItem(root.filePath(QStringLiteral("gone-from-the-hard-disk.avi")), false);
    dlg->UpdateCommandBars();
    QToolButton* start = dlg->Parts().conversionButtons[0];
    QToolButton* stop = dlg->Parts().conversionButtons[1];
    QToolButton* resume = dlg->Parts().conversionButtons[2];
    QList<bool> pausedSeen;
    // Step 0 pauses, so only the resume button shows, and Convert is then refused. Step 1
    // continues, so Stop comes back. Step 2 removes the disc and advances the timers 500 ms, so
    // the source check runs inside the run.
    Page().m_duringRun = [&](int step) {
        switch (step) {
        case 0:
            dlg->OnCommand(33113);
            pausedSeen << Page().IsPaused();
            EXPECT_TRUE(start->isHidden());
            EXPECT_TRUE(stop->isHidden());
            EXPECT_FALSE(resume->isHidden());
            // Convert during a run is refused.
            dlg->OnCommand(25036);
            break;
        case 1:
            dlg->OnCommand(25039);
            pausedSeen << Page().IsPaused();
            EXPECT_TRUE(start->isHidden());
            EXPECT_FALSE(stop->isHidden());
            EXPECT_TRUE(resume->isHidden());
            break;
        case 2:
            // The disc goes; the next check stops the run and closes nothing.
            QDir(discRoot).removeRecursively();
            timers.Advance(500);
            break;
        default:
            break;
        }
    };
    // The run is posted and runs in the processEvents call that follows.
    dlg->OnCommand(25037);
    QApplication::processEvents();
    EXPECT_EQ(Page().m_runs, 1);
    EXPECT_EQ(pausedSeen, (QList<bool>{true, false}));
    // A step count under 10 shows that the run ended early once the disc was gone.
    EXPECT_LT(Page().m_step, 10);
    // During the run nothing is closed, neither the disc item nor the hard-disk item whose file
    // never existed.
    EXPECT_EQ(Manager().Items().size(), 2u);
    EXPECT_EQ(Page().Count(QStringLiteral("CloseFile 0")), 0);
    // A second pass of events starts no run, so the Convert refused at step 0 queued nothing.
    QApplication::processEvents();
    EXPECT_EQ(Page().m_runs, 1);

    // Idle, the next check closes the vanished item and only that one.
    timers.Advance(500);
    QApplication::processEvents();
    ASSERT_EQ(Manager().Items().size(), 1u);
    // The disc item is closed, while the hard-disk item stays even though its file doesn't exist.
    EXPECT_FALSE(static_cast<CFakeItem*>(Manager().Items()[0].get())->IsOnDisc());
}

// The application menu's recent files are shown and act as Open files does:
// not while a conversion runs, into whose list a file would come too late.
TEST_F(CommandsFixture, RecentFilesWaitForTheEndOfARun)
{
    AddItem(root.filePath(QStringLiteral("first.avi")), false);
    app.RecentFiles().Add(root.filePath(QStringLiteral("holiday.avi")));
    CRibbonAppMenu* menu = dlg->Parts().ribbon->AppMenu();
    // Pops the application menu and reports whether its single recent entry is enabled. It clicks
    // the entry either way, so a disabled entry is also seen to do nothing.
    const auto recentShown = [&] {
        menu->Popup(dlg->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        const QList<QToolButton*> buttons = menu->RecentButtons();
        const bool enabled = buttons.size() == 1 && buttons[0]->isEnabled();
        if (!buttons.isEmpty())
            buttons[0]->click();
        QApplication::processEvents();
        return enabled;
    };
    int chosen = 0;
    // Counts triggers of 57616; a click on the recent entry should fire it only while the entry is
    // enabled.
    QObject::connect(Action(57616), &QAction::triggered, dlg.get(), [&] { ++chosen; });
    bool enabledInRun = true;
    Page().m_duringRun = [&](int step) {
        if (step == 0)
            enabledInRun = recentShown();
    };
    dlg->OnCommand(25037);
    QApplication::processEvents();
    EXPECT_EQ(Page().m_runs, 1);
    EXPECT_FALSE(enabledInRun);
    EXPECT_EQ(chosen, 0);

    // After the run, the same entry is enabled and fires exactly once.
    EXPECT_TRUE(recentShown());
    EXPECT_EQ(chosen, 1);
}

// A file opened from outside the file commands (a recent entry, a later
// start of the program) while the downloader shows brings the list forward;
// a file that did not open, or a list already in view, changes no page.
TEST_F(CommandsFixture, AFileOpenedFromOutsideShowsTheListItWentInto)
{
    // Each case gives the page shown first, the open result the fake page returns, and whether the
    // converter and which tab should show afterwards.
    struct Case {
        const char* name;
        Shown before;
        int openResult;
        bool converterShown;
        int tab;
    };
    const Case cases[] = {
        {"over the downloader", Shown::Downloader, 0, true, CRibbonParts::kFiles},
        {"not opened", Shown::Downloader, -1, false, CRibbonParts::kDownloader},
        {"help over the list", Shown::HelpOverConverter, 0, true, CRibbonParts::kHelp},
    };
    // The open result is static on the fake page, so the guard sets it back to 0 for later tests.
    const auto guard = qScopeGuard([] { CFakeConverterPage::s_openResult = 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPage(c.before);
        CFakeConverterPage::s_openResult = c.openResult;
        // Calls through the IDocumentHost interface, the way a file opened from outside arrives.
        static_cast<IDocumentHost&>(*dlg).OpenFile(root.filePath(QStringLiteral("clip.avi")));
        EXPECT_EQ(Page().m_calls.last(), QStringLiteral("OpenFile ") + root.filePath(QStringLiteral("clip.avi")));
        EXPECT_EQ(!Page().isHidden(), c.converterShown);
        EXPECT_EQ(dlg->Parts().ribbon->SelectedTab(), dlg->Parts().tabs[static_cast<size_t>(c.tab)]);
    }
}

TEST_F(CommandsFixture, StopInsideARunClearsThePause)
{
    // Each step pauses and then sends Stop. The run ends after one step with the pause cleared and
    // the program state Stopped.
    Page().m_duringRun = [&](int) {
        Page().SetPaused(true);
        dlg->OnCommand(33114);
    };
    dlg->OnCommand(25036);
    QApplication::processEvents();
    EXPECT_EQ(Page().m_runs, 1);
    EXPECT_EQ(Page().m_step, 1);
    EXPECT_FALSE(Page().IsPaused());
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_EQ(dlg->ProgramState().Run(), RunState::Stopped);
}

TEST_F(CommandsFixture, ClosingInsideARunEndsAfterTheRun)
{
    // Closing at step 0 shows one message box and lets the run finish its second step. The window
    // ends only at a later 100 ms timer tick, after the run.
    Page().m_duringRun = [&](int step) {
        if (step == 0)
            dlg->OnClose();
        else
            timers.Advance(100);
    };
    dlg->OnCommand(25036);
    QApplication::processEvents();
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(Page().m_step, 2);
    EXPECT_FALSE(Ended());
    timers.Advance(100);
    EXPECT_TRUE(Ended());
}

// An editor that writes down what the main window does to it.
class CRecordingEditor final : public CVideoEditor {
public:
    explicit CRecordingEditor(QStringList& calls) : m_calls(calls) {}
    void StopPlayer() override { m_calls << QStringLiteral("StopPlayer"); }
    void Cancel() override
    {
        m_calls << QStringLiteral("Cancel");
        CVideoEditor::Cancel();
    }
    QStringList& m_calls;
};

TEST_F(CommandsFixture, VanishedDiscItemsCloseOnceEvenWhenTheCheckComesBackInside)
{
    // Items end up as 0 the hard-disk file, 1 to 3 the VOBs; VOB 1 and VOB 2 are then deleted.
    // Closing VOB 1 at index 1 moves VOB 2 to index 1, which is why both closes read "CloseFile
    // 1". The check re-entered from inside a close must not close anything again, leaving the
    // hard-disk item and VOB 3.
    const QString disc = discRoot + QStringLiteral("VIDEO_TS/");
    for (const char* name : {"VTS_01_1.VOB", "VTS_02_1.VOB", "VTS_03_1.VOB"})
        QFile(disc + QLatin1String(name)).open(QIODevice::WriteOnly);
    AddItem(root.filePath(QStringLiteral("missing-on-the-hard-disk.avi")), false);
    AddItem(disc + QStringLiteral("VTS_01_1.VOB"), true);
    AddItem(disc + QStringLiteral("VTS_02_1.VOB"), true);
    AddItem(disc + QStringLiteral("VTS_03_1.VOB"), true);
    QFile::remove(disc + QStringLiteral("VTS_01_1.VOB"));
    QFile::remove(disc + QStringLiteral("VTS_02_1.VOB"));

    CRecordingEditor editor(Page().m_calls);
    dlg->SetOpenVideoEditor(&editor);
    // The downloader is shown first; once the items close, the converter page is shown and active.
    ShowPage(Shown::Downloader);
    // A page's close pumps messages; the check may come back in meanwhile.
    Page().m_onClose = [this] {
        timers.Advance(500);
        PumpMessages();
        dlg->OnCheckSourceFiles();
    };
    Page().m_calls.clear();
    dlg->OnCheckSourceFiles();
    EXPECT_EQ(Page().m_calls.filter(QStringLiteral("CloseFile")),
              (QStringList{QStringLiteral("CloseFile 1"), QStringLiteral("CloseFile 1")}));
    // The editor lets go before its item is closed.
    EXPECT_EQ(Page().m_calls.mid(0, 3),
              (QStringList{QStringLiteral("StopPlayer"), QStringLiteral("Cancel"), QStringLiteral("CloseFile 1")}));
    ASSERT_EQ(Manager().Items().size(), 2u);
    EXPECT_EQ(static_cast<CFakeItem*>(Manager().Items()[1].get())->GetSourcePath(), disc + QStringLiteral("VTS_03_1.VOB"));
    // Back to the converter page.
    EXPECT_FALSE(Page().isHidden());
    EXPECT_EQ(dlg->GetActivePage(), 1);
}

} // namespace
