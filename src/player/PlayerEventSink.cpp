#include "player/PlayerEventSink.h"

CPlayerEventSink::~CPlayerEventSink()
{
    std::lock_guard lock(m_lock);
    m_table.clear();
}

HRESULT CPlayerEventSink::Invoke(int dispId, const CPlayerEventParams& params)
{
    std::lock_guard lock(m_lock);
    for (const PlayerEventEntry& entry : m_table) {
        if (entry.dispId != dispId && entry.dispId != kDispIdAnyPlayerEvent)
            continue;
        // The handler may append to the table; hold our own copy while it runs.
        const PlayerEventHandler handler = entry.handler;
        return handler(m_owner, dispId, params);
    }
    return E_NOTIMPL;
}

void CPlayerEventSink::AddEntry(int dispId, PlayerEventHandler handler)
{
    std::lock_guard lock(m_lock);
    m_table.push_back({dispId, std::move(handler)});
}

void CPlayerEventSink::Detach()
{
    std::lock_guard lock(m_lock);
    m_owner = nullptr;
    m_table.clear();
}

void* CPlayerEventSink::Owner() const
{
    std::lock_guard lock(m_lock);
    return m_owner;
}

PlayerEventConnection::~PlayerEventConnection()
{
    UnadvisePlayerEvents(*this);
    player.reset();
}

void AdvisePlayerEvents(PlayerEventConnection& connection, void* owner)
{
    if (connection.cookie != 0 || !connection.player)
        return;
    // A second advise after a refused one keeps the sink it has.
    if (!connection.sink)
        connection.sink = std::make_shared<CPlayerEventSink>(owner);
    std::uint32_t cookie = 0;
    if (SUCCEEDED(connection.player->Advise(connection.sink, cookie)))
        connection.cookie = cookie;
}

bool AddPlayerEventCallback(PlayerEventConnection& connection, int dispId, PlayerEventHandler handler)
{
    if (!connection.sink)
        return false;
    connection.sink->AddEntry(dispId, std::move(handler));
    return true;
}

void UnadvisePlayerEvents(PlayerEventConnection& connection)
{
    if (connection.cookie != 0 && connection.player)
        connection.player->Unadvise(connection.cookie);
    connection.cookie = 0;
    if (connection.sink) {
        // The player may still hold the sink for an event under way.
        connection.sink->Detach();
        connection.sink.reset();
    }
}
