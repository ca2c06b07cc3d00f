/*
 * Integration tests that drive the player window with a real player over generated media fixtures.
 * Each test builds a CProductApp for its settings and installs fake drives before creating the
 * window; some also install a fake file dialog or message box. The window's idle timer is stopped
 * and the window shown. Commands then go through the control bar, context menus or OnCommand, and
 * the test pumps the event loop until the expected state appears. Every test ends with kCmdExit,
 * waits for IsEnded and clears the drives only after the window has gone out of scope.
 */
#include "player/MediaPlayerDlg.h"

#include "controls/SkinedSlider.h"
#include "controls/StaticText.h"
#include "framework/Formatting.h"
#include "framework/ProductApp.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PlayerMessages.h"
#include "player/PlayerWindowLogic.h"
#include "player/VideoSurface.h"
#include "player/VideoView.h"
#include "support/FakeDrives.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMessageBox.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds or the wait gives up.
template <typename Done>
bool PumpUntil(Done done)
{
    // Processes events while polling done(), and returns false if it still fails after 10000 ms.
    return QTest::qWaitFor(done, 10000);
}

// Chooses the player's one drive once its watcher has seen the DVD in it.
void ChooseTheDvdDrive(CPlayerControl& bar)
{
    // The drive watcher fills its list asynchronously. The command is issued only once the
    // snapshot shows exactly one drive, marked as a DVD.
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<CDriveWatcher::Drive> list = bar.DriveWatcher().Snapshot();
        return list.size() == 1 && list[0].dvd;
    }));
    bar.OnDriveCommand(kCmdFirstDrive);
}

// Generated clips opened through the window's commands and played on the real player.
TEST(PlayerWindowMedia, OpensClipsAndAPlaylistPlaysSeeksSwitchesAudioAndMutes)
{
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString avi = fixtures.Clip(QStringLiteral("clip.avi"));
    const QString mp4 = fixtures.Clip(QStringLiteral("clip.mp4"));
    const QString two = fixtures.Clip(QStringLiteral("twoaudio.mkv"));
    // Clip returns an empty path when a fixture cannot be made, and LastError says why.
    ASSERT_FALSE(avi.isEmpty() || mp4.isEmpty() || two.isEmpty()) << fixtures.LastError().toStdString();
    const QString m3u = QDir(fixtures.Folder()).filePath(QStringLiteral("two.m3u"));
    {
        QFile file(m3u);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A two-entry playlist, avi then mp4, with native separators and CRLF line ends.
        file.write(("#EXTM3U\r\n" + QDir::toNativeSeparators(avi) + "\r\n" + QDir::toNativeSeparators(mp4) + "\r\n").toLocal8Bit());
    }

    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CFakeDrives drives;
    // Installed before the window is created, because the window's drive watcher reads them;
    // cleared only after the window has been destroyed.
    SetDrives(&drives);
    CFakeFileDialog dialog;
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.resize(800, 500);
        window.show();
        // Lets the show and layout settle before any command runs.
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        ASSERT_TRUE(engine->Player());

        // Opening the mkv and the m3u expands the playlist into its two entries after the mkv,
        // giving 3 items. The first plays, and the window title is its file name.
        dialog.Choose({two, m3u});
        bar->OnOpenFiles();
        ASSERT_EQ(engine->Items().size(), 3u);
        EXPECT_EQ(engine->Items()[1]->Path(), avi);
        EXPECT_EQ(engine->Items()[2]->Path(), mp4);
        ASSERT_EQ(engine->CurrentItem(), engine->Items()[0]);
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("twoaudio.mkv"));

        // The second audio track from the bar's menu.
        std::unique_ptr<QMenu> menu = bar->BuildContextMenu();
        QMenu* audio = nullptr;
        // Finds the submenu whose action carries kCmdMenuAudioTrack. twoaudio.mkv gives it two
        // entries, and triggering the second selects track index 1.
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == kCmdMenuAudioTrack)
                audio = action->menu();
        }
        ASSERT_TRUE(audio);
        ASSERT_EQ(audio->actions().size(), 2);
        audio->actions()[1]->trigger();
        menu.reset();
        EXPECT_EQ(engine->CurrentItem()->SelectedAudioTrack(), 1);

        // Seek by the bar: drag to one second, release.
        engine->Player()->Pause();
        bar->SeekSlider()->SetPos(int(1000 / kSeekSliderUnitMs));
        bar->OnSliderTracking(bar->SeekSlider());
        bar->OnSliderChanged(bar->SeekSlider());
        EXPECT_NEAR(engine->Player()->GetPosition(), 1000.0, 60.0);

        // Mute both silences the output and stores Mute = 1 in the settings.
        bar->OnMute();
        EXPECT_EQ(engine->AudioOutput()->GetVolume(), kVolumeSilent);
        EXPECT_EQ(app.Settings().Mute, 1);

        // Next: the playlist's first entry.
        bar->OnNext();
        ASSERT_TRUE(engine->CurrentItem());
        EXPECT_EQ(engine->CurrentItem()->Path(), avi);
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);

        // A look at the window playing, with the playlist open.
        window.PaneHost()->SetPlaylistShown(true);
        window.PaneHost()->UpdatePlaylistPane();
        PumpUntil([&] { return engine->Player()->GetPosition() > 300.0; });
        EXPECT_TRUE(PumpUntil([&] { return bar->TimeText()->Text() != QStringLiteral("00:00/00:00"); }))
            << bar->TimeText()->Text().toStdString();
        // If PALLENDO_PLAYER_GRAB is set, a picture of the window is saved to that path.
        const QString shot = qEnvironmentVariable("PALLENDO_PLAYER_GRAB");
        if (!shot.isEmpty())
            window.grab().save(shot);

        // Ending is asynchronous. Once it has finished, the drive watcher has stopped and no item
        // is current.
        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
        EXPECT_FALSE(bar->DriveWatcher().IsRunning());
        EXPECT_FALSE(engine->CurrentItem());
    }
    SetDrives(nullptr);
}

// An mp3 plays to its end with its time moving, a loudspeaker standing in
// for the picture, and the next entry follows.
TEST(PlayerWindowMedia, SoundAlonePlaysToItsEndAndTheNextEntryFollows)
{
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString mp3 = fixtures.Clip(QStringLiteral("audio.mp3"));
    const QString mp4 = fixtures.Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(mp3.isEmpty() || mp4.isEmpty()) << fixtures.LastError().toStdString();
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    // With OnLoadStartPlayback the opened file starts at once, and with Repeat on the end of the
    // mp3 moves on to the next entry.
    app.Settings().Repeat = 1;
    app.Settings().OnLoadStartPlayback = 1;
    CFakeDrives drives;
    SetDrives(&drives);
    CFakeFileDialog dialog;
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.resize(800, 500);
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        CVideoView* view = window.PaneHost()->View();
        dialog.Choose({mp3, mp4});
        bar->OnOpenFiles();
        ASSERT_EQ(engine->Items().size(), 2u);
        ASSERT_EQ(engine->CurrentItem(), engine->Items()[0]);
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);
        EXPECT_TRUE(view->ShowsSoundOnly());

        // One second into the two-second mp3, with the slider at least at 1000 ms.
        EXPECT_TRUE(PumpUntil([&] { return bar->TimeText()->Text() == QStringLiteral("00:01/00:02"); }))
            << bar->TimeText()->Text().toStdString();
        EXPECT_EQ(engine->CurrentItem(), engine->Items()[0]);
        EXPECT_GE(bar->SeekSlider()->GetPos(), int(1000 / kSeekSliderUnitMs));
        // The loudspeaker in the list's green, where the picture would be.
        const QImage look = view->grab().toImage();
        // Samples every second row and column, and counts pixels with green above 150 and red
        // below 120. More than 50 means the loudspeaker is drawn.
        int green = 0;
        for (int y = 0; y < look.height(); y += 2)
            for (int x = 0; x < look.width(); x += 2)
                green += look.pixelColor(x, y).green() > 150 && look.pixelColor(x, y).red() < 120;
        EXPECT_GT(green, 50);
        const QString shot = qEnvironmentVariable("PALLENDO_PLAYER_GRAB");
        if (!shot.isEmpty())
            window.grab().save(shot + QStringLiteral(".sound.png"));

        // When the mp3 ends the mp4 becomes current and plays, and the view shows video again.
        EXPECT_TRUE(PumpUntil([&] { return engine->CurrentItem() == engine->Items()[1]; }));
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);
        EXPECT_FALSE(view->ShowsSoundOnly());
        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// Paused, a jump shows its picture and its time at once, and playing goes
// on from there.
TEST(PlayerWindowMedia, AJumpWhilePausedShowsItsPictureAndTimeAtOnce)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("feature.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CFakeDrives drives;
    SetDrives(&drives);
    CFakeFileDialog dialog;
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        IMediaPlayer* player = bar->Engine()->Player().get();
        dialog.Choose({clip});
        bar->OnOpenFiles();
        ASSERT_EQ(player->GetState(), kPlayerPlaying);
        bar->OnPlayPause();
        ASSERT_EQ(player->GetState(), kPlayerPaused);
        QCoreApplication::processEvents();

        struct Jump {
            int command;
            const char* time;
            double frameMs;
        };
        // Jumps run in sequence, each from where the last one left off: forward to 30 s, one
        // second back to 29 s, then back to 0 in a 45 s clip. Each must stay paused and move the
        // text, the slider and the shown frame (within 50 ms) at once.
        const Jump jumps[] = {{kCmdJumpForward, "00:30/00:45", 30000.0}, {kCmdSecondBack, "00:29/00:45", 29000.0},
                              {kCmdJumpBack, "00:00/00:45", 0.0}};
        for (const Jump& jump : jumps) {
            SCOPED_TRACE(jump.time);
            window.OnCommand(jump.command);
            EXPECT_EQ(player->GetState(), kPlayerPaused);
            EXPECT_EQ(bar->TimeText()->Text(), QString::fromLatin1(jump.time));
            EXPECT_EQ(bar->SeekSlider()->GetPos(), int(jump.frameMs / kSeekSliderUnitMs));
            std::shared_ptr<IVideoFrame> frame;
            ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
            EXPECT_NEAR(frame->GetTime(), jump.frameMs, 50.0);
        }
        // The volume label shows over the picture: white on black where it stands.
        window.OnVolumeDown();
        // Volume down and one tick event bring up the label. In its area, fewer than one pixel in
        // 20 may have saturation above 80, so the label is grey-toned and not coloured.
        window.OnPlayerEvent(kPlayerEventTick);
        CStaticText* label = window.PaneHost()->View()->Label();
        ASSERT_TRUE(label->isVisible());
        const QImage look = window.grab().toImage();
        const QRect area(label->mapTo(&window, QPoint(0, 0)), label->size());
        int coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                coloured += look.pixelColor(x, y).saturation() > 80;
        EXPECT_LT(coloured, area.width() * area.height() / 20);
        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// A copy of a disc with lower-case names (as copies made on Linux often are)
// opens from its drive, "From HDD drive..." and a drop like one in capitals.
TEST(PlayerWindowMedia, ADvdFolderOpensWhateverTheCaseOfItsNames)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(dvd.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // Two lower-case copies of the disc's files: my_film/video_ts/ with the usual layout, and
    // direct/ holding the files at its top.
    QTemporaryDir temp;
    const QString lower = temp.filePath(QStringLiteral("my_film"));
    ASSERT_TRUE(QDir().mkpath(lower + QStringLiteral("/video_ts")));
    const QDir source(dvd + QStringLiteral("/VIDEO_TS"));
    for (const QString& name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), lower + QStringLiteral("/video_ts/") + name.toLower()));
    const QString direct = temp.filePath(QStringLiteral("direct"));
    ASSERT_TRUE(QDir().mkpath(direct));
    for (const QString& name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), direct + QLatin1Char('/') + name.toLower()));

    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    // A disc mounted with lower-case names (as some mounts show them).
    CFakeDrives drives({QStringLiteral("/dev/sr0")});
    // The fake drive's volume is mounted at the lower-case copy, under an upper-case label.
    drives.SetVolume(QStringLiteral("/dev/sr0"), DvdVolume(QStringLiteral("MY_FILM"), lower + QLatin1Char('/')));
    SetDrives(&drives);
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        // Choosing the drive opens the IFO under the lower-case mount, with its name in the case
        // found on disk.
        ChooseTheDvdDrive(*bar);
        ASSERT_EQ(engine->Items().size(), 1u);
        EXPECT_EQ(engine->Items()[0]->Path(), lower + QStringLiteral("/video_ts/video_ts.ifo"));
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);

        // Upper-case original, lower-case copy, and files directly in the chosen folder. Each
        // expected IFO path keeps the case of the names on disk, and the chosen folder becomes
        // LastOpenedFolder.
        const struct {
            QString folder;
            QString ifo;
        } cases[] = {
            {dvd, dvd + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")},
            {lower, lower + QStringLiteral("/video_ts/video_ts.ifo")},
            {direct, direct + QStringLiteral("/video_ts.ifo")},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.folder.toStdString());
            // The chooser is a static hook, so it is reset to nullptr once the loop is done.
            CPlayerControl::SetFolderChooser([&](const QString&, const QString&) { return c.folder; });
            bar->OnOpenDvdFolder();
            ASSERT_EQ(engine->Items().size(), 1u);
            EXPECT_EQ(engine->Items()[0]->Path(), c.ifo);
            ASSERT_TRUE(engine->CurrentItem());
            EXPECT_TRUE(engine->CurrentItem()->IsDvd());
            EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);
            EXPECT_EQ(app.Settings().LastOpenedFolder, c.folder);
        }
        CPlayerControl::SetFolderChooser(nullptr);

        // Dropped on the list, the lower-case copy joins it as one disc.
        int position = -1;
        // With position -1 the folder joins the list after the existing entry, at index 1, as one
        // DVD entry.
        bar->OpenPathOrDvdFolder(lower, position);
        ASSERT_EQ(engine->Items().size(), 2u);
        EXPECT_EQ(engine->Items()[1]->Path(), lower + QStringLiteral("/video_ts/video_ts.ifo"));

        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// A disc that nothing has mounted is read from its drive, as a device or an
// image of one is read, rather than from a path below the device that names
// no file and ends in "Error during opening DVD!".
TEST(PlayerWindowMedia, ADiscNotMountedPlaysFromItsDrive)
{
    const QString image = CMediaFixtures::Instance().DvdImage();
    ASSERT_FALSE(image.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    // The image stands in for the drive's device node.
    CFakeDrives drives({image});
    // The image file serves as the device node, and the volume is given with no mount path. The
    // item's path is then the image itself, and no message box appears.
    drives.SetVolume(image, DvdVolume(QStringLiteral("MY_FILM")));
    SetDrives(&drives);
    CFakeMessageBox box;
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        ChooseTheDvdDrive(*bar);
        // On failure, the first shown message's text is printed.
        EXPECT_TRUE(box.m_shown.isEmpty()) << box.m_shown.value(0).content.toStdString();
        ASSERT_EQ(engine->Items().size(), 1u);
        EXPECT_EQ(engine->Items()[0]->Path(), image);
        ASSERT_TRUE(engine->CurrentItem());
        EXPECT_TRUE(engine->CurrentItem()->IsDvd());
        EXPECT_EQ(engine->Player()->GetState(), kPlayerPlaying);

        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// A title of two lines is saved on its entry's one line: the list loads back
// with the one entry, not with a second made of the title's second line.
TEST(PlayerWindowMedia, ATitleOfTwoLinesIsSavedOnOneLine)
{
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString mp3 = fixtures.Clip(QStringLiteral("twolines.mp3"));
    ASSERT_FALSE(mp3.isEmpty()) << fixtures.LastError().toStdString();
    QTemporaryDir temp;
    const QString m3u = temp.filePath(QStringLiteral("two lines.m3u"));
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    // OnLoadStartPlayback is off, so adding the file does not start it.
    app.Settings().OnLoadStartPlayback = 0;
    CFakeDrives drives;
    SetDrives(&drives);
    CFakeFileDialog dialog;
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        dialog.Choose({mp3});
        bar->OnAddFiles();
        ASSERT_EQ(engine->Items().size(), 1u);
        // The fixture's title carries a line break.
        ASSERT_TRUE(engine->Items()[0]->Title().contains(QLatin1Char('\n')));

        dialog.Choose({m3u});
        window.PaneHost()->PlayList()->OnSavePlaylist();
        QFile file(m3u);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // Splitting on '\n' gives four pieces: the header, the EXTINF line, the path, and the
        // empty tail after the last newline.
        EXPECT_EQ(lines.size(), 4); // three lines, each ended
        const QByteArray seconds = QByteArray::number(qint64(engine->Items()[0]->GetDuration()) / 1000);
        // Seconds are the duration in ms divided by 1000 and truncated, so 2500 ms gives 2. The
        // title's line break becomes a space, and each line keeps its '\r'.
        EXPECT_EQ(lines.value(1), "#EXTINF:" + seconds + QByteArray(",Duo - First line second line\r"));

        dialog.Choose({m3u});
        // Loading the saved list back yields one item and one row in the playlist pane.
        bar->OnLoadPlaylist();
        ASSERT_EQ(engine->Items().size(), 1u);
        EXPECT_EQ(engine->Items()[0]->Path(), mp3);
        EXPECT_EQ(window.PaneHost()->PlayList()->topLevelItemCount(), 1);

        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// Paused, another title set or audio track goes on where the picture stood,
// and the slider and the time say so at once.
TEST(PlayerWindowMedia, ATrackSwitchWhilePausedShowsWhereItGoesOn)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(dvd.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CFakeDrives drives;
    SetDrives(&drives);
    {
        CMediaPlayerDlg window(nullptr);
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerControl* bar = window.ControlBar();
        CPlayerEngine* engine = bar->Engine();
        IMediaPlayer* player = engine->Player().get();
        CPlayerControl::SetFolderChooser([&](const QString&, const QString&) { return dvd; });
        bar->OnOpenDvdFolder();
        CPlayerControl::SetFolderChooser(nullptr);
        ASSERT_TRUE(engine->CurrentItem());
        ASSERT_EQ(engine->CurrentItem()->TitleCount(), 2);
        ASSERT_EQ(player->GetState(), kPlayerPlaying);
        bar->OnPlayPause();
        ASSERT_EQ(player->GetState(), kPlayerPaused);
        // While paused, seeks to 1 s through the slider, as a drag and a release would.
        bar->SeekSlider()->SetPos(int(1000 / kSeekSliderUnitMs));
        bar->OnSliderTracking(bar->SeekSlider());
        bar->OnSliderChanged(bar->SeekSlider());
        QCoreApplication::processEvents();

        // The other title set, then, in the title of two, its second audio track.
        const auto choose = [&](int popupCommand, int index) {
            std::unique_ptr<QMenu> menu = bar->BuildContextMenu();
            for (QAction* action : menu->actions()) {
                if (action->data().toInt() == popupCommand && action->menu()) {
                    ASSERT_GT(action->menu()->actions().size(), index);
                    action->menu()->actions()[index]->trigger();
                }
            }
        };
        // With two titles, 1 - current picks the other one, 0 or 1. If that title has fewer than
        // two audio streams, the first title is chosen again before the audio track is switched.
        const int other = 1 - engine->CurrentItem()->CurrentTitle();
        choose(kCmdMenuVideoTrack, other);
        ASSERT_EQ(engine->CurrentItem()->CurrentTitle(), other);
        if (engine->CurrentItem()->AudioStreamCount() < 2)
            choose(kCmdMenuVideoTrack, 1 - other);
        choose(kCmdMenuAudioTrack, 1);
        ASSERT_EQ(engine->CurrentItem()->SelectedAudioTrack(), 1);
        // The switches must keep it paused at about 1 s, with the slider and the text "00:01/"
        // plus the new item's formatted length.
        const QString length = FormatDuration(qint64(engine->CurrentItem()->GetDuration()), false, false);
        EXPECT_EQ(player->GetState(), kPlayerPaused);
        EXPECT_NEAR(player->GetPosition(), 1000.0, 60.0);
        EXPECT_EQ(bar->SeekSlider()->GetPos(), int(1000 / kSeekSliderUnitMs));
        EXPECT_EQ(bar->TimeText()->Text(), QStringLiteral("00:01/") + length);

        window.OnCommand(CMediaPlayerDlg::kCmdExit);
        EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
    }
    SetDrives(nullptr);
}

// A picture file has one frame and ends as soon as it is shown. It stays on
// the screen afterwards, and with Repeat on it is not opened and played over
// and over again.
TEST(PlayerWindowMedia, AStillStaysShownAndIsNotPlayedOverAndOver)
{
    const QString still = CMediaFixtures::Instance().Clip(QStringLiteral("still.png"));
    ASSERT_FALSE(still.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // Repeat on, then off. Each round builds its own app, drives, dialog and window.
    for (const int repeat : {1, 0}) {
        SCOPED_TRACE(repeat ? "repeat on" : "repeat off");
        CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
        app.Settings().Repeat = repeat;
        app.Settings().OnLoadStartPlayback = 1;
        CFakeDrives drives;
        SetDrives(&drives);
        CFakeFileDialog dialog;
        {
            CMediaPlayerDlg window(nullptr);
            window.IdleTimer()->stop();
            window.resize(800, 500);
            window.show();
            QCoreApplication::processEvents();
            CPlayerControl* bar = window.ControlBar();
            CPlayerEngine* engine = bar->Engine();
            const CVideoSurface* surface = window.PaneHost()->View()->findChild<CVideoSurface*>();
            ASSERT_TRUE(surface);
            dialog.Choose({still});
            bar->OnOpenFiles();
            ASSERT_EQ(engine->Items().size(), 1u);
            // A still ends as soon as it is shown, so the player reaches stopped.
            ASSERT_TRUE(PumpUntil([&] { return engine->Player()->GetState() == kPlayerStopped; }));

            // Watch a while: a restart shows as the player playing again.
            int restarts = 0;
            bool wasPlaying = false;
            QTimer watch;
            // Polls every 2 ms for 500 ms and counts each change into playing as a restart. None
            // is expected, even with Repeat on.
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const bool playing = engine->Player()->GetState() == kPlayerPlaying;
                restarts += playing && !wasPlaying;
                wasPlaying = playing;
            });
            watch.start(2);
            QTest::qWait(500);
            watch.stop();
            EXPECT_EQ(restarts, 0);
            EXPECT_EQ(engine->Player()->GetState(), kPlayerStopped);
            EXPECT_EQ(engine->CurrentItem(), engine->Items()[0]);
            EXPECT_FALSE(surface->Picture().isNull());

            // Play shows it once more, and it stays.
            bar->OnPlayPause();
            ASSERT_TRUE(PumpUntil([&] { return engine->Player()->GetState() == kPlayerStopped; }));
            EXPECT_FALSE(surface->Picture().isNull());

            window.OnCommand(CMediaPlayerDlg::kCmdExit);
            EXPECT_TRUE(PumpUntil([&] { return window.IsEnded(); }));
        }
        SetDrives(nullptr);
    }
}

} // namespace
