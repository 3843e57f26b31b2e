/*
 * Gives the rivals rounds what they need from the channel session, the pause menus, the players'
 * statistics, the game parameters and the clock. Most answers are read on demand, but two things
 * arrive by callback: session model events fill the stored player list, and loaded parameters are
 * passed on to the registered rounds. GetPlayerList() prefers the stored list and reads the
 * real-time totem until one has been published. Listen() and WatchParameters() keep the two
 * subscriptions in step with their flags and pointers.
 */
#include "app/rivals_framework_host.h"

#include "channel/data/channel.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/rules/session_model_data.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/registry_lookup.h"
#include "online/time_provider.h"

#include <algorithm>

namespace {
constexpr const char* kUnlockLevel = "Rivals.UnlockLevel";
AppRivalsFrameworkHost g_host;
}  // namespace

bool AppRivalsFrameworkHost::GetChannelState(SRivalsChannelState& out) {
    // The composition root's record when it installed one, else the created one.
    CQBTVSessionState* session = dynamic_cast<CQBTVSessionState*>(IChannelModeHost::Installed());
    // The cast gives null both when no host is installed and when the installed one is of another
    // class; either case leads to the created session.
    if (!session) session = CQBTVSessionState::Instance();
    if (!session) return false;
    // The premium show's channel, or a scheduled one.
    const u32 kind = IQBTVSessionSchedule::Current().IsCurrentPremiumShow() ? u32(CQBTVChannel::KIND_PREMIUM_SHOW)
                                                                              : u32(CQBTVChannel::KIND_SCHEDULED);
    const SScheduledTrack& current = session->GetCurrentTrack();
    const SScheduledTrack& next = session->GetNextTrack();
    out.m_bRivalsChannel = current.m_bIsRivalsMarker != 0;
    out.m_uChannelKind = kind;
    out.m_bGuideShowing = session->GetGuide().IsInGuide();
    out.m_bGuideIdle = session->GetGuide().IsIdle(true);
    const i64 start = next.m_tStart.GetMs();
    // Zero and negative starts both become 0. Without the test a start of -1 ms would turn into a
    // huge unsigned time, far in the future.
    out.m_uNextStartMs = start > 0 ? u64(start) : 0;
    out.m_uNextSongId = next.m_uTrackId;
    out.m_bNextRivals = next.m_bIsRivalsMarker != 0;
    // The next song plays on the same channel.
    out.m_uNextKind = kind;
    return true;
}

bool AppRivalsFrameworkHost::IsMenuUp(u32 player) {
    // The player number selects a pause stack, so it has to be below kStacks before the pause host
    // is asked.
    if (player >= IPauseHost::kStacks) return false;
    const char* menu = IPauseHost::Current().GetCurrentMenu(player);
    // A null name and an empty one both mean that no menu is up.
    return menu && *menu;
}

bool AppRivalsFrameworkHost::GetProgression(u32 user, bool& loaded, u32& superstarLevel) {
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->FindPlayerByUserID(user) : nullptr;
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // On false neither output is written.
    if (!superstar) return false;
    // Statistics that exist but are not ready still return true, with loaded at false, so callers
    // have to look at both.
    loaded = superstar->IsReady();
    superstarLevel = superstar->GetStatus();
    return true;
}

i32 AppRivalsFrameworkHost::GetSessionPlayerCount() {
    const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    const SessionPlayerList* players = mp ? mp->GetSessionPlayers(MultiplayerController::kSessionKey) : nullptr;
    // -1 means that no session list could be found, which keeps it apart from 0, a session without
    // players.
    return players ? i32(players->Count()) : -1;
}

bool AppRivalsFrameworkHost::GetUnlockLevel(u32& level) {
    CGameData* data = CGameData::Get();
    const auto parameter = data ? data->GetParameters().Find(kUnlockLevel) : nullptr;
    // A negative value is refused like a missing or non-integer one, since the cast below would
    // make 4294967295 of -1. The caller's level then stays as it was.
    if (!parameter || !parameter->IsInteger() || parameter->GetInt() < 0) return false;
    level = u32(parameter->GetInt());
    return true;
}

u64 AppRivalsFrameworkHost::NowMs() {
    Clock* clock = Clock::Get();
    CTimeValue now;
    // 0 stands for no usable time: no clock, a failed reading or a negative value.
    if (!clock || !clock->GetTime(now) || now.GetMs() < 0) return 0;
    return u64(now.GetMs());
}

u32 AppRivalsFrameworkHost::Random() { return GameUtils::RandomUInt32(0); }

void AppRivalsFrameworkHost::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    // Asking for the state already held does nothing, so WatchParameters() may call this for every
    // round without subscribing twice. Before the event manager is initialised the flag stays
    // unchanged, and a later call can still subscribe.
    if (!events.IsInitialised() || on == m_bListening) return;
    // Built from the same object and method in both directions, so that Unsubscribe() names the
    // handler that Subscribe() was given.
    const EventDelegate handler(this, &AppRivalsFrameworkHost::OnSessionModel);
    if (on)
        events.Subscribe(CGameponentPlayerSessionModelData::kPublishName, handler);
    else
        events.Unsubscribe(CGameponentPlayerSessionModelData::kPublishName, handler);
    m_bListening = on;
    // Either change forgets the stored list, so one from an earlier listening period is not handed
    // out and GetPlayerList() falls back to the totem.
    m_bPublished = false;
    m_uListed = 0;
}

void AppRivalsFrameworkHost::OnSessionModel(u32, u32 kind, u32, uptr payload) {
    const auto* data = PayloadAs<CGameponentPlayerSessionModelData>(kind, payload);
    // An event without usable data leaves the previous list in force.
    if (!data || !data->m_pPlayers) return;
    const SessionPlayerEntryList& list = *data->m_pPlayers;
    // Keeps the copy within m_aListed: of a list of kMaxPlayers + 2 entries the last two are left
    // out.
    m_uListed = std::min(list.Count(), kMaxPlayers);
    for (u32 i = 0; i < m_uListed; ++i) {
        const PlayerEntry& e = list[i];
        m_aListed[i] = SRivalsListedPlayer();
        m_aListed[i].m_uId = e.m_playerId.m_uId;
        m_aListed[i].m_bZeruzevura = e.m_bZeruzevura != 0;
        m_aListed[i].m_bBuiltIn = e.m_bBuiltIn != 0;
        m_aListed[i].m_iZeruzevuraIndex = e.m_iZeruzevuraIndex;
    }
    // Set for an empty list too. GetPlayerList() then returns 0 and does not turn to the totem.
    m_bPublished = true;
}

// No size is passed, so out has to offer room for kMaxPlayers entries; both branches stop at that
// number.
u32 AppRivalsFrameworkHost::GetPlayerList(SRivalsListedPlayer* out) {
    if (!out) return 0;
    // The list the player session model published last.
    if (m_bPublished) {
        std::copy(m_aListed, m_aListed + m_uListed, out);
        return m_uListed;
    }
    // Before it publishes: the session's players in the real-time totem's
    // order, as the model lists them while connected.
    const RealTimeTotem* totem = MultiplayerRegistry::Feature<RealTimeTotem>();
    if (!totem) return 0;
    u32 n = 0;
    // Entries are written from index 0 without gaps, so n is both the next free slot and the count
    // returned.
    for (RealTimeTotemIterator it = totem->FirstPlayer(); it.IsValid() && n < kMaxPlayers; it.Next()) {
        const PlayerEntry entry = it.GetPlayerEntry();
        out[n] = SRivalsListedPlayer();
        out[n].m_uId = entry.m_playerId.m_uId;
        out[n].m_bZeruzevura = entry.m_bZeruzevura != 0;
        out[n].m_bBuiltIn = entry.m_bBuiltIn != 0;
        out[n].m_iZeruzevuraIndex = entry.m_iZeruzevuraIndex;
        ++n;
    }
    return n;
}

// The zeruzevura gameponent's records are not reachable from here.
u32 AppRivalsFrameworkHost::GetZeruzevuras(SRivalsZeruzevura*) { return 0; }

void AppRivalsFrameworkHost::WatchParameters(CGameponentRivalsFramework* round, bool on) {
    if (!round) return;
    // Removing first serves both directions: a round added twice is still listed once, and with on
    // false this is the whole removal. The list holds plain pointers that OnParametersLoaded()
    // calls, so a round has to be taken out before it is destroyed.
    m_rounds.erase(std::remove(m_rounds.begin(), m_rounds.end(), round), m_rounds.end());
    if (on) m_rounds.push_back(round);
    CGameData* data = CGameData::Get();
    CGameParameters* parameters = data ? &data->GetParameters() : nullptr;
    const CGameParameters::Listener listener(this, &AppRivalsFrameworkHost::OnParametersLoaded);
    // One listener serves all rounds. With two registered, removing the first keeps it and
    // removing the second takes it off.
    if (m_pWatched && (m_rounds.empty() || m_pWatched != parameters)) {
        m_pWatched->RemoveListener(listener);
        m_pWatched = nullptr;
    }
    // Adds the listener for the first round, or again after the parameters object has changed. If
    // there was no game data at that time, the next call with rounds registered makes up for it.
    if (!m_rounds.empty() && parameters && !m_pWatched) {
        m_pWatched = parameters;
        parameters->AddListener(listener);
    }
    // The published list is heard while rounds run.
    if (!m_rounds.empty()) Listen(true);
}

void AppRivalsFrameworkHost::OnParametersLoaded(CGameParameters*) {
    // Works on a copy, because a round may call WatchParameters() from its handler and change
    // m_rounds during the loop.
    const std::vector<CGameponentRivalsFramework*> rounds = m_rounds;
    for (CGameponentRivalsFramework* round : rounds) round->OnGameParametersLoaded();
}

namespace AppRivalsFramework {
void Install() {
    // Listening starts before the hooks know the host, so a list published from then on is already
    // stored when a round first asks. If the event manager is not ready yet, WatchParameters()
    // tries again.
    g_host.Listen(true);
    RivalsFrameworkHooks::SetHost(&g_host);
}
void Uninstall() {
    // Only the host slot depends on who holds it; listening ends in either case, which also
    // discards the stored list.
    if (RivalsFrameworkHooks::GetHost() == &g_host) RivalsFrameworkHooks::SetHost(nullptr);
    g_host.Listen(false);
}
}  // namespace AppRivalsFramework
