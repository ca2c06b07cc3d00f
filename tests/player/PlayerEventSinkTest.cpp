/*
 * Tests for the player event sink and the free functions around it. A PlayerEventConnection holds
 * a player, a sink and a cookie. AdvisePlayerEvents creates the sink and registers it with the
 * player. AddPlayerEventCallback adds id-to-handler entries, and it succeeds only once a sink
 * exists. The player's Fire reaches the sink, which dispatches to the first matching entry in
 * registration order; an entry for -1 matches any id. UnadvisePlayerEvents detaches the sink from
 * the player, its handlers and its owner. The media player factory hook and VolumeLevel are
 * checked at the end.
 */
#include "player/PlayerEventSink.h"
#include "support/FakeMediaPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Given to AdvisePlayerEvents as the owner, so handlers registered as member pointers record the
// ids they are called with here.
struct Owner {
    HRESULT OnEvent(int dispId, const CPlayerEventParams&)
    {
        calls.push_back(dispId);
        return S_OK;
    }
    std::vector<int> calls;
};

// Builds a connection that is already advised: a fake player, attached and advised with owner. Add
// needs this, because adding before advising fails.
struct Connected {
    Connected()
    {
        player = std::make_shared<CFakeMediaPlayer>();
        connection.player = player;
        AdvisePlayerEvents(connection, &owner);
    }
    // Registers a handler that records "tag:dispId" and answers result.
    void Add(int dispId, const char* tag, HRESULT result = S_OK)
    {
        // The lambda captures this, so the fixture must outlive every Fire. The tag pointer is
        // kept as given, which is fine for the string literals used here.
        AddPlayerEventCallback(connection, dispId, [this, tag, result](void*, int id, const CPlayerEventParams&) {
            log.push_back(std::string(tag) + ":" + std::to_string(id));
            return result;
        });
    }
    Owner owner;
    std::shared_ptr<CFakeMediaPlayer> player;
    PlayerEventConnection connection;
    std::vector<std::string> log;
};

} // namespace

TEST(PlayerEventSink, DispatchesToTheFirstMatchingEntryInRegistrationOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> table;
        int event;
        std::vector<std::string> expected; // empty: nobody called, E_NOTIMPL
    };
    // Entries are tried in the order they were added, and the first match wins; -1 matches any id.
    // For example, with {3,"three"},{-1,"any"} and event 1, entry 3 does not match but -1 does,
    // giving "any:1".
    const Case cases[] = {
        {"ids 1 and 3 leave 2 unanswered", {{1, "a"}, {3, "b"}}, 2, {}},
        {"ids 1 and 3 take 3", {{1, "a"}, {3, "b"}}, 3, {"b:3"}},
        {"the first of two entries for one id", {{3, "first"}, {3, "second"}}, 3, {"first:3"}},
        {"-1 before 3 takes 3", {{-1, "any"}, {3, "three"}}, 3, {"any:3"}},
        {"-1 after 3 leaves 3 to it", {{3, "three"}, {-1, "any"}}, 3, {"three:3"}},
        {"-1 after 3 takes what nothing earlier matched", {{3, "three"}, {-1, "any"}}, 1, {"any:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps one table's entries from reaching the next.
        Connected f;
        for (const auto& [id, tag] : c.table)
            f.Add(id, tag);
        const HRESULT hr = f.player->Fire(c.event);
        EXPECT_EQ(f.log, c.expected);
        // With no matching entry the player gets E_NOTIMPL; otherwise it gets the handler's S_OK.
        EXPECT_EQ(hr, c.expected.empty() ? E_NOTIMPL : S_OK);
    }
}

TEST(PlayerEventSink, ThePlayerReceivesTheHandlersResultUnchanged)
{
    Connected f;
    f.Add(2, "h", E_ACCESSDENIED);
    EXPECT_EQ(f.player->Fire(2), E_ACCESSDENIED);
}

TEST(PlayerEventSink, MemberHandlersAreCalledOnTheOwner)
{
    Connected f;
    // The member-pointer form is called on the owner that was given to AdvisePlayerEvents.
    EXPECT_TRUE(AddPlayerEventCallback(f.connection, kDispIdPlayerTick, &Owner::OnEvent));
    f.player->Fire(kDispIdPlayerTick);
    EXPECT_EQ(f.owner.calls, std::vector<int>{kDispIdPlayerTick});
}

TEST(PlayerEventSink, AdviseAndAddFollowTheConnectionsState)
{
    PlayerEventConnection none;
    // Without a player, advising leaves the sink null, and adding then fails.
    AdvisePlayerEvents(none, nullptr);
    EXPECT_EQ(none.sink, nullptr) << "no player, no sink";
    EXPECT_FALSE(AddPlayerEventCallback(none, 1, [](void*, int, const CPlayerEventParams&) { return S_OK; }));

    auto player = std::make_shared<CFakeMediaPlayer>();
    PlayerEventConnection c;
    c.player = player;
    // Having a player is not enough: until advised there is no sink, so adding fails.
    EXPECT_FALSE(AddPlayerEventCallback(c, 1, [](void*, int, const CPlayerEventParams&) { return S_OK; }));
    AdvisePlayerEvents(c, nullptr);
    const auto sink = c.sink;
    ASSERT_NE(sink, nullptr);
    EXPECT_NE(c.cookie, 0u);
    // A second advise keeps the same sink and does not register again, so the player holds one
    // sink.
    AdvisePlayerEvents(c, nullptr);
    EXPECT_EQ(c.sink, sink) << "advised once only";
    EXPECT_EQ(player->SinkCount(), 1);
    EXPECT_TRUE(AddPlayerEventCallback(c, 1, [](void*, int, const CPlayerEventParams&) { return S_OK; }));
}

TEST(PlayerEventSink, APlayerWithoutEventsKeepsTheSinkButNoCookie)
{
    auto player = std::make_shared<CFakeMediaPlayer>();
    // The player refuses the advise: the cookie stays 0, but the sink is kept, so callbacks can
    // still be added, and unadvise still drops it.
    player->m_refuseAdvise = true;
    PlayerEventConnection c;
    c.player = player;
    AdvisePlayerEvents(c, nullptr);
    EXPECT_EQ(c.cookie, 0u);
    EXPECT_NE(c.sink, nullptr);
    EXPECT_TRUE(AddPlayerEventCallback(c, 1, [](void*, int, const CPlayerEventParams&) { return S_OK; }));
    UnadvisePlayerEvents(c);
    EXPECT_EQ(c.sink, nullptr);
}

TEST(PlayerEventSink, UnadviseIsSafeOnAnyConnection)
{
    PlayerEventConnection never;
    // Unadvise on a connection that was never advised leaves it as it was; a second unadvise below
    // is also harmless.
    UnadvisePlayerEvents(never);
    EXPECT_EQ(never.cookie, 0u);

    Connected f;
    UnadvisePlayerEvents(f.connection);
    EXPECT_EQ(f.connection.cookie, 0u);
    EXPECT_EQ(f.connection.sink, nullptr);
    EXPECT_EQ(f.player->SinkCount(), 0);
    UnadvisePlayerEvents(f.connection);
    EXPECT_EQ(f.connection.sink, nullptr);
}

TEST(PlayerEventSink, AnEventArrivingAfterUnadviseReachesNobody)
{
    // A player may still hold the sink while its owner goes away.
    Connected f;
    f.Add(-1, "h");
    // Holds the sink as a player might. After unadvise even the -1 handler is not reached, Invoke
    // answers E_NOTIMPL, and the owner is gone.
    const std::shared_ptr<CPlayerEventSink> kept = f.connection.sink;
    UnadvisePlayerEvents(f.connection);
    EXPECT_EQ(kept->Invoke(kDispIdPlayerEndOfMedia, {}), E_NOTIMPL);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(kept->Owner(), nullptr);
}

TEST(PlayerEventSink, TheConnectionUnadvisesAndLetsThePlayerGo)
{
    auto player = std::make_shared<CFakeMediaPlayer>();
    std::weak_ptr<CFakeMediaPlayer> watch = player;
    {
        PlayerEventConnection c;
        c.player = player;
        AdvisePlayerEvents(c, nullptr);
        // Once the test's reference is dropped, only the connection keeps the player alive.
        // Leaving the scope destroys the connection, which unadvises and releases it, so the weak
        // pointer expires.
        player.reset();
        EXPECT_EQ(watch.lock()->SinkCount(), 1);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(PlayerEventSink, AHandlerMayRegisterWhileItsEventRuns)
{
    Connected f;
    // This handler adds an entry for id 2 while event 1 is being dispatched. The new entry answers
    // the later Fire(2), and since the first handler logs nothing, the log holds only "late:2".
    AddPlayerEventCallback(f.connection, 1, [&f](void*, int, const CPlayerEventParams&) {
        f.Add(2, "late");
        return S_OK;
    });
    f.player->Fire(1);
    f.player->Fire(2);
    EXPECT_EQ(f.log, std::vector<std::string>{"late:2"});
}

TEST(MediaPlayerFactory, ATestCanMakeItRefuse)
{
    {
        // While a refusing factory exists, CreateMediaPlayer yields null. A plain factory then
        // makes the player, and Last returns that same one.
        CFakePlayerFactory refusing(true);
        EXPECT_EQ(CreateMediaPlayer(), nullptr);
    }
    CFakePlayerFactory fakes;
    const auto player = CreateMediaPlayer();
    EXPECT_EQ(player, fakes.Last());
}

TEST(VolumeLevel, MapsAVolumeControlToHundredthsOfADecibel)
{
    // Pairs of volume and level in hundredths of a decibel; a volume of 0 maps to the same level
    // as 1.
    const std::pair<int, std::int32_t> cases[] = {{100, 0}, {50, -1504}, {10, -4998}, {1, -9997}, {0, -9997}};
    for (const auto& [volume, level] : cases)
        EXPECT_EQ(VolumeLevel(volume), level) << volume;
}
