#pragma once
// The game's rivals listeners, which every channel mode attaches again when
// it is made: the arena listener follows the published rivals-arena round
// and the multiplayer permission check, and the player-event handlers
// follow whether there is a rival to watch. Attaching twice changes nothing.
#include "core/base/types.h"

class CRivalsArenaListener {
public:
    CRivalsArenaListener() = default;
    ~CRivalsArenaListener();
    CRivalsArenaListener(const CRivalsArenaListener&) = delete;
    CRivalsArenaListener& operator=(const CRivalsArenaListener&) = delete;

    // "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA" and
    // "EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK".
    void SubscribeArena() { SubscribeArena(true); }
    // "EVENT_RIVALS_NO_PLAYER", "EVENT_RIVALS_PLAYER_LEFT",
    // "EVENT_RIVALS_ZERUZEVURA_JOINED" and "EVENT_RIVALS_PLAYER_ACTIVATED".
    void SubscribePlayerEvents() { SubscribePlayers(true); }
    bool IsArenaSubscribed() const { return m_bArenaSubscribed; }
    bool ArePlayerEventsSubscribed() const { return m_bPlayersSubscribed; }

    // A round is in progress and the permission check has not failed since.
    bool IsActive() const { return m_bActive; }
    // A rival (a player or a zeruzevura) has joined and not left.
    bool HasRival() const { return m_bHasRival; }

private:
    void SubscribeArena(bool on);
    void SubscribePlayers(bool on);
    void OnArenaData(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPermissionFailed(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalJoined(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalGone(u32 context, u32 kind, u32 reserved, uptr payload);

    bool m_bArenaSubscribed = false;
    bool m_bPlayersSubscribed = false;
    bool m_bActive = false;
    bool m_bHasRival = false;
};
