#include "web/DownloadPreview.h"

#include "web/WebTask.h"

#include "conversion/MediaItem.h"
#include "support/FakeMediaPlayer.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A file on the disk, as far as it has come, and a preview over a fake
// player whose position is the rules' clock.
class DownloadPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.flv"));
        ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        m_size = QFileInfo(clip).size();
        m_task = AdoptRef(new CWebTask());
        m_task->SetDstFileName(clip);
        m_task->SetStreamType(0);
        m_task->SetFileSize(m_size);
        m_task->SetDownloadedSize(m_size / 2);
        m_task->SetDuration(10);
        m_task->SetState(WebTaskState::Downloading);
    }
    void TearDown() override
    {
        m_preview.Open(nullptr);
        m_task.Reset();
    }
    double Duration() const { return m_task->MediaItem()->VideoTracks().front()->m_duration; }
    // The clip's head tells its whole length: the part that came plays for
    // its share of it.
    double OpenedMs() const { return Duration() * double(m_preview.OpenedSize()) / double(m_size); }
    void Playing()
    {
        m_player.m_state = kPlayerPlaying;
        m_player.m_calls.clear();
    }

    CFakeMediaPlayer m_player;
    CDownloadPreview m_preview{&m_player};
    CRefPtr<CWebTask> m_task;
    qint64 m_size = 0;
};

} // namespace

TEST_F(DownloadPreviewTest, TheSeekBarCountsBytesOfTheFile)
{
    m_preview.Open(m_task.Get());
    ASSERT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);
    EXPECT_TRUE(m_player.m_source) << "the part that came opens";
    EXPECT_EQ(m_preview.SeekBar().range, m_size);
    EXPECT_EQ(m_preview.SeekBar().end, m_size / 2);
    EXPECT_TRUE(m_preview.SeekBar().restrict);
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:10"));

    // The thumb stands at the bytes that hold the position.
    Playing();
    m_player.m_position = OpenedMs() / 4;
    m_preview.Tick();
    EXPECT_NEAR(m_preview.SeekBar().pos, m_preview.OpenedSize() / 4, 2);
    // A drag shows its time and the ticks leave the thumb alone meanwhile.
    m_preview.Drag(m_preview.OpenedSize() / 2);
    m_player.m_position = 0;
    m_preview.Tick();
    EXPECT_EQ(m_preview.SeekBar().pos, m_preview.OpenedSize() / 2);
    const qint64 half = m_preview.OpenedSize() / 2;
    m_preview.SeekTo(half);
    EXPECT_EQ(m_player.m_calls.last(),
              QStringLiteral("Seek(") + QString::number(double(half) * Duration() / double(m_size)) +
                  QLatin1Char(')'));

    // The download moves on: the bar shows how far.
    m_task->SetDownloadedSize(m_size * 3 / 4);
    m_preview.Refresh();
    EXPECT_EQ(m_preview.SeekBar().end, m_size * 3 / 4);

    // Stop stands at the start, where Play begins: thumb and time go back.
    m_player.m_position = Duration() / 2;
    m_preview.Tick();
    ASSERT_GT(m_preview.SeekBar().pos, 0);
    m_preview.Stop();
    EXPECT_EQ(m_preview.SeekBar().pos, 0);
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:10"));
    EXPECT_EQ(m_player.m_calls.mid(m_player.m_calls.size() - 2), (QStringList{"Stop", "Run(-1)"}));
}

struct FollowCase {
    const char* name;
    WebTaskState download;
    int playerState;
    double fromEndMs;                 // the position, before the end of what was opened
    CDownloadPreview::State before;   // reached by the steps below
    qint64 cameSince;                 // bytes come since the file was opened
    CDownloadPreview::State after;
    const char* lastCall;             // of the player, empty for none
};

const FollowCase kFollowCases[] = {
    {"plays on far from the end", WebTaskState::Downloading, kPlayerPlaying, 1500 + 2000, CDownloadPreview::State::Following,
     0, CDownloadPreview::State::Following, ""},
    {"near the end it waits for data", WebTaskState::Downloading, kPlayerPlaying, 1000, CDownloadPreview::State::Following,
     0, CDownloadPreview::State::WaitingForData, "Pause"},
    {"a pause of the user is the user's", WebTaskState::Downloading, kPlayerPaused, 1000,
     CDownloadPreview::State::Following, 0, CDownloadPreview::State::Following, ""},
    {"waiting goes on while little has come", WebTaskState::Downloading, kPlayerPaused, 1000,
     CDownloadPreview::State::WaitingForData, 1000, CDownloadPreview::State::WaitingForData, ""},
    {"six seconds of it have come: playing goes on", WebTaskState::Downloading, kPlayerPaused, 1000,
     CDownloadPreview::State::WaitingForData, 250000, CDownloadPreview::State::Following, "Run(0)"},
    {"the download ended: the whole file plays", WebTaskState::Done, kPlayerPaused, 1000,
     CDownloadPreview::State::WaitingForData, 0, CDownloadPreview::State::Following, "Run(0)"},
};

TEST_F(DownloadPreviewTest, PlayingFollowsTheFileAsItComes)
{
    for (const FollowCase& c : kFollowCases) {
        SCOPED_TRACE(c.name);
        m_preview.Open(nullptr);
        m_task->SetState(WebTaskState::Downloading);
        m_task->SetDownloadedSize(m_size / 2);
        m_preview.Open(m_task.Get());
        Playing();
        if (c.before == CDownloadPreview::State::WaitingForData) {
            m_player.m_position = OpenedMs() - 1000;
            m_preview.Tick();
            ASSERT_EQ(m_preview.GetState(), CDownloadPreview::State::WaitingForData);
        }
        m_task->SetState(c.download);
        m_task->SetDownloadedSize(std::min(m_size, m_size / 2 + c.cameSince));
        m_player.m_state = c.playerState;
        m_player.m_position = OpenedMs() - c.fromEndMs;
        m_player.m_calls.clear();
        // A player paused for data sends no ticks: the download's beat asks
        // the rules as well.
        m_preview.Refresh();
        if (c.playerState == kPlayerPlaying)
            m_preview.Tick();
        EXPECT_EQ(m_preview.GetState(), c.after);
        EXPECT_EQ(m_player.m_calls.isEmpty() ? QString() : m_player.m_calls.last(), QString::fromLatin1(c.lastCall));
    }
}

// Reading the grown file again starts it over: the player is put back where
// it was, so the picture goes on under the running clock.
TEST_F(DownloadPreviewTest, ARereadFileGoesOnFromWhereItPlayed)
{
    m_preview.Open(m_task.Get());
    Playing();
    const double position = OpenedMs() - 1000;
    m_player.m_position = position;
    m_task->SetDownloadedSize(m_size);
    m_preview.Tick();
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);
    EXPECT_EQ(m_player.m_calls, QStringList{QStringLiteral("Seek(%1)").arg(position)});
    EXPECT_EQ(m_player.GetState(), kPlayerPlaying);
}

TEST_F(DownloadPreviewTest, ThePlayerRunningOutOfDataWaitsForTheDownload)
{
    // An MP4 file whose index came first tells its whole length, so the
    // player reads on to where the data stops and ends there.
    m_preview.Open(m_task.Get());
    m_preview.Play();
    m_player.m_state = kPlayerStopped;
    const double stoppedAt = Duration() - 500;
    m_player.m_position = stoppedAt;
    m_preview.OnEndOfMedia();
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::WaitingForData);
    EXPECT_TRUE(m_preview.ShowsPause()) << "a wait, not the end";

    // Little has come: it waits on. Then the download ends: it plays on
    // from where it stopped.
    m_player.m_calls.clear();
    m_task->SetDownloadedSize(m_size / 2 + 1000);
    m_preview.Refresh();
    m_preview.Tick();
    EXPECT_TRUE(m_player.m_calls.isEmpty()) << m_player.m_calls.join(QLatin1Char(' ')).toStdString();
    m_task->SetDownloadedSize(m_size);
    m_task->SetState(WebTaskState::Done);
    m_preview.Refresh();
    EXPECT_EQ(m_player.m_calls.mid(m_player.m_calls.size() - 3), (QStringList{"Run(-1)", QStringLiteral("Seek(%1)").arg(stoppedAt), "Run(0)"}));
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);

    // The end of a whole file is the end.
    m_player.m_state = kPlayerStopped;
    m_preview.OnEndOfMedia();
    EXPECT_FALSE(m_preview.ShowsPause());
    m_player.m_calls.clear();
    m_preview.Refresh();
    m_preview.Tick();
    EXPECT_TRUE(m_player.m_calls.isEmpty());
}

TEST_F(DownloadPreviewTest, APlayTakesTheLengthOfAnMp4FileThatGrew)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    m_task->SetDstFileName(clip);
    m_task->SetStreamType(2);
    m_task->SetDuration(1);
    m_task->SetDownloadedSize(QFileInfo(clip).size());
    int changed = 0;
    m_preview.SetLengthChanged([&] { ++changed; });
    m_preview.Open(m_task.Get());
    m_preview.Play();
    EXPECT_EQ(m_task->Duration(), 2);
    EXPECT_EQ(m_task->Width(), 176);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(m_preview.ShowsPause());
    EXPECT_EQ(m_player.m_calls.mid(m_player.m_calls.size() - 2), (QStringList{"Seek(0)", "Run(0)"}));
    // The second play finds nothing new.
    m_player.m_state = kPlayerPaused;
    m_preview.Play();
    EXPECT_EQ(changed, 1);
}

TEST_F(DownloadPreviewTest, APlayWhileAnMp4ComesTakesTheWholeLengthItsIndexNames)
{
    // Half of a 4 s file whose index comes first: it names its whole length.
    const QString whole = CMediaFixtures::Instance().Clip(QStringLiteral("indexfirst.mp4"));
    ASSERT_FALSE(whole.isEmpty());
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QTemporaryDir folder;
    const QString part = folder.filePath(QStringLiteral("coming.mp4"));
    QFile cut(part);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    m_task->SetDstFileName(part);
    m_task->SetStreamType(2);
    m_task->SetDuration(0);
    m_task->SetFileSize(bytes.size());
    m_task->SetDownloadedSize(bytes.size() / 2);
    m_preview.Open(m_task.Get());
    m_preview.Play();
    EXPECT_EQ(m_task->Duration(), 4);
    Playing();
    m_preview.Tick();
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:04"));
}

TEST_F(DownloadPreviewTest, TheButtonShowsPlayOnceTheMediaEnded)
{
    m_task->SetState(WebTaskState::Done);
    m_task->SetDownloadedSize(m_size);
    m_preview.Open(m_task.Get());
    m_preview.Play();
    ASSERT_TRUE(m_preview.ShowsPause());
    m_player.m_state = kPlayerStopped;
    m_preview.OnEndOfMedia();
    m_preview.Tick();
    m_preview.Refresh();
    EXPECT_FALSE(m_preview.ShowsPause()) << "the next beat keeps play";
}

TEST_F(DownloadPreviewTest, AFileBeyondTwoGigabytesFitsTheSeekBar)
{
    const qint64 size = 3LL << 30;
    const qint64 come = size * 5 / 6;
    m_task->SetFileSize(size);
    m_task->SetDownloadedSize(come);
    m_preview.Open(m_task.Get());
    const CDownloadPreview::Bar& bar = m_preview.SeekBar();
    EXPECT_GT(bar.range, 0);
    EXPECT_NEAR(double(m_preview.BytesAt(bar.range)), double(size), double(m_preview.BytesAt(1)));
    EXPECT_NEAR(double(m_preview.BytesAt(bar.end)), double(come), double(m_preview.BytesAt(1)));

    // Most of the way through what came: the thumb stands there, not at a wrapped number.
    Playing();
    const double opened = Duration() * double(come) / double(size);
    m_player.m_position = opened * 0.9;
    m_preview.Tick();
    EXPECT_GT(bar.pos, 0);
    EXPECT_LE(bar.pos, bar.end);
    EXPECT_NEAR(double(m_preview.BytesAt(bar.pos)), come * 0.9, come * 0.01);
    // A position of the bar seeks to the time of its bytes.
    m_preview.SeekTo(m_preview.BytesAt(bar.pos));
    EXPECT_TRUE(m_player.m_calls.last().startsWith(QStringLiteral("Seek(")));
    EXPECT_NEAR(m_player.m_calls.last().mid(5).chopped(1).toDouble(), opened * 0.9, opened * 0.01);

    // Once whole and read whole, the file plays on without being read again at every tick.
    m_task->SetDownloadedSize(size);
    m_task->SetState(WebTaskState::Done);
    m_preview.Tick();
    EXPECT_EQ(m_preview.OpenedSize(), size);
    m_player.m_calls.clear();
    for (int tick = 0; tick < 3; ++tick)
        m_preview.Tick();
    EXPECT_TRUE(m_player.m_calls.isEmpty()) << m_player.m_calls.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DownloadPreviewTest, ASeekInAnMp4WhoseLengthIsKnownStaysWithinIt)
{
    // An MP4 whose index comes first knows its whole length from the part
    // that came: a byte of the bar is a time of that whole length.
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    const qint64 size = QFileInfo(clip).size();
    m_task->SetDstFileName(clip);
    m_task->SetStreamType(2);
    m_task->SetDuration(2);
    m_task->SetFileSize(size);
    m_task->SetDownloadedSize(size / 4);
    m_preview.Open(m_task.Get());
    Playing();
    // More came; the user lets go of the thumb at the half of the file.
    m_task->SetDownloadedSize(size * 2 / 3);
    m_preview.Refresh();
    m_preview.Drag(size * 3 / 5);
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:01/00:02"));
    m_preview.SeekTo(size / 2);
    ASSERT_TRUE(m_player.m_calls.last().startsWith(QStringLiteral("Seek(")));
    EXPECT_NEAR(m_player.m_calls.last().mid(5).chopped(1).toDouble(), Duration() / 2, 50.0);
    // Never past the end, whatever the bar says.
    m_preview.SeekTo(size * 4);
    EXPECT_LE(m_player.m_calls.last().mid(5).chopped(1).toDouble(), Duration());
}

TEST_F(DownloadPreviewTest, AFinishedFileTellsItsLengthWhenShown)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    m_task->SetDstFileName(clip);
    m_task->SetStreamType(2);
    m_task->SetDuration(0);
    m_task->SetDownloadedSize(QFileInfo(clip).size());
    int changed = 0;
    m_preview.SetLengthChanged([&] { ++changed; });
    // Still downloading: the length waits for the file.
    m_preview.Open(m_task.Get());
    EXPECT_EQ(m_task->Duration(), 0);
    m_preview.Open(nullptr);
    m_task->SetState(WebTaskState::Done);
    m_preview.Open(m_task.Get());
    EXPECT_EQ(m_task->Duration(), 2);
    EXPECT_EQ(m_task->Width(), 176);
    EXPECT_EQ(changed, 1) << "the queue keeps it";
}

TEST_F(DownloadPreviewTest, AFileThatCameWhileShownIsShownWhenItsDownloadEnds)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("clip.mp4"));
    const qint64 size = QFileInfo(clip).size();
    m_task->SetDstFileName(file);
    m_task->SetStreamType(2);
    m_task->SetDuration(0);
    m_task->SetFileSize(size);
    m_task->SetDownloadedSize(0);
    // Chosen before its first byte came: nothing to show yet.
    m_preview.Open(m_task.Get());
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Closed);
    m_preview.Refresh();

    ASSERT_TRUE(QFile::copy(clip, file));
    m_task->SetDownloadedSize(size);
    m_task->SetState(WebTaskState::Done);
    m_preview.Refresh();
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:02"));
    EXPECT_EQ(m_preview.SeekBar().end, size);
    EXPECT_TRUE(m_player.m_source);
}

// Play pressed while too little of an MP4 file had come to open it: the
// button shows pause, and the file plays once its download ends. Without
// that press, or with the press called off by a second one or by Pause, it
// stands still, and the button shows play.
TEST_F(DownloadPreviewTest, APlayAskedBeforeTheFileCouldOpenPlaysWhenItsDownloadEnds)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty());
    const qint64 size = QFileInfo(clip).size();
    enum class Asked { Play, Nothing, PlayTwice, PlayThenPause };
    for (Asked asked : {Asked::Play, Asked::Nothing, Asked::PlayTwice, Asked::PlayThenPause}) {
        SCOPED_TRACE(static_cast<int>(asked));
        const bool playAsked = asked == Asked::Play;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("clip.mp4"));
        m_task->SetDstFileName(file);
        m_task->SetStreamType(2);
        m_task->SetDuration(0);
        m_task->SetFileSize(size);
        m_task->SetDownloadedSize(size / 2);
        m_task->SetState(WebTaskState::Downloading);
        {
            // Half of it, without the index that comes at its end.
            QFile part(file);
            QFile whole(clip);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly) && whole.open(QIODevice::ReadOnly));
            part.write(whole.read(size / 2));
        }
        m_preview.Open(nullptr);
        m_preview.Open(m_task.Get());
        ASSERT_EQ(m_preview.GetState(), CDownloadPreview::State::Closed);
        if (asked != Asked::Nothing) {
            m_preview.Play();
            // The player refuses to run without a source.
            m_player.m_state = kPlayerStopped;
            EXPECT_TRUE(m_preview.ShowsPause());
        }
        if (asked == Asked::PlayTwice)
            m_preview.Play();
        if (asked == Asked::PlayThenPause)
            m_preview.Pause();
        m_player.m_state = kPlayerStopped;
        EXPECT_EQ(m_preview.ShowsPause(), playAsked);
        m_preview.Refresh();

        ASSERT_TRUE(QFile::remove(file) && QFile::copy(clip, file));
        m_task->SetDownloadedSize(size);
        m_task->SetState(WebTaskState::Done);
        m_preview.Refresh();
        EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);
        EXPECT_TRUE(m_player.m_source);
        EXPECT_EQ(m_player.m_state, playAsked ? kPlayerPlaying : kPlayerPaused);
        EXPECT_EQ(m_preview.ShowsPause(), playAsked);
    }
}

TEST_F(DownloadPreviewTest, AFileDeletedWhileShownLeavesNoPictureNorSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("long.flv"));
    ASSERT_TRUE(QFile::copy(m_task->DstFileName(), file));
    m_task->SetDstFileName(file);
    m_task->SetDownloadedSize(m_size);
    m_task->SetState(WebTaskState::Done);
    m_preview.Open(m_task.Get());
    ASSERT_EQ(m_preview.GetState(), CDownloadPreview::State::Following);
    ASSERT_TRUE(m_player.m_source);

    // The page's next beat finds it gone.
    ASSERT_TRUE(QFile::remove(file));
    m_player.m_calls.clear();
    m_preview.Refresh();
    EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Closed);
    EXPECT_EQ(m_player.m_calls.value(0), QStringLiteral("Stop")) << "the player's stop clears the picture";
    EXPECT_FALSE(m_player.m_source);
    EXPECT_EQ(m_preview.SeekBar().range, 100);
    EXPECT_EQ(m_preview.SeekBar().end, 0);
    EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:00"));

    // Play on it, before or after that beat, has nothing of it to play.
    for (bool beat : {true, false}) {
        SCOPED_TRACE(beat);
        if (!beat) {
            ASSERT_TRUE(QFile::copy(CMediaFixtures::Instance().Clip(QStringLiteral("long.flv")), file));
            m_preview.Open(nullptr);
            m_preview.Open(m_task.Get());
            ASSERT_TRUE(m_player.m_source);
            ASSERT_TRUE(QFile::remove(file));
        }
        m_preview.Play();
        EXPECT_FALSE(m_player.m_source);
        EXPECT_EQ(m_preview.GetState(), CDownloadPreview::State::Closed);
        EXPECT_EQ(m_preview.SeekBar().range, 100);
        EXPECT_EQ(m_preview.TimeText(), QStringLiteral("00:00/00:00"));
        m_preview.Stop();
    }
}

// The thumb let go past what the player opened: the file is read again as
// far as it has come and the player goes there, playing on only when it
// played; a stopped player is left alone.
TEST_F(DownloadPreviewTest, ReleasingTheThumbPastWhatWasOpenedReadsTheFileAgain)
{
    const struct {
        int state;
        bool reread;
        bool runs;
    } cases[] = {{kPlayerPlaying, true, true}, {kPlayerPaused, true, false}, {kPlayerStopped, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        m_preview.Open(nullptr);
        m_task->SetDownloadedSize(m_size / 2);
        m_preview.Open(m_task.Get());
        const qint64 opened = m_preview.OpenedSize();
        m_task->SetDownloadedSize(m_size * 3 / 4);
        m_player.m_state = c.state;
        m_player.m_calls.clear();
        const qint64 target = opened + (m_size / 8);
        m_preview.SeekTo(target);
        if (!c.reread) {
            EXPECT_TRUE(m_player.m_calls.isEmpty()) << m_player.m_calls.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(m_preview.OpenedSize(), opened);
            continue;
        }
        EXPECT_EQ(m_preview.OpenedSize(), m_size * 3 / 4);
        ASSERT_FALSE(m_player.m_calls.isEmpty());
        EXPECT_EQ(m_player.m_calls.front(), QStringLiteral("Pause"));
        EXPECT_TRUE(m_player.m_calls.last().startsWith(QStringLiteral("Seek(")));
        EXPECT_EQ(m_player.m_calls.contains(QStringLiteral("Run(0)")), c.runs) << m_player.m_calls.join(QLatin1Char(' ')).toStdString();
    }
}
