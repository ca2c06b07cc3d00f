#pragma once

#include "framework/EventTypes.h"

#include <QEvent>

// WM_PLAYER_EVENT: what the player engine tells its notify window (the player's
// control bar). Ticks, state changes and the end of media are posted; "item
// opened" and "nothing to open" are sent, so the handler runs before the
// engine's call returns.
inline const QEvent::Type WM_PLAYER_EVENT = EventType(AppEvent::PlayerEvent);

enum PlayerEventCode : int {
    kPlayerEventTick = 0,
    kPlayerEventStateChanged = 1,
    kPlayerEventEndOfMedia = 2,
    kPlayerEventItemOpened = 3,
    kPlayerEventNoItem = 4,
};

class CPlayerEventMessage final : public QEvent {
public:
    explicit CPlayerEventMessage(int code) : QEvent(WM_PLAYER_EVENT), m_code(code) {}
    // The message's wParam: one of PlayerEventCode.
    int Code() const { return m_code; }

private:
    int m_code;
};

// WM_PLAYER_EXIT: the player window's exit request (its own and the control
// bar's Exit commands post it).
inline const QEvent::Type WM_PLAYER_EXIT = EventType(AppEvent::PlayerExit);
