#pragma once

// The event sink every driver of a player uses: it looks the event's id up in
// a table filled by the owner and calls the matching handler.

#include "player/MediaPlayerInterfaces.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A handler gets the owner the sink was advised with, the event id and what
// the event carries, and returns what the player receives.
using PlayerEventHandler = std::function<HRESULT(void* owner, int dispId, const CPlayerEventParams& params)>;

// An entry with this id takes every event.
constexpr int kDispIdAnyPlayerEvent = -1;

class CPlayerEventSink final : public IMediaPlayerEvents {
public:
    explicit CPlayerEventSink(void* owner) : m_owner(owner) {}
    ~CPlayerEventSink() override;

    // The first entry (in registration order) whose id is dispId or -1 is
    // called under the sink's lock; E_NOTIMPL when none matches.
    HRESULT Invoke(int dispId, const CPlayerEventParams& params) override;

    void AddEntry(int dispId, PlayerEventHandler handler);
    // Forgets the owner and every entry: events that still come reach nobody.
    void Detach();
    void* Owner() const;

private:
    struct PlayerEventEntry {
        int dispId;
        PlayerEventHandler handler;
    };
    // Recursive: a handler may register or unadvise while its event runs.
    mutable std::recursive_mutex m_lock;
    void* m_owner;
    std::vector<PlayerEventEntry> m_table;
};

// One player object with its sink and advise cookie, held by value by its owner.
struct PlayerEventConnection {
    PlayerEventConnection() = default;
    PlayerEventConnection(const PlayerEventConnection&) = delete;
    PlayerEventConnection& operator=(const PlayerEventConnection&) = delete;
    // Unadvises, then lets the player go.
    ~PlayerEventConnection();

    std::shared_ptr<IMediaPlayer> player;
    std::uint32_t cookie = 0; // 0: not advised
    std::shared_ptr<CPlayerEventSink> sink;
};

// Makes the sink and connects it to the player's events; nothing without a
// player or when already advised. A player that sends no events leaves the
// cookie at 0 but keeps the sink, so handlers can still be added.
void AdvisePlayerEvents(PlayerEventConnection& connection, void* owner);

// Appends an entry; false, and nothing added, before AdvisePlayerEvents.
bool AddPlayerEventCallback(PlayerEventConnection& connection, int dispId, PlayerEventHandler handler);

// The owner's member function as the handler: HRESULT Owner::Handler(int dispId, const CPlayerEventParams&).
template <class Owner>
bool AddPlayerEventCallback(PlayerEventConnection& connection, int dispId,
                            HRESULT (Owner::*handler)(int, const CPlayerEventParams&))
{
    return AddPlayerEventCallback(connection, dispId,
                                  [handler](void* owner, int id, const CPlayerEventParams& params) {
                                      return (static_cast<Owner*>(owner)->*handler)(id, params);
                                  });
}

// Disconnects and lets the sink go; safe on a connection never advised.
void UnadvisePlayerEvents(PlayerEventConnection& connection);
