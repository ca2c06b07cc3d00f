#include "conversion/ConverterPageFixture.h"
#include "conversion/OutputName.h"

#include "controls/BitmapButtonEx.h"
#include "controls/SkinedSlider.h"
#include "controls/SliderEx2.h"
#include "controls/SpinEdit.h"
#include "controls/Volume.h"
#include "conversion/OutputJob.h"
#include "framework/Formatting.h"
#include "player/MediaPlayerDlg.h"
#include "player/PlayListItem.h"
#include "player/PlayerControl.h"
#include "player/PreviewPageAdapter.h"
#include "player/PlayerEngine.h"
#include "player/PreviewPage.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"
#include "engine/MediaEngine.h"
#include "player/VideoSurface.h"
#include "support/FakeMediaPlayer.h"
#include "support/VideoPaneChecks.h"
#include "support/Screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <sched.h>

namespace {

using page_test::CFakeMainWindow;
using page_test::CTestApp;

// The converter page with the real preview page, over a fake player unless
// a test wants the real one.
class PreviewFixture : public EditorFixture {
protected:
    explicit PreviewFixture(bool fakePlayer = true) : m_main(m_manager.get())
    {
        m_manager->SetOutputNaming(&COutputName::Instance());
        if (fakePlayer)
            m_players.emplace();
        InstallOutputJobServices();
        auto windows = std::make_unique<CFakePageWindows>();
        windows->makePreview = [this](CConverterPage& page, QWidget* placeholder) {
            auto adapter = std::make_unique<CPreviewPageAdapter>(page, page, page.ProfileManager(), placeholder);
            m_preview = adapter->Page();
            return adapter;
        };
        m_page = std::make_unique<CConverterPage>(std::move(windows));
        m_page->Create(&m_main);
        m_main.m_window.resize(720, 550);
        m_page->resize(720, 550);
        m_main.m_window.show();
    }
    ~PreviewFixture() override
    {
        m_page.reset();
        m_manager->DeleteMediaItems();
        SetMediaItemServices({});
    }

    void Open(const char* clip)
    {
        const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(clip));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_NE(m_page->OpenFile(path), -1);
        ASSERT_GE(m_preview->ShownIndex(), 0);
    }
    CFakeMediaPlayer& Player() { return *m_players->Last(); }
    CMediaItem* Item(int index) { return MediaItemOf(m_manager->Items()[std::size_t(index)].get()); }
    // The player calls, less those of painting and layout, which come whenever the window system likes.
    QStringList Calls() const
    {
        QStringList calls = m_players->Last()->m_calls;
        calls.removeIf([](const QString& call) {
            return call == QLatin1String("Repaint") || call == QLatin1String("OnSize") || call == QLatin1String("OnMove");
        });
        return calls;
    }
    QStringList AspectTexts() const
    {
        QStringList texts;
        for (int i = 0; i < m_preview->AspectList()->count(); ++i)
            texts << m_preview->AspectList()->itemText(i);
        return texts;
    }
    void SetAspect(int mode)
    {
        const auto profile = m_manager->GetProfile(-1);
        m_manager->SetAspectMode(profile.get(), mode);
        m_manager->SetProfile(profile, -1);
        m_manager->UpdateJobs();
        m_preview->ApplyOutputProfile();
    }

    CTestApp m_app;
    std::optional<CFakePlayerFactory> m_players;
    CFakeMainWindow m_main;
    CFakeMessageBox m_boxes{IDNO};
    std::unique_ptr<CConverterPage> m_page;
    CPreviewPage* m_preview = nullptr;
};

TEST_F(PreviewFixture, TheNewPlayerIsSetUpForThePage)
{
    ASSERT_TRUE(m_preview);
    EXPECT_EQ(Player().m_processor->m_background, 0x303030u);
    EXPECT_EQ(Player().m_window, m_preview->VideoWindow());
    EXPECT_EQ(Player().m_audio->m_window, m_preview->VideoWindow());
    EXPECT_EQ(Player().m_audio->m_levels, std::vector<std::int32_t>{0});
    EXPECT_EQ(Player().SinkCount(), 1);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:00"));
    // With an empty list nothing can be chosen.
    EXPECT_FALSE(m_preview->AspectList()->isEnabled());
    EXPECT_FALSE(m_preview->CropEdit()->isEnabled());
    EXPECT_FALSE(m_preview->SeekSlider()->IsActive());
}

TEST_F(PreviewFixture, AFailedWindowIsTriedOnceMoreInTheOtherMode)
{
    CFakePlayerFactory players;
    CPreviewPage page;
    players.Last()->m_windowResult = E_FAIL;
    page.Create(nullptr, m_manager.get());
    EXPECT_EQ(players.Last()->CallsStartingWith(QStringLiteral("SetRenderMode")),
              (QStringList{QStringLiteral("SetRenderMode(0)"), QStringLiteral("SetRenderMode(1)")}));
}

TEST_F(PreviewFixture, OpeningAnItemShowsItsStartAsConverted)
{
    Open("clip.avi");
    EXPECT_EQ(m_preview->ShownIndex(), 0);
    int low = -1;
    int high = -1;
    m_preview->SeekSlider()->GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, int(Item(0)->VideoTracks().front()->m_duration / 100)); // tenths of a second
    EXPECT_TRUE(Player().m_videoFormat);
    const auto output = Item(0)->OutputJob()->ResolveProfile(true)->GetVideoStream(0);
    EXPECT_EQ(Player().m_videoFormat->GetWidth(), output->GetWidth()); // the profile's picture, not the source's
    EXPECT_NE(Player().m_videoFormat->GetWidth(), Item(0)->VideoTracks().front()->m_width);
    EXPECT_TRUE(Player().m_source);
    EXPECT_EQ(Player().m_state, kPlayerPaused);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
    EXPECT_TRUE(m_preview->AspectList()->isEnabled());
    EXPECT_TRUE(m_preview->SeekSlider()->IsActive());

    // The shown item again: nothing; after Close, -1: nothing.
    Player().m_calls.clear();
    m_preview->OpenItem(0);
    EXPECT_TRUE(Calls().isEmpty());
    m_preview->Close();
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("Stop")});
    m_preview->OpenItem(-1);
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("Stop")});
    EXPECT_EQ(m_preview->ShownIndex(), -1);
}

TEST_F(PreviewFixture, AnItemWithoutPicturesHasNoLength)
{
    Open("clip.avi");
    m_preview->Close();
    Item(0)->VideoTracks().clear();
    m_preview->OpenItem(0);
    int low = -1;
    int high = -1;
    m_preview->SeekSlider()->GetRange(low, high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:00"));
}

TEST_F(PreviewFixture, ApplyingTheProfileRestoresStateAndPosition)
{
    Open("clip.avi");
    for (const std::int32_t state : {kPlayerPlaying, kPlayerPaused}) {
        SCOPED_TRACE(state);
        Player().m_state = state;
        Player().m_position = 1500.0;
        Player().m_calls.clear();
        m_preview->ApplyOutputProfile();
        const QStringList calls = Calls();
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.front(), QStringLiteral("Stop"));
        EXPECT_TRUE(calls.contains(QStringLiteral("SetVideoFormat")));
        EXPECT_TRUE(calls.contains(QStringLiteral("SetAudioFormat")));
        EXPECT_EQ(calls.mid(calls.size() - 2),
                  (QStringList{state == kPlayerPlaying ? QStringLiteral("Run(0)") : QStringLiteral("Run(-1)"),
                               QStringLiteral("Seek(1500)")}));
    }
}

struct AspectListCase {
    int device;
    int format;
    std::vector<int> modes; // empty: no row for the device
};

const AspectListCase kAspectLists[] = {
    {0, kFormatMkv, {0, 2, 3, 4}},
    {1, kFormatDvd, {3, 4}},
    {1, kFormatVcd, {3, 4}},
    {0, kFormatAvi, {0, 2}},
    {kDevicePsp, kFormatPsp, {0, 2}},
    {kDevicePsp, kFormatMkv, {}},
    {3, kFormatM4v, {0, 2}},
    {14, kFormatAmv, {0, 2}},
};

TEST(PreviewAspectModes, EachFormatOffersItsModesToItsDevices)
{
    for (const auto& c : kAspectLists) {
        SCOPED_TRACE(c.format);
        const CDeviceValueList* row = FindValueListForDevice(c.device, PreviewAspectModes(c.format));
        if (c.modes.empty()) {
            EXPECT_FALSE(row);
            continue;
        }
        ASSERT_TRUE(row);
        EXPECT_EQ(std::vector<int>(row->values, row->values + row->count), c.modes);
    }
}

TEST_F(PreviewFixture, RatioEditsAndCropFollowTheAspectMode)
{
    Open("clip.avi");
    EXPECT_EQ(AspectTexts(), (QStringList{QStringLiteral("No correction"), QStringLiteral("Reaspect image")}));
    struct Case {
        int mode;
        const char* x;
        const char* y;
        bool crop;
    };
    const Case cases[] = {{kAspectNone, "0", "0", false}, {kAspect16x9, "16", "9", true}, {kAspect4x3, "4", "3", true},
                          {kAspect221x100, "221", "100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetAspect(c.mode);
        EXPECT_EQ(m_preview->RatioX()->text(), QLatin1String(c.x));
        EXPECT_EQ(m_preview->RatioY()->text(), QLatin1String(c.y));
        EXPECT_EQ(m_preview->CropEdit()->isEnabled(), c.crop);
    }
    // The profile's own ratio for the frame-size mode; the list shows it, not the first entry.
    SetAspect(kAspectReaspect);
    const auto video = m_manager->GetProfile(-1)->GetVideoStream(0);
    EXPECT_EQ(m_preview->RatioX()->text(), QString::number(video->GetAspectX()));
    EXPECT_EQ(m_preview->RatioY()->text(), QString::number(video->GetAspectY()));
    EXPECT_EQ(m_preview->AspectList()->currentData().toInt(), kAspectReaspect);
}

TEST_F(PreviewFixture, TicksMoveSliderAndTimeUnlessDragging)
{
    Open("clip.avi");
    Player().m_state = kPlayerPaused;
    Player().m_position = 1250.0;
    m_preview->OnPlayerTick();
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 12);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:01/00:02"));

    // The user drags: the text follows the thumb and ticks leave both alone.
    m_preview->SeekSlider()->SetPos(0);
    m_preview->OnSliderTracking(m_preview->SeekSlider());
    EXPECT_TRUE(m_preview->IsDragging());
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
    Player().m_position = 1900.0;
    m_preview->OnPlayerTick();
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 0);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));

    // Released: a seek to the thumb's place.
    m_preview->SeekSlider()->SetPos(10);
    Player().m_calls.clear();
    m_preview->OnSliderChanged(m_preview->SeekSlider());
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("Seek(1000)")});
    EXPECT_FALSE(m_preview->IsDragging());

    // Stopped: no seek, and a tick leaves the time where the stop left it.
    Player().m_state = kPlayerStopped;
    Player().m_calls.clear();
    m_preview->OnSliderTracking(m_preview->SeekSlider());
    m_preview->OnSliderChanged(m_preview->SeekSlider());
    EXPECT_TRUE(Calls().isEmpty());
    const QString shown = m_preview->TimeText()->text();
    m_preview->OnPlayerTick();
    EXPECT_EQ(m_preview->TimeText()->text(), shown);
    // With no item shown, no time.
    m_preview->Close();
    m_preview->OnPlayerTick();
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:00"));
}

TEST_F(PreviewFixture, TheTickArrivesThroughTheQueue)
{
    Open("clip.avi");
    Player().m_state = kPlayerPlaying;
    Player().m_position = 1000.0;
    EXPECT_EQ(Player().Fire(kDispIdPlayerTick), S_OK);
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 10);
    // The page does not listen to state changes.
    EXPECT_EQ(Player().Fire(kDispIdPlayerStateChanged), E_NOTIMPL);
}

TEST_F(PreviewFixture, VolumeSetsTheLevelAndClearsMute)
{
    m_app.Settings().Mute = 1;
    Player().m_audio->m_levels.clear();
    for (const auto& [position, level] : {std::pair{0, -9997}, std::pair{50, -1504}, std::pair{100, 0}}) {
        m_preview->Volume()->SetPos(position);
        m_preview->OnSliderTracking(m_preview->Volume());
        EXPECT_EQ(Player().m_audio->m_levels.back(), level);
        EXPECT_EQ(m_app.Settings().Mute, 0);
        EXPECT_EQ(m_app.Settings().Volume, position);
    }
}

// The shared volume set elsewhere (the downloader page, the editor) reaches
// the control and the sound alike.
TEST_F(PreviewFixture, TheSharedVolumeReachesTheSound)
{
    m_app.Settings().Mute = 0;
    m_preview->SetVolume(50);
    EXPECT_EQ(m_preview->Volume()->GetPos(), 50);
    EXPECT_EQ(Player().m_audio->m_levels.back(), -1504);
    m_app.Settings().Mute = 1;
    m_preview->SetVolume(0);
    EXPECT_EQ(Player().m_audio->m_levels.back(), -10000);
}

TEST_F(PreviewFixture, CropChangesReachTheTrackAndThePlayer)
{
    Open("clip.avi");
    SetAspect(kAspect16x9);
    CVideoTrackInfo& track = *Item(0)->VideoTracks().front();
    Player().m_state = kPlayerPaused;
    Player().m_position = 800.0;
    Player().m_calls.clear();
    m_preview->CropEdit()->setValue(track.m_cropMode); // the same value: nothing
    m_preview->OnCropChanged();
    EXPECT_TRUE(Calls().isEmpty());

    m_preview->CropEdit()->setValue(30);
    EXPECT_EQ(track.m_cropMode, 30);
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("SetCropScale(30)"), QStringLiteral("Seek(800)")}));

    Player().m_state = kPlayerPlaying;
    Player().m_calls.clear();
    m_preview->CropEdit()->setValue(40);
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("SetCropScale(40)")});
}

TEST_F(PreviewFixture, AnotherAspectModeRestartsThePreviewWhereItWas)
{
    Open("clip.avi");
    const int index = m_preview->AspectList()->findData(GetAspectMode(m_manager->GetProfile(-1).get()));
    Player().m_calls.clear();
    m_preview->AspectList()->setCurrentIndex(index);
    m_preview->OnAspectChanged();
    EXPECT_TRUE(Calls().isEmpty());

    Player().m_state = kPlayerPlaying;
    Player().m_position = 1200.0;
    const int other = m_preview->AspectList()->findData(kAspectReaspect) == index ? m_preview->AspectList()->findData(kAspectNone)
                                                                                  : m_preview->AspectList()->findData(kAspectReaspect);
    const int wanted = m_preview->AspectList()->itemData(other).toInt();
    m_preview->AspectList()->setCurrentIndex(other);
    m_preview->OnAspectChanged();
    EXPECT_EQ(GetAspectMode(m_manager->GetProfile(-1).get()), wanted);
    EXPECT_EQ(m_preview->ShownIndex(), 0);
    const QStringList calls = Calls();
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.front(), QStringLiteral("Stop"));
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{QStringLiteral("Seek(1200)"), QStringLiteral("Run(0)")}));
    EXPECT_EQ(Player().m_state, kPlayerPlaying);
}

TEST_F(PreviewFixture, PlayPauseAndStopDriveThePlayer)
{
    m_preview->OnPlayPause(); // nothing shown: nothing
    EXPECT_EQ(Player().CountCalls(QStringLiteral("Run(0)")), 0);
    Open("clip.avi");
    Player().m_calls.clear();
    m_preview->OnPlayPause();
    EXPECT_EQ(Player().m_state, kPlayerPlaying);
    m_preview->OnPlayPause();
    EXPECT_EQ(Player().m_state, kPlayerPaused);
    m_preview->OnStop();
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("Run(0)"), QStringLiteral("Pause"), QStringLiteral("Stop"),
                                    QStringLiteral("Run(-1)")}));
}

TEST_F(PreviewFixture, DuringAConversionTheWindowEventsDoNotReachThePlayer)
{
    Open("clip.avi");
    m_main.SetConverting(true);
    Player().m_calls.clear();
    m_preview->resize(m_preview->width() + 10, m_preview->height() + 10);
    m_preview->move(m_preview->x() + 3, m_preview->y());
    m_preview->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Player().CountCalls(QStringLiteral("OnSize")), 0);
    EXPECT_EQ(Player().CountCalls(QStringLiteral("OnMove")), 0);
    EXPECT_EQ(Player().CountCalls(QStringLiteral("Repaint")), 0);

    m_main.SetConverting(false);
    m_preview->resize(m_preview->width() + 10, m_preview->height() + 10);
    m_preview->move(m_preview->x() + 3, m_preview->y());
    m_preview->repaint();
    QCoreApplication::processEvents();
    EXPECT_GE(Player().CountCalls(QStringLiteral("OnSize")), 1);
    EXPECT_GE(Player().CountCalls(QStringLiteral("OnMove")), 1);
    EXPECT_GE(Player().CountCalls(QStringLiteral("Repaint")), 1);
}

TEST_F(PreviewFixture, DoubleClickOnTheVideoAsksForFullScreen)
{
    int asked = 0;
    m_preview->SetFullScreenHandler([&](CPreviewPage&) { ++asked; });
    QTest::mouseDClick(m_preview->VideoWindow(), Qt::LeftButton);
    m_preview->FullScreenButton()->click();
    EXPECT_EQ(asked, 2);
}

class RealPreviewFixture : public PreviewFixture {
protected:
    RealPreviewFixture() : PreviewFixture(false) {}
};

// The cores this process may run on.
int Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

int DecoderThreads(const std::shared_ptr<IMediaFile>& file)
{
    const auto reader = Query<IMediaReader>(file);
    return reader ? reader->GetDecoderThreads() : -1;
}

TEST_F(RealPreviewFixture, ChoosingAFileShowsItsFirstFrameAsConverted)
{
    Open("clip.avi");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    std::shared_ptr<IVideoFrame> shown;
    ASSERT_EQ(player->GetCurrentFrame(shown), S_OK);
    ASSERT_TRUE(shown);

    // What the engine's reader gives at the start, in the output's picture size.
    const auto output = Item(0)->OutputJob()->ResolveProfile(true)->GetVideoStream(0);
    const CVideoStreamFormat format = shown->GetFormat();
    EXPECT_EQ(format.width, output->GetWidth());
    EXPECT_EQ(format.height, output->GetHeight());
    auto reference = CreateMediaFile();
    ASSERT_EQ(reference->Open(Item(0)->SourcePath()), S_OK);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(Query<IMediaReader>(reference)->ReadVideoSample(sample), S_OK);
    // The same processing: the output profile's size and aspect, the track's crop.
    auto processor = CreateDisplayVideoProcessor();
    CVideoStreamFormat size = player->GetVideoProcessor()->GetOutputFormat();
    size.pixelFormat = kPixelFormatRgb32;
    processor->SetOutputFormat(size);
    processor->SetCropScale(player->GetVideoProcessor()->GetCropScale());
    std::shared_ptr<IVideoFrame> expected;
    ASSERT_EQ(processor->Process(sample->GetVideoFrame(), expected), S_OK);
    const QImage frameImage(shown->GetPlane(0), format.width, format.height, shown->GetStride(0), QImage::Format_RGB32);
    const QImage expectedImage(expected->GetPlane(0), format.width, format.height, expected->GetStride(0),
                               QImage::Format_RGB32);
    EXPECT_TRUE(frameImage == expectedImage);

    // And that is what the window shows.
    m_main.m_window.show();
    QCoreApplication::processEvents();
    const QImage grabbed = m_preview->VideoWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    grabbed.save(ScreenshotPath(QStringLiteral("preview-first-frame.png")));
    const auto* surface = m_preview->VideoWindow()->findChild<CVideoSurface*>();
    ASSERT_TRUE(surface);
    const QRect picture = surface->PictureRect().translated(surface->pos());
    ASSERT_FALSE(picture.isEmpty());
    const QImage onScreen = grabbed.copy(picture).scaled(format.width, format.height, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
    double difference = 0.0;
    for (int y = 0; y < format.height; ++y) {
        for (int x = 0; x < format.width; ++x) {
            const QRgb a = onScreen.pixel(x, y);
            const QRgb b = frameImage.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    EXPECT_LT(difference / (3.0 * format.width * format.height), 12.0);
}

// The preview sits beside the file list, as high as the list: at the page's
// smallest size (a first start on a tall screen keeps it) and filling the
// screen, its controls keep apart, the time fits its text and the picture,
// one bright colour, shows nowhere but in the video window.
TEST_F(RealPreviewFixture, ThePictureAndTheControlsKeepToTheirOwnPlaces)
{
    Open("magenta.mp4");
    const auto* surface = m_preview->VideoWindow()->findChild<CVideoSurface*>();
    ASSERT_TRUE(surface);
    const QSize screen = m_main.m_window.screen()->availableSize();
    for (const QSize size : {m_page->minimumSize(), screen}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        m_main.m_window.resize(size);
        m_page->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->Picture().isNull(); }));
        QCoreApplication::processEvents();
        ExpectVideoPaneInOrder(m_preview, m_preview->VideoWindow(), m_preview->TimeText(), IsMagenta);
    }
}

TEST(PreviewPageWithoutPlayer, ShowsItsControlsAndSkipsEveryCall)
{
    CTestApp app;
    CFakePlayerFactory refusing(true);
    CPreviewPage page;
    page.Create(nullptr, nullptr);
    EXPECT_FALSE(page.Player());
    EXPECT_FALSE(page.Volume()->IsActive());
    page.OnPlayPause();
    page.OnStop();
    page.Close();
    page.ApplyOutputProfile();
    page.OnPlayerTick();
    EXPECT_EQ(page.TimeText()->text(), QStringLiteral("00:00/00:00"));
}

} // namespace

// The preview lends its player to the full-screen window and takes it back
// where the window left it.
TEST_F(RealPreviewFixture, FullScreenHandsThePlayerOverAndBackKeepingThePosition)
{
    Open("twoaudio.mkv");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    player->Seek(800);
    double inWindow = -1;
    CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerEngine* engine = window.ControlBar()->Engine();
        EXPECT_TRUE(window.IsFullScreen());
        EXPECT_EQ(engine->Player().get(), player);
        ASSERT_TRUE(engine->CurrentItem());
        inWindow = player->GetPosition();
        // The window switches the audio track; the converter is asked whether to follow.
        engine->SelectAudioTrack(1);
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.IsEnded());
    });
    m_boxes.Answer(IDNO);
    m_preview->FullScreenButton()->click();
    CPreviewPage::SetPlayerWindowRunner({});
    EXPECT_NEAR(inWindow, 800.0, 40.0);
    EXPECT_EQ(player->GetVideoWindow(), m_preview->VideoWindow());
    EXPECT_NEAR(player->GetPosition(), 800.0, 40.0);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content,
              QStringLiteral("You changed the active audio track in the player. Do you want to change audio track in the converter?"));
    // Answered No: the converter keeps its choice.
    auto* combo = qobject_cast<QComboBox*>(m_page->Control(1140));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(Item(0)->SelectedAudioStream(), 0);
}

// Paused, the preview shows its picture again when the full-screen window
// ends, where the window left it, and plays on from there.
TEST_F(RealPreviewFixture, FullScreenLeftPausedShowsThePictureAgain)
{
    Open("twoaudio.mkv");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    player->Seek(800);
    CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        // Full screen is left as the user leaves it: Alt+Enter ends the window.
        QTest::keyClick(&window, Qt::Key_Return, Qt::AltModifier);
        EXPECT_TRUE(window.IsEnded());
    });
    m_preview->FullScreenButton()->click();
    CPreviewPage::SetPlayerWindowRunner({});
    EXPECT_TRUE(m_boxes.m_shown.empty());
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    const auto* surface = m_preview->VideoWindow()->findChild<CVideoSurface*>();
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->isVisible());
    EXPECT_FALSE(surface->Picture().isNull());
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
    EXPECT_NEAR(frame->GetTime(), 800.0, 40.0);
}

// The full-screen window may switch the disc's title set: the converter's
// title-set list follows it only when the user says so, and the item ends on
// the list's choice either way.
TEST_F(RealPreviewFixture, ATitleSetChosenFullScreenIsFollowedOnlyWhenTheUserSaysSo)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    if (dvd.isEmpty())
        GTEST_SKIP() << CMediaFixtures::Instance().LastError().toStdString();
    ASSERT_NE(m_page->OpenFile(dvd + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), -1);
    auto* titles = qobject_cast<QComboBox*>(m_page->Control(1047));
    ASSERT_TRUE(titles);
    ASSERT_EQ(titles->count(), 2);
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        m_boxes.m_shown.clear();
        const int before = Item(0)->CurrentTitle();
        const int other = 1 - before;
        CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
            window.IdleTimer()->stop();
            window.show();
            QCoreApplication::processEvents();
            window.ControlBar()->Engine()->SelectTitle(other);
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        m_boxes.Answer(answer);
        m_preview->FullScreenButton()->click();
        CPreviewPage::SetPlayerWindowRunner({});
        ASSERT_GE(m_boxes.m_shown.size(), 1);
        EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("You changed the active titleset in the player. Do you "
                                                             "want to change titleset in the converter?"));
        const int kept = answer == IDYES ? other : before;
        EXPECT_EQ(titles->currentIndex(), kept);
        EXPECT_EQ(Item(0)->CurrentTitle(), kept);
        EXPECT_EQ(m_preview->ShownIndex(), 0);
    }
}

// A mute set in the full-screen window reads on the preview's volume as the
// page's own start shows it: at nothing, while the sound is silent.
TEST_F(RealPreviewFixture, FullScreenLeftMutedShowsTheVolumeAtNothing)
{
    Open("twoaudio.mkv");
    m_app.Settings().Mute = 0;
    m_app.Settings().Volume = 60;
    const auto leaveFullScreen = [&](bool clickMute) {
        CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
            window.IdleTimer()->stop();
            window.show();
            QCoreApplication::processEvents();
            if (clickMute)
                QTest::mouseClick(window.ControlBar()->MuteButton(), Qt::LeftButton);
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        m_preview->FullScreenButton()->click();
        CPreviewPage::SetPlayerWindowRunner({});
    };
    leaveFullScreen(true);
    EXPECT_EQ(m_app.Settings().Mute, 1);
    EXPECT_EQ(m_preview->Volume()->GetPos(), 0);
    leaveFullScreen(false);
    EXPECT_EQ(m_preview->Volume()->GetPos(), 0);
    leaveFullScreen(true);
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(m_preview->Volume()->GetPos(), 60);
}

namespace {

// Records the thumb's position each time the seek slider paints.
class CPreviewSeekPaintWatch : public QObject {
public:
    explicit CPreviewSeekPaintWatch(CSliderEx2* slider) : m_slider(slider) { slider->installEventFilter(this); }
    ~CPreviewSeekPaintWatch() override { m_slider->removeEventFilter(this); }
    bool Between(int low, int high) const
    {
        return std::any_of(m_positions.begin(), m_positions.end(), [&](int pos) { return pos > low && pos < high; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_slider && event->type() == QEvent::Paint)
            m_positions.push_back(m_slider->GetPos());
        return false;
    }

private:
    CSliderEx2* m_slider;
    std::vector<int> m_positions;
};

// A short DV clip played to its end shows its whole length and plays again
// from the start with its progress; Stop goes back to the start: picture,
// time and slider.
TEST_F(RealPreviewFixture, TheEndShowsTheWholeLengthAndStopTheStart)
{
    Open("clip.dv");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    CSliderEx2* seek = m_preview->SeekSlider();
    int low = 0;
    int high = 0;
    seek->GetRange(low, high);
    EXPECT_GE(high, 9);
    m_preview->OnPlayPause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->GetState() == kPlayerStopped; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_preview->TimeText()->text() == QStringLiteral("00:01/00:01"); }))
        << m_preview->TimeText()->text().toStdString();
    EXPECT_EQ(seek->GetPos(), high);

    // Every place the thumb is drawn at while it plays again: a loaded
    // machine may handle the last tick and the end in one round of events,
    // where a look between rounds sees only the end.
    ASSERT_TRUE(seek->isVisible());
    CPreviewSeekPaintWatch painted(seek);
    m_preview->OnPlayPause();
    EXPECT_EQ(player->GetState(), kPlayerPlaying);
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.Between(0, high); }, 10000)) << seek->GetPos();

    m_preview->OnStop();
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    EXPECT_EQ(seek->GetPos(), 0);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:01"));
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
    EXPECT_EQ(frame->GetTime(), 0.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(seek->GetPos(), 0);
}

} // namespace

// Closing the shown file leaves the player on its reader until the next file
// is set; what the player says of the closed one must not show on the next.
TEST_F(RealPreviewFixture, ClosingAFileShowsTheNextOneAtItsStart)
{
    Open("clip.avi");
    Open("clip.mp4");
    m_page->SelectItem(0, true);
    ASSERT_EQ(m_preview->ShownIndex(), 0);
    m_page->CloseFile();
    ASSERT_EQ(m_preview->ShownIndex(), 0);
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    // The player's events are queued: let those of the closing arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 0);
}

TEST_F(RealPreviewFixture, ClosingEveryFileLeavesNoTimeBehind)
{
    Open("clip.avi");
    m_page->SelectItem(0, true);
    ASSERT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
    m_page->OnCommand(32783); // Close all files
    QCoreApplication::processEvents();
    EXPECT_EQ(m_preview->ShownIndex(), -1);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:00"));
    EXPECT_EQ(m_preview->SeekSlider()->GetPos(), 0);
}

// Paused partway, another aspect mode chosen with the keys shows the picture
// where it was, and the time and the seek bar say so: no tick comes to tell.
TEST_F(RealPreviewFixture, AnotherAspectModeKeepsTimeAndSeekBarWithThePicture)
{
    Open("clip.avi");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    CSliderEx2* seek = m_preview->SeekSlider();
    QComboBox* aspect = m_preview->AspectList();
    ASSERT_GE(aspect->count(), 2);
    m_main.m_window.show();
    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() * 7 / 10, seek->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->GetPosition() > 1000.0; }));
    ASSERT_EQ(player->GetState(), kPlayerPaused);
    const int thumb = seek->GetPos();
    ASSERT_GT(thumb, 0);
    ASSERT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:01/00:02"));

    aspect->setFocus();
    QTest::keyClick(aspect, aspect->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(GetAspectMode(m_manager->GetProfile(-1).get()), aspect->currentData().toInt());
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
    EXPECT_GT(frame->GetTime(), 1000.0);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:01/00:02"));
    EXPECT_NEAR(seek->GetPos(), thumb, 1);
}

// The item played full screen is closed under the window, as the main window
// closes a disc's item once the disc is gone: the window ends with it, and
// the preview shows the file that is current now, asking nothing about the
// closed one.
TEST_F(RealPreviewFixture, AFileClosedWhilePlayedFullScreenEndsTheWindow)
{
    Open("twoaudio.mkv");
    Open("clip.avi");
    m_page->SelectItem(0, true);
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    bool ended = false;
    CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        // The window's choice of audio track, which nobody is asked about once its file is gone.
        window.ControlBar()->Engine()->SelectAudioTrack(1);
        m_page->CloseFile();
        ended = window.IsEnded();
        if (!ended)
            QTest::keyClick(&window, Qt::Key_Escape);
    });
    m_preview->FullScreenButton()->click();
    CPreviewPage::SetPlayerWindowRunner({});
    EXPECT_TRUE(ended);
    EXPECT_TRUE(m_boxes.m_shown.empty());
    ASSERT_EQ(m_manager->Items().size(), 1u);
    EXPECT_EQ(m_preview->ShownIndex(), 0);
    EXPECT_EQ(player->GetVideoWindow(), m_preview->VideoWindow());
    QCoreApplication::processEvents();
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:00/00:02"));
}

// Paused, the place chosen on the full-screen window's seek bar is where the
// preview's time and seek bar stand afterwards, with its picture.
TEST_F(RealPreviewFixture, FullScreenLeftElsewhereShowsThatPlaceInTheTime)
{
    Open("twoaudio.mkv");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    ASSERT_EQ(player->GetState(), kPlayerPaused);
    CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CSkinedSlider* seek = window.ControlBar()->SeekSlider();
        QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() * 8 / 10, seek->height() / 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->GetPosition() >= 800.0; }));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    m_preview->FullScreenButton()->click();
    CPreviewPage::SetPlayerWindowRunner({});
    ASSERT_EQ(player->GetState(), kPlayerPaused);
    const double position = player->GetPosition();
    ASSERT_GE(position, 800.0);
    EXPECT_NEAR(m_preview->SeekSlider()->GetPos(), position / 100.0, 1.0);
    EXPECT_EQ(m_preview->TimeText()->text().section(QLatin1Char('/'), 0, 0),
              FormatDuration(static_cast<qint64>(position), false, false));
}

// Paused, the thumb dragged off the end of the seek bar shows the last
// picture, and a click on the bar afterwards goes there: the end left the
// window grey and the bar dead until Play.
TEST_F(RealPreviewFixture, TheThumbDraggedToTheEndShowsTheLastPictureAndTheBarSeeksOn)
{
    Open("long.mp4");
    IMediaPlayer* player = m_preview->Player();
    ASSERT_TRUE(player);
    CSliderEx2* seek = m_preview->SeekSlider();
    const int middle = seek->height() / 2;
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, middle));
    QTest::mouseMove(seek, QPoint(seek->width() + 20, middle));
    QTest::mouseRelease(seek, Qt::LeftButton, {}, QPoint(seek->width() + 20, middle));
    int low = 0;
    int high = 0;
    seek->GetRange(low, high);
    EXPECT_EQ(seek->GetPos(), high);
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:10/00:10"));
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
    EXPECT_GT(frame->GetTime(), 9900.0);
    const auto* surface = m_preview->VideoWindow()->findChild<CVideoSurface*>();
    ASSERT_TRUE(surface);
    EXPECT_FALSE(surface->Picture().isNull());

    QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, middle));
    EXPECT_EQ(player->GetState(), kPlayerPaused);
    EXPECT_NEAR(player->GetPosition(), seek->GetPos() * 100.0, 1.0);
    EXPECT_LT(seek->GetPos(), high * 3 / 4);
    ASSERT_EQ(player->GetCurrentFrame(frame), S_OK);
    EXPECT_NEAR(frame->GetTime(), player->GetPosition(), 40.0);
    EXPECT_EQ(m_preview->TimeText()->text(), QStringLiteral("00:05/00:10"));
}

// A picture larger than the PSP's decodes on every core when it is played
// (the preview, then the full-screen window, on the preview's file and on a
// file opened there) and on at most four when it is only looked at, as a
// thumbnail is made; a file the player has let go is only looked at again.
TEST_F(RealPreviewFixture, PlayingDecodesOnEveryCoreAndLookingOnFewer)
{
    const int cores = Cores();
    const int looking = std::min(cores, 4);
    const QString other = CMediaFixtures::Instance().Clip(QStringLiteral("longwide.mp4"));
    ASSERT_FALSE(other.isEmpty());
    Open("wide.mp4");
    const std::shared_ptr<IMediaFile> previewed = Item(0)->MediaFile();
    EXPECT_EQ(DecoderThreads(previewed), cores) << "the preview";

    const auto thumbnail = CreateMediaFile();
    ASSERT_EQ(thumbnail->Open(Item(0)->SourcePath()), S_OK);
    ASSERT_EQ(thumbnail->Seek(500.0), S_OK);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(thumbnail->GetCurrentFrame(frame), S_OK);
    EXPECT_EQ(DecoderThreads(thumbnail), looking) << "a thumbnail";

    CFakeFileDialog dialog;
    std::shared_ptr<IMediaFile> opened;
    CPreviewPage::SetPlayerWindowRunner([&](CMediaPlayerDlg& window) {
        window.IdleTimer()->stop();
        window.show();
        QCoreApplication::processEvents();
        CPlayerEngine* engine = window.ControlBar()->Engine();
        EXPECT_EQ(DecoderThreads(previewed), cores) << "the preview's file in the full-screen window";
        dialog.Choose({other});
        window.ControlBar()->OnOpenFiles();
        ASSERT_TRUE(engine->CurrentItem());
        opened = engine->CurrentItem()->MediaFile();
        EXPECT_EQ(DecoderThreads(opened), cores) << "a file opened in the full-screen window";
        // Let go: a look at it again takes the fewer threads.
        EXPECT_EQ(previewed->Seek(500.0), S_OK);
        EXPECT_EQ(DecoderThreads(previewed), looking) << "the preview's file let go";
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    m_preview->FullScreenButton()->click();
    CPreviewPage::SetPlayerWindowRunner({});
    EXPECT_EQ(DecoderThreads(previewed), cores) << "the preview's file taken back";
}
