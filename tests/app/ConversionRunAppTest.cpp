/*
 * Runs the main window's own converter page end to end on a copy of a test clip, using disk-space
 * and player factories from the test support, whose players count their calls. A file goes in
 * through OpenFile. A run is started by the page's Start/Stop or by a ribbon Convert button.
 * Message boxes are answered through the fixture's responder, which also lets a test look at the
 * window at the moment the completion box appears. The checks cover the tab the run switches to
 * and then restores, the labels and buttons after the run, the output written next to the source,
 * a double click that must start only one run, and the format group shown for each device.
 */
#include "MainDlgFixture.h"

#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonControls.h"

#include "support/FakeDiskSpace.h"
#include "support/FakeMediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/WaitFor.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/qtestmouse.h>

namespace maindlg_test {
namespace {

// The main window with the program's own converter page.
class CRealPageMainDlg final : public CMainDlg {};

// Caption of the selected ribbon tab, used to see which tab is showing during a run and after it.
QString SelectedTab(CMainDlg& window) { return window.Parts().ribbon->SelectedTab()->Caption(); }

using ConversionRunApp = MainDlgFixture;

TEST_F(ConversionRunApp, AFileOpenedOnThePageConvertsThroughItsOutputJob)
{
    CFakeDiskSpace disk;
    CFakePlayerFactory players;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(clip.isEmpty());
    const QString source = root.filePath(QStringLiteral("party.avi"));
    ASSERT_TRUE(QFile::copy(clip, source));

    // Held by pointer so the reset at the end destroys the window while the disk and player
    // factories declared above still exist.
    auto window = std::make_unique<CRealPageMainDlg>();
    window->show();
    QApplication::processEvents();
    // OpenFile returns 0 on success; the file must then be the manager's only item, and that item
    // must have an output job to run.
    ASSERT_EQ(window->OpenFile(source), 0);
    CProfileManager* manager = window->ProfileManager();
    ASSERT_EQ(manager->Items().size(), 1u);
    CMediaItem* item = MediaItemOf(manager->Items().front().get());
    ASSERT_TRUE(item && item->OutputJob());

    // The run shows itself on the Conversion tab, and puts back the tab it found.
    window->SelectRibbonTab(window->FindRibbonTab(QStringLiteral("Files")));
    QString tabAtTheEnd;
    // The completion box appears while the run is still on screen, so the responder records the
    // selected tab at that moment and answers OK so the run can finish.
    boxes.m_responder = [&](const MessageBoxRequest&) {
        tabAtTheEnd = SelectedTab(*window);
        MessageBoxAnswer answer;
        answer.button = IDOK;
        return answer;
    };
    // The checks right after this call read the finished state without waiting, so it returns only
    // once the run and its box are done.
    window->ConverterPage()->OnStartStop();
    EXPECT_EQ(tabAtTheEnd, QStringLiteral("Conversion"));
    EXPECT_EQ(SelectedTab(*window), QStringLiteral("Files"));
    const CRibbonParts& parts = window->Parts();
    // After the run both progress bars are back at 0, and the second conversion button, which
    // shows only during a run, is hidden again.
    EXPECT_EQ(parts.progressBars[0]->value(), 0);
    EXPECT_EQ(parts.progressBars[1]->value(), 0);
    EXPECT_FALSE(parts.conversionButtons[0]->isHidden());
    EXPECT_TRUE(parts.conversionButtons[1]->isHidden());
    // The count is written with two digits on each side, so one file of one reads 01/01; the
    // current file label keeps the full source path.
    EXPECT_EQ(parts.conversionLabels[0]->text(), QStringLiteral("Files count: 01/01"));
    EXPECT_EQ(parts.conversionLabels[3]->text(), QStringLiteral("Current file: ") + source);
    ASSERT_FALSE(boxes.m_shown.isEmpty());
    EXPECT_EQ(boxes.m_shown.last().content, QStringLiteral("Conversion is completed!"));
    // The output is the source name with _New and an mp4 extension, in the same folder; more than
    // 1000 bytes shows that frames were written.
    const QString output = root.filePath(QStringLiteral("party_New.mp4"));
    EXPECT_GT(QFileInfo(output).size(), 1000);
    EXPECT_FALSE(window->IsConverting());
    // The run's frames went through a player.
    int shown = 0;
    // Summed over every player made, more than one ShowSample call shows the run passed its frames
    // through a player.
    for (const auto& player : players.m_made)
        shown += player->CountCalls(QStringLiteral("ShowSample"));
    EXPECT_GT(shown, 1);
    window.reset();
}

// A double click on Start conversion, or on Convert of another tab, starts
// one run and lets it finish: the second press lands on the same button
// before the run has begun, or on Stop, which has taken its place, once it has.
TEST_F(ConversionRunApp, ADoubleClickThatStartsARunConvertsTheListOnce)
{
    CFakeDiskSpace disk;
    CFakePlayerFactory players;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(clip.isEmpty());
    const QString source = root.filePath(QStringLiteral("party.avi"));
    ASSERT_TRUE(QFile::copy(clip, source));
    const QString output = root.filePath(QStringLiteral("party_New.mp4"));

    CRealPageMainDlg window;
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.OpenFile(source), 0);
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    QPoint at;
    QPointF global;
    // The window system's own timestamps, so that the two clicks make one double click.
    int timestamp = 50000000;
    // Feeds raw mouse events through the window handle so that Qt's own double-click detection
    // applies; the held-button state is LeftButton only on the press.
    const auto press = [&](QEvent::Type type, int ms) {
        qt_handleMouseEvent(handle, QPointF(at), global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::LeftButton, type, Qt::NoModifier, timestamp + ms);
    };
    // A press and its release 20 ms later; two of these 150 ms apart make one double click.
    const auto click = [&](int ms) {
        press(QEvent::MouseButtonPress, ms);
        press(QEvent::MouseButtonRelease, ms + 20);
    };

    struct Case {
        const char* what;
        const char* tab;
        bool secondDuringTheRun;
    };
    const Case cases[] = {
        {"second press on Start", "Conversion", false},
        {"second press on Stop", "Conversion", true},
        {"second press on Convert of the Files tab", "Files", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool secondDuringTheRun = c.secondDuringTheRun;
        window.SelectRibbonTab(window.FindRibbonTab(QString::fromLatin1(c.tab)));
        QApplication::processEvents();
        QWidget* button = nullptr;
        // Controls for one command can sit on several tabs, and only the one on the selected tab
        // is visible.
        for (QWidget* control : window.Parts().ribbon->FindControls(
                 c.tab == QLatin1String("Files") ? cmd::kConvertFiles : cmd::kStartConversion)) {
            if (control->isVisible())
                button = control;
        }
        ASSERT_NE(button, nullptr);
        // The button's centre, in window and in screen coordinates, used by every click of this
        // case.
        at = button->mapTo(&window, button->rect().center());
        global = window.mapToGlobal(QPointF(at));
        QFile::remove(output);
        boxes.m_shown.clear();
        boxes.m_responder = [](const MessageBoxRequest&) {
            MessageBoxAnswer answer;
            answer.button = IDOK;
            return answer;
        };
        timestamp += 1000000;
        // When the second press comes before the run, it counts as given already; otherwise the
        // timer gives it once the run shows.
        bool secondGiven = !secondDuringTheRun;
        bool ran = false;
        QTimer during;
        // A zero-interval timer checks between events. Once the window is converting it notes that
        // a run happened and, in the Stop case, clicks again at the same spot, where Stop has now
        // taken the place of Start.
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (!window.IsConverting())
                return;
            ran = true;
            if (secondGiven)
                return;
            secondGiven = true;
            ASSERT_TRUE(window.Parts().conversionButtons[1]->isVisible());
            click(150);
        });
        during.start(0);
        // Without a press during the run, both presses go out at once, 150 ms apart, before the
        // run starts.
        click(0);
        if (!secondDuringTheRun)
            click(150);
        // Waits until a run has been seen and has ended.
        ASSERT_TRUE(WaitFor([&] { return ran && !window.IsConverting(); }));
        during.stop();
        EXPECT_TRUE(secondGiven);
        // Events still queued are handled first, so a second run set off by the double click would
        // show up in the next check.
        QApplication::processEvents();
        EXPECT_FALSE(window.IsConverting()) << "no second run";
        QStringList shown;
        for (const auto& box : boxes.m_shown)
            shown << box.content;
        // Exactly one completion box means exactly one run; a second run would add a second box.
        EXPECT_EQ(shown, QStringList{QStringLiteral("Conversion is completed!")});
        EXPECT_GT(QFileInfo(output).size(), 1000);
    }
}

// The ribbon has a format group for the gallery's device only.
TEST_F(ConversionRunApp, TheFormatsTabOffersTheFormatsOfTheChosenDevice)
{
    CRealPageMainDlg window;
    window.show();
    QApplication::processEvents();
    // The third format group belongs to one device; it must be hidden for device 7 and shown for
    // device 2.
    CRibbonGroup* group = window.Parts().formatGroups[2];
    ASSERT_NE(group, nullptr);
    for (const int device : {7, 2}) {
        window.ProfileManager()->SetDevice(device);
        // OnDeviceChanged reads the device already set in the manager, so it is called second.
        window.ConverterPage()->OnDeviceChanged();
        EXPECT_EQ(group->isHidden(), device != 2) << device;
    }
}

} // namespace
} // namespace maindlg_test
