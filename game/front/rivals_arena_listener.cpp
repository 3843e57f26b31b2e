/*
 * Turns rivals events into two flags that are polled: whether an arena round is active and whether
 * a rival is present. The two event groups attach separately, each with its own subscribed flag,
 * and the destructor detaches both so that no event reaches a destroyed listener.
 */
#include "game/front/rivals_arena_listener.h"

#include "game/payload/payload_cast.h"
#include "game/rules/rivals_arena_data.h"
#include "game/util/event_table.h"

CRivalsArenaListener::~CRivalsArenaListener() {
    SubscribeArena(false);
    SubscribePlayers(false);
}

void CRivalsArenaListener::SubscribeArena(bool on) {
    using C = CRivalsArenaListener;
    static const SEventHandler<C> kEvents[] = {
        {CGameponentRivalsArenaData::kPublishName, &C::OnArenaData},
        {"EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK", &C::OnPermissionFailed},
    };
    EventTable::Subscribe(this, kEvents, on, m_bArenaSubscribed);
}

void CRivalsArenaListener::SubscribePlayers(bool on) {
    using C = CRivalsArenaListener;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_RIVALS_NO_PLAYER", &C::OnRivalGone},
        {"EVENT_RIVALS_PLAYER_LEFT", &C::OnRivalGone},
        {"EVENT_RIVALS_ZERUZEVURA_JOINED", &C::OnRivalJoined},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &C::OnRivalJoined},
    };
    EventTable::Subscribe(this, kEvents, on, m_bPlayersSubscribed);
}

void CRivalsArenaListener::OnArenaData(u32, u32 kind, u32, uptr payload) {
    // A payload that does not convert leaves the last state standing.
    if (const auto* arena = PayloadAs<CGameponentRivalsArenaData>(kind, payload)) m_bActive = arena->IsArenaInProgress();
}

// Holds until a later publish reports a round in progress.
void CRivalsArenaListener::OnPermissionFailed(u32, u32, u32, uptr) { m_bActive = false; }
// A flag, not a count: two joins followed by one leave give false.
void CRivalsArenaListener::OnRivalJoined(u32, u32, u32, uptr) { m_bHasRival = true; }
void CRivalsArenaListener::OnRivalGone(u32, u32, u32, uptr) { m_bHasRival = false; }
