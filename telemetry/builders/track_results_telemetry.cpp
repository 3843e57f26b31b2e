#include "telemetry/builders/track_results_telemetry.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 kNoValue = 0xFFFFFFFFu;

}  // namespace

// The player's statistics, and with them this recorder, are made while
// the player itself is still being built: its components (the remote flag
// among them) are read only once it is in use.
TrackResultsTelemetry::TrackResultsTelemetry(CPlayer* player) : m_pPlayer(player) {
    if (m_pPlayer) Subscribe(true);
}

TrackResultsTelemetry::~TrackResultsTelemetry() {
    if (m_pPlayer) Subscribe(false);
    // Nothing the adapter holds may call back into a recorder that is gone.
    if (CQBTVLeaderboardAdapter* adapter = Adapter()) {
        adapter->CancelQuery(m_iRankQuery);
        adapter->CancelQuery(m_iStaleRankQuery);
    }
}

CQBTVLeaderboardAdapter* TrackResultsTelemetry::Adapter() {
    CGameData* game = CGameData::Get();
    CPersistentGameData* block = game ? game->GetGameDataBlock() : nullptr;
    return block ? &block->GetQBTVLeaderboardAdapter() : nullptr;
}

bool TrackResultsTelemetry::IsEnabled() const { return m_pPlayer && m_pPlayer->IsLocal(); }

void TrackResultsTelemetry::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    using T = TrackResultsTelemetry;
    static const TEventHandlerRow<T> kRows[] = {
        {"EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &T::OnCoinsUpdate},
        {"EVENT_REWARD_NOTIFICATION_XP_UPDATE", &T::OnXpUpdate},
        {"EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", &T::OnSongGoalAchieved},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &T::OnRulesetPublished},
        {"EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &T::OnProductAcquired},
        {"EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", &T::OnSessionIdReceived},
    };
    if (on) {
        SubscribeRows(events, this, kRows, true);
    } else {
        // In reverse order.
        for (size_t i = std::size(kRows); i-- > 0;)
            events.Unsubscribe(kRows[i].name, EventDelegate(this, kRows[i].handler));
    }
}

bool TrackResultsTelemetry::IsCurrentUser() const {
    return m_pPlayer && m_pPlayer->GetUserID() == CPlayerServices::Get().GetPrimaryUser();
}

void TrackResultsTelemetry::Begin() {
    if (!IsEnabled() || m_bBound || m_pPlayer->GetPlayerIndex() != 0) return;
    m_uCoins = 0;
    m_iRank = -1;
    m_bRankQueryStarted = false;
    const auto* id = m_pPlayer->Find<CPlayerDataUserID>();
    if (!id) return;  // no user to record for
    const u32 user = id->m_uHomeUser;
    const CFixedString<32> session(kSession);
    const CFixedString<8> instance("");
    TelemetrySession::PostForUser(0, user, session, instance, true);
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, user, session, instance);
    const char* group = TelemetrySessionContext::GetId(context);

    m_name.Publish("TELEMETRY_TRACK_RESULTS", group, CFixedString<32>("TrackResults"));
    m_coinsWon.Publish("TELEMETRY_COINS_WON", group, m_uCoins);
    m_finishPosition.Publish("TELEMETRY_FINISH_POSITION", group, -1);
    m_globalRank.Publish("TELEMETRY_GLOBAL_RANK", group, u32(m_iRank));
    m_endLevel.Publish("TELEMETRY_END_LEVEL", group, kNoValue);
    m_xpWon.Publish("TELEMETRY_XP_WON", group, kNoValue);
    m_xpTotal.Publish("TELEMETRY_XP_TOTAL", group, kNoValue);
    m_prizeWon.Publish("TELEMETRY_PRIZE_WON", group, CFixedString<256>("NotSet"));
    m_rewardSession.Publish("TELEMETRY_RESULTS_REWARD_SESSION_ID", group, m_uRewardSessionId);
    m_songGoals.Register("TELEMETRY_SONG_GOAL", group);
    for (u32 i = 0; i < CEventDataSongGoalAchieved::kMaxGoals; ++i) m_songGoals.SetAt(i, 0);

    m_bBound = true;
    TelemetrySessionContext::Release(context);
}

void TrackResultsTelemetry::End() {
    if (!m_bBound) return;
    m_name.Unregister();
    m_rewardSession.Unregister();
    m_coinsWon.Unregister();
    m_finishPosition.Unregister();
    m_globalRank.Unregister();
    m_songGoals.Unregister();
    m_endLevel.Unregister();
    m_xpWon.Unregister();
    m_xpTotal.Unregister();
    m_prizeWon.Unregister();
    TelemetrySession::PostForUser(1, m_pPlayer->GetUserID(), CFixedString<32>(kSession), CFixedString<8>(""), true);
    m_bBound = false;
    if (m_iRankQuery != -1) {
        // A query still waiting is dropped; one already running is left to
        // finish, and its answer is then passed over.
        CQBTVLeaderboardAdapter* adapter = Adapter();
        if (adapter && adapter->GetCurrentQueryId() == m_iRankQuery)
            m_iStaleRankQuery = m_iRankQuery;
        else if (adapter)
            adapter->CancelQueuedQuery(m_iRankQuery);
        m_iRankQuery = -1;
    }
}

void TrackResultsTelemetry::Post() {
    if (!IsEnabled() || !m_bBound || m_uRewardSessionId == 0) return;
    SetIfRegistered(m_rewardSession, m_uRewardSessionId);
    SetIfRegistered(m_globalRank, u32(m_iRank));
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
    m_uRewardSessionId = 0;
}

void TrackResultsTelemetry::Update(f32) {
    if (!m_bBound || m_bRankQueryStarted) return;
    const SScheduledTrack* track = IChannelModeHost::Current().GetCurrentScheduledTrack();
    if (!track || track->m_iLeaderboardId == -1 || track->m_ePlayable != SScheduledTrack::PLAYABLE_YES) return;
    CQBTVLeaderboardAdapter* adapter = Adapter();
    if (!adapter) return;
    // The adapter's read and write first take what their requests came to;
    // the rank is asked only while neither has one outstanding.
    adapter->RefreshResults();
    if (adapter->GetQueryResult().m_uState != CRequestResultState::kNone ||
        adapter->GetWriteResult().m_uState != CRequestResultState::kNone)
        return;
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (user == CPlayerServices::kNoUser) return;
    CQBTVLeaderboardAdapter::Query query;
    query.m_iKind = ELeaderboardQueryKind_LocalUsers;
    query.m_iLeaderboardId = track->m_iLeaderboardId;
    query.AddLocalUser(user);
    query.m_delegate =
        CQBTVLeaderboardAdapter::QueryDelegate(this, &TrackResultsTelemetry::OnRankQueryResult);
    // A refusal is answered at once, while the id is still -1: passed over.
    m_iRankQuery = adapter->AddQuery(query, kRankQueryPriority);
    m_bRankQueryStarted = true;
}

void TrackResultsTelemetry::OnRankQueryResult(u32 status, const CQBTVLeaderboardAdapter::Rows& rows) {
    // The adapter runs one read at a time and the rank waits for any read
    // outstanding: an answer while this song has no query of its own is a
    // query left running by the song before.
    m_iStaleRankQuery = -1;
    if (m_iRankQuery == -1) return;
    if (status == 1)
        for (u32 i = 0; i < rows.Count(); ++i) m_iRank = i32(rows[i].m_uRank);
    m_iRankQuery = -1;
}

void TrackResultsTelemetry::OnCoinsUpdate(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    const auto* coins = PayloadAs<CRewardsProcessEventData_Coins>(kind, value);
    const u32 amount = coins ? coins->AmountIssued : 0;
    if (amount == m_uCoins) return;
    m_uCoins = amount;
    if (m_bBound && IsCurrentUser()) SetIfRegistered(m_coinsWon, amount);
}

void TrackResultsTelemetry::OnXpUpdate(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    if (!m_bBound || !IsCurrentUser()) return;
    const auto* xp = PayloadAs<CRewardsProcessEventData_XP>(kind, value);
    if (!xp) return;
    SetIfRegistered(m_endLevel, xp->Level);
    SetIfRegistered(m_xpTotal, u32(xp->XPTotal));
    SetIfRegistered(m_xpWon, u32(xp->XPIncrement));
}

void TrackResultsTelemetry::OnSongGoalAchieved(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    if (!m_bBound) return;
    const auto* goals = PayloadAs<CEventDataSongGoalAchieved>(kind, value);
    if (!goals) return;
    // The notification reader keeps each goal number less one: the list
    // carries them as the service sent them.
    const u32 n = std::min(goals->m_uNewGoalCount, CEventDataSongGoalAchieved::kMaxGoals);
    for (u32 i = 0; i < n; ++i) m_songGoals.SetAt(i, i32(goals->m_auNewGoals[i] + 1));
}

void TrackResultsTelemetry::OnRulesetPublished(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    const auto* data = PayloadAs<CRulesetGameponentData>(kind, value);
    if (!data || !m_pPlayer) return;
    const u64 user = m_pPlayer->CopyUserID();
    const PlayerEntryList& standings = data->m_standings;
    const u32 n = std::min(standings.m_uCount, PlayerEntryList::kCapacity);
    for (u32 i = 0; i < n; ++i) {
        if (standings.m_aEntries[i].m_userId.m_uId != user) continue;
        if (m_bBound && m_finishPosition.Get() != i32(i)) SetIfRegistered(m_finishPosition, i32(i));
        return;
    }
}

void TrackResultsTelemetry::OnProductAcquired(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    if (!m_bBound || !m_pPlayer || m_pPlayer->GetPlayerIndex() != 0) return;
    const auto* items = PayloadAs<CRewardsProcessEventData_Items>(kind, value);
    if (!items) return;
    CFixedString<kPrizeBuffer + 1> text("Prize IDs: ");
    const u32 n = std::min(items->ItemCount, CRewardsProcessEventData_Items::kMaxItems);
    for (u32 i = 0; i < n; ++i) {
        char piece[16];
        const int len = std::snprintf(piece, sizeof piece, "%u, ", unsigned(u32(items->Items[i].ItemId)));
        if (len < 0 || text.Length() + u32(len) > kPrizeBuffer) break;
        text.Append(piece);
    }
    CFixedString<256> shown;
    shown.Assign(text.c_str(), std::min<u32>(text.Length(), 255));
    SetIfRegistered(m_prizeWon, shown);
}

void TrackResultsTelemetry::OnSessionIdReceived(u32, u32 kind, u32, uptr value) {
    if (!IsEnabled()) return;  // a remote player's results are not this device's
    if (const auto* s = PayloadAs<CRewardsProcessEventData_SessionID>(kind, value)) m_uRewardSessionId = s->SessionId;
}
