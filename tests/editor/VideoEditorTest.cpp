#include "conversion/ConversionCallback.h"
#include "conversion/OutputName.h"
#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "controls/ResourceImage.h"
#include "controls/Volume.h"
#include "controls/SliderEx2.h"
#include "conversion/OutputJob.h"
#include "editor/EditorPages.h"
#include "editor/MarkerTrack.h"
#include "editor/ScreenShotManager.h"
#include "editor/TimeLineGeometry.h"
#include "editor/VideoEditor.h"
#include "framework/Formatting.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "player/AudioOutput.h"
#include "profiles/EditorFixture.h"
#include "support/CountingApp.h"
#include "support/FakeDiskSpace.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMediaPlayer.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/SoundServer.h"
#include "support/VideoPaneChecks.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

#include <sched.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {


using Ranges = std::vector<std::pair<double, double>>;

Ranges RangesOf(const std::vector<COutputJob::TimeRange>& list)
{
    Ranges out;
    for (const auto& r : list)
        out.emplace_back(std::round(r.start), std::round(r.end));
    return out;
}

// The application's settings for the tests that keep them.
// A profile manager holding one opened clip as its current item, and an
// editor over it.
class VideoEditorTest : public EditorFixture {
protected:
    VideoEditorTest() { m_manager->SetOutputNaming(&COutputName::Instance()); }
    void Open(const char* clip)
    {
        InstallOutputJobServices();
        auto item = std::make_unique<CMediaItem>(m_manager.get());
        ASSERT_EQ(item->Open(false, Clip(clip)), 0);
        m_item = item.get();
        m_manager->Items().push_back(std::make_unique<CMediaItemEntry>(std::move(item)));
        m_manager->SelectItem(0);
        ASSERT_NE(m_item->OutputJob(), nullptr);
    }
    ~VideoEditorTest() override
    {
        m_editor.reset();
        m_manager->DeleteMediaItems();
    }
    CVideoEditor& MakeEditor()
    {
        m_editor = std::make_unique<CVideoEditor>();
        m_editor->SetProfileManager(m_manager.get());
        m_editor->OnInitDialog();
        return *m_editor;
    }
    // The start of most tests: the clip as the current item and an editor
    // over it whose player is a fake (the same factory for the whole test).
    CVideoEditor& OpenEditor(const char* clip = "long.mp4")
    {
        if (!m_players)
            m_players = std::make_unique<CFakePlayerFactory>();
        Open(clip);
        return MakeEditor();
    }
    // The fake player of the editor made last.
    std::shared_ptr<CFakeMediaPlayer> LastPlayer() const { return m_players->Last(); }
    // Shown and active, so that keys reach it as a user's do.
    static bool ShowActive(CVideoEditor& editor)
    {
        editor.show();
        editor.activateWindow();
        return QTest::qWaitForWindowActive(&editor);
    }
    // Zones at edited 2..4 and then 1..3, markers at 0.5, 3 and 5 s.
    void Edit(CVideoEditor& editor)
    {
        CTimeLine& t = editor.TimeLine();
        t.SetSelection(2.0, 4.0);
        editor.OnCommand(1263);
        t.SetSelection(1.0, 3.0);
        editor.OnCommand(1263);
        for (const double at : {0.5, 3.0, 5.0}) {
            t.SetSelection(at, at);
            editor.OnCommand(1136);
        }
    }

    // A fresh editor, shown, over a clip with a zone cut from edited 3 to 5 s
    // and markers at 1.5 and 6 s.
    CVideoEditor& ShowMarks()
    {
        m_editor.reset();
        m_manager->DeleteMediaItems();
        CVideoEditor& editor = OpenEditor();
        CTimeLine& t = editor.TimeLine();
        t.SetSelection(3.0, 5.0);
        editor.OnCommand(1263);
        for (const double at : {1.5, 6.0}) {
            t.SetSelection(at, at);
            editor.OnCommand(1136);
        }
        editor.show();
        return editor;
    }
    // Where the mark of an edited time shows in the timeline's marker strip.
    QPoint MarkAt(double time) const
    {
        return {timeline::kContentLeft + m_editor->TimeLine().TimeToPixel(time), 4};
    }

    CMediaItem* m_item = nullptr;
    std::unique_ptr<CFakePlayerFactory> m_players;
    std::unique_ptr<CVideoEditor> m_editor;
};

// A double click as the toolkit delivers it: press, release, press, the double
// click and a release, the hand moving a little before it lets go.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(widget, at + QPoint(4, 0));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at + QPoint(4, 0));
}

QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

TEST_F(VideoEditorTest, OpensTheJobCuedPausedWithTheClipOnTheTimeline)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->CallsStartingWith(QStringLiteral("SetSource")).size(), 1);
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Run(-1)"));
    EXPECT_EQ(editor.TimeLine().GetClipCount(), 1);
    EXPECT_EQ(m_item->ClipId(), editor.TimeLine().GetClip(0)->Id());
    EXPECT_GT(editor.Duration(), 9000.0);
    EXPECT_NEAR(editor.OutputFrameRate(), 30000.0 / 1001.0, 1e-6);
    const CVideoTrackInfo& track = *m_item->VideoTracks()[0];
    EXPECT_EQ(track.m_frameCount, static_cast<int>(editor.OutputFrameRate() * track.m_duration * 0.001));
    EXPECT_EQ(editor.PaneText(1), Text(21150) + QStringLiteral(": 00:00:00.000"));
}

TEST_F(VideoEditorTest, ApplyAndCancelHandBackTheSameZonesCutsAndMarkers)
{
    std::vector<std::tuple<Ranges, Ranges, std::vector<double>>> written;
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply);
        m_manager->DeleteMediaItems();
        CVideoEditor& editor = OpenEditor();
        Edit(editor);
        EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
        EXPECT_EQ(editor.DelZonesPage()->List()->item(0)->text(), QStringLiteral("00:00:01.000 - 00:00:05.000"));
        if (apply)
            editor.OnCommand(1150);
        else
            editor.Cancel();
        EXPECT_EQ(editor.result(), apply ? IDOK : IDCANCEL);
        EXPECT_EQ(editor.Player(), nullptr);
        EXPECT_EQ(LastPlayer()->SinkCount(), 0);
        EXPECT_GE(LastPlayer()->CountCalls(QStringLiteral("Stop")), 1);
        COutputJob& job = *m_item->OutputJob();
        written.emplace_back(RangesOf(job.Zones()), RangesOf(job.CutRegions()), job.EditedMarkers());
        EXPECT_EQ(RangesOf(job.Zones()), (Ranges{{2000, 4000}, {1000, 5000}}));
        EXPECT_EQ(RangesOf(job.CutRegions()), (Ranges{{1000, 5000}}));
        ASSERT_EQ(job.SourceMarkers().size(), 3u);
        EXPECT_NEAR(job.SourceMarkers()[1], 7000.0, 1.0); // edited 3 s lies after 4 s of cut
        EXPECT_NEAR(job.EditedMarkers()[2], 5000.0, 1.0);
    }
    EXPECT_EQ(written[0], written[1]);
}

TEST_F(VideoEditorTest, ReopeningRestoresZonesAndMarkersAtTheirSourceTimes)
{
    Edit(OpenEditor());
    m_editor->OnApply();
    CVideoEditor& again = MakeEditor();
    CTimeLine& t = again.TimeLine();
    ASSERT_EQ(t.GetDeleteZoneCount(), 2);
    EXPECT_EQ(t.GetCutRegionCount(), 1);
    ASSERT_EQ(t.GetMarkerCount(), 3);
    EXPECT_NEAR(t.GetMarkerTime(t.GetMarkerId(1)), 3.0, 1e-3);
    EXPECT_EQ(again.MarkersPage()->List()->count(), 3);
}

TEST_F(VideoEditorTest, PlayingLocksTheEditingControlsUntilPaused)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    editor.TimeLine().SetSelection(1.0, 2.0);
    editor.OnCommand(1023);
    player->m_state = kPlayerPlaying;
    EXPECT_EQ(player->CallsStartingWith(QStringLiteral("Seek")).value(0), QStringLiteral("Seek(1000)"));
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Run(0)"));
    for (const int id : {1263, 1264, 1154, 1289, 1290})
        EXPECT_FALSE(editor.Button(id)->isEnabled()) << id;
    EXPECT_FALSE(editor.DelZonesPage()->isEnabled());
    EXPECT_TRUE(editor.Button(1136)->isEnabled());
    editor.OnCommand(kCmdCutRegion); // ignored while playing
    EXPECT_EQ(editor.TimeLine().GetDeleteZoneCount(), 0);
    editor.OnCommand(kCmdFrameForward); // so are moves
    EXPECT_DOUBLE_EQ(editor.TimeLine().GetSelectionStart(), 1.0);

    editor.OnCommand(1023);
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Pause"));
    player->m_state = kPlayerPaused;
    player->Fire(kDispIdPlayerStateChanged);
    for (const int id : {1263, 1264, 1154, 1289})
        EXPECT_TRUE(editor.Button(id)->isEnabled()) << id;
    EXPECT_FALSE(editor.Button(1290)->isEnabled()); // no pending start
}

// A pause puts the cursor where the player stopped, and the end of the media
// puts it at the end: every pane of the status bar then reads that time,
// also on a clip too short for a single tick.
TEST_F(VideoEditorTest, PauseAndTheEndShowTheCursorInEveryPane)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    CTimeLine& t = editor.TimeLine();
    const auto panesRead = [&](int ms) {
        const QString time = QStringLiteral(": ") + FormatTimecode(ms);
        return editor.PaneText(1) == Text(21150) + time && editor.PaneText(2) == Text(21151) + time &&
               editor.PaneText(3) == Text(21152) + time;
    };

    editor.OnCommand(1023);
    player->m_state = kPlayerPlaying;
    player->m_position = 2634.0;
    editor.OnPlayerEvent(0, 0); // a tick moves the position only
    EXPECT_EQ(editor.PaneText(2), Text(21151) + QStringLiteral(": ") + FormatTimecode(0));
    editor.OnCommand(1023);
    player->m_state = kPlayerPaused;
    player->Fire(kDispIdPlayerStateChanged);
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 2.634);
    EXPECT_TRUE(panesRead(2634)) << editor.PaneText(1).toStdString() << " | " << editor.PaneText(2).toStdString();

    editor.OnCommand(1023);
    player->m_state = kPlayerPlaying;
    for (const int id : {1263, 1264, 1154, 1289})
        ASSERT_FALSE(editor.Button(id)->isEnabled()) << id;
    player->m_state = kPlayerStopped;
    player->Fire(kDispIdPlayerEndOfMedia);
    const double end = editor.Duration();
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), end * 0.001);
    EXPECT_DOUBLE_EQ(t.GetSelectionEnd(), end * 0.001);
    int low = 0;
    int high = 0;
    editor.SeekSlider()->GetRange(low, high);
    EXPECT_EQ(editor.SeekSlider()->GetPos(), high);
    EXPECT_TRUE(panesRead(static_cast<int>(end))) << editor.PaneText(1).toStdString();
    for (const int id : {1263, 1264, 1154, 1289})
        EXPECT_TRUE(editor.Button(id)->isEnabled()) << id;
    EXPECT_TRUE(t.IsSelectionEditingEnabled());
}

TEST_F(VideoEditorTest, MovesKeepTheSelectionLengthWithinTheVideo)
{
    CVideoEditor& editor = OpenEditor();
    CTimeLine& t = editor.TimeLine();
    const double d = editor.Duration() * 0.001;
    const double f = 1.0 / editor.StepRate();
    struct Case {
        double s, e;
        int command;
        double ws, we;
    };
    const Case cases[] = {
        {1.0, 1.0, kCmdFrameForward, 1.0 + f, 1.0 + f},
        {1.0, 2.0, kCmdSecondForward, 2.0, 3.0},
        {1.0, 2.0, kCmdGoToEnd, d - 1.0, d},
        {1.0, 2.0, kCmdGoToStart, 0.0, 1.0},
        {0.5, 2.0, kCmdSecondBack, 0.0, 1.5},
        {1.0, 2.0, kCmdEndFrameLater, 1.0, 2.0 + f},
        {1.0, 2.0, kCmdStartSecondEarlier, 0.0, 2.0},
        {1.0, 2.0, kCmdEndToEnd, 1.0, d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        t.SetSelection(c.s, c.e);
        editor.OnCommand(c.command);
        EXPECT_NEAR(t.GetSelectionStart(), c.ws, 1e-3);
        EXPECT_NEAR(t.GetSelectionEnd(), c.we, 1e-3);
    }
    EXPECT_EQ(editor.PaneText(3), Text(21152) + QStringLiteral(": ") +
                                      FormatTimecode(static_cast<int>(t.GetSelectionEnd() * 1000.0)));
}

TEST_F(VideoEditorTest, EdgeDragsSeekOnlyWhenTheDeferredSeekFires)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    const int seeks = player->CallsStartingWith(QStringLiteral("Seek")).size();
    editor.OnSelectionEndChanged(2.0);
    editor.OnSelectionEndChanged(2.5);
    EXPECT_TRUE(editor.IsDeferredSeekRunning());
    EXPECT_EQ(player->CallsStartingWith(QStringLiteral("Seek")).size(), seeks);
    editor.OnTimer(kTimerDeferredSeek);
    EXPECT_EQ(player->CallsStartingWith(QStringLiteral("Seek")).size(), seeks + 1);
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Seek(2500)"));
    EXPECT_FALSE(editor.IsDeferredSeekRunning());
    // A click seeks at once and drops a pending deferred seek.
    editor.OnSelectionStartChanged(1.0);
    editor.OnCursorChanged(3.0);
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Seek(3000)"));
    EXPECT_DOUBLE_EQ(editor.PendingSeek(), -1.0);
}

// A cut or a restore moves the times after it and seeks the player to the
// cursor itself, and playing starts at the selection's start: an edge's seek
// still waiting (a shift-click just before) would move the player elsewhere.
TEST_F(VideoEditorTest, ACutARestoreOrPlayDropsAnEdgesWaitingSeek)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    CTimeLine& t = editor.TimeLine();
    for (const int command : {1263, 1264, 1023}) {
        SCOPED_TRACE(command);
        t.SetSelection(2.0, 4.0);
        editor.OnSelectionEndChanged(4.0);
        editor.OnCommand(command);
        EXPECT_FALSE(editor.IsDeferredSeekRunning());
        const QStringList seeks = player->CallsStartingWith(QStringLiteral("Seek"));
        EXPECT_EQ(seeks.back(), QStringLiteral("Seek(2000)"));
        editor.OnTimer(kTimerDeferredSeek);
        EXPECT_EQ(player->CallsStartingWith(QStringLiteral("Seek")), seeks);
    }
}

TEST_F(VideoEditorTest, PressingAMarkBringsUpItsPageWithTheMarkSelected)
{
    CVideoEditor& editor = ShowMarks();
    CTimeLine& t = editor.TimeLine();
    QWidget* const pages[2] = {editor.DelZonesPage(), editor.MarkersPage()};
    const QListWidget* const lists[2] = {editor.DelZonesPage()->List(), editor.MarkersPage()->List()};
    const struct {
        const char* name;
        double at;
        int page; // -1: the page shown stays
        const char* row;
    } cases[] = {
        {"marker", 1.5, 1, "Marker at - 00:00:01.500"},
        {"last marker", 6.0, 1, "Marker at - 00:00:06.000"},
        {"cut mark", 3.0, 0, "00:00:03.000 - 00:00:05.000"},
        {"strip off the marks", 8.0, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.SelectMarker(-1);
        t.SelectDeleteZone(-1);
        editor.DelZonesPage()->RefreshList();
        const int other = c.page == 0 ? 1 : 0;
        editor.Tabs()->setCurrentIndex(other);
        QTest::mousePress(&t, Qt::LeftButton, Qt::NoModifier, MarkAt(c.at));
        if (c.page < 0) {
            EXPECT_EQ(editor.Tabs()->currentIndex(), other);
            EXPECT_EQ(lists[0]->currentItem(), nullptr);
            EXPECT_EQ(lists[1]->currentItem(), nullptr);
        } else {
            EXPECT_EQ(editor.Tabs()->currentIndex(), c.page);
            EXPECT_TRUE(pages[c.page]->isVisible());
            ASSERT_NE(lists[c.page]->currentItem(), nullptr);
            EXPECT_EQ(lists[c.page]->currentItem()->text(), QString::fromLatin1(c.row));
        }
        QTest::mouseRelease(&t, Qt::LeftButton, Qt::NoModifier, MarkAt(c.at));
    }
}

// Times in seconds seldom make whole milliseconds exactly; the panes and the
// pages read the nearest one (2.3 s is 2.300, not 2.299).
TEST_F(VideoEditorTest, PanesAndPagesShowTimesToTheNearestMillisecond)
{
    CVideoEditor& editor = OpenEditor();
    CTimeLine& t = editor.TimeLine();
    const struct {
        double at;
        const char* shown;
    } cases[] = {
        {2.3, "00:00:02.300"},
        {4.35, "00:00:04.350"},
        {1.0006, "00:00:01.001"},
        {6.0004, "00:00:06.000"},
        {0.0, "00:00:00.000"},
    };
    QStringList markers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const QString shown = QString::fromLatin1(c.shown);
        t.SetSelection(c.at, c.at);
        editor.OnCursorChanged(c.at); // as a click on the ruler reports it
        EXPECT_EQ(editor.PaneText(1), Text(21150) + QStringLiteral(": ") + shown);
        EXPECT_EQ(editor.PaneText(2), Text(21151) + QStringLiteral(": ") + shown);
        EXPECT_EQ(editor.PaneText(3), Text(21152) + QStringLiteral(": ") + shown);
        editor.OnCommand(1136);
        markers << QStringLiteral("Marker at - ") + shown;
    }
    EXPECT_EQ(Rows(editor.MarkersPage()->List()), markers);
    t.SetSelection(2.3, 4.35);
    editor.OnCommand(1263);
    EXPECT_EQ(Rows(editor.DelZonesPage()->List()), QStringList{QStringLiteral("00:00:02.300 - 00:00:04.350")});
}

// The side pages' own buttons and rows, clicked: zones added, picked and
// removed one by one and all together; markers likewise, two for a selection.
TEST_F(VideoEditorTest, TheSidePagesButtonsAndRowsClicked)
{
    CVideoEditor& editor = OpenEditor();
    editor.resize(900, 660);
    editor.show();
    QCoreApplication::processEvents();
    CTimeLine& t = editor.TimeLine();
    const auto clickRow = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    };

    CDelZonesManager& zones = *editor.DelZonesPage();
    QTabBar* tabs = editor.Tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_TRUE(zones.isVisible());
    QTest::mouseClick(zones.Button(1042), Qt::LeftButton); // no selection: nothing
    EXPECT_EQ(zones.List()->count(), 0);
    t.SetSelection(2.0, 4.5);
    QTest::mouseClick(zones.Button(1042), Qt::LeftButton);
    EXPECT_EQ(Rows(zones.List()), QStringList{QStringLiteral("00:00:02.000 - 00:00:04.500")});
    EXPECT_EQ(t.GetSelectionStart(), 2.0);
    EXPECT_EQ(t.GetSelectionEnd(), 2.0);
    EXPECT_NEAR(editor.Duration(), 10000.0 - 2500.0, 100.0);
    t.SetSelection(5.0, 6.0);
    QTest::mouseClick(zones.Button(1042), Qt::LeftButton);
    ASSERT_EQ(zones.List()->count(), 2);
    clickRow(zones.List(), 0);
    EXPECT_EQ(t.GetSelectedDeleteZone(), zones.List()->item(0)->data(Qt::UserRole).toInt());
    QTest::mouseClick(zones.Button(1043), Qt::LeftButton);
    EXPECT_EQ(Rows(zones.List()), QStringList{QStringLiteral("00:00:07.500 - 00:00:08.500")});
    EXPECT_EQ(m_item->OutputJob()->CutRegions().size(), 1u);
    QTest::mouseClick(zones.Button(1045), Qt::LeftButton);
    EXPECT_EQ(zones.List()->count(), 0);
    EXPECT_TRUE(m_item->OutputJob()->CutRegions().empty());

    CMarkersManager& markers = *editor.MarkersPage();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    ASSERT_TRUE(markers.isVisible());
    t.SetSelection(1.0, 2.0);
    QTest::mouseClick(markers.Button(1136), Qt::LeftButton);
    t.SetSelection(3.0, 3.0);
    QTest::mouseClick(markers.Button(1136), Qt::LeftButton);
    EXPECT_EQ(Rows(markers.List()), (QStringList{QStringLiteral("Marker at - 00:00:01.000"),
                                                 QStringLiteral("Marker at - 00:00:02.000"),
                                                 QStringLiteral("Marker at - 00:00:03.000")}));
    clickRow(markers.List(), 1);
    EXPECT_EQ(t.GetSelectedMarker(), markers.List()->item(1)->data(Qt::UserRole).toInt());
    QTest::mouseClick(markers.Button(1288), Qt::LeftButton);
    EXPECT_EQ(Rows(markers.List()), (QStringList{QStringLiteral("Marker at - 00:00:01.000"),
                                                 QStringLiteral("Marker at - 00:00:03.000")}));
    QTest::mouseClick(markers.Button(1301), Qt::LeftButton);
    EXPECT_EQ(markers.List()->count(), 0);
    EXPECT_EQ(t.GetMarkerCount(), 0);
}

TEST_F(VideoEditorTest, DraggingAMarkerShowsItsNewTimeOnTheMarkersPage)
{
    CVideoEditor& editor = ShowMarks();
    CTimeLine& t = editor.TimeLine();
    const int marker = t.GetMarkerId(0);
    QTest::mousePress(&t, Qt::LeftButton, Qt::NoModifier, MarkAt(1.5));
    QTest::mouseMove(&t, MarkAt(2.5));
    // Another page came up meanwhile; the end of the drag brings the markers back.
    editor.Tabs()->setCurrentIndex(0);
    QTest::mouseRelease(&t, Qt::LeftButton, Qt::NoModifier, MarkAt(2.5));
    const double moved = t.GetMarkerTime(marker);
    EXPECT_NEAR(moved, 2.5, 0.05);
    EXPECT_EQ(editor.Tabs()->currentIndex(), 1);
    EXPECT_TRUE(editor.MarkersPage()->isVisible());
    const QListWidget* list = editor.MarkersPage()->List();
    EXPECT_EQ(Rows(list), QStringList({QStringLiteral("Marker at - ") + FormatTimecode(int(std::llround(moved * 1000.0))),
                                       QStringLiteral("Marker at - 00:00:06.000")}));
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(VideoEditorTest, ADoubleClickDeletesAMarkerAlwaysAndRestoresAZoneOnlyWhenNotPlaying)
{
    const struct {
        const char* name;
        double at;
        bool playing;
        int markers;
        int zones;
        int page; // -1: the page shown stays
    } cases[] = {
        {"marker", 1.5, false, 1, 1, 1},
        {"marker while playing", 1.5, true, 1, 1, 1},
        {"cut mark", 3.0, false, 2, 0, 0},
        {"cut mark while playing", 3.0, true, 2, 1, 0},
        {"strip off the marks", 8.0, false, 2, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVideoEditor& editor = ShowMarks();
        CTimeLine& t = editor.TimeLine();
        if (c.playing) {
            editor.OnCommand(1023);
            LastPlayer()->m_state = kPlayerPlaying;
        }
        const int other = c.page == 0 ? 1 : 0;
        editor.Tabs()->setCurrentIndex(other);
        DoubleClick(&t, MarkAt(c.at));

        EXPECT_EQ(t.GetMarkerCount(), c.markers);
        EXPECT_EQ(editor.MarkersPage()->List()->count(), c.markers);
        EXPECT_EQ(t.GetDeleteZoneCount(), c.zones);
        EXPECT_EQ(editor.DelZonesPage()->List()->count(), c.zones);
        EXPECT_EQ(m_item->OutputJob()->CutRegions().size(), static_cast<size_t>(c.zones));
        EXPECT_EQ(editor.Tabs()->currentIndex(), c.page < 0 ? other : c.page);
        EXPECT_TRUE(editor.Tabs()->currentWidget()->isVisible());
        if (c.markers == 1) {
            // The other marker stays where it was, though the hand moved before letting go.
            EXPECT_EQ(t.GetMarkerTime(t.GetMarkerId(0)), 6.0);
        }
        if (c.zones == 0) {
            // The restored span becomes the selection.
            EXPECT_NEAR(t.GetSelectionStart(), 3.0, 1e-9);
            EXPECT_NEAR(t.GetSelectionEnd(), 5.0, 1e-9);
        }
    }
}

// "Delete marker" takes the marker shown selected: one that a cut has hidden
// is never selected, neither when the cut hides it nor when the marker after
// it is deleted, and comes back when the cut is restored.
TEST_F(VideoEditorTest, DeleteMarkerKeepsAMarkerHiddenByACut)
{
    CVideoEditor& editor = OpenEditor();
    CTimeLine& t = editor.TimeLine();
    t.SetSelection(3.0, 3.0);
    editor.OnCommand(1136);
    t.SetSelection(2.0, 4.0);
    editor.OnCommand(1263);
    EXPECT_EQ(editor.MarkersPage()->List()->count(), 0);
    editor.OnCommand(1288);
    EXPECT_EQ(t.GetMarkerCount(), 1);
    t.SetSelection(5.0, 5.0);
    editor.OnCommand(1136);
    editor.OnCommand(1288);
    EXPECT_EQ(t.GetSelectedMarker(), -1);
    editor.OnCommand(1288);
    EXPECT_EQ(t.GetMarkerCount(), 1);
    editor.OnCommand(1264);
    EXPECT_EQ(Rows(editor.MarkersPage()->List()), QStringList{QStringLiteral("Marker at - 00:00:03.000")});
}

// A cut that a wider cut covers has no row and no mark of its own, so it is
// never the one "Restore region" takes after its neighbour is restored.
TEST_F(VideoEditorTest, RestoreRegionLeavesACutHiddenByAWiderOne)
{
    CVideoEditor& editor = OpenEditor();
    CTimeLine& t = editor.TimeLine();
    t.SetSelection(6.0, 7.0);
    editor.OnCommand(1263);
    const int separate = t.GetSelectedDeleteZone();
    t.SetSelection(2.0, 4.0);
    editor.OnCommand(1263);
    t.SetSelection(1.0, 3.0); // 1 to 5 of the source, over the cut at 2 to 4
    editor.OnCommand(1263);
    const int wide = t.GetSelectedDeleteZone();
    ASSERT_EQ(Rows(editor.DelZonesPage()->List()),
              (QStringList{QStringLiteral("00:00:06.000 - 00:00:07.000"), QStringLiteral("00:00:01.000 - 00:00:05.000")}));

    t.SelectDeleteZone(separate);
    editor.OnCommand(1264);
    EXPECT_EQ(t.GetSelectedDeleteZone(), -1);
    editor.OnCommand(1264);
    EXPECT_EQ(t.GetDeleteZoneCount(), 2);
    t.SelectDeleteZone(wide);
    editor.OnCommand(1264);
    EXPECT_EQ(Rows(editor.DelZonesPage()->List()), QStringList{QStringLiteral("00:00:02.000 - 00:00:04.000")});
}

TEST_F(VideoEditorTest, ToolTipsComeFromTheTable)
{
    CVideoEditor& editor = OpenEditor();
    EXPECT_TRUE(editor.ToolTipFor(1023).contains(Text(21164)));
    EXPECT_TRUE(editor.ToolTipFor(1263).contains(Text(20001)));
    EXPECT_TRUE(editor.Button(1041)->toolTip().contains(Text(21170)));
    EXPECT_TRUE(editor.ToolTipFor(1150).isEmpty());
    EXPECT_TRUE(editor.ToolTipFor(1036).isEmpty());
    EXPECT_TRUE(editor.ToolTipFor(1035).isEmpty()); // no hot zoom button
}

// What a user sees after resting the pointer on a point of a widget: the
// pointer moves there, then the tip request arrives.
QString TipAfterHover(QWidget* widget, QPoint point)
{
    const QPointF local(point);
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QCoreApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(VideoEditorTest, HoveringShowsEachControlsTip)
{
    CVideoEditor& editor = OpenEditor();
    editor.show();
    CTimeLine& timeline = editor.TimeLine();
    const QPoint centre(timeline.GetContentWidth() / 2, 20);
    // No tip first, while none is up: a shown tip fades out on a timer.
    QToolTip::hideText();
    for (const char* id : {"1036", "1287", "1291", "1150"}) {
        SCOPED_TRACE(id);
        QWidget* control = editor.findChild<QWidget*>(QString::fromLatin1(id));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(TipAfterHover(control, control->rect().center()).isEmpty());
    }
    EXPECT_TRUE(TipAfterHover(&timeline, centre).isEmpty());

    const struct {
        int id;
        unsigned text;
    } buttons[] = {
        {1023, 21164}, {1031, 21166}, {1032, 21167}, {1033, 21168}, {1034, 21169}, {1041, 21170},
        {1040, 21171}, {1136, 21186}, {1288, 21187}, {1289, 21189}, {1290, 21190}, {1263, 21180},
        {1264, 21181}, {1154, 21183}, {1037, 21185}, {1137, 21184}, {1030, 21165},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.id);
        QPushButton* button = editor.Button(row.id);
        ASSERT_NE(button, nullptr);
        // The pause button stands hidden behind play; its tip is there all the same.
        const QString tip = button->isVisible() ? TipAfterHover(button, button->rect().center()) : button->toolTip();
        EXPECT_TRUE(tip.contains(Text(20001))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(Text(row.text).toHtmlEscaped())) << tip.toStdString();
    }

    // The timeline's zoom buttons, in the order of its header.
    const unsigned zoomTexts[3] = {21161, 21160, 21162};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QPoint at = timeline.MarkerTrack().GetButtonRect(i).ToQRect().center();
        const QString tip = TipAfterHover(&timeline, at);
        EXPECT_EQ(timeline.MarkerTrack().GetHotButton(), i);
        EXPECT_TRUE(tip.contains(Text(20001))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(Text(zoomTexts[i]))) << tip.toStdString();
    }
}

TEST_F(VideoEditorTest, ButtonsShowOurPictures)
{
    CCountingApp app;
    CVideoEditor& editor = OpenEditor();
    editor.show();
    const struct {
        int id;
        const char* image;
    } buttons[] = {
        {1023, "play.png"},     {1041, "tohome.png"},  {1034, "prevsec.png"}, {1032, "prevframe.png"},
        {1031, "nextframe.png"}, {1033, "nextsec.png"}, {1040, "toend.png"},   {1030, "pause.png"},
        {1037, "export_image.png"}, {1036, "mute1.png"}, {1136, "flag.png"}, {1288, "delete_flag.png"},
        {1263, "cut.png"}, {1264, "restore.png"}, {1289, "start_trim.png"}, {1290, "end_trim.png"},
        {1137, "export_images.png"}, {1154, "export_audio.png"}, {1150, "apply.png"},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.image);
        const QPixmap picture = LoadResourceImage(QString::fromLatin1(row.image));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(16, 16));
        EXPECT_EQ(editor.Button(row.id)->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  picture.toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // Muted, the button shows the other picture.
    editor.OnCommand(1036);
    EXPECT_EQ(editor.Button(1036)->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              LoadResourceImage(QStringLiteral("mute2.png")).toImage().convertToFormat(QImage::Format_ARGB32));
    // The zoom buttons in the timeline's header are 16 x 16 pictures, side by side.
    CMarkerTrack& header = editor.TimeLine().MarkerTrack();
    ASSERT_EQ(header.GetButtonCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(header.GetButtonRect(i).Width(), 16 + 10) << i;
        if (i > 0) {
            EXPECT_GT(header.GetButtonRect(i).left, header.GetButtonRect(i - 1).right) << i;
        }
    }
}

TEST_F(VideoEditorTest, AVanishedSourceDuringHandBackFindsTheEditorSafe)
{
    CVideoEditor& editor = OpenEditor();
    Edit(editor);
    // The main window's source check runs inside the hand-back's message pump.
    bool cancelled = false;
    QTimer::singleShot(0, &editor, [&] {
        editor.StopPlayer();
        editor.Cancel();
        cancelled = true;
    });
    editor.OnApply();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(RangesOf(m_item->OutputJob()->CutRegions()), (Ranges{{1000, 5000}}));
    EXPECT_EQ(m_item->OutputJob()->EditedMarkers().size(), 3u);
}

TEST_F(VideoEditorTest, WithoutAPlayerTheEditorStillEditsAndHandsBack)
{
    CFakePlayerFactory factory(true);
    Open("long.mp4");
    CVideoEditor& editor = MakeEditor();
    // Play has nothing to play: editing stays as it was.
    editor.OnCommand(1023);
    for (const int id : {1263, 1264, 1154, 1289})
        EXPECT_TRUE(editor.Button(id)->isEnabled()) << id;
    EXPECT_TRUE(editor.DelZonesPage()->isEnabled());
    Edit(editor);
    editor.OnCommand(1023);
    editor.Cancel();
    EXPECT_EQ(RangesOf(m_item->OutputJob()->CutRegions()), (Ranges{{1000, 5000}}));
}

// The output file's video length in seconds, read back by the engine.
double VideoSeconds(const QString& path)
{
    CMediaItem item(nullptr);
    if (item.Open(false, path) != 0 || item.VideoTracks().empty())
        return -1.0;
    return item.VideoTracks()[0]->m_duration * 0.001;
}

class NamingCallback : public IConversionCallback {
public:
    int GetOutputFileName(QString* name, std::int16_t*) override
    {
        *name = m_folder + QStringLiteral("/out_%1.mp4").arg(m_given.size());
        m_given << *name;
        return 0;
    }
    int OnError(int code, int, std::int16_t*) override
    {
        m_errors << code;
        return 0;
    }
    QString m_folder;
    QStringList m_given;
    QList<int> m_errors;
};

TEST_F(VideoEditorTest, EditedCutsAndMarkersReachTheConvertedFiles)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    Open("long.mp4");
    const double source = m_item->VideoTracks()[0]->m_duration * 0.001;
    CVideoEditor& editor = MakeEditor();
    ASSERT_NE(editor.Player(), nullptr);
    Edit(editor);
    editor.OnCommand(1150);
    COutputJob& job = *m_item->OutputJob();
    constexpr double kFrame = 1001.0 / 30000.0;
    {
        ASSERT_EQ(job.Rebuild(false, true, true, nullptr, -1), S_OK);
        NamingCallback callback;
        callback.m_folder = dir.path();
        CConversionRunner runner;
        runner.SetCallback(&callback);
        ASSERT_EQ(runner.Convert(job.Task()), S_OK);
        ASSERT_TRUE(callback.m_errors.isEmpty());
        ASSERT_EQ(callback.m_given.size(), 1);
        EXPECT_NEAR(VideoSeconds(callback.m_given[0]), source - 4.0, kFrame);
    }
    {
        ASSERT_EQ(job.Rebuild(false, true, true, nullptr, -1), S_OK);
        job.Task()->SetFlags(kTaskSplitAtMarkers);
        job.Task()->SetMarkers(job.CreateMarkerList());
        NamingCallback callback;
        callback.m_folder = dir.path() + QStringLiteral("/split");
        QDir().mkpath(callback.m_folder);
        CConversionRunner runner;
        runner.SetCallback(&callback);
        ASSERT_EQ(runner.Convert(job.Task()), S_OK);
        ASSERT_TRUE(callback.m_errors.isEmpty());
        ASSERT_EQ(callback.m_given.size(), 4);
        const double edited = source - 4.0;
        const double expected[] = {0.5, 2.5, 2.0, edited - 5.0};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(VideoSeconds(callback.m_given[i]), expected[i], kFrame);
        }
    }
}

// Sound that outlasts the picture by 2.9 s is written whole, its last picture
// held: the timeline shows that length, and a cut in the tail reaches the file.
TEST_F(VideoEditorTest, SoundOutlastingThePictureIsOnTheTimelineToItsEnd)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    Open("longsound.mp4");
    ASSERT_NEAR(m_item->VideoTracks()[0]->m_duration, 1000.0, 50.0);
    CVideoEditor& editor = MakeEditor();
    CTimeLine& t = editor.TimeLine();
    ASSERT_NEAR(editor.Duration(), 3900.0, 50.0);
    EXPECT_NEAR(t.GetDuration(), editor.Duration() * 0.001, 0.001);
    // The end key's cursor lies on the ruler, where a marker can be set.
    editor.OnCommand(1040);
    EXPECT_NEAR(t.GetSelectionStart(), t.GetDuration(), 0.001);
    editor.OnCommand(1136);
    EXPECT_EQ(t.GetMarkerCount(), 1);
    EXPECT_GE(t.GetMarkerTime(t.GetMarkerId(0)), 0.0);
    t.SetSelection(1.5, 2.5);
    editor.OnCommand(1263);
    EXPECT_NEAR(t.GetDuration(), editor.Duration() * 0.001, 0.001);
    editor.OnCommand(1150);
    COutputJob& job = *m_item->OutputJob();
    ASSERT_EQ(job.Rebuild(false, true, true, nullptr, -1), S_OK);
    NamingCallback callback;
    callback.m_folder = dir.path();
    CConversionRunner runner;
    runner.SetCallback(&callback);
    ASSERT_EQ(runner.Convert(job.Task()), S_OK);
    ASSERT_EQ(callback.m_given.size(), 1);
    EXPECT_NEAR(VideoSeconds(callback.m_given[0]), 2.9, 0.1);
}

// Where an edited time lies on the ruler, below the strip of marks.
QPoint RulerPoint(CTimeLine& timeLine, double seconds)
{
    CWinRect track;
    timeLine.GetTrackRect(timeLine.MarkerTrack().Id(), &track);
    return {track.left + timeline::kHeaderWidth + 1 + timeLine.TimeToPixel(seconds), track.top + 18};
}

void DragOnRuler(CTimeLine& timeLine, double from, double to)
{
    QTest::mousePress(&timeLine, Qt::LeftButton, Qt::NoModifier, RulerPoint(timeLine, from));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&timeLine, RulerPoint(timeLine, from + (to - from) * step / 4));
    QTest::mouseRelease(&timeLine, Qt::LeftButton, Qt::NoModifier, RulerPoint(timeLine, to));
}

// A file with a span cut out in its own editor, joined to another: the editor
// on the joined whole shows, plays, cuts and marks what the joined output
// holds, so the pieces split at its markers are as long as it shows them.
TEST_F(VideoEditorTest, AJoinedOutputIsWhatTheJoinedEditorShows)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    ProfileManagerSetup setup; // the program's manager, with the item that joins the list
    setup.shippedFolder = m_shipped;
    setup.makeJoinItem = MakeJoinFilesItem;
    m_manager = std::make_unique<CProfileManager>(setup);
    m_manager->SetOutputNaming(&COutputName::Instance());
    m_manager->SetDevice(kDevicePsp);
    m_manager->SetFormatIndex(0);
    Open("long.mp4");
    {
        CVideoEditor& own = MakeEditor();
        own.show();
        DragOnRuler(own.TimeLine(), 2.0, 6.0);
        QTest::mouseClick(own.Button(1263), Qt::LeftButton);
        QTest::mouseClick(own.Button(1150), Qt::LeftButton);
        ASSERT_EQ(m_item->OutputJob()->CutRegions().size(), 1u);
    }
    m_editor.reset();
    Open("clip.mp4");
    m_manager->SetSeparateFiles(0);
    m_manager->RebuildJoinList();
    m_manager->SelectItem(0);

    CVideoEditor& editor = MakeEditor();
    editor.show();
    CTimeLine& t = editor.TimeLine();
    const double whole = 10.0 + 2.0; // both files whole
    EXPECT_NEAR(t.GetDuration(), whole, 0.1);
    EXPECT_NEAR(t.GetDuration(), editor.Duration() * 0.001, 0.05);
    DragOnRuler(t, 1.0, 3.0);
    QTest::mouseClick(editor.Button(1263), Qt::LeftButton);
    for (const double at : {4.0, 7.0}) {
        QTest::mouseClick(&t, Qt::LeftButton, Qt::NoModifier, RulerPoint(t, at));
        QTest::mouseClick(editor.Button(1136), Qt::LeftButton);
    }
    ASSERT_EQ(t.GetMarkerCount(), 2);
    const double shown = t.GetDuration();
    EXPECT_NEAR(shown, whole - 2.0, 0.1);
    EXPECT_NEAR(shown, editor.Duration() * 0.001, 0.05);
    const double first = t.GetMarkerTime(t.GetMarkerId(0));
    const double second = t.GetMarkerTime(t.GetMarkerId(1));
    QTest::mouseClick(editor.Button(1150), Qt::LeftButton);

    // Converted as the page does it: the working job rebuilt, split at markers.
    COutputJob& job = *MediaItemOf(m_manager->GetJoinItem())->OutputJob();
    m_manager->UpdateJobs();
    job.Task()->SetFlags(1 | kTaskSplitAtMarkers); // joined, split at markers
    job.Task()->SetMarkers(job.CreateMarkerList());
    NamingCallback callback;
    callback.m_folder = dir.path();
    CConversionRunner runner;
    runner.SetCallback(&callback);
    ASSERT_EQ(runner.Convert(job.Task()), S_OK);
    ASSERT_TRUE(callback.m_errors.isEmpty()) << callback.m_errors.first();
    ASSERT_EQ(callback.m_given.size(), 3);
    const double pieces[] = {first, second - first, shown - second};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(VideoSeconds(callback.m_given[i]), pieces[i], 0.07);
    }
    // The file's own cut stays for its own output.
    EXPECT_EQ(MediaItemOf(m_manager->Items()[0].get())->OutputJob()->CutRegions().size(), 1u);
}

// Screenshots.

TEST(ScreenshotTest, ConvertsStudioRangeYuvToRgb)
{
    struct Case {
        int y, u, v, r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},    {235, 128, 128, 253, 253, 253}, {128, 128, 128, 129, 129, 129},
        {81, 90, 240, 253, 0, 0},   {145, 54, 34, 0, 254, 0},       {41, 240, 110, 0, 0, 254},
        {0, 0, 0, 0, 135, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> y(16, static_cast<std::uint8_t>(c.y));
        std::vector<std::uint8_t> u(4, static_cast<std::uint8_t>(c.u));
        std::vector<std::uint8_t> v(4, static_cast<std::uint8_t>(c.v));
        std::vector<std::uint8_t> out(8 * 2 * 4, 0xEE);
        ConvertYuv420ToRgb32(out.data(), 8, y.data(), u.data(), v.data(), 8, 4, 8, 2);
        EXPECT_EQ(out[2], c.r) << c.y;
        EXPECT_EQ(out[1], c.g) << c.y;
        EXPECT_EQ(out[0], c.b) << c.y;
        EXPECT_EQ(out[3], 0);
    }
}

TEST(ScreenshotTest, WritesOnlyWholeBlocksAndReadsBottomUpSources)
{
    // 100 x 5: columns 96..99 and row 4 stay untouched.
    std::vector<std::uint8_t> y(100 * 5), u(50 * 3, 128), v(50 * 3, 128);
    for (int row = 0; row < 5; ++row)
        std::fill_n(y.begin() + row * 100, 100, static_cast<std::uint8_t>(16 + 40 * row));
    std::vector<std::uint8_t> out(100 * 5 * 4, 0xEE);
    ConvertYuv420ToRgb32(out.data(), 100, y.data(), u.data(), v.data(), 100, 50, 100, 5);
    EXPECT_EQ(out[(0 * 100 + 95) * 4], 0);
    EXPECT_EQ(out[(0 * 100 + 96) * 4], 0xEE);
    EXPECT_EQ(out[(4 * 100 + 0) * 4], 0xEE);
    EXPECT_NE(out[(3 * 100 + 0) * 4], 0xEE);
    // Height -4: the source's row 3 comes out first.
    std::vector<std::uint8_t> flipped(100 * 4 * 4, 0xEE);
    ConvertYuv420ToRgb32(flipped.data(), 100, y.data(), u.data(), v.data(), 100, 50, 100, -4);
    EXPECT_EQ(flipped[0], out[(3 * 100) * 4]);
    // Too narrow or too low: nothing at all.
    std::vector<std::uint8_t> none(6 * 2 * 4, 0xEE);
    ConvertYuv420ToRgb32(none.data(), 6, y.data(), u.data(), v.data(), 6, 3, 6, 2);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

class PlanarFrame : public IVideoFrame {
public:
    PlanarFrame(int w, int h, std::int32_t pixelFormat) : m_w(w), m_h(h), m_pixelFormat(pixelFormat)
    {
        m_planes[0].assign(static_cast<size_t>(w * h * 4), 0);
        m_planes[1].assign(static_cast<size_t>(w * h), 200);
        m_planes[2].assign(static_cast<size_t>(w * h), 60);
        for (int i = 0; i < w * h; ++i)
            m_planes[0][static_cast<size_t>(i)] = static_cast<std::uint8_t>(100 + i % 50);
    }
    CVideoStreamFormat GetFormat() const override
    {
        CVideoStreamFormat f;
        f.width = m_w;
        f.height = m_h;
        f.pixelFormat = m_pixelFormat;
        return f;
    }
    const std::uint8_t* GetPlane(int index) const override
    {
        return index < 3 ? m_planes[index].data() : nullptr;
    }
    int GetStride(int index) const override
    {
        if (m_pixelFormat == kPixelFormatRgb32)
            return index == 0 ? m_w * 4 : 0;
        return index == 0 ? m_strideY : m_w / 2;
    }
    double GetTime() const override { return 0.0; }
    int m_w, m_h;
    std::int32_t m_pixelFormat;
    int m_strideY = 0;
    std::vector<std::uint8_t> m_planes[3];
};

TEST(ScreenshotTest, SavesEachFormatUnderTheNextFreeNumber)
{
    QTemporaryDir dir;
    PlanarFrame frame(64, 48, kPixelFormatYuv420);
    frame.m_strideY = 64;
    QFile(dir.filePath(QStringLiteral("Screenshot_0.png"))).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("Screenshot_2.png"))).open(QIODevice::WriteOnly);
    // A link whose target is gone takes its number too, and nothing is written through it.
    const QString target = dir.filePath(QStringLiteral("elsewhere.png"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("Screenshot_3.png"))));
    QString written;
    ASSERT_TRUE(SaveScreenshot(frame, dir.path(), 2, &written)); // no trailing separator given
    EXPECT_EQ(QFileInfo(written).fileName(), QStringLiteral("Screenshot_1.png"));
    ASSERT_TRUE(SaveScreenshot(frame, dir.path() + QLatin1Char('/'), 2, &written));
    EXPECT_EQ(QFileInfo(written).fileName(), QStringLiteral("Screenshot_4.png"));
    EXPECT_FALSE(QFileInfo::exists(target));
    for (const int format : {0, 1}) {
        ASSERT_TRUE(SaveScreenshot(frame, dir.path(), format, &written)) << format;
        const QImage image(written);
        EXPECT_EQ(image.size(), QSize(64, 48)) << format;
    }
    EXPECT_TRUE(written.endsWith(QStringLiteral("Screenshot_0.jpg")));
    // GIF: read back with the picture's size and colours close to the source's.
    ASSERT_TRUE(SaveScreenshot(frame, dir.path(), 3, &written));
    EXPECT_TRUE(written.endsWith(QStringLiteral("Screenshot_0.gif")));
    const QImage gif(written, "GIF");
    ASSERT_EQ(gif.size(), QSize(64, 48));
    QImage exact(64, 48, QImage::Format_RGB32);
    ConvertYuv420ToRgb32(exact.bits(), 64, frame.m_planes[0].data(), frame.m_planes[1].data(),
                         frame.m_planes[2].data(), 64, 32, 64, 48);
    for (const QPoint probe : {QPoint(0, 0), QPoint(17, 5), QPoint(63, 47)}) {
        const QRgb want = exact.pixel(probe);
        const QRgb got = gif.pixel(probe);
        EXPECT_LE(std::abs(qRed(got) - qRed(want)), 26) << probe.x();
        EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 22) << probe.x();
        EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 26) << probe.x();
    }
    EXPECT_FALSE(SaveScreenshot(frame, dir.filePath(QStringLiteral("missing")), 3, &written));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    // A luma stride narrower than the picture saves nothing.
    frame.m_strideY = 32;
    EXPECT_FALSE(SaveScreenshot(frame, dir.path(), 0, &written));
    // 32-bit frames are copied as they are.
    PlanarFrame rgb(16, 8, kPixelFormatRgb32);
    ASSERT_TRUE(SaveScreenshot(rgb, dir.path(), 2, &written));
    const QImage image(written);
    EXPECT_EQ(qBlue(image.pixel(1, 0)), rgb.m_planes[0][4]);
}

// Whoever looks at the folder while a picture is made (a file manager, the
// next screenshot's numbering) never finds it half written: it is written
// under another name and takes its own whole.
TEST(ScreenshotTest, APictureIsNeverWrittenUnderItsOwnName)
{
    QTemporaryDir dir;
    PlanarFrame frame(320, 240, kPixelFormatYuv420);
    frame.m_strideY = 320;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_MODIFY), 0);
    for (const int format : {0, 1, 2, 3})
        ASSERT_TRUE(SaveScreenshot(frame, dir.path(), format)) << format;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    const QRegularExpression screenshotName(QStringLiteral("^Screenshot_\\d+\\.(bmp|jpg|png|gif)$"));
    alignas(inotify_event) char events[16384];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            EXPECT_FALSE(screenshotName.match(name).hasMatch()) << name.toStdString() << " written in place";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
}

TEST(ScreenshotTest, AFullDiskLeavesNoCutOffPicture)
{
    QTemporaryDir dir;
    PlanarFrame frame(640, 480, kPixelFormatYuv420);
    frame.m_strideY = 640;
    for (const int format : {0, 1, 2, 3}) {
        SCOPED_TRACE(format);
        QString written;
        bool saved = false;
        {
            const CFileSizeLimit limit(1024);
            saved = SaveScreenshot(frame, dir.path(), format, &written);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
    // With room again the next picture takes the first number.
    QString written;
    ASSERT_TRUE(SaveScreenshot(frame, dir.path(), 2, &written));
    EXPECT_EQ(QFileInfo(written).fileName(), QStringLiteral("Screenshot_0.png"));
    EXPECT_EQ(QImage(written).size(), QSize(640, 480));
}

TEST_F(VideoEditorTest, ExportImageSavesAfterCreateWithTheDialogsChoice)
{
    CCountingApp app;
    CFakeFileDialog dialogs;
    QTemporaryDir dir;
    const QString browsed = dir.filePath(QStringLiteral("browsed"));
    ASSERT_TRUE(QDir().mkpath(browsed));
    // A stored folder without its separator still gets the pictures inside it.
    app.Settings().ScreenShotFolder = dir.path();
    app.Settings().ScreenShotFormat = 0;
    CVideoEditor& editor = OpenEditor();
    auto frame = std::make_shared<PlanarFrame>(64, 48, kPixelFormatYuv420);
    frame->m_strideY = 64;
    LastPlayer()->m_currentFrame = frame;

    struct Run {
        const char* name;
        int format;          // radio to check, -1 none
        const char* browse;  // folder chosen with "Browse...", nullptr none
        int button;          // 1153 create, 1 close, 0 Esc
        const char* written; // relative to the temporary folder, nullptr none
        const char* reader;
    };
    const Run runs[] = {
        {"close", 2, nullptr, 1, nullptr, nullptr},
        {"escape", 2, "browsed", 0, nullptr, nullptr},
        {"create png", 2, nullptr, 1153, "Screenshot_0.png", "png"},
        {"create jpeg", 1, nullptr, 1153, "Screenshot_0.jpg", "jpeg"},
        {"create gif in the browsed folder", 3, "browsed", 1153, "browsed/Screenshot_0.gif", "gif"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const QStringList before = QDir(dir.path()).entryList(QDir::Files) + QDir(browsed).entryList(QDir::Files);
        const auto previous = SetScreenShotManagerRunner([&](CScreenShotManager& dialog) {
            dialog.show();
            if (run.format >= 0)
                dialog.FormatRadio(run.format)->click();
            if (run.browse) {
                dialogs.Choose({dir.filePath(QString::fromLatin1(run.browse))});
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("1000")), Qt::LeftButton);
            }
            if (run.button)
                QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(run.button)), Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        });
        editor.OnCommand(1137);
        SetScreenShotManagerRunner(previous);
        const QStringList after = QDir(dir.path()).entryList(QDir::Files) + QDir(browsed).entryList(QDir::Files);
        if (!run.written) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.size(), before.size() + 1);
        QImageReader reader(dir.filePath(QString::fromLatin1(run.written)));
        EXPECT_EQ(reader.format(), QByteArray(run.reader));
        EXPECT_EQ(reader.size(), QSize(64, 48));
    }
    EXPECT_EQ(app.Settings().ScreenShotFormat, 3);
    EXPECT_EQ(app.Settings().ScreenShotFolder, browsed + QLatin1Char('/'));
}

// The camera button and Ctrl+F12 save the frame shown at that moment while
// playing; a format setting out of range saves a BMP picture.
TEST_F(VideoEditorTest, TheCameraButtonAndCtrlF12SaveWhatPlaysAsBmpForAnUnknownFormat)
{
    CCountingApp app;
    QTemporaryDir dir;
    app.Settings().ScreenShotFolder = dir.path() + QLatin1Char('/');
    app.Settings().ScreenShotFormat = 7;
    CVideoEditor& editor = OpenEditor();
    ASSERT_TRUE(ShowActive(editor));
    auto* player = LastPlayer().get();
    QTest::mouseClick(editor.Button(1023), Qt::LeftButton);
    ASSERT_EQ(player->GetState(), kPlayerPlaying);

    const QSize sizes[2] = {{64, 48}, {32, 16}};
    for (int i = 0; i < 2; ++i) {
        auto frame = std::make_shared<PlanarFrame>(sizes[i].width(), sizes[i].height(), kPixelFormatYuv420);
        frame->m_strideY = sizes[i].width();
        player->m_currentFrame = frame;
        if (i == 0)
            QTest::mouseClick(editor.Button(1037), Qt::LeftButton);
        else
            QTest::keyClick(&editor.TimeLine(), Qt::Key_F12, Qt::ControlModifier);
        const QString name = QStringLiteral("Screenshot_%1.bmp").arg(i);
        QImageReader reader(dir.filePath(name));
        EXPECT_EQ(reader.format(), QByteArray("bmp")) << name.toStdString();
        EXPECT_EQ(reader.size(), sizes[i]) << name.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(player->GetState(), kPlayerPlaying);
}

} // namespace

namespace {

// The seek slider in tenths of a second: dragging shows the thumb's time and
// moves the cursor while nothing plays; the player moves only on release,
// and then the cursor does in any state.
TEST_F(VideoEditorTest, DraggingTheSeekSliderShowsItsTimeAndSeeksOnRelease)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    CSliderEx2* slider = editor.SeekSlider();
    CTimeLine& t = editor.TimeLine();
    const auto seeks = [&] { return player->CallsStartingWith(QStringLiteral("Seek")).size(); };
    const auto pane = [](int ms) { return Text(21150) + QStringLiteral(": ") + FormatTimecode(ms); };
    const int before = seeks();

    slider->SetPos(35);
    editor.OnSliderTracking();
    EXPECT_EQ(editor.PaneText(1), pane(3500));
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 3.5);
    EXPECT_DOUBLE_EQ(t.GetSelectionEnd(), 3.5);
    EXPECT_EQ(editor.PaneText(2), Text(21151) + QStringLiteral(": ") + FormatTimecode(3500));
    EXPECT_EQ(seeks(), before);
    // Moves wait while the thumb is held.
    editor.OnCommand(kCmdFrameForward);
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 3.5);
    slider->SetPos(40);
    editor.OnSliderChanged();
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Seek(4000)"));
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 4.0);
    EXPECT_EQ(editor.PaneText(1), pane(4000));
    editor.OnCommand(kCmdFrameForward); // the thumb let go: moves work again
    EXPECT_GT(t.GetSelectionStart(), 4.0);

    // Playing: the thumb's time shows, the cursor follows the player, not the thumb.
    player->m_state = kPlayerPlaying;
    player->m_position = 6000.0;
    slider->SetPos(20);
    editor.OnSliderTracking();
    EXPECT_EQ(editor.PaneText(1), pane(2000));
    editor.OnPlayerEvent(0, 0);
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 6.0);
    EXPECT_EQ(editor.PaneText(1), pane(2000));
    EXPECT_EQ(slider->GetPos(), 20);
    // Let go while playing: the player and the cursor go there.
    editor.OnSliderChanged();
    EXPECT_EQ(player->m_calls.back(), QStringLiteral("Seek(2000)"));
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 2.0);
    player->m_position = 2200.0;
    editor.OnPlayerEvent(0, 0);
    EXPECT_EQ(editor.PaneText(1), pane(2200));
    EXPECT_EQ(slider->GetPos(), 22);
}

// "Start selection" keeps the cursor as the pending start, "End selection"
// makes the selection from it to the cursor (or to the selection's start),
// leaves the player and the position alone and shows the selection's ends;
// with a selection present, "Start selection" clears a pending start.
TEST_F(VideoEditorTest, StartAndEndSelectionFollowTheirRules)
{
    CVideoEditor& editor = OpenEditor();
    const auto player = LastPlayer();
    CTimeLine& t = editor.TimeLine();
    QPushButton* end = editor.Button(1290);
    struct Case {
        const char* name;
        double startAt;          // the cursor at "Start selection"
        double selS, selE;       // what the timeline holds at "End selection"
        double wantS, wantE;
    };
    const Case cases[] = {
        {"cursor moved on", 3.0, 7.0, 7.0, 3.0, 7.0},
        {"cursor moved back", 3.0, 1.0, 1.0, 1.0, 3.0},
        {"a selection made since, after the start", 3.0, 5.0, 8.0, 3.0, 5.0},
        {"a selection made since, from the start", 5.0, 5.0, 8.0, 5.0, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.SetSelection(c.startAt, c.startAt);
        editor.OnCommand(1289);
        EXPECT_TRUE(end->isEnabled());
        t.SetSelection(c.selS, c.selE);
        editor.UpdateSelectionPanes();
        const QString position = editor.PaneText(1);
        const int calls = player->m_calls.size();
        editor.OnCommand(1290);
        EXPECT_DOUBLE_EQ(t.GetSelectionStart(), c.wantS);
        EXPECT_DOUBLE_EQ(t.GetSelectionEnd(), c.wantE);
        EXPECT_FALSE(end->isEnabled());
        EXPECT_EQ(player->m_calls.size(), calls);
        EXPECT_EQ(editor.PaneText(1), position);
        EXPECT_EQ(editor.PaneText(2), Text(21151) + QStringLiteral(": ") + FormatTimecode(int(c.wantS * 1000)));
        EXPECT_EQ(editor.PaneText(3), Text(21152) + QStringLiteral(": ") + FormatTimecode(int(c.wantE * 1000)));
    }

    // With a selection present "Start selection" clears what was pending.
    t.SetSelection(3.0, 3.0);
    editor.OnCommand(1289);
    t.SetSelection(2.0, 5.0);
    editor.OnCommand(1289);
    EXPECT_FALSE(end->isEnabled());
    t.SetSelection(6.0, 6.0);
    editor.OnCommand(1290);
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 6.0);
    EXPECT_DOUBLE_EQ(t.GetSelectionEnd(), 6.0);
}

// A selection made with the buttons alone, as a user makes one: the cursor
// stepped to 4.96 s, "Start selection", on to 7.96 s, "End selection". The
// panes show the selection's two ends, not the cursor's time twice.
TEST_F(VideoEditorTest, ASelectionMadeWithTheButtonsShowsItsEndsInThePanes)
{
    CVideoEditor& editor = OpenEditor();
    editor.resize(900, 660);
    editor.show();
    QCoreApplication::processEvents();
    ASSERT_DOUBLE_EQ(editor.StepRate(), 25.0);
    const auto click = [&](int button, int times) {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(editor.Button(button), Qt::LeftButton);
    };
    click(1033, 5); // one second on, five times
    click(1032, 1); // one frame back
    click(1289, 1);
    click(1033, 3);
    click(1290, 1);
    CTimeLine& t = editor.TimeLine();
    EXPECT_NEAR(t.GetSelectionStart(), 4.96, 1e-9);
    EXPECT_NEAR(t.GetSelectionEnd(), 7.96, 1e-9);
    EXPECT_EQ(editor.PaneText(1), Text(21150) + QStringLiteral(": ") + FormatTimecode(7960));
    EXPECT_EQ(editor.PaneText(2), Text(21151) + QStringLiteral(": ") + FormatTimecode(4960));
    EXPECT_EQ(editor.PaneText(3), Text(21152) + QStringLiteral(": ") + FormatTimecode(7960));
}

// The transport and selection buttons, clicked: each moves the cursor as its
// key does; Play starts and pauses; Start and End selection make a selection.
TEST_F(VideoEditorTest, TransportAndSelectionButtonsClicked)
{
    CVideoEditor& editor = OpenEditor();
    editor.resize(900, 660);
    editor.show();
    QCoreApplication::processEvents();
    CTimeLine& t = editor.TimeLine();
    const double f = 1.0 / editor.StepRate();
    const double d = editor.Duration() * 0.001;
    const struct {
        int button;
        double want;
    } moves[] = {{1031, 5.0 + f}, {1032, 5.0 - f}, {1033, 6.0}, {1034, 4.0}, {1041, 0.0}, {1040, d}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.button);
        t.SetSelection(5.0, 5.0);
        QTest::mouseClick(editor.Button(m.button), Qt::LeftButton);
        EXPECT_NEAR(t.GetSelectionStart(), m.want, 1e-6);
        EXPECT_NEAR(t.GetSelectionEnd(), m.want, 1e-6);
    }

    t.SetSelection(2.0, 2.0);
    QTest::mouseClick(editor.Button(1289), Qt::LeftButton);
    ASSERT_TRUE(editor.Button(1290)->isEnabled());
    t.SetSelection(6.0, 6.0);
    QTest::mouseClick(editor.Button(1290), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 2.0);
    EXPECT_DOUBLE_EQ(t.GetSelectionEnd(), 6.0);

    auto* player = LastPlayer().get();
    QTest::mouseClick(editor.Button(1023), Qt::LeftButton);
    EXPECT_EQ(player->GetState(), kPlayerPlaying);
    EXPECT_FALSE(editor.Button(1263)->isEnabled());
    QTest::mouseClick(editor.Button(1031), Qt::LeftButton); // no moves while playing
    EXPECT_DOUBLE_EQ(t.GetSelectionStart(), 2.0);
    QTest::mouseClick(editor.Button(1023), Qt::LeftButton);
    EXPECT_EQ(player->GetState(), kPlayerPaused);
}

// Zoom in walks the steps 1/16, 1/4, 3/4 and all of the largest zoom (100 %
// at least) and stays there; zoom out walks back; the reset button gives
// 100 %. With a selection, zoom in fits it and takes the step beyond it.
TEST_F(VideoEditorTest, ZoomStepsAndTheSelectionFit)
{
    CVideoEditor& editor = OpenEditor();
    editor.show();
    QCoreApplication::processEvents();
    CTimeLine& t = editor.TimeLine();
    const int m = t.GetMaxZoom(-1);
    ASSERT_GT(m, 200);
    const int in[] = {m / 16, m / 4, m * 3 / 4, m, m};
    for (int i = 0; i < 5; ++i) {
        editor.OnCommand(kCmdZoomIn);
        EXPECT_EQ(t.GetZoom(), std::max(100, in[i])) << i;
        EXPECT_EQ(editor.ZoomStep(), std::min(i + 1, 4));
    }
    const int out[] = {m * 3 / 4, std::max(100, m / 4), std::max(100, m / 16), 100, 100};
    LastPlayer()->m_state = kPlayerPlaying; // zooming works while playing
    for (int i = 0; i < 5; ++i) {
        editor.OnCommand(kCmdZoomOut);
        EXPECT_EQ(t.GetZoom(), out[i]) << i;
    }
    LastPlayer()->m_state = kPlayerPaused;
    editor.OnCommand(kCmdZoomIn);
    editor.OnCommand(kCmdZoomIn);
    editor.OnButtonClick(2); // the header's third button: back to 100 %
    EXPECT_EQ(t.GetZoom(), 100);
    EXPECT_EQ(editor.ZoomStep(), 0);

    // A selection of 6 s of the 10: it fills the view, and the step is the
    // first quarter of the largest zoom beyond the fit.
    t.SetSelection(2.0, 8.0);
    editor.OnCommand(kCmdZoomIn);
    const int fit = t.GetZoom();
    EXPECT_NEAR(fit, 166, 2);
    int step = 4;
    for (int i = 4; i >= 0; --i)
        if (m * i / 4 > fit)
            step = i;
    EXPECT_LT(step, 4);
    EXPECT_EQ(editor.ZoomStep(), step);
    // One too short to fit: the largest zoom, step 4.
    t.SetSelection(4.0, 4.5);
    editor.OnCommand(kCmdZoomIn);
    EXPECT_EQ(t.GetZoom(), m);
    EXPECT_EQ(editor.ZoomStep(), 4);
}

// The editor's keys pressed as a user presses them: moves, edges, cuts, and
// Enter, which applies.
TEST_F(VideoEditorTest, KeysReachTheirCommandsAndEnterApplies)
{
    CVideoEditor& editor = OpenEditor();
    ASSERT_TRUE(ShowActive(editor));
    CTimeLine& t = editor.TimeLine();
    const double d = editor.Duration() * 0.001;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double ws, we;
    } keys[] = {
        {Qt::Key_Right, Qt::ControlModifier, 2.0, 3.0}, {Qt::Key_Left, Qt::ControlModifier, 0.0, 1.0},
        {Qt::Key_Right, ctrlShift, 1.0, 3.0},           {Qt::Key_Left, ctrlShift, 0.0, 2.0},
        {Qt::Key_Home, Qt::ShiftModifier, 0.0, 2.0},    {Qt::Key_End, Qt::ShiftModifier, 1.0, d},
        {Qt::Key_Home, Qt::NoModifier, 0.0, 1.0},       {Qt::Key_End, Qt::NoModifier, d - 1.0, d},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        t.SetSelection(1.0, 2.0);
        QTest::keyClick(&t, k.key, k.modifiers);
        EXPECT_NEAR(t.GetSelectionStart(), k.ws, 1e-3);
        EXPECT_NEAR(t.GetSelectionEnd(), k.we, 1e-3);
    }
    t.SetSelection(2.0, 4.0);
    QTest::keyClick(&t, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
    QTest::keyClick(&t, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(editor.DelZonesPage()->List()->count(), 0);

    // Enter on the timeline applies, as "Apply changes..." does.
    t.SetSelection(2.0, 4.0);
    QTest::keyClick(&t, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&t, Qt::Key_Return);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), IDOK);
    EXPECT_EQ(m_item->OutputJob()->CutRegions().size(), 1u);
}

// The frame keys, Delete, Ctrl+E, Ctrl+P and Ctrl+F12 as a user presses them;
// while playing, the keys that edit the zones do nothing.
TEST_F(VideoEditorTest, FrameKeysCutRestorePlayAndScreenshotKeys)
{
    CCountingApp app;
    QTemporaryDir dir;
    app.Settings().ScreenShotFolder = dir.path() + QLatin1Char('/');
    app.Settings().ScreenShotFormat = 2;
    CVideoEditor& editor = OpenEditor();
    ASSERT_TRUE(ShowActive(editor));
    CTimeLine& t = editor.TimeLine();
    const double f = 1.0 / editor.StepRate(); // one frame of the source
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double s, e;   // before
        double ws, we; // after
    } keys[] = {
        {Qt::Key_Right, Qt::NoModifier, 1.0, 1.0, 1.0 + f, 1.0 + f},
        {Qt::Key_Left, Qt::NoModifier, 1.0, 1.0, 1.0 - f, 1.0 - f},
        {Qt::Key_Right, Qt::NoModifier, 1.0, 2.0, 1.0 + f, 2.0 + f},
        {Qt::Key_Left, Qt::NoModifier, 1.0, 2.0, 1.0 - f, 2.0 - f},
        {Qt::Key_Left, Qt::NoModifier, 0.0, 0.0, 0.0, 0.0},
        {Qt::Key_Right, Qt::ShiftModifier, 1.0, 2.0, 1.0, 2.0 + f},
        {Qt::Key_Left, Qt::ShiftModifier, 1.0, 2.0, 1.0 - f, 2.0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString() + " from " + std::to_string(k.s) +
                     ".." + std::to_string(k.e));
        t.SetSelection(k.s, k.e);
        QTest::keyClick(&t, k.key, k.modifiers);
        EXPECT_NEAR(t.GetSelectionStart(), k.ws, 1e-6);
        EXPECT_NEAR(t.GetSelectionEnd(), k.we, 1e-6);
    }

    t.SetSelection(2.0, 4.0);
    QTest::keyClick(&t, Qt::Key_Delete);
    EXPECT_EQ(editor.DelZonesPage()->List()->count(), 1);
    QTest::keyClick(&t, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(editor.DelZonesPage()->List()->count(), 0);

    auto* player = LastPlayer().get();
    QTest::keyClick(&t, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(player->GetState(), kPlayerPlaying);
    t.SetSelection(2.0, 4.0);
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Delete), Qt::CTRL | Qt::Key_G}) {
        QTest::keyClick(&t, key.key(), key.keyboardModifiers());
        EXPECT_EQ(editor.DelZonesPage()->List()->count(), 0);
    }
    QTest::keyClick(&t, Qt::Key_Right);
    EXPECT_NEAR(t.GetSelectionStart(), 2.0, 1e-6);
    QTest::keyClick(&t, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(player->GetState(), kPlayerPaused);

    auto frame = std::make_shared<PlanarFrame>(64, 48, kPixelFormatYuv420);
    frame->m_strideY = 64;
    player->m_currentFrame = frame;
    QTest::keyClick(&t, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Screenshot_0.png")});
}

// The keypad's + and - zoom in and out one step each, whichever control has
// the focus. Under X11 they come with the key's native codes and the keypad
// modifier, and the shortcut map passes them over (its keys leave the keypad
// out), so they reach the focused control as plain key presses (sent as the
// window system's, not through the shortcut map); as the test harness sends
// them they go through the shortcut map first.
TEST_F(VideoEditorTest, TheKeypadPlusAndMinusZoomOneStepEach)
{
    CVideoEditor& editor = OpenEditor();
    editor.show();
    QCoreApplication::processEvents();
    CTimeLine& t = editor.TimeLine();
    const int m = t.GetMaxZoom(-1);
    ASSERT_GT(m * 3 / 4, 100);
    struct X11Key {
        int key;
        quint32 scanCode;
        quint32 keySym;
        const char* text;
    };
    const X11Key plus{Qt::Key_Plus, 86, 0xffab, "+"};
    const X11Key minus{Qt::Key_Minus, 82, 0xffad, "-"};
    const auto pressAsX11 = [](QWidget* focused, const X11Key& k) {
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::KeypadModifier, k.scanCode, k.keySym, 0x10,
                        QString::fromLatin1(k.text));
        QSpontaneKeyEvent::setSpontaneous(&press);
        QCoreApplication::instance()->notify(focused, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, Qt::KeypadModifier, k.scanCode, k.keySym, 0x10,
                          QString::fromLatin1(k.text));
        QSpontaneKeyEvent::setSpontaneous(&release);
        QCoreApplication::instance()->notify(focused, &release);
    };
    for (QWidget* focused : std::initializer_list<QWidget*>{editor.Button(1023), &t, editor.SeekSlider()}) {
        SCOPED_TRACE(focused->metaObject()->className());
        focused->setFocus();
        for (int step = 1; step <= 3; ++step) {
            pressAsX11(focused, plus);
            EXPECT_EQ(editor.ZoomStep(), step);
        }
        EXPECT_EQ(t.GetZoom(), m * 3 / 4);
        for (int step = 2; step >= 0; --step) {
            pressAsX11(focused, minus);
            EXPECT_EQ(editor.ZoomStep(), step);
        }
        EXPECT_EQ(t.GetZoom(), 100);
    }
    QTest::keyClick(&t, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(editor.ZoomStep(), 1);
    QTest::keyClick(&t, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(editor.ZoomStep(), 0);
    // The + of the main block leaves the zoom alone.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, 21, '+', 0x11, QStringLiteral("+"));
    QSpontaneKeyEvent::setSpontaneous(&shifted);
    QCoreApplication::instance()->notify(&t, &shifted);
    EXPECT_EQ(editor.ZoomStep(), 0);
}

// The volume wedge sets the level in hundredths of a decibel while the sound
// is on; muted, it changes nothing, and sounding again applies its place.
TEST_F(VideoEditorTest, TheVolumeWedgeAndMute)
{
    CCountingApp app;
    app.Settings().Mute = 0;
    app.Settings().Volume = 100;
    CVideoEditor& editor = OpenEditor();
    auto audio = std::static_pointer_cast<CFakeAudioOutput>(LastPlayer()->GetAudioOutput());
    ASSERT_TRUE(audio);
    struct Level {
        int position;
        std::int32_t level;
    };
    for (const Level l : {Level{100, 0}, Level{50, -1504}, Level{1, -9997}, Level{0, -9997}}) {
        editor.VolumeControl()->SetPos(l.position);
        editor.OnVolumeChanged();
        EXPECT_EQ(audio->m_level, l.level) << l.position;
        EXPECT_EQ(app.Settings().Volume, l.position);
    }
    editor.VolumeControl()->SetPos(50);
    editor.OnVolumeChanged();
    editor.OnCommand(1036);
    EXPECT_EQ(app.Settings().Mute, 1);
    EXPECT_EQ(audio->m_level, kVolumeSilent);
    EXPECT_FALSE(editor.VolumeControl()->IsActive());
    editor.VolumeControl()->SetPos(80);
    editor.OnVolumeChanged();
    EXPECT_EQ(audio->m_level, kVolumeSilent);
    EXPECT_EQ(app.Settings().Volume, 50);
    editor.OnCommand(1036);
    EXPECT_EQ(app.Settings().Mute, 0);
    EXPECT_EQ(audio->m_level, VolumeLevel(80));
}

TEST_F(VideoEditorTest, WritesItsStartLinesToTheLogAndPassesDisplayChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("editor.log"));
    QStringList lines;
    {
        CLogFile log(path);
        SetAppLog(&log);
        CFakePlayerFactory factory;
        Open("long.mp4");
        CVideoEditor& editor = MakeEditor();
        const int before = factory.Last()->CountCalls(QStringLiteral("OnDisplayChange"));
        emit QGuiApplication::primaryScreen()->geometryChanged(QGuiApplication::primaryScreen()->geometry());
        EXPECT_EQ(factory.Last()->CountCalls(QStringLiteral("OnDisplayChange")), before + 1);
        EXPECT_FALSE(editor.windowIcon().isNull());
        SetAppLog(nullptr);
        log.Close();
        m_editor.reset();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QStringList wanted = {QStringLiteral("Init main markers ToolTip context: start"),
                          QStringLiteral("Init main markers ToolTip context: done"),
                          QStringLiteral("Initializing Editor CommandBars: 1"),
                          QStringLiteral("Init main editor ToolTip context: start"),
                          QStringLiteral("Init main editor ToolTip context: done")};
    qsizetype at = 0;
    for (const QString& line : wanted) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << "\n" << text.toStdString();
        at = std::max(at, found);
    }
}

// After a cut near the end the picture, the cursor and the position stay
// within what is left, and the end of the video shows its last picture.
TEST_F(VideoEditorTest, ACutNearTheEndKeepsThePictureWithinWhatIsLeft)
{
    Open("long.mp4");
    CVideoEditor& editor = MakeEditor();
    editor.show();
    IMediaPlayer* player = editor.Player();
    ASSERT_TRUE(player);
    // Paused on a picture before the end (frames carry their source times).
    const auto showsPictureBefore = [&](double endMs) {
        std::shared_ptr<IVideoFrame> frame;
        return player->GetState() == kPlayerPaused && player->GetCurrentFrame(frame) == S_OK &&
               player->GetPosition() < endMs;
    };

    editor.OnCommand(kCmdGoToEnd);
    EXPECT_TRUE(showsPictureBefore(editor.Duration()));

    // The cursor at 8 s, the end edge moved to 9.9 s: the player waits there.
    editor.OnCursorChanged(8.0);
    editor.TimeLine().SetSelection(8.0, 9.9);
    editor.OnSelectionEndChanged(9.9);
    editor.OnTimer(kTimerDeferredSeek);
    ASSERT_GT(player->GetPosition(), 9000.0);
    editor.OnCommand(1263);
    QCoreApplication::processEvents();
    const double end = editor.Duration();
    EXPECT_NEAR(end, 8100.0, 100.0);
    EXPECT_TRUE(showsPictureBefore(end));
    EXPECT_LE(player->GetPosition(), end);
    EXPECT_LE(editor.TimeLine().GetSelectionEnd() * 1000.0, end);
    EXPECT_EQ(editor.PaneText(1), Text(21150) + QStringLiteral(": ") + FormatTimecode(8000));
    int low = 0;
    int high = 0;
    editor.SeekSlider()->GetRange(low, high);
    EXPECT_LE(editor.SeekSlider()->GetPos(), high);
}

// The end the player reports after a cut (milliseconds) and the timeline's
// own (seconds, the clips less the cuts) may differ by a rounding error: the
// cursor sent to the end by the End key or the seek slider still takes a marker.
TEST_F(VideoEditorTest, AMarkerGoesAtTheEndAfterACut)
{
    Open("long.mp4");
    CVideoEditor& editor = MakeEditor();
    CTimeLine& t = editor.TimeLine();
    t.SetSelection(0.3, 0.6);
    editor.OnCommand(1263);
    ASSERT_NEAR(t.GetDuration(), 9.7, 1e-9);

    editor.OnCommand(kCmdGoToEnd);
    editor.OnCommand(1136);
    ASSERT_EQ(t.GetMarkerCount(), 1);
    EXPECT_DOUBLE_EQ(t.GetMarkerTime(t.GetMarkerId(0)), t.GetDuration());

    int low = 0;
    int high = 0;
    editor.SeekSlider()->GetRange(low, high);
    editor.SeekSlider()->SetPos(high);
    editor.OnSliderChanged();
    editor.OnCommand(1136);
    EXPECT_EQ(t.GetMarkerCount(), 2);
    EXPECT_EQ(Rows(editor.findChild<CMarkersManager*>()->findChild<QListWidget*>()),
              QStringList({QStringLiteral("Marker at - 00:00:09.700"), QStringLiteral("Marker at - 00:00:09.700")}));
}

// The player pauses again when it cues the task rebuilt for a restore; the
// span the restore gave back stays selected, so it can be cut once more.
TEST_F(VideoEditorTest, ARestoredSpanStaysSelectedToBeCutAgain)
{
    Open("long.mp4");
    CVideoEditor& editor = MakeEditor();
    editor.show();
    ASSERT_TRUE(editor.Player());
    CTimeLine& t = editor.TimeLine();
    t.SetSelection(2.0, 4.0);
    QTest::mouseClick(editor.Button(1263), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.GetCutRegionCount(), 1);

    QTest::mouseClick(editor.Button(1264), Qt::LeftButton);
    QCoreApplication::processEvents(); // the player's queued state changes
    EXPECT_EQ(t.GetCutRegionCount(), 0);
    EXPECT_NEAR(t.GetSelectionStart(), 2.0, 1e-6);
    EXPECT_NEAR(t.GetSelectionEnd(), 4.0, 1e-6);
    EXPECT_EQ(editor.PaneText(3), Text(21152) + QStringLiteral(": ") + FormatTimecode(4000));

    QTest::mouseClick(editor.Button(1263), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(t.GetCutRegionCount(), 1);
    double start = 0.0;
    double length = 0.0;
    t.GetDeleteZone(t.GetCutRegionZoneId(0), &start, &length);
    EXPECT_NEAR(start, 2.0, 1e-6);
    EXPECT_NEAR(length, 2.0, 1e-6);
}

} // namespace

namespace {

// MPEG program and transport streams (DVD titles among them): End shows the
// last picture, paused, and one frame back from there moves the cursor.
TEST_F(VideoEditorTest, TheEndOfAProgramStreamShowsItsLastPicture)
{
    for (const char* name : {"clip.mpg", "clip.ts"}) {
        SCOPED_TRACE(name);
        m_editor.reset();
        m_manager->DeleteMediaItems();
        Open(name);
        CVideoEditor& editor = MakeEditor();
        editor.show();
        IMediaPlayer* player = editor.Player();
        ASSERT_TRUE(player);
        const auto showsPicture = [&] {
            std::shared_ptr<IVideoFrame> frame;
            return player->GetState() == kPlayerPaused && player->GetCurrentFrame(frame) == S_OK && frame;
        };
        editor.OnCommand(kCmdGoToEnd);
        QCoreApplication::processEvents();
        EXPECT_TRUE(showsPicture());
        const double end = editor.TimeLine().GetSelectionStart();
        EXPECT_DOUBLE_EQ(end, editor.Duration() * 0.001);
        editor.OnCommand(kCmdFrameBack);
        QCoreApplication::processEvents();
        EXPECT_TRUE(showsPicture());
        EXPECT_NEAR(editor.TimeLine().GetSelectionStart(), end - 1.0 / editor.StepRate(), 1e-6);
    }
}

} // namespace

// The skins pad every button; the editor still fits a screen 1024 pixels wide
// with its frame, every control of its top row whole.
TEST_F(VideoEditorTest, FitsA1024PixelScreenUnderTheSkinsPadding)
{
    Open("long.mp4");
    qApp->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #3c7fd1; padding: 3px 12px; }"));
    CVideoEditor& editor = MakeEditor();
    editor.show();
    const QSize least = editor.minimumSizeHint();
    editor.resize(least);
    QCoreApplication::processEvents();
    EXPECT_LE(least.width(), 1000);
    EXPECT_LE(least.height(), 720);
    for (const int id : {1136, 1288, 1263, 1264, 1289, 1290, 1137, 1154}) {
        SCOPED_TRACE(id);
        QPushButton* button = editor.Button(id);
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_LE(button->geometry().right(), editor.width());
    }
    qApp->setStyleSheet(QString());
}

// The player lets go of the job while "Export audio" is open, which reads the
// same files; the editor's video window keeps the picture it showed meanwhile,
// and the player shows it again afterwards.
TEST_F(VideoEditorTest, ThePictureStaysWhileTheSoundExportIsOpen)
{
    Open("magenta.mp4");
    CVideoEditor& editor = MakeEditor();
    editor.resize(900, 660);
    editor.show();
    auto* video = editor.findChild<QWidget*>(QStringLiteral("1044"));
    ASSERT_NE(video, nullptr);
    const auto showsPicture = [video] {
        const QImage shot = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int picture = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                picture += IsMagenta(shot.pixel(x, y)) ? 1 : 0;
        return picture > 100;
    };
    ASSERT_TRUE(WaitFor(showsPicture));
    bool shownWhileOpen = false;
    bool playerLetGo = false;
    QTimer::singleShot(0, &editor, [&] {
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() &&
                                        QApplication::activeModalWidget()->inherits("CAudioExport"); }));
        playerLetGo = editor.Player()->GetState() == kPlayerStopped;
        shownWhileOpen = showsPicture();
        QApplication::activeModalWidget()->close();
    });
    QTest::mouseClick(editor.Button(1154), Qt::LeftButton);
    EXPECT_TRUE(playerLetGo);
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_TRUE(WaitFor(showsPicture));
    EXPECT_EQ(editor.Player()->GetState(), kPlayerPaused);
}

// The editor plays its job's task, whose readers decode a picture larger than
// the PSP's on every core this process may use, as a conversion's do.
TEST_F(VideoEditorTest, ThePlayedTaskDecodesOnEveryCore)
{
    Open("longwide.mp4");
    CVideoEditor& editor = MakeEditor();
    ASSERT_TRUE(editor.Player());
    ASSERT_TRUE(editor.Job() && editor.Job()->TaskReader());
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(editor.Job()->TaskReader()->GetDecoderThreads(), CPU_COUNT(&set));
}


// The seek slider dragged while playing, as a user drags it: held still, the
// picture plays on from where the thumb rests; let go, from where it was let
// go. Either way at once, also on a sound output that idles between streams
// (a null output, as on a machine without sound hardware, wakes every two
// seconds): the picture and the position pane stood still that long. The
// stall is in real time, so real time is what is measured.
TEST_F(VideoEditorTest, TheSeekSliderDraggedWhilePlayingPlaysOnFromThereAtOnce)
{
    ASSERT_TRUE(CAudioOutput::HasDevice()) << CSoundServer::Instance().LastError().toStdString();
    Open("feature.mp4");
    CVideoEditor& editor = MakeEditor();
    editor.resize(900, 660);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    IMediaPlayer* player = editor.Player();
    ASSERT_TRUE(player);
    const auto frameTime = [player] {
        std::shared_ptr<IVideoFrame> frame;
        player->GetCurrentFrame(frame);
        return frame ? frame->GetTime() : -1.0;
    };
    const auto paneTime = [&editor] {
        const QTime time = QTime::fromString(editor.PaneText(1).section(QStringLiteral(": "), 1), QStringLiteral("hh:mm:ss.zzz"));
        return time.isValid() ? double(time.msecsSinceStartOfDay()) : -1.0;
    };
    QTest::mouseClick(editor.Button(1023), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameTime() > 500.0; }, 10000));
    ASSERT_TRUE(CSoundServer::Instance().SetKeeper(false)) << CSoundServer::Instance().LastError().toStdString();
    const auto keeper = qScopeGuard([] { CSoundServer::Instance().SetKeeper(true); });

    CSliderEx2* slider = editor.SeekSlider();
    const int y = slider->height() / 2;
    const auto at = [&](int percent) { return QPoint(slider->width() * percent / 100, y); };
    QTest::mousePress(slider, Qt::LeftButton, {}, at(20));
    for (int percent = 25; percent <= 45; percent += 5)
        QTest::mouseMove(slider, at(percent));
    const double rest = slider->GetPos() * 100.0;
    ASSERT_GT(rest, 15000.0);
    // The slider sets the resting thumb's time after its pause; from then on it plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(frameTime() - rest) < 100.0; }, 10000));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameTime() >= rest + 300.0; }, 10000));
    EXPECT_LT(waited.elapsed(), 1000) << "the picture stood still at the rest";
    EXPECT_EQ(player->GetState(), kPlayerPlaying);

    QTest::mouseMove(slider, at(75));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(75));
    const double letGo = slider->GetPos() * 100.0;
    ASSERT_GT(letGo, 30000.0);
    waited.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameTime() >= letGo + 300.0 && paneTime() >= letGo + 300.0; }, 10000))
        << "frame " << frameTime() << " ms, pane " << editor.PaneText(1).toStdString();
    EXPECT_LT(waited.elapsed(), 1000) << "the picture and the position stood still where the thumb was let go";
    EXPECT_GE(slider->GetPos() * 100.0, letGo + 200.0) << "the slider follows again";
}
