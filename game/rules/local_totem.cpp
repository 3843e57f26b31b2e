/*
 * Turns song and player events into one HUD event carrying the activated guitar players and a
 * value read from the track record. Starting the game mode subscribes the handlers, which all lead
 * to one gathering method that rebuilds the whole message from the player list and keeps nothing
 * between calls. The track input added at initialisation decides, directly or through an installed
 * query, whether the message goes out.
 */
#include "game/rules/local_totem.h"

#include "core/event/event_manager.h"
#include "game/config/hud_settings_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <atomic>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {
// Release on the store and acquire on the load let a thread that sees the query also see what was
// written before it was installed.
std::atomic<LocalTotemHooks::CurrentEntryQuery> s_entry{nullptr};

bool CurrentEntry(const CGameponentDataTrack& track, SPlayerTrackEntry& out) {
    if (LocalTotemHooks::CurrentEntryQuery q = s_entry.load(std::memory_order_acquire)) return q(track, out);
    out.state = track.m_iLoadState;
    out.record = nullptr;
    return true;
}
}  // namespace

namespace LocalTotemHooks {
void SetCurrentEntryQuery(CurrentEntryQuery query) { s_entry.store(query, std::memory_order_release); }
}  // namespace LocalTotemHooks

// Drops delegates that still point at this object; after a normal stop the flag is clear and the
// call does nothing.
CGameponentLocalTotem::~CGameponentLocalTotem() { OnGameModeStopped(); }

u32 CGameponentLocalTotem::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    m_pInput->Add(&m_track);
    return r;
}

void CGameponentLocalTotem::OnGameModeStarted() {
    EventManager& events = EventManager::Instance();
    // The flag keeps a second start from subscribing twice.
    if (!events.IsInitialised() || m_bSubscribed) return;
    events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentLocalTotem::OnSongBegin));
    events.Subscribe("EVENT_PLAYER_CHANGED_DIFFICULTY",
                     EventDelegate(this, &CGameponentLocalTotem::OnPlayerDifficultyChanged));
    events.Subscribe("EVENT_PLAYER_ACTIVATED", EventDelegate(this, &CGameponentLocalTotem::OnPlayerActivationChanged));
    events.Subscribe("EVENT_PLAYER_DEACTIVATED", EventDelegate(this, &CGameponentLocalTotem::OnPlayerActivationChanged));
    m_bSubscribed = true;
}

void CGameponentLocalTotem::OnGameModeStopped() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || !m_bSubscribed) return;
    events.Unsubscribe("EVENT_PLAYER_DEACTIVATED",
                       EventDelegate(this, &CGameponentLocalTotem::OnPlayerActivationChanged));
    events.Unsubscribe("EVENT_PLAYER_ACTIVATED", EventDelegate(this, &CGameponentLocalTotem::OnPlayerActivationChanged));
    events.Unsubscribe("EVENT_PLAYER_CHANGED_DIFFICULTY",
                       EventDelegate(this, &CGameponentLocalTotem::OnPlayerDifficultyChanged));
    events.Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentLocalTotem::OnSongBegin));
    m_bSubscribed = false;
}

void CGameponentLocalTotem::OnSongBegin(u32, u32, u32, uptr) { PublishLocalPlayerInfo(); }

void CGameponentLocalTotem::OnPlayerDifficultyChanged(u32, u32 kind, u32, uptr payload) {
    const auto* p = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!p) return;
    const CPlayer* player = ResolveHandle(*p);
    if (player && player->HasRole(kRoleGuitar)) PublishLocalPlayerInfo();
}

// One path serves both events, because the gathering reads each player's current activation and
// need not know which way it changed.
void CGameponentLocalTotem::OnPlayerActivationChanged(u32 c, u32 kind, u32 r, uptr payload) {
    OnPlayerDifficultyChanged(c, kind, r, payload);
}

void CGameponentLocalTotem::PublishLocalPlayerInfo() {
    i32 highest = -1;
    CEventLocalTotemPlayerInfoChanged info;
    if (const CGamePlayers* players = CGamePlayers::Get()) {
        const u32 n = players->GetRoleCount(kRoleGuitar);
        for (u32 i = 0; i < n; ++i) {
            const CPlayer* player = players->GetPlayerForRole(kRoleGuitar, i);
            if (!player || !player->IsActivated()) continue;
            STotemEntry entry;
            entry.m_iPlayerIndex = player->GetPlayerIndex();
            info.AddEntry(entry);  // a third player is left out, but its difficulty counts
            highest = std::max(highest, player->GetDifficulty());
        }
    }
    SPlayerTrackEntry entry;
    // Nothing is posted until the track is loaded, even though the players are already gathered.
    if (!CurrentEntry(m_track, entry) || entry.state != i32(kTrackLoaded)) return;
    // Guitar players at difficulties 1 and 3 give highest 3, so part 3 is read. With no activated
    // guitar player, -1 must not reach the unsigned cast, where it would become 4294967295.
    info.m_uValue = highest == -1 || !entry.record ? 0u : entry.record->GetPart(u32(highest));
    EventManager::Instance().Post(CEventName(kInfoUpdated), SEventArg::Payload(&info, 4));
}
