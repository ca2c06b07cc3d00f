/*
 * Tests the main window's life over the fixture's fakes: the start-up order seen in the log and
 * the splash steps, the first-start size rule, the start-up tasks (about box, updater,
 * command-line file) and the close sequence with its questions. Each test builds a window with
 * Open and drives it by direct calls, key or mouse clicks. The shutdown timer moves only when the
 * test calls timers.Advance(100), so a close ends exactly when the test says. The fake message box
 * records every box in m_shown and answers with what the test set. Settings, registry and the
 * app's closing flag outlive a window, so a later Open in the same test sees what an earlier close
 * saved.
 */
#include "app/MainDlgFixture.h"

#include "app/MainMessages.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonGallery.h"
#include "support/OwnProgramFolder.h"
#include "support/WaitFor.h"
#include "web/Downloader.h"
#include "web/WebTask.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

using namespace maindlg_test;

namespace {

// Builds a download task in a given state, so the downloader holds rows that are waiting or
// downloading when a close looks at them.
CRefPtr<CWebTask> MakeTask(const QString& url, WebTaskState state)
{
    CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
    task->SetVideoURL(url);
    task->SetState(state);
    return task;
}

// The key the close writes MinimizedRibbon and, under CMainDlg, the window placement to; the idle
// close test reads both back from the fake registry.
const QString kProgramKey = QStringLiteral("Software\\OrvoMedia\\Pallendo");

// The window's own lines of the log, in order, without the time prefix.
QStringList WindowLogLines(const QString& log)
{
    // Only these lines are kept, so log lines written by other parts cannot upset the order
    // compared by the start-up test.
    static const QStringList kOwn{
        QStringLiteral("get log: start"), QStringLiteral("Initializing: start"), QStringLiteral("Creating splash: 1"),
        QStringLiteral("Initializing CommandBars: 1"), QStringLiteral("Creating StatusBar: 1"),
        QStringLiteral("Init status bar: done"), QStringLiteral("Init Ribbon: start"), QStringLiteral("Init Ribbon: done"),
        QStringLiteral("Init main ToolTip context: start"), QStringLiteral("Init main ToolTip context: done"),
        QStringLiteral("Creating TrayIcon: 1"), QStringLiteral("create profile manager: done"),
        QStringLiteral("init profile manager: done"), QStringLiteral("create video converter: done"),
        QStringLiteral("create downloader: done"), QStringLiteral("init video converter: done"),
        QStringLiteral("init downloader: done")};
    QStringList lines;
    // Matches a time stamp in parentheses followed by colon and space at the start of a line;
    // remove leaves a line without it untouched.
    static const QRegularExpression prefix(QStringLiteral("^\\(\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\): "));
    for (QString line : log.split(QLatin1Char('\n'))) {
        line.remove(prefix);
        if (kOwn.contains(line))
            lines << line;
    }
    return lines;
}

TEST_F(MainDlgFixture, InitialisesInOrderWithTheSplashAtEachStep)
{
    // The tray setting is on here, and the expected log includes the tray step.
    app.Settings().MinimizeToTray = 1;
    Open();
    EXPECT_EQ(WindowLogLines(LogText()),
              (QStringList{QStringLiteral("get log: start"), QStringLiteral("Initializing: start"),
                           QStringLiteral("Creating splash: 1"), QStringLiteral("Initializing CommandBars: 1"),
                           QStringLiteral("Creating StatusBar: 1"), QStringLiteral("Init status bar: done"),
                           QStringLiteral("Init Ribbon: start"), QStringLiteral("Init Ribbon: done"),
                           QStringLiteral("Init main ToolTip context: start"),
                           QStringLiteral("Init main ToolTip context: done"), QStringLiteral("Creating TrayIcon: 1"),
                           QStringLiteral("create profile manager: done"), QStringLiteral("init profile manager: done"),
                           QStringLiteral("create video converter: done"), QStringLiteral("create downloader: done"),
                           QStringLiteral("init video converter: done"), QStringLiteral("init downloader: done")}));
    // Twelve splash steps, rising from 0 to 100 in the order the window reports them.
    EXPECT_EQ(dlg->m_splash, (QList<int>{0, 5, 10, 20, 30, 40, 50, 60, 70, 80, 85, 100}));

    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Orvo Pallendo"));
    EXPECT_TRUE(app.IsMainWindowReady());
    EXPECT_EQ(dlg->ProgramState().Run(), RunState::Idle);
    EXPECT_FALSE(dlg->IsClosingDown());
    EXPECT_TRUE(dlg->IsFileCheckTimerRunning());
    EXPECT_TRUE(dlg->DrivePoller().IsRunning());
    EXPECT_EQ(Manager().GetDevice(), 2);

    // Both pages in one rectangle, the converter page shown.
    EXPECT_EQ(Page().geometry(), dlg->Downloader()->geometry());
    EXPECT_FALSE(Page().isHidden());
    EXPECT_TRUE(dlg->Downloader()->isHidden());
    // QRect::bottom is top + height - 1, so bottom + 1 being the status bar's top means the two
    // touch with no gap and no overlap.
    EXPECT_EQ(Page().geometry().bottom() + 1, dlg->StatusBar()->geometry().top());
    QToolBar* toolbar = dlg->Parts().toolbar;
    // Mapping the point at the toolbar's own height gives the first row below the toolbar in
    // window coordinates, which is where the page must begin.
    EXPECT_EQ(Page().geometry().top(), toolbar->mapTo(dlg.get(), QPoint(0, toolbar->height())).y());
    // With one format only, the Conversion tab is the one selected.
    EXPECT_EQ(dlg->Parts().ribbon->SelectedTab(), dlg->Parts().tabs[CRibbonParts::kConversion]);

    // Four empty panes: one stretching, then 170, 170 and 180 pixels.
    const QList<QLabel*> panes = dlg->StatusBar()->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Pane")));
    // The pattern "^Pane" finds the status bar's four pane labels, Pane0 to Pane3.
    ASSERT_EQ(panes.size(), 4);
    EXPECT_EQ(dlg->StatusBar()->findChild<QLabel*>(QStringLiteral("Pane1"))->width(), 170);
    EXPECT_EQ(dlg->StatusBar()->findChild<QLabel*>(QStringLiteral("Pane2"))->width(), 170);
    EXPECT_EQ(dlg->StatusBar()->findChild<QLabel*>(QStringLiteral("Pane3"))->width(), 180);
    // Pane0 is the stretching pane, so only its being wider than the fixed panes is checked.
    EXPECT_GT(dlg->StatusBar()->findChild<QLabel*>(QStringLiteral("Pane0"))->width(), 170);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dlg->PaneText(i).isEmpty());
    // Text set on pane 2 is gone once the downloader page is shown.
    dlg->SetPaneText(2, QStringLiteral("00:01"));
    EXPECT_EQ(dlg->PaneText(2), QStringLiteral("00:01"));
    dlg->Downloader()->show();
    EXPECT_TRUE(dlg->PaneText(2).isEmpty());
}

// One case of the first-size rule: the screen, the size the rule must give and whether it must
// hide the information panel.
struct FirstSizeCase {
    QSize screen;
    QSize expected;
    bool hideInfo;
};

TEST(MainDlgFirstSize, FollowsTheScreen)
{
    // A fixed own size, so the expected sizes do not depend on the font.
    const QSize own(786, 525);
    const FirstSizeCase cases[] = {
        {{1024, 768}, {960, 730}, false}, {{800, 600}, {786, 650}, true},  {{1920, 1200}, {960, 525}, false},
        {{900, 850}, {860, 760}, false},  {{960, 900}, {920, 525}, false}, {{1280, 800}, {960, 760}, false},
        {{1280, 700}, {960, 730}, false}, {{1280, 699}, {960, 650}, true},
    };
    for (const FirstSizeCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height()).toStdString());
        // Starts as the opposite of the expected flag, so each case proves FirstSize writes it
        // rather than leaving it as it was.
        bool hideInfo = !c.hideInfo;
        // One pixel of screen height flips the rule: 1280 x 700 keeps the panel at 960 x 730,
        // while 1280 x 699 hides it and gives 960 x 650.
        EXPECT_EQ(CMainDlg::FirstSize(c.screen, own, hideInfo), c.expected);
        EXPECT_EQ(hideInfo, c.hideInfo);
    }
}

TEST_F(MainDlgFixture, StartupTasksShowTheAboutBoxOnlyAtTheFirstStart)
{
    // A counter of 1 is a first start and shows the about box; at 2 it is not shown again.
    app.Settings().RunningCounter = 1;
    Open();
    EXPECT_EQ(aboutBoxes, 1);
    // The gallery ticks the saved device.
    EXPECT_EQ(dlg->Parts().galleryItems->CheckedId(), 25152);
    dlg.reset();

    app.Settings().RunningCounter = 2;
    Open();
    EXPECT_EQ(aboutBoxes, 1);
}

// The updater beside the program is started once the window is up, asked to
// check and close again; without one nothing is started.
TEST_F(MainDlgFixture, StartupRunsTheUpdaterOnlyWhenItIsBesideTheProgram)
{
    // Gives the app a program folder the test can put files into; empty at first, so the first
    // Open starts nothing.
    COwnProgramFolder program(app);
    Open();
    EXPECT_TRUE(started.isEmpty());
    dlg.reset();

    // Put returns the placed file's path, and the fixture's starter records it joined with the
    // arguments by spaces.
    const QString updater = program.Put(QStringLiteral("Updater.exe"));
    ASSERT_FALSE(updater.isEmpty());
    Open();
    EXPECT_EQ(started, QStringList{updater + QStringLiteral(" /autocheck /autoclose")});
}

TEST_F(MainDlgFixture, AnEndOfTheSessionDuringTheFirstAboutBoxOpensNothingMore)
{
    const QString startup = root.filePath(QStringLiteral("holiday.mp4"));
    app.SetStartupFile(startup);
    app.Settings().RunningCounter = 1;
    // The logout comes while the box is open; the shutdown timer ends the box.
    SetAboutBoxRunner([this](QWidget*) {
        ++aboutBoxes;
        dlg->CloseOnRequest();
        return 1;
    });
    Open();
    EXPECT_EQ(aboutBoxes, 1);
    // The startup file is never handed to the page once the close has begun.
    EXPECT_EQ(Page().Count(QStringLiteral("OpenFile ") + startup), 0);
    timers.Advance(100);
    EXPECT_TRUE(Ended());

    // An ordinary first start opens the command line's file after the box.
    app.SetClosing(false);
    SetAboutBoxRunner([this](QWidget*) { return ++aboutBoxes; });
    Open();
    EXPECT_EQ(Page().Count(QStringLiteral("OpenFile ") + startup), 1);
}

TEST_F(MainDlgFixture, AFileOnTheCommandLineThatCannotBeOpenedSaysSo)
{
    const QString startup = root.filePath(QStringLiteral("song.mp3"));
    app.SetStartupFile(startup);
    app.Settings().RunningCounter = 2;
    // A static shared by every fake page; the scope guard puts 0 back even when an assertion below
    // fails, so later tests open files normally.
    CFakeConverterPage::s_openResult = -1;
    const auto restore = qScopeGuard([] { CFakeConverterPage::s_openResult = 0; });
    Open();
    EXPECT_EQ(Page().Count(QStringLiteral("OpenFile ") + startup), 1);
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + startup);
}

TEST_F(MainDlgFixture, EnterAndEscapeNeverClose)
{
    Open();
    // Not even a default button of a page answers.
    auto* button = new QPushButton(QStringLiteral("Go"), &Page());
    button->setDefault(true);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    QTest::keyClick(dlg.get(), Qt::Key_Enter);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(app.IsClosing());
    EXPECT_FALSE(dlg->IsShutdownTimerRunning());
    // A close request goes through the close sequence instead of ending at once.
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->IsShutdownTimerRunning());
}

TEST_F(MainDlgFixture, IdleCloseStopsEverythingAndSavesBeforeItEnds)
{
    Open();
    dlg->Downloader()->AddTask(MakeTask(QStringLiteral("https://example.org/a"), WebTaskState::Waiting));
    dlg->Parts().ribbon->SetMinimized(true);
    dlg->OnCommand(57665);
    // Only a waiting download and no run: nothing to ask, so the close begins at once.
    EXPECT_TRUE(boxes.m_shown.isEmpty());
    EXPECT_TRUE(dlg->IsClosingDown());
    EXPECT_FALSE(dlg->IsConverting());
    EXPECT_TRUE(app.IsClosing());
    // Polling stops and the downloader is emptied straight away, while the window itself ends only
    // on the next timer tick.
    EXPECT_FALSE(dlg->DrivePoller().IsRunning());
    EXPECT_EQ(dlg->Downloader()->RowCount(), 0);
    EXPECT_FALSE(Ended());

    timers.Advance(100);
    EXPECT_TRUE(Ended());
    EXPECT_FALSE(dlg->IsFileCheckTimerRunning());
    EXPECT_FALSE(dlg->IsShutdownTimerRunning());
    // The ribbon is shown again on the way out while the saved value keeps 1, so a later start can
    // restore it minimised.
    EXPECT_FALSE(dlg->Parts().ribbon->IsMinimized());
    EXPECT_EQ(registry.Get(RegistryRoot::CurrentUser, kProgramKey, QStringLiteral("MinimizedRibbon")), QVariant(1));
    EXPECT_TRUE(registry.Get(RegistryRoot::CurrentUser, kProgramKey + QStringLiteral("\\CMainDlg"), QStringLiteral("WindowPlacement"))
                    .has_value());

    // A second close while closing is ignored.
    dlg->OnExit();
    EXPECT_TRUE(boxes.m_shown.isEmpty());
}

TEST_F(MainDlgFixture, ClosingDuringARunAsksAndWaitsForTheRunToEnd)
{
    Open();
    // No: nothing changes.
    SetConverting(true);
    boxes.Answer(IDNO);
    dlg->OnClose();
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content, QStringLiteral("Conversion isn't complete! Are you sure you want to stop it?"));
    EXPECT_EQ(boxes.m_shown[0].title, QStringLiteral("Confirmation"));
    EXPECT_EQ(boxes.m_shown[0].flags, 0x306u);
    EXPECT_TRUE(dlg->IsConverting());
    EXPECT_FALSE(dlg->IsClosingDown());
    EXPECT_FALSE(dlg->IsShutdownTimerRunning());
    EXPECT_TRUE(dlg->DrivePoller().IsRunning());
    EXPECT_EQ(dlg->ProgramState().Run(), RunState::Running);

    // Yes: each tick asks the run to stop until it has ended.
    boxes.Answer(IDYES);
    dlg->OnClose();
    EXPECT_TRUE(dlg->IsConverting());
    EXPECT_TRUE(dlg->IsClosingDown());
    timers.Advance(100);
    EXPECT_TRUE(dlg->ProgramState().IsStopping());
    timers.Advance(100);
    EXPECT_TRUE(dlg->ProgramState().IsStopping());
    EXPECT_FALSE(Ended());
    // Once the run has ended, the next tick ends the window.
    SetConverting(false);
    timers.Advance(100);
    EXPECT_TRUE(Ended());
}

// The session ends while the user is asked whether to stop the run: nobody
// is there to answer, and the request answers the question yes.
TEST_F(MainDlgFixture, AnEndAskedWhileTheCloseQuestionIsOpenAnswersIt)
{
    Open();
    SetConverting(true);
    // The request comes while the question is open; the close waits for the box and then goes
    // ahead although the box answered No.
    boxes.m_responder = [this](const MessageBoxRequest&) {
        dlg->CloseOnRequest();
        EXPECT_FALSE(dlg->IsClosingDown()) << "the close waits for the question";
        return MessageBoxAnswer{IDNO, false};
    };
    dlg->OnClose();
    EXPECT_EQ(boxes.m_shown.size(), 1);
    EXPECT_TRUE(dlg->IsClosingDown());
    timers.Advance(100);
    EXPECT_TRUE(dlg->ProgramState().IsStopping());
    SetConverting(false);
    timers.Advance(100);
    EXPECT_TRUE(Ended());
}

TEST_F(MainDlgFixture, RunningDownloadsAreAskedAboutOnce)
{
    Open();
    CDownloader* downloader = dlg->Downloader();
    downloader->AddTask(MakeTask(QStringLiteral("https://example.org/a"), WebTaskState::Waiting));
    downloader->AddTask(MakeTask(QStringLiteral("https://example.org/b"), WebTaskState::Downloading));
    downloader->AddTask(MakeTask(QStringLiteral("https://example.org/c"), WebTaskState::Downloading));
    // No keeps all three rows and leaves the app open.
    boxes.Answer(IDNO);
    dlg->OnClose();
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content, QStringLiteral("Downloading of video clip is taking place now.\nWould you like "
                                                       "to stop the downloading and close Download Form?"));
    EXPECT_EQ(boxes.m_shown[0].flags, 0x306u);
    EXPECT_FALSE(app.IsClosing());
    EXPECT_EQ(downloader->RowCount(), 3);

    // The close asks again; this time it goes ahead and clears the rows.
    dlg->OnClose();
    EXPECT_EQ(boxes.m_shown.size(), 2);
    EXPECT_TRUE(app.IsClosing());
    EXPECT_EQ(downloader->RowCount(), 0);
}

TEST_F(MainDlgFixture, PlacementIsSavedWithTheInformationPanelShown)
{
    // The panel starts hidden; the saved minimised ribbon is not applied because no placement has
    // been saved yet.
    app.Settings().ShowInfo = 0;
    // A saved minimised ribbon counts only together with a saved placement.
    app.Settings().MinimizedRibbon = 1;
    Open();
    EXPECT_FALSE(dlg->Parts().ribbon->IsMinimized());
    const int panel = Page().InfoPanelHeight();
    ASSERT_GT(panel, 0);
    EXPECT_TRUE(Page().IsInfoPanelHidden());
    // A little taller than the least the page needs without its panel.
    const int height = dlg->minimumHeight() + 20;
    dlg->resize(700, height);
    QApplication::processEvents();
    const int width = dlg->width();
    dlg->OnClose();
    timers.Advance(100);
    ASSERT_TRUE(Ended());
    // The window grows by the panel's height on the way out, so the placement is saved with the
    // panel shown: a height h is saved as h + panel.
    EXPECT_EQ(dlg->height(), height + panel);
    dlg.reset();

    // The next start restores that size, then hides the panel again.
    app.Settings().MinimizedRibbon = 1;
    Open();
    EXPECT_TRUE(dlg->Parts().ribbon->IsMinimized());
    // The next start restores the saved placement and hides the panel again, giving back the size
    // the user left.
    EXPECT_EQ(dlg->size(), QSize(width, height));
    Page().SetInfoPanelHidden(false);
    EXPECT_EQ(dlg->height(), height + panel);
    Page().SetInfoPanelHidden(true);
    EXPECT_EQ(dlg->height(), height);
}

// Maximised, the information panel shows and hides inside the screen; the
// window stays maximised, at the next start too, and comes back from it to
// the size the panel gives it.
TEST_F(MainDlgFixture, TheInformationPanelKeepsAMaximisedWindowMaximised)
{
    Open();
    const int panel = Page().InfoPanelHeight();
    ASSERT_GT(panel, 0);
    // A normal size just above the window's least, so the later restore can be compared against
    // it.
    dlg->resize(dlg->minimumWidth() + 20, dlg->minimumHeight() + 40);
    QApplication::processEvents();
    const QSize normal = dlg->size();
    dlg->showMaximized();
    // Maximising goes through the window system, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(WaitFor([&] { return dlg->isMaximized(); }));
    QApplication::processEvents();
    const QSize maximised = dlg->size();
    // "Hide information", "Show information", "Hide information".
    auto* button = qobject_cast<QPushButton*>(Page().Control(1136));
    ASSERT_NE(button, nullptr);
    for (const bool hidden : {true, false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(Page().IsInfoPanelHidden(), hidden);
        EXPECT_TRUE(dlg->isMaximized());
        EXPECT_EQ(dlg->size(), maximised);
    }
    dlg->OnClose();
    timers.Advance(100);
    ASSERT_TRUE(Ended());
    dlg.reset();

    Open();
    EXPECT_TRUE(dlg->isMaximized());
    EXPECT_TRUE(Page().IsInfoPanelHidden());
    dlg->showNormal();
    // The panel is hidden now, so coming back from maximised gives the normal size less the
    // panel's height.
    EXPECT_TRUE(WaitFor([&] { return dlg->size() == QSize(normal.width(), normal.height() - panel); }))
        << dlg->width() << " x " << dlg->height();
    Page().SetInfoPanelHidden(false);
    EXPECT_EQ(dlg->size(), normal);
}

TEST_F(MainDlgFixture, FirstStartIsSizedFromTheScreen)
{
    Open();
    // The expected sizes hold only for the offscreen platform's 800 x 800 screen, so elsewhere the
    // test is skipped.
    if (dlg->screen()->geometry().size() != QSize(800, 800))
        GTEST_SKIP() << "made for the offscreen screen of 800 x 800";
    // The window's own width (at least what the ribbon needs), 760 high, the panel shown.
    EXPECT_EQ(dlg->height(), 760);
    EXPECT_GE(dlg->width(), 786);
    EXPECT_EQ(app.Settings().ShowInfo, 1);
    EXPECT_FALSE(Page().IsInfoPanelHidden());
}

} // namespace
