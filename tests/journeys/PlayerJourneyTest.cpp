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
#include "player/VideoView.h"
#include "profiles/ProfileManager.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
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

            // Every play/pause key pauses and plays again; the button follows.
            for (const auto& [key, modifiers] : {std::pair{Qt::Key_Space, Qt::NoModifier},
                                                 std::pair{Qt::Key_P, Qt::ControlModifier},
                                                 std::pair{Qt::Key_Pause, Qt::ControlModifier},
                                                 std::pair{Qt::Key_MediaPlay, Qt::NoModifier},
                                                 std::pair{Qt::Key_MediaTogglePlayPause, Qt::NoModifier}}) {
                SCOPED_TRACE(key);
                const QImage playing = Look(bar->PlayButton());
                Key(&window, key, modifiers);
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPaused; }));
                EXPECT_NE(Look(bar->PlayButton()), playing);
                Key(&window, key, modifiers);
                EXPECT_TRUE(WaitFor([&] { return player->GetState() == kPlayerPlaying; }));
                EXPECT_EQ(Look(bar->PlayButton()), playing);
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
