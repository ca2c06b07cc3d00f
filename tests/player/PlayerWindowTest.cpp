#include "player/MediaPlayerDlg.h"

#include "FakeMediaFile.h"

#include "controls/BitmapButtonEx.h"
#include "controls/SkinedSlider.h"
#include "controls/StaticText.h"
#include "framework/ProductApp.h"
#include "player/DriveWatcher.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PlayerMessages.h"
#include "player/PlayerWindowLogic.h"
#include "player/VideoView.h"
#include "support/FakeDragLoop.h"
#include "support/FakeDrives.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeMessageBox.h"
#include "support/PaintCounter.h"
#include "support/Fakes.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// ---------------------------------------------------------------- plain logic

TEST(PlayerIdleTracker, BarsGoAfterThirtyStillTicksAndComeBackAtTheFirstMove)
{
    CPlayerIdleTracker idle;
    const QPoint still(10, 10);
    EXPECT_EQ(idle.Tick(still, true, false, false), CPlayerIdleTracker::kNoChange); // first sight is a move
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(idle.Tick(still, true, false, false), CPlayerIdleTracker::kNoChange) << i;
    EXPECT_EQ(idle.IdleTicks(), 30);
    EXPECT_EQ(idle.Tick(still, true, false, false), CPlayerIdleTracker::kHideBars);
    // Resting longer changes nothing more; the count stays at 30.
    EXPECT_EQ(idle.Tick(still, true, true, false), CPlayerIdleTracker::kNoChange);
    EXPECT_EQ(idle.IdleTicks(), 30);
    EXPECT_EQ(idle.Tick(still + QPoint(1, 0), true, true, false), CPlayerIdleTracker::kShowBars);
    EXPECT_EQ(idle.IdleTicks(), 0);

    // Outside full screen the bars stay; while a file dialog is open ticks do not count.
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(idle.Tick(still, false, false, false), CPlayerIdleTracker::kHideBars);
    CPlayerIdleTracker modal;
    modal.Tick(still, true, false, true);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(modal.Tick(still, true, false, true), CPlayerIdleTracker::kNoChange);
    EXPECT_EQ(modal.IdleTicks(), 0);
}

TEST(PlayerTimeText, ModesAndReverse)
{
    struct Case {
        int mode;
        bool reverse;
        qint64 position, duration;
        const char* text;
    } cases[] = {
        {0, false, 20000, 90000, "00:20/01:30"},
        {0, true, 20000, 90000, "01:10/01:30"},
        {1, false, 20000, 90000, "00:20"},
        {2, false, 20000, 90000, "01:10"},
        {1, false, 3723000, 4000000, "01:02:03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerTimeText(c.mode, c.reverse, c.position, c.duration), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(PlayerZeroTimeText(0), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(PlayerZeroTimeText(2), QStringLiteral("00:00"));
}

TEST(PlayerSeekTarget, StaysWithinTheItem)
{
    EXPECT_EQ(PlayerSeekTarget(kCmdJumpForward, 55000, 60000), 60000); // 5 s before the end: to the end
    EXPECT_EQ(PlayerSeekTarget(kCmdJumpBack, 10000, 60000), 0);
    EXPECT_EQ(PlayerSeekTarget(kCmdSecondForward, 10000, 60000), 11000);
    EXPECT_EQ(PlayerSeekTarget(kCmdSecondBack, 500, 60000), 0);
}

TEST(PlayerInformationText, TitleStaysAloneAndTagsRotate)
{
    CItemTagsView titleOnly;
    titleOnly.title = QStringLiteral("Holiday");
    QString text;
    bool set = false;
    int k = -1;
    for (int tick = 0; tick < 400; ++tick) {
        k = RotateInformation(k, &titleOnly, &text, &set);
        if (set) {
            EXPECT_EQ(text, QStringLiteral("Holiday"));
        }
    }

    CItemTagsView tagged;
    tagged.author = QStringLiteral("Ann");
    tagged.title = QStringLiteral("Song");
    tagged.album = QStringLiteral("Best");
    QStringList shown;
    k = -1;
    for (int tick = 0; tick < 200; ++tick) {
        k = RotateInformation(k, &tagged, &text, &set);
        if (set && (shown.isEmpty() || shown.back() != text))
            shown << text;
    }
    EXPECT_EQ(shown.mid(0, 4), (QStringList{QStringLiteral("Ann - Song"), QString(), QStringLiteral("Album: Best"), QString()}));

    // No item: the text empties once and the counter rests at -1.
    k = RotateInformation(5, nullptr, &text, &set);
    EXPECT_TRUE(set);
    EXPECT_EQ(k, -1);
    RotateInformation(k, nullptr, &text, &set);
    EXPECT_FALSE(set);
    EXPECT_EQ(NextInformationSection(50), 70);
    EXPECT_EQ(NextInformationSection(260), 280);
}

TEST(PlayerDragBlock, CannotPassEitherEnd)
{
    EXPECT_EQ(DraggedBlockStart(1, 1, 4, 5, 2), 3); // rows 2-3 onto row 5: rows 4-5
    EXPECT_EQ(DraggedBlockStart(1, 1, 0, 5, 2), 0); // onto the first row
    EXPECT_EQ(DraggedBlockStart(1, 2, 3, 5, 2), 2);
}

// ---------------------------------------------------------------- drive watcher

TEST(DriveWatcher, FollowsTheDiscAndStopsWhileADriveBlocks)
{
    CFakeDrives drives({QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr1")});
    SetDrives(&drives);
    {
        CDriveWatcher watcher;
        ASSERT_EQ(watcher.Count(), 2);
        EXPECT_EQ(watcher.Snapshot()[0].label, QStringLiteral("/dev/sr0   [No disc]"));
        DriveVolume dvd;
        dvd.readable = true;
        dvd.dvdVideo = true;
        dvd.name = QStringLiteral("HOLIDAY");
        dvd.mountPoint = QStringLiteral("/media/disc/");
        drives.SetVolume(QStringLiteral("/dev/sr0"), dvd);
        watcher.Start();
        auto waitRounds = [&](int rounds) {
            const int target = watcher.Rounds() + rounds;
            while (watcher.Rounds() < target)
                std::this_thread::yield();
        };
        waitRounds(2);
        EXPECT_EQ(watcher.Snapshot()[0].label, QStringLiteral("/dev/sr0   [Holiday]"));
        EXPECT_TRUE(watcher.Snapshot()[0].dvd);
        EXPECT_EQ(watcher.Snapshot()[0].mountPoint, QStringLiteral("/media/disc/"));

        // Ejected.
        drives.SetVolume(QStringLiteral("/dev/sr0"), DriveVolume());
        waitRounds(2);
        EXPECT_EQ(watcher.Snapshot()[0].label, QStringLiteral("/dev/sr0   [No disc]"));
        EXPECT_FALSE(watcher.Snapshot()[0].dvd);

        // A drive that blocks holds no lock: the menu still reads the labels.
        drives.Block();
        while (!drives.IsWaiting())
            std::this_thread::yield();
        EXPECT_EQ(watcher.Snapshot().size(), 2u);
        // Nor does it hold up the player's close: the wait for it is bounded.
        QDeadlineTimer closing(2000);
        watcher.Stop(50);
        EXPECT_FALSE(closing.hasExpired());
        EXPECT_TRUE(watcher.IsRunning()) << "the drive is still spinning";
        drives.Unblock();
        while (watcher.IsRunning())
            std::this_thread::yield();
        watcher.Stop(); // a second stop is harmless
    }
    SetDrives(nullptr);
}

// ---------------------------------------------------------------- the window on the fake player

class PlayerWindowFixture : public ::testing::Test {
protected:
    PlayerWindowFixture()
        : m_app(QString(), QStringLiteral("Pallendo"), QString()),
          m_player(std::make_shared<CFakeMediaPlayer>()),
          m_screenSaver(true)
    {
        SetDrives(&m_drives);
        SetScreenSaver(&m_screenSaver);
        CPlayerControl::SetInformationRunner([this](CPlayListItem* item) { m_informed << item; });
    }
    ~PlayerWindowFixture() override
    {
        m_window.reset();
        CPlayerControl::SetInformationRunner({});
        SetScreenSaver(nullptr);
        SetDrives(nullptr);
    }

    // An entry of the fake media factory, opened as the preview hands it over.
    CPlayListItem* MakeItem(int audioTracks = 1, double duration = 60000.0)
    {
        auto file = m_media.Queue();
        file->videos = {FakeVideo(320, 240, duration)};
        for (int i = 0; i < audioTracks; ++i)
            file->audios.push_back(FakeAudio(44100, 2, duration));
        auto* item = new CPlayListItem;
        item->Open(QStringLiteral("/media/clip%1.avi").arg(m_media.queued.size()));
        return item;
    }

    // Files of a picture and a sound each opened into the playlist through the
    // bar, named /media/<stem>N.avi; false when one was not opened.
    bool OpenMore(CPlayerControl* bar, const QString& stem, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto file = m_media.Queue();
            file->videos = {FakeVideo()};
            file->audios = {FakeAudio()};
            int position = -1;
            if (bar->OpenPath(QStringLiteral("/media/%1%2.avi").arg(stem).arg(i), false, position) != 0)
                return false;
        }
        return true;
    }

    // The window after its start step, with the item handed in.
    CMediaPlayerDlg& Start(CPlayListItem* item, bool startPlaying)
    {
        m_window = std::make_unique<CMediaPlayerDlg>(m_player);
        m_window->IdleTimer()->stop(); // the tests tick by hand
        m_window->SetCursorSource([this] { return m_cursor; });
        m_window->SetStartPlaying(startPlaying);
        m_window->SetHandedInItem(item);
        if (item)
            item->Release();
        m_window->show();
        QCoreApplication::processEvents();
        return *m_window;
    }

    // Loads an m3u file holding text by the bar's Load playlist, each entry a
    // clip of 65 s with sound but for the one missing, and waits until every
    // entry's details are in.
    void LoadPlaylist(CMediaPlayerDlg& window, const QByteArray& text, const QString& missing = QString())
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.m3u"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        m_media.fresh = [missing](CFakeMediaFile& media) {
            media.videos = {FakeVideo(320, 240, 65000.0)};
            media.audios = {FakeAudio()};
            if (!missing.isEmpty())
                media.missing = {missing};
        };
        CFakeFileDialog dialog;
        dialog.Choose({path});
        window.ControlBar()->OnLoadPlaylist();
        ASSERT_TRUE(WaitFor([&] { return window.ControlBar()->Engine()->DetailsWaiting() == 0; }));
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_window->OnPlayerEvent(kPlayerEventTick);
    }

    CProductApp m_app;
    CFakeMediaFactory m_media;
    CFakeDrives m_drives;
    std::shared_ptr<CFakeMediaPlayer> m_player;
    CFakeScreenSaver m_screenSaver;
    std::unique_ptr<CMediaPlayerDlg> m_window;
    QPoint m_cursor{100, 100};
    QList<CPlayListItem*> m_informed;
};

TEST_F(PlayerWindowFixture, StartStepGoesFullScreenAndPlaysTheHandedInItem)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_TRUE(window.MouseActionsEnabled());
    CPlayerEngine* engine = window.ControlBar()->Engine();
    ASSERT_EQ(engine->Items().size(), 1u);
    EXPECT_EQ(engine->CurrentItem(), engine->Items()[0]);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(window.PaneHost()->PlayList()->topLevelItemCount(), 1);
    EXPECT_TRUE(window.ControlBar()->SeekSlider()->isEnabled());
    int low = 0, high = 0;
    window.ControlBar()->SeekSlider()->GetRange(low, high);
    EXPECT_EQ(high, 600); // tenths of a second
    // The top bar across the top, the video below it, the control bar at the bottom.
    EXPECT_EQ(window.TopBar()->geometry(), QRect(0, 0, window.width(), 33));
    EXPECT_TRUE(window.TopBar()->isVisible());
    EXPECT_EQ(window.PaneHost()->geometry(), QRect(0, 33, window.width(), window.height() - 33 - 65));
    EXPECT_EQ(window.ControlBar()->geometry(), QRect(0, window.height() - 65, window.width(), 65));
    for (const char* id : {"1014", "1003", "1004"}) {
        auto* button = window.TopBar()->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_TRUE(button) << id;
        EXPECT_TRUE(window.TopBar()->rect().contains(button->geometry())) << id;
        EXPECT_FALSE(button->size().isEmpty()) << id;
    }
}

// The preview left its item paused part way: the window shows that place and
// the length at once, not a zero time until playback starts.
TEST_F(PlayerWindowFixture, AnItemHandedInPausedShowsWhereItStands)
{
    m_player->m_state = kPlayerPaused;
    m_player->m_position = 20500.0;
    CMediaPlayerDlg& window = Start(MakeItem(1, 90000.0), false);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    EXPECT_EQ(window.ControlBar()->TimeText()->Text(), QStringLiteral("00:20/01:30"));
    EXPECT_EQ(window.ControlBar()->SeekSlider()->GetPos(), 205);
}

TEST_F(PlayerWindowFixture, IdleFullScreenHidesTheBarsAndMovementBringsThemBack)
{
    CMediaPlayerDlg& window = Start(MakeItem(), false);
    window.PaneHost()->SetPlaylistShown(true);
    window.PaneHost()->UpdatePlaylistPane();
    EXPECT_TRUE(window.PaneHost()->IsPaneOpen());
    Tick(31);
    EXPECT_FALSE(window.BarsHidden());
    Tick();
    EXPECT_TRUE(window.BarsHidden());
    EXPECT_TRUE(window.ControlBar()->isHidden());
    EXPECT_FALSE(window.PaneHost()->IsPaneOpen()); // the pane follows the bars
    EXPECT_EQ(window.PaneHost()->height(), window.height());
    m_cursor += QPoint(1, 0);
    Tick();
    EXPECT_FALSE(window.BarsHidden());
    EXPECT_FALSE(window.ControlBar()->isHidden());
    EXPECT_TRUE(window.PaneHost()->IsPaneOpen());
}

// The playlist pane closes by its own button, and the top bar's playlist
// button, which then no longer shows it open, brings it back.
TEST_F(PlayerWindowFixture, ThePanesCloseButtonClosesItAndThePlaylistButtonBringsItBack)
{
    CMediaPlayerDlg& window = Start(MakeItem(), false);
    CVideoViewControl* host = window.PaneHost();
    auto* playlistButton = window.TopBar()->findChild<CBitmapButtonEx*>(QStringLiteral("1004"));
    ASSERT_TRUE(playlistButton);
    const auto looks = [](const CBitmapButtonEx* button, const char* stem) {
        CBitmapButtonEx shown;
        shown.SetImages(QStringLiteral("player/%1_normal.svg").arg(QLatin1String(stem)));
        return button->Image(CBitmapButtonEx::StateNormal).toImage() ==
               shown.Image(CBitmapButtonEx::StateNormal).toImage();
    };
    QTest::mouseClick(playlistButton, Qt::LeftButton);
    ASSERT_TRUE(host->IsPaneOpen());
    EXPECT_TRUE(looks(playlistButton, "playlist_active"));
    // The pane takes its width at the right, the video the rest; the list's
    // first column leaves room for the duration.
    CPlayList* list = host->PlayList();
    EXPECT_EQ(list->width(), CVideoViewControl::kPaneWidth);
    EXPECT_EQ(list->mapTo(host, QPoint(list->width(), 0)).x(), host->width());
    EXPECT_LT(host->View()->geometry().right(), list->mapTo(host, QPoint(0, 0)).x());
    EXPECT_EQ(list->columnWidth(0), list->width() - 72);

    QAbstractButton* close = host->PaneCloseButton();
    ASSERT_TRUE(close);
    ASSERT_TRUE(close->isVisible());
    EXPECT_TRUE(host->rect().contains(close->mapTo(host, close->rect().center())));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(host->IsPaneOpen());
    EXPECT_FALSE(host->PlaylistShown());
    EXPECT_TRUE(looks(playlistButton, "playlist"));
    // The bars going and coming back leave it closed.
    Tick(32);
    ASSERT_TRUE(window.BarsHidden());
    m_cursor += QPoint(1, 0);
    Tick();
    ASSERT_FALSE(window.BarsHidden());
    EXPECT_FALSE(host->IsPaneOpen());

    QTest::mouseClick(playlistButton, Qt::LeftButton);
    EXPECT_TRUE(host->IsPaneOpen());
    EXPECT_TRUE(host->PlayList()->isVisible());
    EXPECT_TRUE(looks(playlistButton, "playlist_active"));
}

// The top bar's always-on-top button turns the setting over in memory and
// shows it; the window stays below others while it is full screen, and the
// window opened next in the run starts with the setting as it was left.
TEST_F(PlayerWindowFixture, AlwaysOnTopFollowsItsButtonButNeverInFullScreen)
{
    m_app.Settings().StayOnTop = 0;
    CMediaPlayerDlg& window = Start(MakeItem(), false);
    auto* onTop = window.TopBar()->findChild<CBitmapButtonEx*>(QStringLiteral("1014"));
    ASSERT_TRUE(onTop);
    const auto looks = [&](const char* stem) {
        CBitmapButtonEx shown;
        shown.SetImages(QStringLiteral("player/%1_normal.svg").arg(QLatin1String(stem)));
        return onTop->Image(CBitmapButtonEx::StateNormal).toImage() ==
               shown.Image(CBitmapButtonEx::StateNormal).toImage();
    };
    EXPECT_TRUE(looks("ontop"));
    QTest::mouseClick(onTop, Qt::LeftButton);
    EXPECT_EQ(m_app.Settings().StayOnTop, 1);
    EXPECT_TRUE(looks("ontop_active"));
    EXPECT_FALSE(window.IsTopmost());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    m_window.reset();
    CMediaPlayerDlg& next = Start(MakeItem(), false);
    onTop = next.TopBar()->findChild<CBitmapButtonEx*>(QStringLiteral("1014"));
    EXPECT_EQ(m_app.Settings().StayOnTop, 1);
    EXPECT_TRUE(looks("ontop_active"));
    EXPECT_FALSE(next.IsTopmost());
    QTest::mouseClick(onTop, Qt::LeftButton);
    EXPECT_EQ(m_app.Settings().StayOnTop, 0);
    EXPECT_TRUE(looks("ontop"));
}

// Shuffle, repeat, next and previous stay disabled, showing their settings,
// and a click on them does nothing; without a sound output the volume slider
// is disabled; the seek slider only while an item is open.
TEST_F(PlayerWindowFixture, TheBarsControlsFollowTheirEnableRules)
{
    struct Case {
        int shuffle;
        int repeat;
        bool sound;
        const char* shuffleStem;
        const char* repeatStem;
    };
    const Case cases[] = {{0, 1, true, "shuffle", "reply_active"}, {1, 0, false, "shuffle_active", "reply"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shuffleStem);
        m_window.reset();
        m_app.Settings().Shuffle = c.shuffle;
        m_app.Settings().Repeat = c.repeat;
        m_player->m_noAudioOutput = !c.sound;
        m_player->m_state = kPlayerPaused; // as the preview hands it over
        CMediaPlayerDlg& window = Start(MakeItem(), true);
        CPlayerControl* bar = window.ControlBar();
        const auto button = [&](const char* id) { return bar->findChild<CBitmapButtonEx*>(QLatin1String(id)); };
        const auto showsDisabled = [](const CBitmapButtonEx* shown, const char* stem) {
            CBitmapButtonEx expected;
            expected.SetImages(QStringLiteral("player/%1_normal.svg").arg(QLatin1String(stem)), {}, {},
                               QStringLiteral("player/%1_disabled.svg").arg(QLatin1String(stem)));
            return shown->Image(CBitmapButtonEx::StateDisabled).toImage() ==
                   expected.Image(CBitmapButtonEx::StateDisabled).toImage();
        };
        for (const char* id : {"1008", "1007", "1005", "1004"}) {
            ASSERT_TRUE(button(id)) << id;
            EXPECT_FALSE(button(id)->isEnabled()) << id;
        }
        EXPECT_TRUE(showsDisabled(button("1008"), c.shuffleStem));
        EXPECT_TRUE(showsDisabled(button("1007"), c.repeatStem));
        for (const char* id : {"1001", "1002", "1036", "1006"})
            EXPECT_TRUE(button(id) && button(id)->isEnabled()) << id;

        CPlayListItem* playing = bar->Engine()->CurrentItem();
        const int sources = m_player->CountCalls(QStringLiteral("SetSource"));
        QTest::mouseClick(button("1004"), Qt::LeftButton);
        QTest::mouseClick(button("1005"), Qt::LeftButton);
        EXPECT_EQ(bar->Engine()->CurrentItem(), playing);
        EXPECT_EQ(m_player->CountCalls(QStringLiteral("SetSource")), sources);
        EXPECT_EQ(m_player->m_state, kPlayerPlaying);

        EXPECT_EQ(bar->VolumeSlider()->isEnabled(), c.sound);
        EXPECT_TRUE(bar->SeekSlider()->isEnabled());
        QTest::mouseClick(button("1002"), Qt::LeftButton);
        EXPECT_FALSE(bar->SeekSlider()->isEnabled());
        QTest::mouseClick(button("1001"), Qt::LeftButton);
        EXPECT_TRUE(bar->SeekSlider()->isEnabled());
    }
}

// A hand that goes for a hidden button and clicks at once, before the next
// tick: the bars are back under the pointer, and the click is the button's,
// not the video's play or pause.
TEST_F(PlayerWindowFixture, AClickRightAfterMovingOntoHiddenBarsReachesTheBars)
{
    m_player->m_state = kPlayerPaused;
    CMediaPlayerDlg& window = Start(MakeItem(), false);
    auto* stop = window.ControlBar()->findChild<QAbstractButton*>(QString::number(kCmdStop));
    ASSERT_TRUE(stop);
    const QPoint onStop = stop->mapTo(&window, stop->rect().center());
    Tick(32);
    ASSERT_TRUE(window.BarsHidden());
    ASSERT_EQ(m_player->m_state, kPlayerPaused);
    QWindow* handle = window.windowHandle();
    ASSERT_TRUE(handle);
    QTest::mouseMove(handle, onStop);
    EXPECT_FALSE(window.BarsHidden());
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, onStop);
    EXPECT_NE(m_player->m_state, kPlayerPlaying);
    EXPECT_FALSE(window.ControlBar()->Engine()->CurrentItem()); // stopped: the item is closed
}

TEST_F(PlayerWindowFixture, EscInFullScreenEndsTheWindowAndSavesTheSettings)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    EXPECT_EQ(m_screenSaver.m_disableCalls, 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.IsEnded());
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(window.ControlBar()->IsClosing());
    EXPECT_FALSE(window.ControlBar()->DriveWatcher().IsRunning());
    EXPECT_FALSE(window.ControlBar()->HoldsScreenSaver());
    EXPECT_EQ(m_screenSaver.m_enableCalls, 1);
}

// A double click on the video plays or pauses with each of its button-ups,
// which leaves playing as it was, and leaves full screen, which ends the window.
TEST_F(PlayerWindowFixture, ADoubleClickOnTheVideoEndsTheWindowPlayingOn)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    ASSERT_EQ(m_player->m_state, kPlayerPlaying);
    CVideoView* view = window.PaneHost()->View();
    const QPointF at = view->rect().center();
    const QPointF global = view->mapToGlobal(at);
    // In the window system's order; a button-up reaches the window only while
    // it is on the screen (gone, the window under the mouse gets it).
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    if (view->isVisible())
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.IsEnded());
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
}

// A click on the video does what the mouse settings say; a right click opens
// the bar's menu, and clicks while it is up do nothing.
TEST_F(PlayerWindowFixture, TheVideosClicksFollowTheMouseSettings)
{
    m_app.Settings().Volume = 40;
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    ASSERT_EQ(m_player->m_state, kPlayerPlaying);
    CVideoView* view = window.PaneHost()->View();
    CStaticText* label = view->Label();
    const QPoint at = view->rect().center();

    m_app.Settings().LeftButton = 1;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(m_app.Settings().Mute, 1);
    EXPECT_EQ(label->Text(), QStringLiteral("Mute"));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(label->Text(), QStringLiteral("Volume: 40%"));
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);

    // Values outside the table do nothing.
    m_app.Settings().LeftButton = 2;
    m_app.Settings().MiddleButton = 2;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_FALSE(window.isMinimized());

    // The menu is up: a click on the video neither pauses nor mutes.
    m_app.Settings().LeftButton = 0;
    bool menuShown = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        menuShown = qobject_cast<QMenu*>(menu) != nullptr;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
        if (menu)
            menu->close();
    });
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_TRUE(window.MouseActionsEnabled());
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);

    // The middle button minimises the window, which stays full screen.
    m_app.Settings().MiddleButton = 1;
    QTest::mouseClick(view, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_FALSE(window.IsEnded());
}

// The top bar's text tells the item's tags in turn; a click on it moves on
// to the next of them.
TEST_F(PlayerWindowFixture, AClickOnTheInformationTextMovesToTheNextTag)
{
    auto file = m_media.Queue();
    file->videos = {FakeVideo()};
    file->audios = {FakeAudio()};
    auto tags = std::make_shared<CFakeTags>();
    tags->author = QStringLiteral("Ann");
    tags->title = QStringLiteral("Song");
    tags->album = QStringLiteral("Best");
    file->tags = tags;
    auto* item = new CPlayListItem;
    ASSERT_EQ(item->Open(QStringLiteral("/media/tagged.avi")), 0);
    CMediaPlayerDlg& window = Start(item, true);
    CStaticText* text = window.TopBar()->Text();
    Tick();
    EXPECT_EQ(text->Text(), QStringLiteral("Ann - Song"));
    Tick(5);
    EXPECT_EQ(text->Text(), QStringLiteral("Ann - Song"));
    QTest::mouseClick(text, Qt::LeftButton);
    Tick();
    EXPECT_EQ(text->Text(), QStringLiteral("Album: Best"));
}

// The volume label holds its whole text, whatever font stands in for its own.
TEST_F(PlayerWindowFixture, TheVolumeLabelShowsItsWholeText)
{
    m_app.Settings().Volume = 99;
    CMediaPlayerDlg& window = Start(MakeItem(), false);
    CStaticText* label = window.PaneHost()->View()->Label();
    const QFontMetrics metrics(label->TextFont());
    window.OnVolumeUp();
    ASSERT_EQ(label->Text(), QStringLiteral("Volume: 100%"));
    EXPECT_GE(label->width(), metrics.horizontalAdvance(label->Text()));
    window.ControlBar()->OnMute();
    EXPECT_GE(label->width(), metrics.horizontalAdvance(label->Text()));
    // Still centred over the video.
    EXPECT_EQ(label->geometry().center().x(), window.PaneHost()->View()->rect().center().x());
}

// Where the lit pixels of a text drawn on black lie.
QRect LitBounds(const QImage& image)
{
    QRect lit;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 96)
                lit |= QRect(x, y, 1, 1);
        }
    }
    return lit;
}

// The volume label's text stands in the middle of its box; the time text at
// the right of its box, halfway down, as the buttons beside it.
TEST_F(PlayerWindowFixture, TheLabelAndTheTimeStandWhereTheirBoxesPutThem)
{
    CMediaPlayerDlg& window = Start(MakeItem(1, 90000.0), false);
    CStaticText* label = window.PaneHost()->View()->Label();
    for (const bool mute : {false, true}) {
        SCOPED_TRACE(mute);
        if (mute)
            window.ControlBar()->OnMute();
        else
            window.OnVolumeDown();
        const QImage shot = label->grab().toImage();
        const QRect lit = LitBounds(shot);
        ASSERT_FALSE(lit.isEmpty());
        EXPECT_LE(std::abs(lit.left() - (shot.width() - 1 - lit.right())), 3) << label->Text().toStdString();
        EXPECT_LE(std::abs(lit.top() - (shot.height() - 1 - lit.bottom())), 4);
    }
    CStaticText* time = window.ControlBar()->TimeText();
    ASSERT_FALSE(time->Text().isEmpty());
    const QImage shot = time->grab().toImage();
    const QRect lit = LitBounds(shot);
    ASSERT_FALSE(lit.isEmpty());
    EXPECT_LE(shot.width() - 1 - lit.right(), 3);
    EXPECT_GT(lit.left(), shot.width() - 1 - lit.right());
    EXPECT_LE(std::abs(lit.top() - (shot.height() - 1 - lit.bottom())), 4);
}

TEST_F(PlayerWindowFixture, EscBeforeTheStartStepAndSwallowedKeysDoNothing)
{
    m_window = std::make_unique<CMediaPlayerDlg>(m_player);
    m_window->IdleTimer()->stop();
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_window->IsEnded());
    for (auto [key, mods] : {std::pair{Qt::Key_T, Qt::ControlModifier}, std::pair{Qt::Key_F, Qt::ControlModifier},
                             std::pair{Qt::Key_B, Qt::ControlModifier}, std::pair{Qt::Key_O, Qt::ControlModifier}}) {
        EXPECT_NE(CMediaPlayerDlg::AcceleratorCommand(key, mods), 0);
        m_window->OnCommand(CMediaPlayerDlg::AcceleratorCommand(key, mods));
    }
    EXPECT_EQ(CMediaPlayerDlg::AcceleratorCommand(Qt::Key_P, Qt::NoModifier), CMediaPlayerDlg::kCmdNothingP);
    EXPECT_FALSE(m_window->IsEnded());
    EXPECT_EQ(m_drives.QueryCount() >= 0, true);
}

// Space on a focused button of the bars would press the button; the window's
// keys come first, as its accelerators do.
TEST_F(PlayerWindowFixture, TheWindowsKeysComeBeforeTheFocusedControl)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    ASSERT_EQ(m_player->m_state, kPlayerPlaying);
    auto* onTop = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1014"));
    ASSERT_TRUE(onTop);
    onTop->setFocus();
    const int stayOnTop = m_app.Settings().StayOnTop;
    QTest::keyClick(onTop, Qt::Key_Space);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    EXPECT_EQ(m_app.Settings().StayOnTop, stayOnTop);
    // Keys outside the table still reach the control.
    QTest::keyClick(onTop, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_NE(m_app.Settings().StayOnTop, stayOnTop);
}

TEST_F(PlayerWindowFixture, SeekAndStepCommands)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    m_player->m_position = 20000;
    window.OnCommand(kCmdJumpForward);
    EXPECT_EQ(m_player->m_position, 50000);
    m_player->m_position = 10000;
    window.OnCommand(CMediaPlayerDlg::AcceleratorCommand(Qt::Key_Left, Qt::NoModifier));
    EXPECT_EQ(m_player->m_position, 0);

    // Ctrl+Right while playing pauses first, then steps.
    window.OnCommand(CMediaPlayerDlg::AcceleratorCommand(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("StepForward")), 1);

    // Stopped: nothing.
    m_player->m_state = kPlayerStopped;
    m_player->m_position = 5000;
    window.OnCommand(kCmdSecondForward);
    EXPECT_EQ(m_player->m_position, 5000);
}

TEST_F(PlayerWindowFixture, VolumeKeysWheelAndMute)
{
    m_app.Settings().Volume = 50;
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    auto audio = std::static_pointer_cast<CFakeAudioOutput>(m_player->GetAudioOutput());
    window.OnWheel(120);
    EXPECT_EQ(m_app.Settings().Volume, 55);
    EXPECT_EQ(audio->m_level, VolumeLevel(55));
    window.OnVolumeDown();
    EXPECT_EQ(m_app.Settings().Volume, 54);
    EXPECT_EQ(window.VolumeLabelCountdown(), 0);

    CStaticText* label = window.PaneHost()->View()->Label();
    Tick();
    EXPECT_TRUE(label->isVisible());
    Tick(10);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(window.VolumeLabelCountdown(), -1);

    window.OnCommand(kCmdMute);
    EXPECT_EQ(m_app.Settings().Mute, 1);
    EXPECT_EQ(audio->m_level, kVolumeSilent);
    EXPECT_EQ(label->Text(), QStringLiteral("Mute"));
    window.OnCommand(kCmdMute);
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(audio->m_level, VolumeLevel(54));
    EXPECT_EQ(label->Text(), QStringLiteral("Volume: 54%"));

    // Clamped at the top of the range.
    m_app.Settings().WheelButton = 0;
    for (int i = 0; i < 12; ++i)
        window.OnWheel(120);
    EXPECT_EQ(window.ControlBar()->VolumeSlider()->GetPos(), 100);
}

// A window opened muted sounds again at the volume kept from before, and
// a volume key moves from there too.
TEST_F(PlayerWindowFixture, OpenedMutedSoundsAgainAtTheKeptVolume)
{
    m_app.Settings().Volume = 60;
    m_app.Settings().Mute = 1;
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    auto audio = std::static_pointer_cast<CFakeAudioOutput>(m_player->GetAudioOutput());
    EXPECT_EQ(audio->m_level, kVolumeSilent);
    EXPECT_EQ(window.ControlBar()->VolumeSlider()->GetPos(), 60);
    window.OnCommand(kCmdMute);
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(m_app.Settings().Volume, 60);
    EXPECT_EQ(audio->m_level, VolumeLevel(60));
    EXPECT_EQ(window.PaneHost()->View()->Label()->Text(), QStringLiteral("Volume: 60%"));

    window.OnCommand(kCmdMute);
    m_window.reset();
    CMediaPlayerDlg& again = Start(MakeItem(), true);
    again.OnVolumeDown();
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(m_app.Settings().Volume, 59);
}

TEST_F(PlayerWindowFixture, TimeTextCyclesThroughItsModes)
{
    CMediaPlayerDlg& window = Start(MakeItem(1, 90000), true);
    m_player->m_position = 20000;
    CPlayerControl* bar = window.ControlBar();
    bar->OnPlayerEvent(kPlayerEventTick);
    EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:20/01:30"));
    EXPECT_EQ(bar->SeekSlider()->GetPos(), 200);
    bar->OnTimeDisplayClicked();
    EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:20"));
    bar->OnTimeDisplayClicked();
    EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("01:10"));
    bar->OnTimeDisplayClicked();
    bar->OnTimeDisplayClicked();
    EXPECT_EQ(m_app.Settings().PlaybackViewMode, 1);
}

TEST_F(PlayerWindowFixture, SeekSliderSeeksOnlyOnRelease)
{
    CMediaPlayerDlg& window = Start(MakeItem(1, 90000), true);
    CPlayerControl* bar = window.ControlBar();
    bar->SeekSlider()->SetPos(455);
    bar->OnSliderTracking(bar->SeekSlider());
    EXPECT_TRUE(bar->IsSeeking());
    EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:45/01:30"));
    m_player->m_position = 1000;
    bar->OnPlayerEvent(kPlayerEventTick); // ticks leave slider and text alone
    EXPECT_EQ(bar->SeekSlider()->GetPos(), 455);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Seek")), 0);
    bar->OnSliderChanged(bar->SeekSlider());
    EXPECT_EQ(m_player->m_position, 45500);
    EXPECT_FALSE(bar->IsSeeking());
}

// A click on the bar goes to the time under the mouse: the middle of a
// three-second item is a second and a half in, not the second before it.
TEST_F(PlayerWindowFixture, AClickOnTheSeekBarGoesToTheTimeUnderTheMouse)
{
    CMediaPlayerDlg& window = Start(MakeItem(1, 3000.0), false);
    m_player->m_state = kPlayerPaused;
    CSkinedSlider* seek = window.ControlBar()->SeekSlider();
    const CWinRect track = seek->Layout().Track();
    struct Click {
        double along; // of the track's width
        double ms;
    } clicks[] = {{0.5, 1500.0}, {0.25, 750.0}, {0.9, 2700.0}};
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.along);
        const int x = track.left + int(std::lround(click.along * track.Width()));
        QTest::mouseClick(seek, Qt::LeftButton, Qt::NoModifier, QPoint(x, seek->height() / 2));
        EXPECT_NEAR(m_player->m_position, click.ms, 100.0);
        EXPECT_FALSE(window.ControlBar()->IsSeeking());
    }
}

TEST_F(PlayerWindowFixture, EveryAudioTrackOfTheMenuCanBeChosen)
{
    CMediaPlayerDlg& window = Start(MakeItem(40), true);
    std::unique_ptr<QMenu> menu = window.ControlBar()->BuildContextMenu();
    QMenu* audio = nullptr;
    QMenu* video = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == kCmdMenuAudioTrack)
            audio = action->menu();
        if (action->data().toInt() == kCmdMenuVideoTrack)
            video = action->menu();
    }
    ASSERT_TRUE(audio && video);
    ASSERT_EQ(audio->actions().size(), 40);
    EXPECT_TRUE(audio->actions()[0]->isChecked());
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Pause\tCtrl+P"));
    audio->actions()[34]->trigger();
    EXPECT_EQ(window.ControlBar()->Engine()->CurrentItem()->SelectedAudioTrack(), 34);
    EXPECT_EQ(video->actions().size(), 1);
}

// Stopped, the bar's menu has nothing to choose but Play and Exit; Exit ends
// the window.
TEST_F(PlayerWindowFixture, TheBarsMenuWithoutAnItemOffersPlayAndExit)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    window.ControlBar()->OnStop();
    ASSERT_EQ(window.ControlBar()->Engine()->CurrentItem(), nullptr);
    std::unique_ptr<QMenu> menu = window.ControlBar()->BuildContextMenu();
    QStringList texts;
    QAction* exit = nullptr;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        if (action->menu()) {
            ASSERT_EQ(action->menu()->actions().size(), 1) << action->text().toStdString();
            EXPECT_EQ(action->menu()->actions()[0]->text(), QStringLiteral("Empty"));
            EXPECT_FALSE(action->menu()->actions()[0]->isEnabled());
        }
        if (action->data().toInt() == kCmdMenuExit)
            exit = action;
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Play\tCtrl+P"), QStringLiteral("Stop"), QStringLiteral("Video track"),
                                  QStringLiteral("Audio track"), QStringLiteral("Exit")}));
    ASSERT_TRUE(exit);
    exit->trigger();
    EXPECT_TRUE(WaitFor([&] { return window.IsEnded(); }));
    EXPECT_TRUE(window.ControlBar()->IsClosing());
}

TEST_F(PlayerWindowFixture, ScreenSaverIsHeldOnlyWhilePlaying)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    CPlayerControl* bar = window.ControlBar();
    EXPECT_TRUE(bar->HoldsScreenSaver());
    bar->OnPlayPause(); // pause
    bar->OnPlayerEvent(kPlayerEventStateChanged);
    EXPECT_FALSE(bar->HoldsScreenSaver());
    EXPECT_EQ(m_screenSaver.m_enableCalls, 1);
    bar->OnPlayPause();
    bar->OnPlayerEvent(kPlayerEventStateChanged);
    EXPECT_TRUE(bar->HoldsScreenSaver());
    bar->OnStop();
    EXPECT_FALSE(bar->HoldsScreenSaver());
}

TEST_F(PlayerWindowFixture, PlaylistRowsNumberRemoveAndMoveByDragging)
{
    CMediaPlayerDlg& window = Start(nullptr, false);
    CPlayerControl* bar = window.ControlBar();
    CPlayList* list = window.PaneHost()->PlayList();
    for (int i = 0; i < 5; ++i) {
        auto file = m_media.Queue();
        file->videos = {FakeVideo()};
        file->audios = {FakeAudio()};
        file->tags = std::make_shared<CFakeTags>();
        std::static_pointer_cast<CFakeTags>(file->tags)->title = QStringLiteral("T%1").arg(i + 1);
        if (i == 0)
            std::static_pointer_cast<CFakeTags>(file->tags)->author = QStringLiteral("A");
        int position = -1;
        EXPECT_EQ(bar->OpenPath(QStringLiteral("/media/%1.avi").arg(i), false, position), 0);
    }
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1. A - T1"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("2. T2"));

    // Rows 2 and 3 dragged from row 2 onto row 5 end at rows 4 and 5.
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    list->BeginRowDrag();
    list->DragRowsOver(1);
    list->DragRowsOver(4);
    list->EndRowDrag();
    QStringList titles;
    for (int row = 0; row < 5; ++row)
        titles << list->RowItem(row)->Title();
    EXPECT_EQ(titles, (QStringList{"T1", "T4", "T5", "T2", "T3"}));
    EXPECT_EQ(bar->Engine()->Items()[3]->Title(), QStringLiteral("T2"));
    EXPECT_EQ(list->topLevelItem(3)->text(0), QStringLiteral("4. T2"));

    // Removing the first row renumbers the rest.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    list->OnRemoveItems();
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1. T4"));
    EXPECT_EQ(bar->Engine()->Items().size(), 4u);

    // Delete takes every selected row at once, wherever they stand.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1. T5"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("2. T3"));
    ASSERT_EQ(bar->Engine()->Items().size(), 2u);
    EXPECT_EQ(bar->Engine()->Items()[1]->Title(), QStringLiteral("T3"));

    // Without a selection "File information" falls back to the current item (none here).
    list->clearSelection();
    list->OnFileInformation();
    EXPECT_TRUE(m_informed.isEmpty());
    list->topLevelItem(1)->setSelected(true);
    list->OnFileInformation();
    ASSERT_EQ(m_informed.size(), 1);
    EXPECT_EQ(m_informed[0]->Title(), QStringLiteral("T3"));
}

// The playlist's menu on empty space is the playing item's: Pause pauses it,
// Play plays it from its start; its keys select every row and add files, and
// "Remove all items" empties the list while the item plays on.
TEST_F(PlayerWindowFixture, PlaylistMenuOnEmptySpaceAndKeys)
{
    CFakeFileDialog dialog;
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    CPlayerControl* bar = window.ControlBar();
    CPlayList* list = window.PaneHost()->PlayList();
    ASSERT_TRUE(OpenMore(bar, QStringLiteral("more"), 2));
    window.PaneHost()->SetPlaylistShown(true);
    window.PaneHost()->UpdatePlaylistPane();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    CPlayListItem* playing = bar->Engine()->CurrentItem();
    ASSERT_TRUE(playing);

    // Right-clicked below the last row; the menu's first entry is chosen.
    const QPoint empty(5, list->viewport()->height() - 3);
    ASSERT_EQ(list->itemAt(empty), nullptr);
    const auto chooseFirst = [&] {
        QString text;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu";
                return;
            }
            text = menu->actions().value(0)->text();
            menu->actions().value(0)->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, empty, list->viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(list->viewport(), &event);
        return text;
    };
    EXPECT_EQ(chooseFirst(), QStringLiteral("Pause"));
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    m_player->m_position = 30000.0;
    const int sources = m_player->CountCalls(QStringLiteral("SetSource"));
    EXPECT_EQ(chooseFirst(), QStringLiteral("Play"));
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("SetSource")), sources + 1);
    EXPECT_EQ(m_player->m_position, 0.0);
    EXPECT_EQ(bar->Engine()->CurrentItem(), playing);

    // Ctrl+A selects every row; Insert asks for files to add.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->selectedItems().size(), 3);
    QTest::keyClick(list, Qt::Key_Insert);
    ASSERT_EQ(dialog.m_shown.size(), 1);
    EXPECT_TRUE(dialog.m_shown[0].open);

    // "Remove all items": the rows and the lists go, the item plays on.
    std::unique_ptr<QMenu> menu = list->BuildContextMenu(-1);
    QAction* removeAll = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Remove all items"))
            removeAll = action;
    }
    ASSERT_TRUE(removeAll);
    removeAll->trigger();
    list->ReleaseMenuTarget();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(bar->Engine()->Items().empty());
    EXPECT_EQ(bar->Engine()->CurrentItem(), playing);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    // Space pauses it and plays it on; no file dialog while it is there.
    const qsizetype dialogs = dialog.m_shown.size();
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(bar->Engine()->CurrentItem(), playing);
    EXPECT_EQ(dialog.m_shown.size(), dialogs);
}

// The playlist menu's Next and Previous walk the list from the playing entry
// and play what they reach; Stop closes it.
TEST_F(PlayerWindowFixture, ThePlaylistMenuWalksTheList)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    CPlayerControl* bar = window.ControlBar();
    CPlayList* list = window.PaneHost()->PlayList();
    ASSERT_TRUE(OpenMore(bar, QStringLiteral("walk"), 2));
    CPlayerEngine* engine = bar->Engine();
    ASSERT_EQ(engine->Items().size(), 3u);
    const auto choose = [&](const QString& text) {
        std::unique_ptr<QMenu> menu = list->BuildContextMenu(-1);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
                chosen = action;
        }
        if (!chosen) {
            ADD_FAILURE() << "no " << text.toStdString();
            return;
        }
        chosen->trigger();
        list->ReleaseMenuTarget();
    };
    choose(QStringLiteral("Next"));
    EXPECT_EQ(engine->CurrentItem(), engine->Items()[1].Get());
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    choose(QStringLiteral("Next"));
    EXPECT_EQ(engine->CurrentItem(), engine->Items()[2].Get());
    choose(QStringLiteral("Previous"));
    EXPECT_EQ(engine->CurrentItem(), engine->Items()[1].Get());
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    choose(QStringLiteral("Stop"));
    EXPECT_EQ(engine->CurrentItem(), nullptr);
    EXPECT_EQ(m_player->m_state, kPlayerStopped);
}

// Ctrl+I tells about the playing entry while the playlist is closed, and
// about the selected row while it is open (the playing entry when none is).
TEST_F(PlayerWindowFixture, CtrlIToldAboutThePlayingOrTheSelectedEntry)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    CPlayerControl* bar = window.ControlBar();
    CPlayList* list = window.PaneHost()->PlayList();
    auto file = m_media.Queue();
    file->videos = {FakeVideo()};
    file->audios = {FakeAudio()};
    int position = -1;
    ASSERT_EQ(bar->OpenPath(QStringLiteral("/media/other.avi"), false, position), 0);
    CPlayListItem* playing = bar->Engine()->CurrentItem();
    CPlayListItem* other = list->RowItem(1);
    ASSERT_TRUE(playing && other && other != playing);
    list->topLevelItem(1)->setSelected(true);

    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(m_informed.size(), 1);
    EXPECT_EQ(m_informed.last(), playing);

    QTest::mouseClick(window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1004")), Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(m_informed.size(), 2);
    EXPECT_EQ(m_informed.last(), other);
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(m_informed.size(), 3);
    EXPECT_EQ(m_informed.last(), playing);
}

TEST_F(PlayerWindowFixture, PlaylistMenuListsTheDrives)
{
    CFakeDrives drives({QStringLiteral("/dev/sr0")});
    SetDrives(&drives);
    CMediaPlayerDlg& window = Start(nullptr, false);
    std::unique_ptr<QMenu> menu = window.PaneHost()->PlayList()->BuildContextMenu(-1);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("/dev/sr0   [No disc]")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Drives not found")));
    window.PaneHost()->PlayList()->ReleaseMenuTarget();
    menu.reset();
    m_window.reset();
    SetDrives(&m_drives);
}

TEST_F(PlayerWindowFixture, AFileThatCannotBeOpenedIsReportedAndTheNextIsTried)
{
    CFakeMessageBox box;
    CFakeFileDialog dialog;
    CMediaPlayerDlg& window = Start(nullptr, false);
    auto bad = m_media.Queue();
    bad->openResult = E_MEDIA_READ;
    auto good = m_media.Queue();
    good->videos = {FakeVideo()};
    good->audios = {FakeAudio()};
    dialog.Choose({QStringLiteral("/media/bad.avi"), QStringLiteral("/media/good.avi")});
    window.ControlBar()->OnPlayPause(); // an empty playlist opens the dialog
    ASSERT_EQ(box.m_shown.size(), 1);
    EXPECT_EQ(box.m_shown[0].content, QStringLiteral("Error during opening file!\n/media/bad.avi"));
    EXPECT_EQ(window.ControlBar()->Engine()->Items().size(), 1u);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_FALSE(window.ModalDialog());
}

// "Open files" and "From HDD drive..." replace the list only with what could
// be opened: picking a broken file or disc leaves the list and the item played.
TEST_F(PlayerWindowFixture, ReplacingTheListWithWhatCannotBeOpenedKeepsIt)
{
    CFakeMessageBox box;
    CFakeFileDialog dialog;
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    CPlayerControl* bar = window.ControlBar();
    CPlayerEngine* engine = bar->Engine();
    CPlayList* list = window.PaneHost()->PlayList();
    CPlayListItem* const handedIn = engine->CurrentItem();
    auto second = m_media.Queue();
    second->videos = {FakeVideo()};
    second->audios = {FakeAudio()};
    int position = -1;
    ASSERT_EQ(bar->OpenPath(QStringLiteral("/media/second.avi"), false, position), 0);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const auto keptAsItWas = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(engine->Items().size(), 2u);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(engine->CurrentItem(), handedIn);
        EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    };

    // The top bar's open button, on a file that cannot be opened.
    m_media.Queue()->openResult = E_MEDIA_READ;
    dialog.Choose({QStringLiteral("/media/broken.avi")});
    auto* open = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1003"));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(box.m_shown.size(), 1);
    EXPECT_EQ(box.m_shown[0].content, QStringLiteral("Error during opening file!\n/media/broken.avi"));
    keptAsItWas("broken file");

    // A DVD folder whose disc cannot be read.
    QTemporaryDir dvd;
    ASSERT_TRUE(QDir(dvd.path()).mkpath(QStringLiteral("VIDEO_TS")));
    QFile ifo(dvd.filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.close();
    m_media.Queue()->openResult = E_MEDIA_READ;
    CPlayerControl::SetFolderChooser([&](const QString&, const QString&) { return dvd.path(); });
    bar->OnOpenDvdFolder();
    CPlayerControl::SetFolderChooser(nullptr);
    ASSERT_EQ(box.m_shown.size(), 2);
    EXPECT_EQ(box.m_shown[1].content, QStringLiteral("Error during opening DVD!"));
    keptAsItWas("broken disc");

    // One good file among the chosen replaces the list and plays.
    m_media.Queue()->openResult = E_MEDIA_READ;
    auto good = m_media.Queue();
    good->videos = {FakeVideo()};
    good->audios = {FakeAudio()};
    dialog.Choose({QStringLiteral("/media/broken2.avi"), QStringLiteral("/media/good.avi")});
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_EQ(engine->Items().size(), 1u);
    EXPECT_EQ(engine->Items()[0]->Path(), QStringLiteral("/media/good.avi"));
    EXPECT_EQ(engine->CurrentItem(), engine->Items()[0].Get());
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->RowItem(0), engine->Items()[0].Get());
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1. Good"));
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
}

// The colour a row's text is drawn in: its brightest pixel.
QColor RowTextColor(CPlayList* list, int row)
{
    const QImage image = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->topLevelItem(row)) & image.rect();
    QColor brightest(Qt::black);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > brightest.red() + brightest.green() + brightest.blue())
                brightest = c;
        }
    }
    return brightest;
}

TEST_F(PlayerWindowFixture, ALoadedPlaylistKeepsAnEntryThatCannotBeOpenedGreyed)
{
    CFakeMessageBox box;
    CMediaPlayerDlg& window = Start(nullptr, false);
    CPlayList* list = window.PaneHost()->PlayList();
    // The first entry plays at once, read on the spot, while the others are
    // read on the side: each media object is alike but for the missing file.
    ASSERT_NO_FATAL_FAILURE(LoadPlaylist(window,
                                         "#EXTM3U\r\n/media/first.avi\r\n/media/lost_clip.avi\r\n/media/third.avi\r\n"
                                         "#EXTINF:9,Fourth\r\n/media/fourth.avi\r\n",
                                         QStringLiteral("/media/lost_clip.avi")));

    // Nothing pops up per entry; the row says why it is grey.
    EXPECT_TRUE(box.m_shown.isEmpty());
    ASSERT_EQ(list->topLevelItemCount(), 4);
    const QStringList texts = {list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0),
                               list->topLevelItem(2)->text(0)};
    EXPECT_EQ(texts, (QStringList{"1. first.avi", "2. lost_clip.avi", "3. third.avi"}));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("01:05"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString());
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("01:05"));
    EXPECT_EQ(list->topLevelItem(1)->toolTip(0), QStringLiteral("Error during opening file!\n/media/lost_clip.avi"));
    EXPECT_TRUE(list->topLevelItem(2)->toolTip(0).isEmpty());

    // Playing in white, waiting in the list's green, unopenable in grey.
    CPlayerEngine* engine = window.ControlBar()->Engine();
    ASSERT_EQ(engine->CurrentItem(), list->RowItem(0));
    const QColor playing = RowTextColor(list, 0);
    const QColor lost = RowTextColor(list, 1);
    const QColor waiting = RowTextColor(list, 2);
    EXPECT_GT(playing.red(), 200);
    EXPECT_GT(playing.green(), 200);
    EXPECT_GT(waiting.green(), 200);
    EXPECT_LT(waiting.red(), 60);
    EXPECT_LT(std::abs(lost.red() - lost.green()), 30);
    EXPECT_LT(lost.green(), 180);
    EXPECT_GT(lost.green(), 60);

    // The rows are drawn in their entries' own colours: the playing one stays
    // white when selected, and an entry given colours shows them until reset.
    list->topLevelItem(0)->setSelected(true);
    const QColor selectedPlaying = RowTextColor(list, 0);
    EXPECT_GT(selectedPlaying.red(), 200);
    EXPECT_GT(selectedPlaying.blue(), 200);
    list->RowItem(2)->SetTextColors(0x0000FF, 0x0000FF);
    list->RepaintRows();
    const QColor red = RowTextColor(list, 2);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    list->RowItem(2)->ResetTextColors();
    list->RepaintRows();
    EXPECT_EQ(RowTextColor(list, 2), waiting);
    list->clearSelection();

    // Next goes past it.
    window.ControlBar()->OnNext();
    EXPECT_EQ(engine->CurrentItem(), list->RowItem(2));

    // An entry read only for its information keeps no file open after.
    list->clearSelection();
    list->topLevelItem(3)->setSelected(true);
    list->OnFileInformation();
    ASSERT_EQ(m_informed.size(), 1);
    EXPECT_TRUE(m_informed[0]->IsOpened());
    int fourthOpens = 0;
    for (const auto& media : m_media.made) {
        if (media->openedPaths.contains(QStringLiteral("/media/fourth.avi"))) {
            ++fourthOpens;
            EXPECT_FALSE(media->open);
        }
    }
    EXPECT_EQ(fourthOpens, 1);
}

// The details of a long list come in far below the rows in sight: only an
// entry in sight draws the list again, wherever the list is scrolled.
TEST_F(PlayerWindowFixture, OnlyARowInSightIsDrawnAgainWhenItsDetailsComeIn)
{
    QByteArray entries = "#EXTM3U\r\n";
    for (int i = 0; i < 300; ++i)
        entries += QStringLiteral("/media/clip%1.avi\r\n").arg(i).toUtf8();
    CMediaPlayerDlg& window = Start(nullptr, false);
    CPlayList* list = window.PaneHost()->PlayList();
    ASSERT_NO_FATAL_FAILURE(LoadPlaylist(window, entries));
    ASSERT_EQ(list->topLevelItemCount(), 300);
    EXPECT_EQ(list->topLevelItem(299)->text(1), QStringLiteral("01:05"));

    CPaintCounter counter(list->viewport());
    const auto paintsFor = [&](int row) {
        QCoreApplication::processEvents();
        counter.m_paints = 0;
        list->UpdateItemRow(list->RowItem(row));
        QCoreApplication::processEvents();
        return counter.m_paints;
    };
    // The user opens the list's pane.
    QTest::mouseClick(window.TopBar()->findChild<CBitmapButtonEx*>(QStringLiteral("1004")), Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    ASSERT_LT(list->viewport()->height(), list->visualItemRect(list->topLevelItem(250)).top());
    list->scrollToTop();
    EXPECT_GT(paintsFor(1), 0);
    EXPECT_EQ(paintsFor(250), 0);
    list->scrollToBottom();
    EXPECT_GT(paintsFor(298), 0);
    EXPECT_EQ(paintsFor(1), 0);
}

// Closing the window while a long list's details come in ends it at once,
// though the worker is held inside an entry, and the rest is never read.
TEST_F(PlayerWindowFixture, ClosingWhileTheDetailsComeInEndsAtOnce)
{
    QTemporaryDir dir;
    QByteArray text = "#EXTM3U\r\n";
    for (int i = 0; i < 1000; ++i)
        text += "/m/" + QByteArray::number(i) + ".avi\r\n";
    const QString path = dir.filePath(QStringLiteral("long.m3u"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    CFakeOpenGate gate(QStringLiteral("/m/2.avi"));
    m_media.fresh = [&gate](CFakeMediaFile& media) {
        media.videos = {FakeVideo()};
        media.onOpen = [&gate](const QString& opened) { gate.OnOpen(opened); };
    };
    CFakeFileDialog dialog;
    CMediaPlayerDlg& window = Start(nullptr, false);
    dialog.Choose({path});
    window.ControlBar()->OnLoadPlaylist();
    ASSERT_TRUE(gate.WaitReached());
    EXPECT_EQ(window.PaneHost()->PlayList()->topLevelItemCount(), 1000);

    window.close();
    EXPECT_TRUE(window.IsEnded());
    EXPECT_EQ(window.ControlBar()->Engine()->DetailsWaiting(), 0u);
    m_window.reset();
    gate.Release();

    // The worker is free for the next list at once: nothing of the closed one is read after.
    CPlayerEngine engine(m_player);
    const QString next = dir.filePath(QStringLiteral("next.m3u"));
    QFile nextFile(next);
    ASSERT_TRUE(nextFile.open(QIODevice::WriteOnly));
    nextFile.write("/n/a.avi\n");
    nextFile.close();
    int position = -1;
    engine.LoadPlaylist(position, next);
    ASSERT_TRUE(WaitFor([&] { return engine.DetailsWaiting() == 0; }));
    EXPECT_TRUE(engine.Items()[0]->IsOpened());
    QStringList opened;
    for (const auto& media : m_media.made)
        opened += media->openedPaths;
    EXPECT_FALSE(opened.contains(QStringLiteral("/m/3.avi")));
    EXPECT_EQ(opened.last(), QStringLiteral("/n/a.avi"));
}

} // namespace

namespace {

// The bar answers each end by starting the next entry; entries that end as
// soon as they start are each tried once, then the window rests.
TEST_F(PlayerWindowFixture, AListWhoseEntriesEndAtOnceStopsAfterOnePass)
{
    CFakeFileDialog dialog;
    CMediaPlayerDlg& window = Start(nullptr, false);
    for (int i = 0; i < 2; ++i) {
        auto file = m_media.Queue();
        file->videos = {FakeVideo()};
        file->audios = {FakeAudio()};
        m_media.QueueAgain(file); // opened again to play
    }
    m_player->m_endsAtOnce = true;
    dialog.Choose({QStringLiteral("/media/a.avi"), QStringLiteral("/media/b.avi")});
    window.ControlBar()->OnOpenFiles();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 2);
    EXPECT_EQ(window.ControlBar()->Engine()->CurrentItem(), nullptr);
    EXPECT_FALSE(window.ControlBar()->HoldsScreenSaver());
}

} // namespace

namespace {

// What the window manager does to the window arrives as a state change, and
// is taken as the system menu's command: a maximise is full screen, and
// taking the window out of full screen, or minimising it, ends it.
TEST_F(PlayerWindowFixture, TheWindowManagersStateChangesAreSystemCommands)
{
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    {
        CMediaPlayerDlg& window = Start(MakeItem(), true);
        ASSERT_TRUE(window.IsFullScreen());
        EXPECT_FALSE(window.windowIcon().isNull());
        window.windowHandle()->showMaximized();
        settle();
        EXPECT_FALSE(window.IsEnded());
        EXPECT_TRUE(window.IsFullScreen());
        EXPECT_EQ(window.windowState(), Qt::WindowFullScreen);
        window.windowHandle()->showNormal();
        settle();
        EXPECT_TRUE(window.IsEnded());
        EXPECT_TRUE(window.ControlBar()->IsClosing());
    }
    {
        CMediaPlayerDlg& window = Start(MakeItem(), true);
        window.windowHandle()->showMinimized();
        settle();
        EXPECT_TRUE(window.IsEnded());
    }
    {
        // Kept on top before full screen, not in it: the window that the new
        // flags make is no system command.
        m_app.Settings().StayOnTop = 1;
        CMediaPlayerDlg& window = Start(MakeItem(), true);
        settle();
        EXPECT_TRUE(window.IsFullScreen());
        EXPECT_FALSE(window.IsTopmost());
        EXPECT_FALSE(window.IsEnded());
        m_app.Settings().StayOnTop = 0;
    }
    {
        // A maximise before the start step goes full screen, and the start keeps it.
        m_window = std::make_unique<CMediaPlayerDlg>(m_player);
        m_window->IdleTimer()->stop();
        m_window->show();
        m_window->OnSysCommand(CMediaPlayerDlg::kSysMaximize);
        EXPECT_TRUE(m_window->IsFullScreen());
        settle();
        EXPECT_TRUE(m_window->IsFullScreen());
        EXPECT_FALSE(m_window->IsEnded());
        EXPECT_TRUE(m_window->MouseActionsEnabled());
    }
}

TEST_F(PlayerWindowFixture, StateReportsBeforeTheWindowIsShownDoNotEndIt)
{
    // A window manager writes the state of a window it is taking on before
    // the window reaches the screen; those reports carry no full screen yet.
    m_window = std::make_unique<CMediaPlayerDlg>(m_player);
    m_window->IdleTimer()->stop();
    CPlayListItem* item = MakeItem();
    m_window->SetHandedInItem(item);
    item->Release();
    m_window->show();
    ASSERT_FALSE(m_window->windowHandle()->isExposed());
    m_window->OnPlayerEvent(kPlayerEventStateChanged);
    m_window->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(WaitFor([&] { return m_window->IsFullScreen() || m_window->IsEnded(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->IsEnded());
    EXPECT_TRUE(m_window->IsFullScreen());
    EXPECT_EQ(m_window->ControlBar()->Engine()->Items().size(), 1u);
}

TEST_F(PlayerWindowFixture, ADisplayChangeReachesThePlayer)
{
    CMediaPlayerDlg& window = Start(MakeItem(), true);
    ASSERT_TRUE(window.screen());
    const int before = m_player->CountCalls(QStringLiteral("OnDisplayChange"));
    emit window.screen()->geometryChanged(window.screen()->geometry());
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("OnDisplayChange")), before + 1);
}

} // namespace

namespace {

// Another program's window: it takes dropped files and says which.
class CDropReceiver final : public QWidget {
public:
    CDropReceiver() { setAcceptDrops(true); }
    QList<QUrl> m_urls;
    QStringList m_formats;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        m_formats = event->mimeData()->formats();
        m_urls = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

// A press on the list's row, and the mouse moved on with the button down
// until the list starts its drag; the loop carries it along its path.
void PressAndDragRow(CPlayList* list, int row)
{
    QWindow* window = list->window()->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = window->mapFromGlobal(list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(row)).center()));
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, at + QPoint(0, 6 * step));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 24));
}

TEST_F(PlayerWindowFixture, RowsDraggedOutGiveTheirFilesAndDroppedFilesJoinTheList)
{
    CMediaPlayerDlg& window = Start(nullptr, false);
    window.PaneHost()->SetPlaylistShown(true);
    window.PaneHost()->UpdatePlaylistPane();
    CPlayerControl* bar = window.ControlBar();
    CPlayList* list = window.PaneHost()->PlayList();
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        auto file = m_media.Queue();
        file->videos = {FakeVideo()};
        file->audios = {FakeAudio()};
        paths << dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        QFile(paths.back()).open(QIODevice::WriteOnly);
    }
    int position = -1;
    bar->OpenPath(paths[0], false, position);
    bar->OpenPath(paths[1], false, position);
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // The second row, dragged onto another program's window, gives its file.
    CDropReceiver other;
    other.setGeometry(window.geometry().right() - 200, window.geometry().bottom() - 200, 150, 150);
    other.show();
    QCoreApplication::processEvents();
    CFakeDragLoop loop;
    loop.m_path = {other.mapToGlobal(QPoint(20, 20)), other.mapToGlobal(other.rect().center())};
    PressAndDragRow(list, 1);
    EXPECT_EQ(loop.m_drags, 1);
    EXPECT_EQ(loop.m_droppedOn, &other);
    EXPECT_EQ(other.m_urls, QList<QUrl>{QUrl::fromLocalFile(paths[1])});
    EXPECT_TRUE(other.m_formats.contains(QStringLiteral("text/uri-list")));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(list->IsRowDrag());
    other.hide();

    // Files dragged in from another program land at the row they are dropped on.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(paths[2]), QUrl::fromLocalFile(paths[3]),
                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.avi"))),
                  QUrl(QStringLiteral("https://example.com/clip.avi"))});
    const QPoint onFirst = list->visualItemRect(list->topLevelItem(0)).center();
    QDragEnterEvent enter(onFirst, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(onFirst, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    QDropEvent drop(onFirst, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QStringList order;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        order << list->RowItem(row)->Path();
    EXPECT_EQ(order, (QStringList{paths[2], paths[3], paths[0], paths[1]}));
}

} // namespace
