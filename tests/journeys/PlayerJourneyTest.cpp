#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"
#include "controls/BitmapButtonEx.h"
#include "controls/CommandIds.h"
#include "controls/SkinedSlider.h"
#include "controls/StaticText.h"
#include "conversion/ConverterPage.h"
#include "framework/ProductApp.h"
#include "player/MediaPlayerDlg.h"
#include "player/MediaPlayerInterfaces.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PreviewPage.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/VideoView.h"
#include "profiles/ProfileManager.h"
#include "controls/FileDragSource.h"
#include "support/FakeDragLoop.h"
#include "support/MediaFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace journey;

namespace {

QImage Look(const CBitmapButtonEx* button) { return button->Image(CBitmapButtonEx::StateNormal).toImage(); }

// The player window that `open` opens, handed to `journey` once it is up in
// full screen; the journey must end it.
bool InFullScreen(const std::function<void()>& open, const std::function<void(CMediaPlayerDlg&)>& journey)
{
    return InDialog("CMediaPlayerDlg", open, [&](QWidget* shown) {
        auto* window = static_cast<CMediaPlayerDlg*>(shown);
        if (WaitFor([&] { return window->IsFullScreen() && window->MouseActionsEnabled(); }))
            journey(*window);
        else
            ADD_FAILURE() << "the player window did not go full screen";
    });
}

// A clip whose streams can be read but that holds no picture or sound: the
// header of a Matroska file, cut before its first cluster.
QString UnplayableClip(const QString& name)
{
    QFile whole(CMediaFixtures::Instance().Clip(QStringLiteral("clip.mkv")));
    if (!whole.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = whole.readAll();
    const qsizetype cluster = bytes.indexOf(QByteArray::fromHex("1F43B675"));
    return cluster > 0 ? CMediaFixtures::Instance().WriteFile(name, bytes.left(cluster)) : QString();
}

QStringList RowPaths(CPlayList* list)
{
    QStringList paths;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        paths << list->RowItem(row)->Path();
    return paths;
}

} // namespace

// The preview goes full screen and comes back; in full screen every key of
// the player window does what it shows.
TEST(PlayerJourney, FullScreenAndTheKeysOfThePlayerWindow)
{
    CJourneyApp app;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("feature.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    app.m_files.Choose({clip});
    EXPECT_TRUE(app.Run([&](CMainDlg& main) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(main, cmd::kOpenFiles));
        CPreviewPage* preview = PreviewOf(main);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        IMediaPlayer* player = preview->Player();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(Click(preview->PlayButton()));
        ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying && player->GetPosition() > 200.0; }));

        // Every way into full screen takes the playing item over where it is,
        // and every way out brings it back.
        const auto button = [&] { Click(preview->FullScreenButton()); };
        const auto doubleClick = [&] { DoubleClick(preview->VideoWindow()); };
        struct Way {
            const char* name;
            std::function<void()> open;
            std::function<void(CMediaPlayerDlg&)> leave;
        };
        const Way ways[] = {
            {"button, bar's button", button, [](CMediaPlayerDlg& window) { Click(window.ControlBar()->FullScreenButton()); }},
            {"double click, Esc", doubleClick, [](CMediaPlayerDlg& window) { Key(&window, Qt::Key_Escape); }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            const double before = player->GetPosition();
            EXPECT_TRUE(InFullScreen(way.open, [&](CMediaPlayerDlg& window) {
                EXPECT_EQ(window.geometry(), window.screen()->geometry());
                EXPECT_EQ(window.ControlBar()->Engine()->Player().get(), player);
                EXPECT_EQ(player->GetVideoWindow(), window.PaneHost()->View());
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
                EXPECT_GE(player->GetPosition(), before);
                Shot(&window, QStringLiteral("player-full-screen"));
                way.leave(window);
                EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
            }));
            EXPECT_EQ(player->GetVideoWindow(), preview->VideoWindow());
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
        }
        Shot(&main, QStringLiteral("player-back-in-preview"));

        EXPECT_TRUE(InFullScreen(button, [&](CMediaPlayerDlg& window) {
            CPlayerControl* bar = window.ControlBar();
            const auto position = [&] { return player->GetPosition(); };
            const auto landsNear = [&](double target) {
                return WaitFor([&] { return std::abs(position() - target) < 60.0; });
            };

            // Every play/pause key pauses and plays again; the button follows,
            // as the player's state changes reach it.
            CBitmapButtonEx pauseImages;
            pauseImages.SetImages(QStringLiteral("player/pause_normal.svg"));
            const QImage playing = Look(&pauseImages);
            const auto showsPlaying = [&] { return Look(bar->PlayButton()) == playing; };
            ASSERT_TRUE(WaitFor(showsPlaying));
            for (const auto& [key, modifiers] : {std::pair{Qt::Key_Space, Qt::NoModifier},
                                                 std::pair{Qt::Key_P, Qt::ControlModifier},
                                                 std::pair{Qt::Key_Pause, Qt::ControlModifier},
                                                 std::pair{Qt::Key_MediaPlay, Qt::NoModifier},
                                                 std::pair{Qt::Key_MediaTogglePlayPause, Qt::NoModifier}}) {
                SCOPED_TRACE(key);
                Key(&window, key, modifiers);
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPaused; }));
                EXPECT_TRUE(WaitFor([&] { return !showsPlaying(); }));
                Key(&window, key, modifiers);
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
                EXPECT_TRUE(WaitFor(showsPlaying));
            }

            // Seeking, paused so the position stands still between the keys.
            Key(&window, Qt::Key_Space);
            ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPaused; }));
            struct SeekKey {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                double stepMs;
            };
            const SeekKey seekKeys[] = {
                {Qt::Key_Right, Qt::NoModifier, 30000.0}, {Qt::Key_Left, Qt::NoModifier, -30000.0},
                {Qt::Key_Right, Qt::AltModifier, 1000.0}, {Qt::Key_Left, Qt::AltModifier, -1000.0},
                {Qt::Key_Right, Qt::ControlModifier, 40.0}, {Qt::Key_Left, Qt::ControlModifier, -40.0},
            };
            for (const SeekKey& seekKey : seekKeys) {
                SCOPED_TRACE(QKeySequence(seekKey.key | seekKey.modifiers).toString().toStdString());
                const double from = position();
                Key(&window, seekKey.key, seekKey.modifiers);
                EXPECT_TRUE(landsNear(from + seekKey.stepMs)) << from << " -> " << position();
                EXPECT_EQ(player->GetState(), kPlayerPaused);
            }

            // Up and Down move the volume by one and say so on the picture.
            CSkinedSlider* volume = bar->VolumeSlider();
            CStaticText* label = window.PaneHost()->View()->Label();
            for (const auto& [key, step] : {std::pair{Qt::Key_Down, -1}, std::pair{Qt::Key_Up, 1}}) {
                const int before = volume->GetPos();
                Key(&window, key);
                EXPECT_EQ(volume->GetPos(), before + step);
                EXPECT_TRUE(WaitFor([&] { return label->isVisible(); }));
                EXPECT_EQ(label->Text(), QStringLiteral("Volume: %1%").arg(before + step));
            }

            // Ctrl+M mutes and sounds again.
            const QImage sounding = Look(bar->MuteButton());
            Key(&window, Qt::Key_M, Qt::ControlModifier);
            EXPECT_NE(Look(bar->MuteButton()), sounding);
            EXPECT_EQ(CProductApp::Instance()->Settings().Mute, 1);
            Key(&window, Qt::Key_M, Qt::ControlModifier);
            EXPECT_EQ(Look(bar->MuteButton()), sounding);
            EXPECT_EQ(CProductApp::Instance()->Settings().Mute, 0);

            // Ctrl+I tells about the item.
            EXPECT_TRUE(WhileShown(
                "QDialog", [&] { Key(&window, Qt::Key_I, Qt::ControlModifier); },
                [&](QWidget* information) {
                    Shot(information, QStringLiteral("player-information"));
                    Key(information, Qt::Key_Escape);
                }));

            // Keys the window takes and does nothing with; Enter does not close it either.
            const int dialogs = app.m_files.m_shown.size();
            const int stateBefore = player->GetState();
            const double positionBefore = position();
            for (const auto& [key, modifiers] :
                 {std::pair{Qt::Key_F10, Qt::NoModifier}, std::pair{Qt::Key_P, Qt::NoModifier},
                  std::pair{Qt::Key_T, Qt::ControlModifier}, std::pair{Qt::Key_F, Qt::ControlModifier},
                  std::pair{Qt::Key_Period, Qt::ControlModifier}, std::pair{Qt::Key_O, Qt::ControlModifier},
                  std::pair{Qt::Key_B, Qt::ControlModifier}, std::pair{Qt::Key_Comma, Qt::ControlModifier},
                  std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::NoModifier}}) {
                SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
                Key(&window, key, modifiers);
                Pump(50);
                EXPECT_TRUE(window.isVisible() && window.IsFullScreen());
                EXPECT_EQ(player->GetState(), stateBefore);
                EXPECT_NEAR(position(), positionBefore, 1.0);
                EXPECT_FALSE(window.IsTopmost());
                EXPECT_FALSE(window.PaneHost()->IsPaneOpen());
            }
            EXPECT_EQ(app.m_files.m_shown.size(), dialogs);

            // Backspace starts again from the beginning; Ctrl+S stops.
            Key(&window, Qt::Key_Backspace);
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
            EXPECT_LT(position(), 2000.0);
            Key(&window, Qt::Key_S, Qt::ControlModifier);
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerStopped; }));
            EXPECT_TRUE(WaitFor([&] { return bar->TimeText()->Text() == QStringLiteral("00:00/00:00"); }))
                << bar->TimeText()->Text().toStdString();
            Key(&window, Qt::Key_Space);
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));

            // Shift+Esc puts the window away without leaving full screen.
            Key(&window, Qt::Key_Escape, Qt::ShiftModifier);
            EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
            EXPECT_TRUE(window.IsFullScreen());
            EXPECT_FALSE(window.IsEnded());
            // The user brings it back from the task bar, through the window system.
            window.windowHandle()->showFullScreen();
            EXPECT_TRUE(WaitFor([&] { return !window.isMinimized(); }));

            // Alt+Enter leaves full screen, and with it the window.
            Key(&window, Qt::Key_Return, Qt::AltModifier);
            EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        }));
        EXPECT_EQ(player->GetVideoWindow(), preview->VideoWindow());
        Shot(&main, QStringLiteral("player-back-again"));
    }));
}

// The playlist within reach: the top bar's playlist button shows it, its open
// button fills it, files dropped from another program join it, a row dragged
// up moves there, and the list is saved as m3u and loaded again; the mp3 at
// its head plays to its end with its time moving and the next entry follows;
// a list that cannot play rests; the window manager's maximise is full screen.
TEST(PlayerJourney, ThePlaylistFromTheTopBar)
{
    CJourneyApp app;
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString clip = fixtures.Clip(QStringLiteral("clip.mp4"));
    const QString avi = fixtures.Clip(QStringLiteral("clip.avi"));
    const QString flv = fixtures.Clip(QStringLiteral("clip.flv"));
    const QString mp3 = fixtures.Clip(QStringLiteral("audio.mp3"));
    const QString mkv = fixtures.Clip(QStringLiteral("clip.mkv"));
    const QString broken1 = UnplayableClip(QStringLiteral("no-clusters-1.mkv"));
    const QString broken2 = UnplayableClip(QStringLiteral("no-clusters-2.mkv"));
    for (const QString& path : {clip, avi, flv, mp3, mkv, broken1, broken2})
        ASSERT_FALSE(path.isEmpty()) << fixtures.LastError().toStdString();
    const QString m3u = app.Home() + QStringLiteral("/mine.m3u");
    const QString brokenList = app.Home() + QStringLiteral("/broken.m3u");
    {
        QFile file(brokenList);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((broken1 + QStringLiteral("\n") + broken2 + QStringLiteral("\n")).toLocal8Bit());
    }
    app.m_files.Choose({clip});
    CFakeDragLoop loop;
    EXPECT_TRUE(app.Run([&](CMainDlg& main) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(main, cmd::kOpenFiles));
        CPreviewPage* preview = PreviewOf(main);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        const auto button = [&] { Click(preview->FullScreenButton()); };
        EXPECT_TRUE(InFullScreen(button, [&](CMediaPlayerDlg& window) {
            CPlayerControl* bar = window.ControlBar();
            CPlayerEngine* engine = bar->Engine();
            IMediaPlayer* player = engine->Player().get();
            CPlayList* list = window.PaneHost()->PlayList();
            auto* playlistButton = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1004"));
            auto* openButton = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1003"));
            ASSERT_TRUE(playlistButton && openButton);
            // The user touches the mouse before each step, as the bars go
            // when it rests for three seconds.
            const auto wake = [&] {
                QCursor::setPos(QCursor::pos() + QPoint(1, 1));
                EXPECT_TRUE(WaitFor([&] { return !window.BarsHidden(); }));
            };
            const auto rowCenter = [&](int row) {
                return list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(row)).center());
            };

            // The top bar's playlist button shows the list, with the preview's item.
            EXPECT_TRUE(window.TopBar()->isVisible());
            EXPECT_GT(window.TopBar()->height(), 0);
            ASSERT_TRUE(Click(playlistButton));
            ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
            EXPECT_EQ(RowPaths(list), QStringList{clip});

            // Its open button: the chosen files make the list, the first plays.
            app.m_files.Choose({avi, flv});
            wake();
            ASSERT_TRUE(Click(openButton));
            ASSERT_EQ(RowPaths(list), (QStringList{avi, flv}));
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
            Key(&window, Qt::Key_Space);
            EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPaused; }));

            // Two files dragged in from another program and let go on the second row.
            wake();
            QWidget other;
            CFileDragSource source;
            source.m_files = {mp3, mkv};
            ASSERT_TRUE(source.SetFileData());
            loop.m_path = {rowCenter(1)};
            Qt::DropAction effect = Qt::IgnoreAction;
            source.DoDragDrop(&other, Qt::CopyAction, &effect);
            EXPECT_EQ(effect, Qt::CopyAction);
            ASSERT_EQ(RowPaths(list), (QStringList{avi, mp3, mkv, flv}));

            // The mp3's row dragged up onto the first; its file goes with the drag.
            wake();
            list->clearSelection();
            loop.m_path = {rowCenter(1), rowCenter(0)};
            ASSERT_TRUE(StartDrag(list->viewport(), list->visualItemRect(list->topLevelItem(1)).center()));
            EXPECT_EQ(loop.m_urls, QList<QUrl>{QUrl::fromLocalFile(mp3)});
            ASSERT_EQ(RowPaths(list), (QStringList{mp3, avi, mkv, flv}));
            Shot(&window, QStringLiteral("player-playlist"));

            // Saved from the list's menu, and loaded again.
            wake();
            app.m_files.Choose({m3u});
            EXPECT_TRUE(WithMenu([&] { RightClickRow(list, list->model()->index(0, 0)); },
                                 [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Save playlist")); }));
            QFile saved(m3u);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QString text = QString::fromLocal8Bit(saved.readAll());
            qsizetype at = 0;
            for (const QString& path : {mp3, avi, mkv, flv}) {
                const qsizetype found = text.indexOf(path, at);
                EXPECT_GT(found, at) << path.toStdString();
                at = std::max(at, found);
            }

            // A place that cannot take the file says so.
            wake();
            const QString notAFolder = app.Home() + QStringLiteral("/not-a-folder");
            {
                QFile plain(notAFolder);
                ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            }
            const QString unwritable = notAFolder + QStringLiteral("/mine.m3u");
            app.m_files.Choose({unwritable});
            const qsizetype boxes = app.m_boxes.m_shown.size();
            EXPECT_TRUE(WithMenu([&] { RightClickRow(list, list->model()->index(0, 0)); },
                                 [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Save playlist")); }));
            ASSERT_EQ(app.m_boxes.m_shown.size(), boxes + 1);
            EXPECT_EQ(app.m_boxes.m_shown.last().title, QStringLiteral("Error"));
            EXPECT_TRUE(app.m_boxes.m_shown.last().content.startsWith(QStringLiteral("The playlist could not be saved.")));
            EXPECT_TRUE(app.m_boxes.m_shown.last().content.endsWith(QStringLiteral("\n") + unwritable))
                << app.m_boxes.m_shown.last().content.toStdString();
            wake();
            app.m_files.Choose({m3u});
            EXPECT_TRUE(WithMenu([&] { RightClickRow(list, list->model()->index(2, 0)); },
                                 [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Load playlist")); }));
            ASSERT_EQ(RowPaths(list), (QStringList{mp3, avi, mkv, flv}));

            // The mp3 plays first: its time moves to its end with a loudspeaker
            // where the picture would be, and the next entry follows.
            ASSERT_TRUE(engine->CurrentItem());
            EXPECT_EQ(engine->CurrentItem()->Path(), mp3);
            EXPECT_EQ(player->GetState(), kPlayerPlaying);
            EXPECT_TRUE(window.PaneHost()->View()->ShowsSoundOnly());
            EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("00:02")); // read now, its length shows
            const auto mp3At = [&](const char* time) {
                return engine->CurrentItem() && engine->CurrentItem()->Path() == mp3 &&
                       bar->TimeText()->Text() == QLatin1String(time);
            };
            EXPECT_TRUE(WaitFor([&] { return mp3At("00:01/00:02"); })) << bar->TimeText()->Text().toStdString();
            Shot(&window, QStringLiteral("player-sound-only"));
            EXPECT_TRUE(WaitFor([&] { return engine->CurrentItem() && engine->CurrentItem()->Path() == avi; }));
            EXPECT_EQ(player->GetState(), kPlayerPlaying);
            EXPECT_FALSE(window.PaneHost()->View()->ShowsSoundOnly());

            // A list whose entries open but end at once: one pass, then rest.
            wake();
            app.m_files.Choose({brokenList});
            EXPECT_TRUE(WithMenu([&] { RightClickRow(list, list->model()->index(0, 0)); },
                                 [&](QMenu* menu) { ClickMenuEntry(menu, QStringLiteral("Load playlist")); }));
            EXPECT_EQ(RowPaths(list), (QStringList{broken1, broken2}));
            for (int look = 0; look < 5; ++look) {
                Pump(100);
                EXPECT_EQ(engine->CurrentItem(), nullptr) << look;
                EXPECT_EQ(player->GetState(), kPlayerStopped) << look;
            }
            EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:00/00:00"));

            // Put away with Shift+Esc; the window system's maximise brings it
            // back in full screen, never maximised.
            wake();
            Key(&window, Qt::Key_Escape, Qt::ShiftModifier);
            EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
            window.windowHandle()->showMaximized();
            EXPECT_TRUE(WaitFor([&] { return window.windowState() == Qt::WindowFullScreen; }));
            EXPECT_TRUE(window.IsFullScreen());
            EXPECT_FALSE(window.IsEnded());
            EXPECT_EQ(window.geometry(), window.screen()->geometry());

            Key(&window, Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        }));
        // Back in the preview, its own clip stands at its start again.
        IMediaPlayer* player = preview->Player();
        EXPECT_EQ(player->GetVideoWindow(), preview->VideoWindow());
        EXPECT_EQ(player->GetState(), kPlayerPaused);
        std::shared_ptr<IVideoFrame> frame;
        EXPECT_EQ(player->GetCurrentFrame(frame), S_OK);
        EXPECT_EQ(preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
        ASSERT_TRUE(Click(preview->PlayButton()));
        EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying && player->GetPosition() > 200.0; }));
        Shot(&main, QStringLiteral("player-playlist-back-in-preview"));
    }));
}

// A row pulled up or down by the hand moves as soon as the drag begins, even
// when the hand has already reached the next row by then.
TEST(PlayerJourney, RowsPulledAShortWayMoveOneRow)
{
    CJourneyApp app;
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString clip = fixtures.Clip(QStringLiteral("clip.mp4"));
    const QString avi = fixtures.Clip(QStringLiteral("clip.avi"));
    const QString mp3 = fixtures.Clip(QStringLiteral("audio.mp3"));
    for (const QString& path : {clip, avi, mp3})
        ASSERT_FALSE(path.isEmpty()) << fixtures.LastError().toStdString();
    app.m_files.Choose({clip});
    CFakeDragLoop loop;
    EXPECT_TRUE(app.Run([&](CMainDlg& main) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(main, cmd::kOpenFiles));
        CPreviewPage* preview = PreviewOf(main);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        const auto button = [&] { Click(preview->FullScreenButton()); };
        EXPECT_TRUE(InFullScreen(button, [&](CMediaPlayerDlg& window) {
            CPlayList* list = window.PaneHost()->PlayList();
            auto* playlistButton = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1004"));
            auto* openButton = window.TopBar()->findChild<QAbstractButton*>(QStringLiteral("1003"));
            ASSERT_TRUE(playlistButton && openButton);
            ASSERT_TRUE(Click(playlistButton));
            ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
            app.m_files.Choose({clip, avi, mp3});
            ASSERT_TRUE(Click(openButton));
            ASSERT_EQ(RowPaths(list), (QStringList{clip, avi, mp3}));

            // The drag begins a little way from the press, where the hand is
            // over the row next to it; the drag loop goes on from there.
            const int distance = (QApplication::startDragDistance() / 2 + 1) * 2;
            const auto pull = [&](int row, int way) {
                list->clearSelection();
                const QRect rect = list->visualItemRect(list->topLevelItem(row));
                ASSERT_LT(rect.height() / 2, distance) << "the hand leaves the row before the drag begins";
                const QPoint hand = rect.center() + QPoint(0, way * distance);
                loop.m_path = {list->viewport()->mapToGlobal(hand)};
                ASSERT_TRUE(StartDrag(list->viewport(), rect.center(), QPoint(0, way)));
            };
            pull(2, -1);
            EXPECT_EQ(RowPaths(list), (QStringList{clip, mp3, avi}));
            pull(0, 1);
            EXPECT_EQ(RowPaths(list), (QStringList{mp3, clip, avi}));
            EXPECT_EQ(list->topLevelItem(0)->text(0).left(3), QStringLiteral("1. "));
            Key(&window, Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        }));
    }));
}

// Stop closes the item: the time and the caption go back to their rest, and
// Play then starts the item over from its beginning, not where it stopped.
TEST(PlayerJourney, StopForgetsThePlaceAndPlayStartsOver)
{
    CJourneyApp app;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    app.m_files.Choose({clip});
    EXPECT_TRUE(app.Run([&](CMainDlg& main) {
        ASSERT_TRUE(CJourneyApp::ClickCommand(main, cmd::kOpenFiles));
        CPreviewPage* preview = PreviewOf(main);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(WaitFor([&] { return preview->ShownIndex() == 0; }));
        const auto button = [&] { Click(preview->FullScreenButton()); };
        EXPECT_TRUE(InFullScreen(button, [&](CMediaPlayerDlg& window) {
            CPlayerControl* bar = window.ControlBar();
            IMediaPlayer* player = bar->Engine()->Player().get();
            for (const char* way : {"stop button", "Ctrl+S"}) {
                SCOPED_TRACE(way);
                QCursor::setPos(QCursor::pos() + QPoint(1, 1));
                ASSERT_TRUE(WaitFor([&] { return !window.BarsHidden(); }));
                if (player->GetState() != kPlayerPlaying)
                    Click(bar->PlayButton());
                ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying && player->GetPosition() > 1500.0; }));
                if (QLatin1String(way) == QLatin1String("Ctrl+S"))
                    Key(&window, Qt::Key_S, Qt::ControlModifier);
                else
                    ASSERT_TRUE(Click(bar->findChild<QAbstractButton*>(QStringLiteral("1002"))));
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerStopped; }));
                EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:00/00:00"));
                EXPECT_EQ(window.windowTitle(), CMediaPlayerDlg::ProductCaption());
                ASSERT_TRUE(Click(bar->PlayButton()));
                ASSERT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
                EXPECT_LT(player->GetPosition(), 1000.0);
                EXPECT_TRUE(WaitFor([&] { return bar->TimeText()->Text().startsWith(QStringLiteral("00:00/")); }))
                    << bar->TimeText()->Text().toStdString();
            }
            Key(&window, Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        }));
    }));
}
