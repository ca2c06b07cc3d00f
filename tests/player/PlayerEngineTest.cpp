/*
 * Exercises CPlayerEngine, which keeps a list of CPlayListItem entries, a play order over them
 * (list order, or shuffled by an injected random source) and a current position and item, and
 * drives a media player through them. The fixture pairs it with a CFakeMediaPlayer that records
 * calls, a recorder for the player-event messages sent to the notify window, and a view that
 * records rows and the playing item. Settings start with shuffle off, repeat on and playback on
 * load. Entries get fake media files queued on a CFakeMediaFactory, handed out in the order files
 * are opened, so each test queues them in the order the engine will open them. Later tests load
 * and save M3U playlists, whose entries without a duration are read one after another in the
 * background until DetailsWaiting reaches zero; the last ones use generated clips and the real
 * player.
 */
#include "player/PlayerEngine.h"

#include "FakeMediaFile.h"

#include "framework/ProductApp.h"
#include "player/M3uPlaylist.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayListView.h"
#include "player/PlayerMessages.h"
#include "support/FakeMediaPlayer.h"
#include "support/FakeMessageBox.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/OwnProgramFolder.h"
#include "support/WaitFor.h"

#include "engine/ProfileInterfaces.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <sys/resource.h>

namespace {

// The list's entries as the play order names them, for comparing the two.
std::vector<CPlayListItem*> Listed(const std::vector<CRefPtr<CPlayListItem>>& items)
{
    // Drops the references so the list can be compared with PlayOrder, which holds raw pointers.
    std::vector<CPlayListItem*> listed;
    for (const CRefPtr<CPlayListItem>& item : items)
        listed.push_back(item.Get());
    return listed;
}

// Records WM_PLAYER_EVENT codes as they arrive; onMessage runs inside the delivery.
class CNotifyRecorder final : public QObject {
public:
    // Events other than player events go to the base class. A player event's code is recorded
    // first, then onMessage runs inside the delivery, so a handler can call back into the engine
    // and see its state at that moment. Returning true marks the event handled.
    bool event(QEvent* event) override
    {
        if (event->type() != WM_PLAYER_EVENT)
            return QObject::event(event);
        const int code = static_cast<CPlayerEventMessage*>(event)->Code();
        codes.append(code);
        if (onMessage)
            onMessage(code);
        return true;
    }
    QList<int> codes;
    std::function<void(int)> onMessage;
};

// Records each inserted row with its position, each DeleteAllRows, each item marked playing (null
// included) and each repaint. The font height -13 and face "Sans" let a test check the font the
// engine gives a row.
class CFakePlayListView final : public IPlayListView {
public:
    void InsertRow(int position, CPlayListItem* item) override { rows.append({position, item}); }
    void DeleteAllRows() override { ++deleteAll; }
    void SetPlayingItem(CPlayListItem* item) override { playing.append(item); }
    int RowFontHeight() const override { return -13; }
    QString RowFontFace() const override { return QStringLiteral("Sans"); }
    void RepaintRows() override { ++repaints; }

    QList<QPair<int, CPlayListItem*>> rows;
    QList<CPlayListItem*> playing;
    int deleteAll = 0;
    int repaints = 0;
};

QString WritePlaylist(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    // The bytes are written exactly as given, so the CRLF line ends of the M3U text reach the
    // file.
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

int OpenFileCount()
{
    // Counts the process's descriptors under /proc/self/fd. QDir::System is needed because those
    // entries are symbolic links, some pointing at pipes or sockets rather than files.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Lowers how many files the process may hold open, for one scope.
class CFileLimit {
public:
    // Only the soft limit is lowered, never above the hard limit: asking for 200 under a hard
    // limit of 100 sets 100. IsSet reports whether setrlimit took it. The destructor restores the
    // saved limits, so the lowered limit lasts only for this object's scope.
    explicit CFileLimit(rlim_t files)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(files, m_saved.rlim_max);
        m_set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~CFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    CFileLimit(const CFileLimit&) = delete;
    CFileLimit& operator=(const CFileLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// Random numbers from a list, over and over.
CPlayerEngine::RandomSource Sequence(QList<int> values)
{
    // The index is shared, so copies of the returned function advance the same position. With
    // {32767, 0, 16000}, calls yield 32767, 0, 16000, then 32767 again.
    auto index = std::make_shared<int>(0);
    return [values, index] { return values[(*index)++ % values.size()]; };
}

class PlayerEngineTest : public ::testing::Test {
protected:
    PlayerEngineTest()
        : m_app(QString(), QStringLiteral("Pallendo"), QString()),
          m_player(std::make_shared<CFakeMediaPlayer>())
    {
        // These are set before any engine exists, so the engine reads them when it is made. Tests
        // that change them later rely on the engine reading them again when each call runs.
        m_app.Settings().Shuffle = 0;
        m_app.Settings().Repeat = 1;
        m_app.Settings().OnLoadStartPlayback = 1;
    }

    // An engine with the fake player, notify window and view attached.
    CPlayerEngine& Engine()
    {
        // The engine is made on first use, so a test can queue media or build its own engine
        // first. The null last argument leaves that window unattached.
        if (!m_engine) {
            m_engine = std::make_unique<CPlayerEngine>(m_player);
            m_engine->AttachWindows(&m_notify, &m_videoWindow, &m_view, nullptr);
        }
        return *m_engine;
    }

    // Entries with known durations: added unopened; each gets the next queued media file.
    std::vector<std::shared_ptr<CFakeMediaFile>> AddEntries(int count, QList<int> unopenable = {})
    {
        std::vector<std::shared_ptr<CFakeMediaFile>> files;
        for (int i = 0; i < count; ++i) {
            auto file = m_media.Queue();
            file->videos = {FakeVideo()};
            file->audios = {FakeAudio()};
            if (unopenable.contains(i))
                file->openResult = E_MEDIA_READ;
            files.push_back(file);
            EXPECT_EQ(Engine().AddFile(-1, QStringLiteral("/media/%1.avi").arg(i), false, QString(), 1000), 0);
        }
        return files;
    }

    // Gives -1 when the order is empty instead of asking CurrentPosition.
    int PositionOfCurrent() { return Engine().PlayOrder().empty() ? -1 : Engine().CurrentPosition(); }
    QString CurrentPath()
    {
        CPlayListItem* item = Engine().CurrentItem();
        return item ? item->Path() : QString();
    }

    CProductApp m_app;
    CFakeMediaFactory m_media;
    std::shared_ptr<CFakeMediaPlayer> m_player;
    CNotifyRecorder m_notify;
    QWidget m_videoWindow;
    CFakePlayListView m_view;
    std::unique_ptr<CPlayerEngine> m_engine;
};

} // namespace

TEST_F(PlayerEngineTest, NextWalksTheOrderAndWrapsByRepeat)
{
    AddEntries(3);
    // With nothing current, Next opens and runs order position 0.
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
    EXPECT_EQ(Engine().CurrentPosition(), 0);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    Engine().Next();
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/2.avi"));

    // Repeat on: back to the first entry.
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
    EXPECT_EQ(Engine().CurrentPosition(), 0);

    // Repeat off at the last entry: nothing plays, the item stays.
    Engine().Next();
    Engine().Next();
    // Repeat is read when Next runs. Turning it off at the last entry makes this Next stop: the
    // position becomes -1, the last item stays current, and no Run(0) is made.
    m_app.Settings().Repeat = 0;
    m_player->m_calls.clear();
    Engine().Next();
    EXPECT_EQ(Engine().CurrentPosition(), -1);
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/2.avi"));
    EXPECT_EQ(m_player->m_state, kPlayerStopped);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 0);
}

TEST_F(PlayerEngineTest, NextSkipsUnopenableEntriesAndGivesUpAfterOnePass)
{
    const auto files = AddEntries(3, {0, 1, 2});
    m_notify.codes.clear();
    // Every entry fails with E_MEDIA_READ. Next tries each once, one recorded open per fake, then
    // gives up with nothing current and without sending any message.
    Engine().Next();
    EXPECT_EQ(Engine().CurrentPosition(), -1);
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
    for (const auto& file : files)
        EXPECT_EQ(file->openedPaths.size(), 1);
    EXPECT_TRUE(m_notify.codes.isEmpty());

    // One good entry among bad ones is found.
    CFakeMediaFactory media;
    auto good = media.Queue();
    good->videos = {FakeVideo()};
    Engine().AddFile(-1, QStringLiteral("/media/good.avi"), false, QString(), 1000);
    // The new factory supplies the good file's fake, and Next reaches it at order position 3, past
    // the three marked entries.
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/good.avi"));
    EXPECT_EQ(Engine().CurrentPosition(), 3);
}

TEST_F(PlayerEngineTest, ASingleUnopenableEntryIsTriedOnceAndOnceMoreByPlay)
{
    AddEntries(1, {0});
    CPlayListItem* item = Engine().Items()[0].Get();
    Engine().Next();
    // Run is never called, because the only entry cannot be opened.
    EXPECT_EQ(m_view.playing.count(item), 2); // Next's try, then PlayPause's
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 0);
}

// Entries that open but end as soon as they are played (a damaged file whose
// streams can be read but hold nothing): one pass of the list, then it rests.
TEST_F(PlayerEngineTest, EntriesThatEndAtOnceGetOnePassThenNothingMoreStarts)
{
    AddEntries(3);
    // The handler runs inside the delivery, so each ended entry makes the engine move on before
    // the next message arrives.
    m_notify.onMessage = [this](int code) {
        if (code == kPlayerEventEndOfMedia)
            Engine().OnEndOfMedia(); // as the control bar does
    };
    // Pumps the event loop 50 times, so the posted end-of-media messages and the opens they cause
    // all finish before the checks.
    const auto settle = [] {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    };
    m_player->m_endsAtOnce = true;
    Engine().Next();
    settle();
    // One Run(0) per entry, then the engine stops instead of going round again, even with repeat
    // on.
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 3);
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
    EXPECT_EQ(m_player->m_state, kPlayerStopped);

    // An entry that plays starts the count again: after its end the others
    // get a whole pass once more.
    m_player->m_endsAtOnce = false;
    Engine().Next();
    ASSERT_EQ(m_player->m_state, kPlayerPlaying);
    m_player->m_calls.clear();
    m_player->m_endsAtOnce = true;
    // The player is set stopped before the end event fires, as it would be when the played entry
    // really ended.
    m_player->m_state = kPlayerStopped;
    m_player->Fire(kDispIdPlayerEndOfMedia);
    settle();
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 3);
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
}

TEST_F(PlayerEngineTest, PreviousAtTheStartOnlyStops)
{
    AddEntries(2);
    // -1 means nothing is current yet; 0 means the first entry is playing. In both cases Previous
    // neither moves the position nor sets a source, and the player ends up stopped.
    for (int start : {-1, 0}) {
        SCOPED_TRACE(start);
        if (start == 0) {
            Engine().Next();
            ASSERT_EQ(Engine().CurrentPosition(), 0);
        }
        m_player->m_calls.clear();
        Engine().Previous();
        EXPECT_EQ(Engine().CurrentPosition(), start);
        EXPECT_EQ(m_player->CountCalls(QStringLiteral("SetSource")), 0);
    }
    EXPECT_EQ(m_player->m_state, kPlayerStopped);
    // From position 1, Previous goes back and plays position 0.
    Engine().Next();
    Engine().Previous();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
}

TEST_F(PlayerEngineTest, OpeningSendsItsMessagesAtOnceAndTicksArePosted)
{
    AddEntries(2);
    QList<QString> seenInside;
    m_notify.onMessage = [&](int code) {
        if (code == kPlayerEventItemOpened)
            seenInside.append(CurrentPath());
    };
    // The opened message arrives before OpenItem returns, and the handler already sees the new
    // current path. Opening sets the source once, runs nothing, and puts the path first in the
    // recent files.
    ASSERT_TRUE(Engine().OpenItem(1));
    EXPECT_EQ(m_notify.codes, QList<int>{kPlayerEventItemOpened});
    EXPECT_EQ(seenInside, QList<QString>{QStringLiteral("/media/1.avi")});
    EXPECT_EQ(m_player->m_state, kPlayerStopped); // opening never starts playback
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("SetSource")), 1);
    EXPECT_EQ(m_app.RecentMediaFiles().value(0), QStringLiteral("/media/1.avi"));

    // Tick, state-changed and end events from the player are posted. Only the opened message is
    // there until processEvents runs; then the three follow in the order they were fired.
    m_player->Run(0);
    m_player->Fire(kDispIdPlayerTick);
    m_player->Fire(kDispIdPlayerStateChanged);
    m_player->Fire(kDispIdPlayerEndOfMedia);
    EXPECT_EQ(m_notify.codes.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_notify.codes, (QList<int>{3, 0, 1, 2}));

    // -1 stops, closes and says there is nothing to open.
    m_notify.codes.clear();
    // OpenItem(-1) stops, closes the current item, sends the no-item message and clears the view's
    // playing row.
    EXPECT_TRUE(Engine().OpenItem(-1));
    EXPECT_EQ(m_notify.codes, QList<int>{kPlayerEventNoItem});
    EXPECT_EQ(m_player->m_state, kPlayerStopped);
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
    EXPECT_EQ(m_view.playing.back(), nullptr);
}

TEST_F(PlayerEngineTest, TheSoundIsKeptWithinWhatTheDeviceTakes)
{
    const struct {
        int rate;
        int channels;
        int playedRate;
        int playedChannels;
    } cases[] = {{96000, 6, 48000, 2}, {11025, 1, 22050, 1}, {44100, 2, 44100, 2}, {8000, 8, 22050, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto file = m_media.Queue();
        file->videos = {FakeVideo()};
        file->audios = {FakeAudio(c.rate, c.channels)};
        file->audioOutput.sampleRate = c.rate;
        file->audioOutput.channels = c.channels;
        // A hint of -1 makes AddFile read the file as it adds it. QueueAgain gives the same fake
        // to the OpenItem that follows, which opens the last entry in the order.
        ASSERT_EQ(Engine().AddFile(-1, QStringLiteral("/a.avi"), true, QString(), -1), 0);
        m_media.QueueAgain(file);
        ASSERT_TRUE(Engine().OpenItem(static_cast<int>(Engine().PlayOrder().size()) - 1));
        // The engine writes the kept values back into the file's audio output and hands the player
        // a format with the same rate and channels, and option 0.
        EXPECT_EQ(file->audioOutput.sampleRate, c.playedRate);
        EXPECT_EQ(file->audioOutput.channels, c.playedChannels);
        ASSERT_TRUE(m_player->m_audioFormat);
        EXPECT_EQ(m_player->m_audioFormat->GetSampleRate(), c.playedRate);
        EXPECT_EQ(m_player->m_audioFormat->GetChannels(), c.playedChannels);
        EXPECT_EQ(m_player->m_audioFormat->GetOption(), 0);
    }
}

TEST_F(PlayerEngineTest, RecentMediaFilesKeepTheTenLatest)
{
    AddEntries(11);
    // Each open puts its path first. The list holds ten, so "/media/0.avi" falls off and
    // "/media/1.avi" is last.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(Engine().OpenItem(i));
    QStringList& recent = m_app.RecentMediaFiles();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), QStringLiteral("/media/10.avi"));
    EXPECT_EQ(recent.back(), QStringLiteral("/media/1.avi"));
    // Reopening entry 5 moves it to the front without a second copy, and the size stays ten.
    Engine().OpenItem(5);
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), QStringLiteral("/media/5.avi"));
    EXPECT_EQ(recent.count(QStringLiteral("/media/5.avi")), 1);
}

TEST_F(PlayerEngineTest, AShuffledOrderHoldsEveryItemOnceAndUnshufflingRestoresIt)
{
    AddEntries(6);
    // RebuildPlayOrder reads Shuffle from settings at the time of the call, drawing on this
    // cycling source.
    Engine().SetRandomSource(Sequence({32767, 0, 16000, 9000, 30000, 1}));
    Engine().OpenItem(2);
    CPlayListItem* playing = Engine().CurrentItem();
    m_app.Settings().Shuffle = 1;
    Engine().RebuildPlayOrder();
    const auto& order = Engine().PlayOrder();
    ASSERT_EQ(order.size(), Engine().Items().size());
    // The set check proves no entry is in the order twice. With these random values the order
    // differs from the list, and the position still points at the playing item.
    EXPECT_EQ(std::set<CPlayListItem*>(order.begin(), order.end()).size(), order.size());
    EXPECT_NE(order, Listed(Engine().Items()));
    EXPECT_EQ(order[static_cast<size_t>(Engine().CurrentPosition())], playing);

    // A new entry goes somewhere into the shuffled order; the position follows the playing item.
    CFakeMediaFactory media;
    media.Queue()->videos = {FakeVideo()};
    // The new entry takes its fake from the factory made just before. It lands somewhere in the
    // shuffled order, and the position is recomputed so it still names the playing item.
    Engine().AddFile(-1, QStringLiteral("/media/new.avi"), false, QString(), 1000);
    EXPECT_EQ(Engine().PlayOrder().size(), 7u);
    EXPECT_EQ(Engine().PlayOrder()[static_cast<size_t>(Engine().CurrentPosition())], playing);

    m_app.Settings().Shuffle = 0;
    Engine().RebuildPlayOrder();
    EXPECT_EQ(Engine().PlayOrder(), Listed(Engine().Items()));
    // Unshuffled, the order is the list again, and the position becomes the playing item's list
    // index, 2.
    EXPECT_EQ(Engine().CurrentPosition(), 2);
}

TEST_F(PlayerEngineTest, RemovingThePlayingItemKeepsItPlayingAndNextGoesOn)
{
    AddEntries(4);
    Engine().OpenItem(1);
    Engine().PlayPause(false);
    CPlayListItem* playing = Engine().CurrentItem();
    // Removing the playing entry leaves three in the list, yet the item stays current and playing
    // with its path.
    Engine().RemoveItem(playing);
    EXPECT_EQ(Engine().Items().size(), 3u);
    EXPECT_EQ(Engine().CurrentItem(), playing);
    EXPECT_EQ(playing->Path(), QStringLiteral("/media/1.avi"));
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    // Play/pause pauses it and plays it on; the entry now in its place waits.
    const int sources = m_player->CountCalls(QStringLiteral("SetSource"));
    Engine().PlayPause(true);
    EXPECT_EQ(Engine().CurrentItem(), playing);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    Engine().PlayPause(true);
    EXPECT_EQ(Engine().CurrentItem(), playing);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("SetSource")), sources);
    // Next plays the entry that followed the removed one in the list.
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/2.avi"));

    // Removing another entry keeps the position on the playing one.
    Engine().RemoveItem(Engine().Items()[0].Get());
    // "/media/2.avi" stood at position 1 of [0, 2, 3]; with "/media/0.avi" gone it is at 0.
    EXPECT_EQ(Engine().CurrentPosition(), 0);
    EXPECT_EQ(Engine().PlayOrder()[0], Engine().CurrentItem());
}

// The control bar's Previous (stop and close, then Previous) after the
// playing row was removed plays the entry that stood before it.
TEST_F(PlayerEngineTest, PreviousAfterThePlayingEntryWasRemovedPlaysTheOneBeforeIt)
{
    struct Case {
        int playing;
        int expected; // -1: nothing plays
    } cases[] = {{3, 2}, {1, 0}, {0, -1}, {4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        // Clear(true) empties the list and drops the playing item, so each case starts from five
        // new entries with fakes queued anew.
        Engine().Clear(true);
        AddEntries(5);
        Engine().OpenItem(c.playing);
        Engine().PlayPause(false);
        Engine().RemoveItem(Engine().CurrentItem());
        Engine().OpenItem(-1);
        Engine().Previous();
        if (c.expected < 0) {
            EXPECT_EQ(Engine().CurrentItem(), nullptr);
            continue;
        }
        EXPECT_EQ(CurrentPath(), QStringLiteral("/media/%1.avi").arg(c.expected));
        EXPECT_EQ(m_player->m_state, kPlayerPlaying);
        // Once there, Previous walks back as ever.
        Engine().OpenItem(-1);
        Engine().Previous();
        // The case with entry 0 expected has nothing before it, so only later ones are checked
        // walking back.
        if (c.expected > 0) {
            EXPECT_EQ(CurrentPath(), QStringLiteral("/media/%1.avi").arg(c.expected - 1));
        }
    }
}

TEST_F(PlayerEngineTest, RemovingManyAtOnceKeepsThePlaceOfTheCurrentEntry)
{
    AddEntries(6);
    Engine().OpenItem(3);
    Engine().PlayPause(false);
    const std::vector<CPlayListItem*> items = Listed(Engine().Items());
    CPlayListItem* playing = Engine().CurrentItem();

    // Others before and after it go: the position follows the playing entry.
    Engine().RemoveItems({items[0], items[2], items[5]});
    ASSERT_EQ(Listed(Engine().Items()), (std::vector<CPlayListItem*>{items[1], items[3], items[4]}));
    EXPECT_EQ(Engine().PlayOrder(), Listed(Engine().Items()));
    EXPECT_EQ(Engine().CurrentPosition(), 1);
    EXPECT_EQ(Engine().CurrentItem(), playing);

    // It goes with the one before it: Next plays the entry that followed it.
    Engine().RemoveItems({items[1], playing});
    ASSERT_EQ(Listed(Engine().Items()), (std::vector<CPlayListItem*>{items[4]}));
    EXPECT_EQ(Engine().CurrentItem(), playing);
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/4.avi"));
}

TEST_F(PlayerEngineTest, ADraggedEntryMovesWithItsReference)
{
    AddEntries(3);
    Engine().OpenItem(2);
    CPlayListItem* moved = Engine().Items()[2].Get();
    // RemoveFromLists takes the entry out of both the list and the order and hands back the list's
    // reference, which keeps the item alive while it is moved. The list and the order each need
    // their own insertion.
    CRefPtr<CPlayListItem> taken = Engine().RemoveFromLists(moved);
    EXPECT_EQ(taken, moved);
    EXPECT_EQ(Engine().Items().size(), 2u);
    Engine().InsertIntoList(0, std::move(taken));
    Engine().InsertIntoPlayOrder(0, moved);
    // At the front, the current entry has index 0, list and order agree, and Next plays
    // "/media/0.avi", which now follows it.
    EXPECT_EQ(Engine().IndexOf(Engine().CurrentItem()), 0);
    EXPECT_EQ(Listed(Engine().Items()), Engine().PlayOrder());
    EXPECT_EQ(Engine().Items()[0]->Path(), QStringLiteral("/media/2.avi"));
    Engine().Next();
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
}

TEST_F(PlayerEngineTest, ClearingLeavesThePlayingItemUnlessAsked)
{
    AddEntries(2);
    Engine().OpenItem(0);
    // Clear(false) empties the list and the view with one DeleteAllRows, yet keeps the opened item
    // current, at position -1.
    Engine().Clear(false);
    EXPECT_TRUE(Engine().Items().empty());
    EXPECT_EQ(m_view.deleteAll, 1);
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
    EXPECT_EQ(Engine().CurrentPosition(), -1);
    // It still pauses and plays on, outside the emptied list.
    Engine().PlayPause(false);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    Engine().PlayPause(true);
    EXPECT_EQ(CurrentPath(), QStringLiteral("/media/0.avi"));
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    // Clear(true) also drops the item that was kept outside the list.
    Engine().Clear(true);
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
}

TEST_F(PlayerEngineTest, PlayPauseTogglesAndOpensWhenNothingIsCurrent)
{
    AddEntries(2);
    // With nothing current, PlayPause(true) opens the first entry and plays. Later true calls
    // switch between pause and play, while false only plays, so a playing item keeps playing.
    EXPECT_EQ(Engine().PlayPause(true), 0);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(Engine().PlayPause(true), 0);
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    EXPECT_EQ(Engine().PlayPause(true), 0);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(Engine().PlayPause(false), 0);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
}

TEST_F(PlayerEngineTest, ATitleSwitchKeepsStateAndPosition)
{
    auto dvd = m_media.Queue();
    dvd->container = 112;
    dvd->navigator = std::make_shared<CFakeNavigator>();
    dvd->videos = {FakeVideo(720, 576)};
    dvd->audios = {FakeAudio(48000, 2, 5000.0, QStringLiteral("English")), FakeAudio(48000, 2, 5000.0, QStringLiteral("French"))};
    ASSERT_EQ(Engine().AddFile(-1, QStringLiteral("/dvd/VIDEO_TS/VIDEO_TS.IFO"), true, QString(), -1), 0);
    m_media.QueueAgain(dvd);
    ASSERT_TRUE(Engine().OpenItem(0));
    CPlayListItem* item = Engine().CurrentItem();

    // Paused: the pause and the position stay, in the new title.
    m_player->Run(-1);
    m_player->Seek(1500);
    m_player->m_calls.clear();
    // A title switch while paused stops the player, runs it paused again and seeks back to 1500,
    // in that order, and keeps the same current item.
    Engine().SelectTitle(2);
    EXPECT_EQ(item->CurrentTitle(), 2);
    EXPECT_EQ(m_player->m_calls.filter(QRegularExpression(QStringLiteral("^(Run|Seek|Stop)"))),
              (QStringList{QStringLiteral("Stop"), QStringLiteral("Run(-1)"), QStringLiteral("Seek(1500)")}));
    EXPECT_EQ(m_player->m_state, kPlayerPaused);
    EXPECT_EQ(Engine().CurrentItem(), item);

    // Playing: plays on. An audio track switch does the same.
    m_player->Run(0);
    m_player->m_calls.clear();
    // A track switch while playing reselects the audio on the media and runs again once with
    // Run(0).
    Engine().SelectAudioTrack(1);
    EXPECT_EQ(item->SelectedAudioTrack(), 1);
    EXPECT_EQ(dvd->selectAudioCalls.back(), 1);
    EXPECT_EQ(m_player->m_state, kPlayerPlaying);
    EXPECT_EQ(m_player->CountCalls(QStringLiteral("Run(0)")), 1);

    // Stopped: only the title changes.
    m_player->Stop();
    m_player->m_calls.clear();
    // Stopped, a switch changes only the title and runs nothing. A title beyond the disc is
    // ignored.
    Engine().SelectTitle(0);
    EXPECT_EQ(item->CurrentTitle(), 0);
    EXPECT_TRUE(m_player->CallsStartingWith(QStringLiteral("Run")).isEmpty());
    Engine().SelectTitle(7); // not on the disc
    EXPECT_EQ(item->CurrentTitle(), 0);

    // An item no longer in the order is closed by a switch, with "nothing to open".
    Engine().Clear(false);
    m_notify.codes.clear();
    // Clear(false) left the item current but outside the order; a switch then closes it, sends the
    // no-item message and clears the current item.
    Engine().SelectTitle(1);
    EXPECT_EQ(m_notify.codes, QList<int>{kPlayerEventNoItem});
    EXPECT_EQ(Engine().CurrentItem(), nullptr);
}

TEST_F(PlayerEngineTest, ProtectedContentIsAskedOnlyWhenOpened)
{
    // Every box is answered with IDNO until Answer changes that. AddFile reads the protected file
    // and asks once; a no makes it return 1 and add nothing.
    CFakeMessageBox boxes(IDNO);
    auto locked = m_media.Queue();
    locked->container = 112;
    locked->isProtected = true;
    locked->videos = {FakeVideo()};
    EXPECT_EQ(Engine().AddFile(-1, QStringLiteral("/dvd/VIDEO_TS/VIDEO_TS.IFO"), false, QString(), -1), 1);
    ASSERT_EQ(boxes.m_shown.size(), 1);
    EXPECT_EQ(boxes.m_shown[0].content, QStringLiteral("DVD content is protected. Continue?"));
    EXPECT_EQ(boxes.m_shown[0].title, QStringLiteral("Confirmation"));
    EXPECT_EQ(boxes.m_shown[0].flags, unsigned(kMbYes | kMbNo | kMbIconInformation));
    EXPECT_TRUE(Engine().Items().empty());

    // A known duration adds it unopened: no question, not even when it opens later.
    auto known = m_media.Queue();
    *known = *locked;
    // The copy keeps the next queued fake protected. With a duration of 60000 given, AddFile adds
    // the entry without reading it, and OpenItem later opens it without asking either, so one box
    // has been shown in all.
    EXPECT_EQ(Engine().AddFile(-1, QStringLiteral("/dvd2/VIDEO_TS/VIDEO_TS.IFO"), false, QStringLiteral("Disc"), 60000), 0);
    EXPECT_TRUE(Engine().OpenItem(0));
    EXPECT_EQ(boxes.m_shown.size(), 1);

    // After a yes the entry is added. Inserting at 0 puts it first in the list and gives the view
    // a row at position 0. The entry's row font takes the view's face, "Sans".
    boxes.Answer(IDYES);
    auto accepted = m_media.Queue();
    *accepted = *locked;
    EXPECT_EQ(Engine().AddFile(0, QStringLiteral("/dvd3/VIDEO_TS/VIDEO_TS.IFO"), true, QString(), -1), 0);
    EXPECT_EQ(Engine().Items().size(), 2u);
    EXPECT_EQ(Engine().Items()[0]->Path(), QStringLiteral("/dvd3/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(m_view.rows.back().first, 0);
    EXPECT_EQ(Engine().Items()[0]->RowFont() ? Engine().Items()[0]->RowFont()->family() : QString(), QStringLiteral("Sans"));
}

TEST_F(PlayerEngineTest, AnUnopenableFileIsNotAdded)
{
    m_media.Queue()->openResult = E_MEDIA_UNSUPPORTED;
    // The file cannot be opened, so AddFile returns -1, adds no entry and inserts no row.
    EXPECT_EQ(Engine().AddFile(-1, QStringLiteral("/bad.xyz"), true, QString(), -1), -1);
    EXPECT_TRUE(Engine().Items().empty());
    EXPECT_TRUE(m_view.rows.isEmpty());
}

TEST_F(PlayerEngineTest, TheAdoptedItemIsCurrentWithoutAPlayerCall)
{
    auto* item = new CPlayListItem;
    // The engine is made first so the player calls from its construction are cleared before
    // AdoptItem runs.
    Engine();
    m_player->m_calls.clear();
    // AdoptItem makes the item current at position 0, sends the opened message and marks the row
    // playing, all without a player call.
    Engine().AdoptItem(item);
    EXPECT_EQ(Engine().CurrentItem(), item);
    EXPECT_EQ(Engine().CurrentPosition(), 0);
    EXPECT_EQ(m_notify.codes, QList<int>{kPlayerEventItemOpened});
    EXPECT_EQ(m_view.playing, QList<CPlayListItem*>{item});
    EXPECT_TRUE(m_player->m_calls.isEmpty());
    // The engine's two references (list and playing slot) go with it; the creator's stays.
    m_engine.reset();
    EXPECT_EQ(item->Release(), 0);
}

TEST_F(PlayerEngineTest, WithoutAPlayerEveryCallIsSkipped)
{
    // The refusing factory leaves the engine without a player for this scope. Calls that need the
    // player skip it: Next still makes the first entry current, PlayPause returns 0, and
    // OpenItem(-1) still sends the no-item message.
    CFakePlayerFactory refusing(true);
    CPlayerEngine engine;
    EXPECT_FALSE(engine.Player());
    engine.AttachWindows(&m_notify, &m_videoWindow, &m_view, nullptr);
    for (int i = 0; i < 2; ++i) {
        m_media.Queue()->videos = {FakeVideo()};
        engine.AddFile(-1, QStringLiteral("/m/%1.avi").arg(i), false, QString(), 1000);
    }
    engine.Next();
    EXPECT_EQ(engine.CurrentItem()->Path(), QStringLiteral("/m/0.avi"));
    EXPECT_EQ(engine.PlayPause(true), 0);
    engine.SelectTitle(0);
    engine.Previous();
    engine.Repaint();
    engine.OnSize();
    engine.OpenItem(-1);
    EXPECT_EQ(m_notify.codes.back(), kPlayerEventNoItem);
}

TEST_F(PlayerEngineTest, TheEngineLetsThePlayerGoWithoutItsEvents)
{
    AddEntries(1);
    Engine().OpenItem(0);
    // While the engine lives it holds one player sink, with the audio attached to the video
    // window.
    EXPECT_EQ(m_player->SinkCount(), 1);
    EXPECT_EQ(m_player->m_audio->m_window, &m_videoWindow);
    m_engine.reset();
    EXPECT_EQ(m_player->SinkCount(), 0);
    // With no sink left, firing returns E_NOTIMPL. Pumping events afterwards delivers nothing to
    // the destroyed engine.
    EXPECT_EQ(m_player->Fire(kDispIdPlayerTick), E_NOTIMPL);
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- playlists

TEST_F(PlayerEngineTest, ASavedPlaylistLoadsBackUnopened)
{
    QTemporaryDir dir;
    auto tagged = m_media.Queue();
    tagged->videos = {FakeVideo()};
    tagged->tags = std::make_shared<CFakeTags>();
    tagged->tags->title = QStringLiteral("Song, live");
    tagged->tags->author = QStringLiteral("Band");
    // The first entry is read as it is added, with tag title "Song, live" and author "Band". The
    // second is added unread with title "Bee" and 125400 ms.
    ASSERT_EQ(Engine().AddFile(-1, QStringLiteral("/music/song.mp3"), true, QString(), -1), 0);
    m_media.Queue()->videos = {FakeVideo()};
    ASSERT_EQ(Engine().AddFile(-1, QStringLiteral("/music/b.mp3"), false, QStringLiteral("Bee"), 125400), 0);
    const QString path = dir.filePath("list.m3u");
    ASSERT_TRUE(Engine().SavePlaylist(path));

    CPlayerEngine loaded(std::make_shared<CFakeMediaPlayer>());
    int position = -1;
    const size_t before = m_media.made.size();
    // Position -1 appends and comes back as -1. The saved title "Band - Song, live" returns as the
    // whole title, with no author.
    loaded.LoadPlaylist(position, path);
    ASSERT_EQ(loaded.Items().size(), 2u);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(loaded.Items()[0]->Path(), QStringLiteral("/music/song.mp3"));
    EXPECT_EQ(loaded.Items()[0]->Title(), QStringLiteral("Band - Song, live"));
    EXPECT_TRUE(loaded.Items()[0]->Author().isEmpty());
    // The opened file's length as read, not its hint of -1: the row shows 00:05 again.
    EXPECT_EQ(loaded.Items()[0]->DurationHint(), 5000);
    EXPECT_EQ(loaded.Items()[0]->GetDuration(), Engine().Items()[0]->GetDuration());
    // Durations are saved in whole seconds: 125400 ms is written as 125 and read back as 125000.
    EXPECT_EQ(loaded.Items()[1]->DurationHint(), 125000);
    // Every entry in the list has a duration, so none of the media made since the load has been
    // opened.
    for (size_t i = before; i < m_media.made.size(); ++i)
        EXPECT_TRUE(m_media.made[i]->openedPaths.isEmpty());
    EXPECT_EQ(m_app.RecentPlaylists(), QStringList{path});

    // Inserting at a position moves it past every entry added.
    position = 1;
    // Two entries inserted at 1 move the position from 1 to 3. The list becomes song, song, b, b.
    loaded.LoadPlaylist(position, path);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(loaded.Items()[1]->Path(), QStringLiteral("/music/song.mp3"));
    EXPECT_EQ(loaded.Items()[3]->Path(), QStringLiteral("/music/b.mp3"));
}

// A title the list gives stays through playing, reading and saving again
// where the file's tags name none; a title of the file's own replaces it.
TEST_F(PlayerEngineTest, TheListsTitlesOutliveFilesWithoutATitleOfTheirOwn)
{
    QTemporaryDir dir;
    const QString path = WritePlaylist(dir, "titled.m3u",
                                       "#EXTM3U\r\n"
                                       "#EXTINF:5,Band - First\r\n/m/first_clip.avi\r\n"
                                       "#EXTINF:-1,Second, read on the side\r\n/m/second_clip.avi\r\n"
                                       "#EXTINF:7,Listed third\r\n/m/third_clip.avi\r\n"
                                       "/m/fourth_clip.avi\r\n"
                                       "#EXTINF:3,Band - Fifth\r\n/m/fifth_clip.avi\r\n");
    // Tags of every file, as the media engine offers them: empty but for the
    // third's title and the fifth's author.
    m_media.fresh = [](CFakeMediaFile& media) {
        // Each new fake gets one video, one audio and empty tags. onOpen fills the third's title
        // and the fifth's author only when a file with that name is opened.
        media.videos = {FakeVideo()};
        media.audios = {FakeAudio()};
        media.tags = std::make_shared<CFakeTags>();
        CFakeTags* tags = media.tags.get();
        media.onOpen = [tags](const QString& opened) {
            if (opened.contains(QLatin1String("third")))
                tags->title = QStringLiteral("TAGGED_THIRD");
            if (opened.contains(QLatin1String("fifth")))
                tags->author = QStringLiteral("Band");
        };
    };
    int position = -1;
    Engine().LoadPlaylist(position, path);
    // The second entry's -1 and the fourth's missing EXTINF leave them to background reading.
    // WaitFor pumps events until nothing waits.
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return Engine().DetailsWaiting() == 0;
    }));
    ASSERT_EQ(Engine().Items().size(), 5u);
    // Saved and loaded again, each title is what it was: the author is never written twice.
    const QStringList expected = {"Band - First", "Second, read on the side", "Tagged third", "Fourth clip",
                                  "Band - Fifth clip"};
    QString list = path;
    // Each round opens every entry, checks titles, saves and reloads, so the second round proves
    // that the saved titles come back unchanged.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(Engine().OpenItem(i)) << i;
        QStringList titles;
        for (const CRefPtr<CPlayListItem>& item : Engine().Items())
            titles << item->Title();
        // A list title stays when the tags name none ("Band - First"). A tag title replaces it
        // ("Tagged third"). With no list title, the file name is used ("Fourth clip"). The fifth's
        // tag author drops the list title for the file name, and saving joins author and title as
        // "Band - Fifth clip".
        EXPECT_EQ(titles, (QStringList{"Band - First", "Second, read on the side", "Tagged third", "Fourth clip",
                                       "Fifth clip"}));
        list = dir.filePath(QStringLiteral("saved%1.m3u").arg(round));
        ASSERT_TRUE(Engine().SavePlaylist(list));
        QList<CM3uEntry> entries;
        ASSERT_TRUE(ReadM3u(list, entries));
        QStringList savedTitles;
        for (const CM3uEntry& entry : entries)
            savedTitles << entry.title;
        EXPECT_EQ(savedTitles, expected);
        Engine().Clear(true);
        int again = -1;
        Engine().LoadPlaylist(again, list);
        ASSERT_EQ(Engine().Items().size(), 5u);
    }
}

TEST_F(PlayerEngineTest, EntriesHoldTheirFileOnlyWhilePlayed)
{
    QTemporaryDir dir;
    const QString path = WritePlaylist(dir, "plain.m3u", "#EXTM3U\r\n/m/a.avi\r\n/m/b.avi\r\n/m/c.avi\r\n");
    std::vector<std::shared_ptr<CFakeMediaFile>> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(m_media.Queue());
        // Durations 1000, 2000 and 3000 ms tell the three entries apart. Each has two audio
        // tracks, so a track switch has somewhere to go.
        files.back()->videos = {FakeVideo(320, 240, 1000.0 * (i + 1))};
        files.back()->audios = {FakeAudio(), FakeAudio()};
    }
    auto openFiles = [&] {
        QList<int> open;
        for (int i = 0; i < 3; ++i) {
            if (files[size_t(i)]->open)
                open.append(i);
        }
        return open;
    };

    // Without durations in the list each entry is read for its row, then closed.
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_EQ(Engine().Items().size(), 3u);
    // With no durations in the list, each entry is read once in the background and closed again,
    // leaving its row its duration.
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    EXPECT_TRUE(openFiles().isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(files[size_t(i)]->openedPaths.size(), 1);
        EXPECT_EQ(Engine().Items()[size_t(i)]->GetDuration(), 1000.0 * (i + 1));
    }

    for (int played : {0, 1, 0})
        m_media.QueueAgain(files[size_t(played)]);
    // The plays below open entries 0, 1 and 0, so their fakes are queued again in that order. Next
    // opens only entry 0.
    Engine().Next();
    EXPECT_EQ(openFiles(), QList<int>{0});
    Engine().SelectAudioTrack(1); // played on: neither closed nor opened anew
    EXPECT_EQ(openFiles(), QList<int>{0});
    // Entry 0 has two opens in all: its background read and this play.
    EXPECT_EQ(files[0]->openedPaths.size(), 2);
    // Moving to another entry closes the one before, so one file is open at a time; OpenItem(-1)
    // closes the last.
    Engine().Next();
    EXPECT_EQ(openFiles(), QList<int>{1});
    Engine().Previous();
    EXPECT_EQ(openFiles(), QList<int>{0});
    Engine().OpenItem(-1);
    EXPECT_TRUE(openFiles().isEmpty());
}

TEST_F(PlayerEngineTest, AnUnopenableEntryStaysMarkedPlaysOnPastAndIsSavedAgain)
{
    QTemporaryDir dir;
    const QString path = WritePlaylist(dir, "list.m3u",
                                       "#EXTM3U\r\n/bad/lost_clip.avi\r\n#EXTINF:7,Known\r\n/bad/gone.avi\r\n/m/good.avi\r\n");
    // The entries without a duration are read as they come; the one with a
    // duration is tried only when played.
    auto queueList = [this] {
        m_media.Queue()->openResult = E_MEDIA_NOT_FOUND;
        m_media.Queue()->videos = {FakeVideo(320, 240, 3000.0)};
    };
    queueList();
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_EQ(Engine().Items().size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    const CPlayListItem* lost = Engine().Items()[0].Get();
    EXPECT_TRUE(lost->OpenFailed());
    // A failed entry's title is its file name as it stands, extension and underscore kept. The
    // entry with a duration is not opened at load.
    EXPECT_EQ(lost->Title(), QStringLiteral("lost_clip.avi"));
    EXPECT_FALSE(Engine().Items()[1]->IsOpened());
    EXPECT_FALSE(Engine().Items()[2]->OpenFailed());
    EXPECT_EQ(m_app.RecentPlaylists(), QStringList{path});

    // Inserted at a position, the marked entry counts as added too.
    queueList();
    position = 1;
    Engine().LoadPlaylist(position, path);
    // Three entries inserted at 1, the failed one among them, give position 4. The list becomes
    // lost, lost, gone, good, gone, good.
    EXPECT_EQ(position, 4);
    ASSERT_EQ(Engine().Items().size(), 6u);
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    // Queued for Next: "gone" will be not found, and then "good" opens.
    m_media.Queue()->openResult = E_MEDIA_NOT_FOUND;
    m_media.Queue()->videos = {FakeVideo(320, 240, 3000.0)};
    EXPECT_EQ(Engine().Items()[1]->Path(), QStringLiteral("/bad/lost_clip.avi"));
    EXPECT_EQ(Engine().Items()[3]->Path(), QStringLiteral("/m/good.avi"));

    // Play goes past both, and the one found gone on the way is marked as well.
    Engine().Next();
    EXPECT_EQ(Engine().CurrentItem(), Engine().Items()[3]);
    EXPECT_TRUE(Engine().Items()[2]->OpenFailed());
    EXPECT_FALSE(Engine().Items()[3]->OpenFailed());

    // Saved, the list still names every entry.
    const QString again = dir.filePath("again.m3u");
    ASSERT_TRUE(Engine().SavePlaylist(again));
    QList<CM3uEntry> entries;
    ASSERT_TRUE(ReadM3u(again, entries));
    QStringList paths;
    for (const CM3uEntry& entry : entries)
        paths << entry.path;
    // All six paths are saved in list order, failed entries included, and "gone" keeps its title
    // "Known".
    EXPECT_EQ(paths, (QStringList{"/bad/lost_clip.avi", "/bad/lost_clip.avi", "/bad/gone.avi", "/m/good.avi",
                                  "/bad/gone.avi", "/m/good.avi"}));
    EXPECT_EQ(entries[2].title, QStringLiteral("Known"));
}

TEST_F(PlayerEngineTest, ADurationTooLongToHoldIsReadFromTheFileAndSavedSane)
{
    QTemporaryDir dir;
    const QString path =
        WritePlaylist(dir, "long.m3u", "#EXTM3U\r\n#EXTINF:99999999999999999999999999,T\r\n/m/a.avi\r\n");
    m_media.Queue()->videos = {FakeVideo(320, 240, 3000.0)};
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_EQ(Engine().Items().size(), 1u);
    // A 26-digit duration cannot be held, so the hint stays negative and the entry is queued for
    // reading.
    EXPECT_LT(Engine().Items()[0]->DurationHint(), 0) << "unknown, so the entry is read";
    const QString again = dir.filePath("again.m3u");
    ASSERT_TRUE(Engine().SavePlaylist(again));
    QList<CM3uEntry> entries;
    ASSERT_TRUE(ReadM3u(again, entries));
    ASSERT_EQ(entries.size(), 1);
    // The saved duration is at most 0, and the title T is kept.
    EXPECT_LE(entries[0].seconds, 0);
    EXPECT_EQ(entries[0].title, QStringLiteral("T"));
    // Read after all, on the side.
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    EXPECT_EQ(Engine().Items()[0]->GetDuration(), 3000.0);
}

TEST_F(PlayerEngineTest, LoadingCountsOnlyOpenedEntriesAndStopsWhenAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.m3u");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\r\n/bad/one.avi\r\n/bad/two.avi\r\n");
    file.close();
    // Both entries will be found missing when the background reading opens them.
    for (int i = 0; i < 2; ++i)
        m_media.Queue()->openResult = E_MEDIA_NOT_FOUND;
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    // Kept and marked, but a list with nothing that opens is no recent playlist.
    EXPECT_EQ(Engine().Items().size(), 2u);
    // Both entries are kept and marked, but a list from which nothing opened is not added to the
    // recent playlists.
    EXPECT_TRUE(m_app.RecentPlaylists().isEmpty());
    Engine().Clear(true);

    // A stop flag already set when loading starts makes it add nothing. This file also lacks the
    // #EXTM3U header.
    int stop = 1;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTINF:3,A\r\n/a.avi\r\n");
    file.close();
    Engine().LoadPlaylist(position, path, &stop);
    EXPECT_TRUE(Engine().Items().empty());

    // The player's own list in the program folder is no recent playlist.
    COwnProgramFolder program(m_app);
    // The list is written into the app's program folder; loading it adds its entry yet leaves the
    // recent playlists empty.
    const QString own = program.Put(QStringLiteral("playlist.m3u"), "#EXTINF:3,A\r\n/a.avi\r\n");
    ASSERT_FALSE(own.isEmpty());
    Engine().LoadPlaylist(position, own);
    EXPECT_EQ(Engine().Items().size(), 1u);
    EXPECT_TRUE(m_app.RecentPlaylists().isEmpty());
}

// A plain list of count entries /m/0.avi, /m/1.avi... without durations.
QString WriteLongPlaylist(const QTemporaryDir& dir, int count)
{
    // No EXTINF lines, so every entry must be read in the background.
    QByteArray text = "#EXTM3U\r\n";
    for (int i = 0; i < count; ++i)
        text += "/m/" + QByteArray::number(i) + ".avi\r\n";
    return WritePlaylist(dir, "long.m3u", text);
}

TEST_F(PlayerEngineTest, ALongListShowsEveryEntryAtOnceAndItsDetailsComeInInOrder)
{
    constexpr int kEntries = 3000;
    QTemporaryDir dir;
    const QString path = WriteLongPlaylist(dir, kEntries);
    // The worker is held in the first entry: nothing has been read when the rows show.
    CFakeOpenGate gate(QStringLiteral("/m/0.avi"));
    m_media.fresh = [&gate](CFakeMediaFile& media) {
        media.videos = {FakeVideo(320, 240, 5000.0)};
        media.onOpen = [&gate](const QString& opened) { gate.OnOpen(opened); };
    };
    // A real CPlayList view is linked to this engine both ways, through SetOwners and
    // AttachWindows.
    CPlayList list;
    CPlayerEngine engine(m_player);
    list.SetOwners(nullptr, &engine);
    engine.AttachWindows(&m_notify, &m_videoWindow, &list, nullptr);

    int position = -1;
    engine.LoadPlaylist(position, path);
    ASSERT_TRUE(gate.WaitReached());
    ASSERT_EQ(engine.Items().size(), size_t(kEntries));
    ASSERT_EQ(list.topLevelItemCount(), kEntries);
    EXPECT_EQ(engine.DetailsWaiting(), size_t(kEntries));
    for (int i : {0, 1, kEntries / 2, kEntries - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(engine.Items()[size_t(i)]->Path(), QStringLiteral("/m/%1.avi").arg(i));
        EXPECT_EQ(engine.PlayOrder()[size_t(i)], engine.Items()[size_t(i)]);
        EXPECT_EQ(list.RowItem(i), engine.Items()[size_t(i)]);
        // Column 0 shows the one-based number and the file name, so row 0 reads "1. 0.avi". Column
        // 1, the duration, stays empty until the entry is read.
        EXPECT_EQ(list.topLevelItem(i)->text(0), QStringLiteral("%1. %2.avi").arg(i + 1).arg(i));
        EXPECT_EQ(list.topLevelItem(i)->text(1), QString()); // not read yet
    }

    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return engine.DetailsWaiting() == 0; }));
    // After the release, the opens recorded across all fakes follow list order exactly. Each entry
    // shows "00:05", from its 5000 ms.
    QStringList readOrder;
    for (const auto& media : m_media.made)
        readOrder += media->openedPaths;
    ASSERT_EQ(readOrder.size(), kEntries);
    for (int i = 0; i < kEntries; ++i) {
        ASSERT_EQ(readOrder[i], QStringLiteral("/m/%1.avi").arg(i));
        const CPlayListItem* item = engine.Items()[size_t(i)].Get();
        ASSERT_TRUE(item->IsOpened() && !item->OpenFailed()) << i;
        ASSERT_EQ(item->GetDuration(), 5000.0) << i;
        ASSERT_EQ(list.topLevelItem(i)->text(1), QStringLiteral("00:05")) << i;
    }
    // Each was read, then closed again.
    EXPECT_TRUE(std::none_of(m_media.made.begin(), m_media.made.end(), [](const auto& media) { return media->open; }));
    EXPECT_EQ(m_app.RecentPlaylists(), QStringList{path});
}

// Played, removed and saved while the details still come: the played entry
// is read on the spot, the removed one is not read at all, and the saved list
// names every entry still in the list.
TEST_F(PlayerEngineTest, EntriesWhoseDetailsHaveNotComePlayAreRemovedAndSaved)
{
    constexpr int kEntries = 2000;
    QTemporaryDir dir;
    const QString path = WriteLongPlaylist(dir, kEntries);
    // The worker reads "/m/0.avi", then is held in "/m/1.avi".
    CFakeOpenGate gate(QStringLiteral("/m/1.avi"));
    m_media.fresh = [&gate](CFakeMediaFile& media) {
        media.videos = {FakeVideo(320, 240, 7000.0)};
        media.onOpen = [&gate](const QString& opened) { gate.OnOpen(opened); };
    };
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_TRUE(gate.WaitReached());

    CPlayListItem* played = Engine().Items()[5].Get();
    // Playing entry 5 while it still waits reads it at once, so its duration is 7000 right away.
    ASSERT_TRUE(Engine().OpenItem(5));
    EXPECT_EQ(Engine().CurrentItem(), played);
    EXPECT_EQ(played->GetDuration(), 7000.0);
    Engine().RemoveItem(Engine().Items()[6].Get());
    ASSERT_EQ(Engine().Items().size(), size_t(kEntries - 1));

    const QString saved = dir.filePath("saved.m3u");
    ASSERT_TRUE(Engine().SavePlaylist(saved));
    QList<CM3uEntry> entries;
    ASSERT_TRUE(ReadM3u(saved, entries));
    ASSERT_EQ(entries.size(), kEntries - 1);
    // i walks the original entries while entry counts saved ones, so skipping "/m/6.avi" keeps
    // them in step.
    for (int i = 0, entry = 0; i < kEntries; ++i) {
        if (i == 6)
            continue;
        ASSERT_EQ(entries[entry++].path, QStringLiteral("/m/%1.avi").arg(i));
    }

    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    QMap<QString, int> opens;
    for (const auto& media : m_media.made) {
        for (const QString& opened : media->openedPaths)
            ++opens[opened];
    }
    // Entry 5 was opened once, on play, and not again by the worker. Removed entry 6 was never
    // opened, and entry 7 was read once. Items()[6] is now "/m/7.avi".
    EXPECT_EQ(opens.value(QStringLiteral("/m/5.avi")), 1);
    EXPECT_EQ(opens.value(QStringLiteral("/m/6.avi")), 0);
    EXPECT_EQ(opens.value(QStringLiteral("/m/7.avi")), 1);
    EXPECT_EQ(Engine().CurrentItem(), played);
    EXPECT_EQ(Engine().Items()[6]->GetDuration(), 7000.0); // the former eighth
}

// Emptying the list while the details come drops those still to come.
TEST_F(PlayerEngineTest, ClearingTheListDropsTheDetailsStillToCome)
{
    QTemporaryDir dir;
    const QString path = WriteLongPlaylist(dir, 500);
    CFakeOpenGate gate(QStringLiteral("/m/1.avi"));
    m_media.fresh = [&gate](CFakeMediaFile& media) {
        media.videos = {FakeVideo()};
        media.onOpen = [&gate](const QString& opened) { gate.OnOpen(opened); };
    };
    int position = -1;
    Engine().LoadPlaylist(position, path);
    ASSERT_TRUE(gate.WaitReached());
    // Clear(true) drops the details still to come: none wait, even with the worker held.
    Engine().Clear(true);
    EXPECT_EQ(Engine().DetailsWaiting(), 0u);
    gate.Release();

    // The next list is read at once after the entry the worker held.
    const QString next = WritePlaylist(dir, "next.m3u", "/n/a.avi\r\n/n/b.avi\r\n");
    Engine().LoadPlaylist(position, next);
    ASSERT_TRUE(WaitFor([&] { return Engine().DetailsWaiting() == 0; }));
    ASSERT_EQ(Engine().Items().size(), 2u);
    EXPECT_TRUE(Engine().Items()[1]->IsOpened());
    QStringList opened;
    for (const auto& media : m_media.made)
        opened += media->openedPaths;
    EXPECT_EQ(opened, (QStringList{"/m/0.avi", "/m/1.avi", "/n/a.avi", "/n/b.avi"}));
}

// Many entries put into a shuffled order at once land where one insertion
// after another would have put them, and a reshuffle likewise.
TEST_F(PlayerEngineTest, AShuffledOrderTakesALoadedListAsOneInsertionAfterAnother)
{
    m_app.Settings().Shuffle = 1;
    // Eleven values, more than the ten additions, so no value repeats within one build. The list's
    // 3-second durations mean nothing is read.
    const QList<int> randoms = {32767, 0, 16000, 9000, 30000, 1, 20000, 12345, 5, 31000, 77};
    QTemporaryDir dir;
    QByteArray text;
    QStringList paths;
    for (int i = 0; i < 9; ++i) {
        paths << QStringLiteral("/s/%1.avi").arg(i);
        text += "#EXTINF:3,T\r\n" + paths.back().toUtf8() + "\r\n";
    }
    const QString list = WritePlaylist(dir, "list.m3u", text);
    auto orderOf = [](const CPlayerEngine& engine) {
        QStringList order;
        for (const CPlayListItem* item : engine.PlayOrder())
            order << item->Path();
        return order;
    };

    // One by one, as files are added, against the list loaded whole.
    CPlayerEngine oneByOne(m_player);
    // Same random sequence in both engines: one adds first.avi and then the nine paths one by one,
    // the other adds first.avi and loads the list. Equal orders show that loading inserts like
    // successive additions.
    oneByOne.SetRandomSource(Sequence(randoms));
    oneByOne.AddFile(-1, QStringLiteral("/s/first.avi"), false, QString(), 1000);
    for (const QString& path : paths)
        oneByOne.AddFile(-1, path, false, QString(), 3000);
    Engine().SetRandomSource(Sequence(randoms));
    Engine().AddFile(-1, QStringLiteral("/s/first.avi"), false, QString(), 1000);
    int position = -1;
    Engine().LoadPlaylist(position, list);
    EXPECT_EQ(orderOf(Engine()), orderOf(oneByOne));
    EXPECT_EQ(Engine().PlayOrder().size(), 10u);

    // A reshuffle inserts the list's items one after another at random places.
    Engine().SetRandomSource(Sequence(randoms));
    Engine().RebuildPlayOrder();
    QStringList expected;
    int next = 0;
    for (const CRefPtr<CPlayListItem>& item : Engine().Items()) {
        // Each item goes to random × current size ÷ 32767, in integers. Traced: the first goes to
        // 0 in an empty list; the second gets 0×1 = 0; the third 16000×2/32767 = 0; the fourth
        // 9000×3/32767 = 0; the fifth 120000/32767 = 3.
        const auto at = static_cast<qsizetype>(qint64(randoms[next++ % randoms.size()]) * expected.size() / 32767);
        expected.insert(at, item->Path());
    }
    EXPECT_EQ(orderOf(Engine()), expected);
}

// ---------------------------------------------------------------- real media

TEST(PlayerEngineMedia, PlaysAGeneratedClipAndSwitchesItsAudioTrackInPlace)
{
    const QString path = CMediaFixtures::Instance().Clip(QStringLiteral("twoaudio.mkv"));
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CPlayerEngine engine;
    // This engine makes its own real player, which this test requires.
    ASSERT_TRUE(engine.Player());
    QWidget videoWindow;
    CNotifyRecorder notify;
    engine.AttachWindows(&notify, &videoWindow, nullptr, nullptr);
    ASSERT_EQ(engine.AddFile(-1, path, true, QString(), -1), 0);
    // With nothing current, PlayPause(false) opens the only entry and plays it.
    EXPECT_EQ(engine.PlayPause(false), 0);
    EXPECT_EQ(notify.codes.value(0), kPlayerEventItemOpened);
    EXPECT_EQ(engine.Player()->GetState(), kPlayerPlaying);
    ASSERT_EQ(engine.CurrentItem()->AudioStreamCount(), 2);

    engine.Player()->Pause();
    engine.Player()->Seek(800);
    // Switching audio while paused at 800 ms keeps the pause, and keeps the position within 40 ms.
    engine.SelectAudioTrack(1);
    EXPECT_EQ(engine.CurrentItem()->SelectedAudioTrack(), 1);
    EXPECT_EQ(engine.Player()->GetState(), kPlayerPaused);
    EXPECT_NEAR(engine.Player()->GetPosition(), 800.0, 40.0);
}

// An address in a list stays its entry and is saved back as written, but it
// is never fetched: played, it finds no file and the list goes on past it.
TEST(PlayerEngineMedia, AnAddressInAListStaysItsEntryAndIsNeverFetched)
{
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QString clip = fixtures.Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << fixtures.LastError().toStdString();
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    server.ServeFile("/clip.mp4", clip);
    const QString address = server.QUrlText("/clip.mp4");
    QTemporaryDir dir;
    // Entries: the served address with a 2-second duration and title "Streamed", the same address
    // with "?unread" and no duration, then the local clip.
    const QString list = WritePlaylist(dir, "mixed.m3u",
                                       "#EXTM3U\r\n#EXTINF:2,Streamed\r\n" + address.toUtf8() + "\r\n" +
                                           "http://127.0.0.1:" + QByteArray::number(server.Port()) + "/clip.mp4?unread\r\n" +
                                           clip.toUtf8() + "\r\n");

    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CPlayerEngine engine(std::make_shared<CFakeMediaPlayer>());
    int position = -1;
    engine.LoadPlaylist(position, list);
    ASSERT_TRUE(WaitFor([&] { return engine.DetailsWaiting() == 0; }));
    ASSERT_EQ(engine.Items().size(), 3u);
    EXPECT_EQ(engine.Items()[0]->Path(), address);
    EXPECT_EQ(engine.Items()[0]->Title(), QStringLiteral("Streamed"));
    // Only the second entry is read in the background, and it fails. Opening the first also fails
    // and marks it, and Next moves on to the local clip.
    EXPECT_TRUE(engine.Items()[1]->OpenFailed());
    EXPECT_FALSE(engine.OpenItem(0));
    EXPECT_TRUE(engine.Items()[0]->OpenFailed());
    engine.Next();
    EXPECT_EQ(engine.CurrentItem(), engine.Items()[2].Get());
    // The server saw no connection, neither from the background reading nor from playing.
    EXPECT_EQ(server.Connections(), 0);

    const QString saved = dir.filePath("saved.m3u");
    ASSERT_TRUE(engine.SavePlaylist(saved));
    QList<CM3uEntry> entries;
    ASSERT_TRUE(ReadM3u(saved, entries));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].path, address);
    EXPECT_EQ(entries[0].title, QStringLiteral("Streamed"));
    // Each address is saved as written, query included.
    EXPECT_EQ(entries[1].path, address + QStringLiteral("?unread"));
    EXPECT_EQ(entries[2].path, clip);
}

// A list longer than the process may hold files open loads whole, and holds
// none of them open; one that is missing stays in it, marked.
TEST(PlayerEngineMedia, APlaylistLongerThanTheOpenFileLimitLoadsWhole)
{
    CMediaFixtures& fixtures = CMediaFixtures::Instance();
    const QStringList clips = {fixtures.Clip(QStringLiteral("clip.mp4")), fixtures.Clip(QStringLiteral("clip.avi")),
                               fixtures.Clip(QStringLiteral("audio.mp3"))};
    for (const QString& clip : clips)
        ASSERT_FALSE(clip.isEmpty()) << fixtures.LastError().toStdString();
    constexpr int kClipEntries = 300;
    QByteArray text = "#EXTM3U\r\n";
    // Three hundred entries cycle through the three clips, then a path that does not exist.
    for (int i = 0; i < kClipEntries; ++i)
        text += clips[i % clips.size()].toUtf8() + "\r\n";
    text += "/nowhere/missing.mp4\r\n";
    const QString list = fixtures.WriteFile(QStringLiteral("long.m3u"), text);

    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    CPlayerEngine engine(std::make_shared<CFakeMediaPlayer>());
    const int before = OpenFileCount();
    {
        // The soft limit is set to 32 above the descriptors already open, far fewer than the
        // entries, and it lasts only while the list loads.
        CFileLimit limit(static_cast<rlim_t>(before + 32));
        ASSERT_TRUE(limit.IsSet());
        int position = -1;
        engine.LoadPlaylist(position, list);
        ASSERT_TRUE(WaitFor([&] { return engine.DetailsWaiting() == 0; }));
    }
    // After loading, at most two descriptors more are open than before.
    EXPECT_LE(OpenFileCount(), before + 2);
    ASSERT_EQ(engine.Items().size(), size_t(kClipEntries + 1));
    for (int i = 0; i < kClipEntries; ++i)
        EXPECT_NEAR(engine.Items()[size_t(i)]->GetDuration(), 2000.0, 200.0) << i;
    EXPECT_TRUE(engine.Items().back()->OpenFailed());

    // Played one after another, one file at a time is open.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(engine.OpenItem(i)) << i;
    // Opening six entries in turn, one closing as the next opens, leaves at most three more
    // descriptors open than before.
    EXPECT_LE(OpenFileCount(), before + 3);
}
