/*
 * Keeps a player's rivals match record and arena figures and posts an event when they change. Both
 * classes work alike: Begin subscribes, registers the telemetry items and queries leaderboard
 * rows, an answer or a match event sets the items, and Publish copies the items into a change
 * event under the primary user's online id. The items therefore hold the current values, while the
 * stored rows are only the last answers. Answers are used only between Begin and End, and both End
 * and the destructor release the queries, whose handlers lead back to these objects.
 */
#include "game/rules/score/rivals_stats.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {

EventManager* Events() {
    EventManager& e = EventManager::Instance();
    return e.IsInitialised() ? &e : nullptr;
}

// The primary user's player's online id, or false when there is none to
// name (no primary user, no such player, or the null id).
bool PrimaryOnlineId(u64& out) {
    // The id comes from the primary user's player, which need not be the player the statistics
    // belong to. out is written before it is tested, so only the return value says whether it can
    // be used.
    const u32 primary = StatsPrimaryUser();
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || primary == CPlayerServices::kNoUser) return false;
    CPlayer* p = players->FindPlayerByUserID(primary);
    if (!p) return false;
    out = p->CopyUserID();
    return out != 0 && out != UserID::kInvalid;
}

template <class T>
void PostOption(T& payload) {
    if (EventManager* e = Events()) e->Post(CEventName("EVENT_MULTIPLAYER_OPTION_CHANGED"), SEventArg::Payload(&payload));
}

template <class T>
void RegisterAll(u32 user, const char* session, T& item) {
    item.Register(user, session, {});
}

bool IsRealPlayer(const CPlayer* p) { return p && p->PostsEvents(); }

}  // namespace

// ---------------------------------------------------------------- results

CRivalsResultsStats::CRivalsResultsStats(CPlayer* player) : m_pPlayer(player) {
    // The row query needs both parameters, so the listener comes with the
    // object (the store calls it at once when the parameters are loaded).
    if (CGameData* data = CGameData::Get()) {
        m_bParameterListener = true;
        data->GetParameters().AddListener(CGameParameters::Listener(this, &CRivalsResultsStats::OnParameters));
    }
}

CRivalsResultsStats::~CRivalsResultsStats() {
    if (m_bParameterListener)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CRivalsResultsStats::OnParameters));
    if (EventManager* e = Events())
        e->Unsubscribe("EVENT_RIVALS_RESULTS_READY", EventDelegate(this, &CRivalsResultsStats::OnResultsReady));
    // This object is the query's handler, so a query still in flight has to go before the object
    // does.
    m_query.Release();
}

void CRivalsResultsStats::OnParameters(CGameParameters* parameters) {
    m_iLeaderboardId = StatsUIntParameter(parameters, "Rivals.LeaderboardID");
    m_iRetries = StatsUIntParameter(parameters, "Rivals.LeaderboardRetries");
}

void CRivalsResultsStats::Begin() {
    if (EventManager* e = Events())
        e->Subscribe("EVENT_RIVALS_RESULTS_READY", EventDelegate(this, &CRivalsResultsStats::OnResultsReady));
    const u32 user = m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser;
    m_wins.Register(user, kSession, 0);
    m_losses.Register(user, kSession, 0);
    m_draws.Register(user, kSession, 0);
    m_total.Register(user, kSession, 0);
    QueryRow();
    m_bActive = true;
}

void CRivalsResultsStats::End() {
    // A second End, or one without a Begin, does nothing, so CPlayerStatistics::End calls it
    // without asking first.
    if (!m_pPlayer || !m_bActive) return;
    m_query.Release();
    const u32 user = m_pPlayer->GetUserID();
    m_wins.Unregister(user, kSession);
    m_losses.Unregister(user, kSession);
    m_draws.Unregister(user, kSession);
    m_total.Unregister(user, kSession);
    if (EventManager* e = Events())
        e->Unsubscribe("EVENT_RIVALS_RESULTS_READY", EventDelegate(this, &CRivalsResultsStats::OnResultsReady));
    m_bActive = false;
}

void CRivalsResultsStats::QueryRow() {
    // A leaderboard id of -1 (parameters missing) makes no query.
    if (!IsRealPlayer(m_pPlayer) || m_iLeaderboardId == -1) return;
    SLeaderboardQuery q;
    q.m_aiFields[1] = 2;
    q.m_aiFields[2] = 2;
    // The id goes in twice, here in place of the field's default of 100 and in m_iLeaderboardId
    // below, so change both together. Fields 0 and 3 keep their -1.
    q.m_aiFields[4] = m_iLeaderboardId;
    q.m_uUser = m_pPlayer->GetUserID();
    q.m_iLeaderboardId = m_iLeaderboardId;
    q.m_iRetries = m_iRetries;
    q.m_szRetryKey = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_CONNECTION_TRYAGAIN";
    m_query.Query(ILeaderboardAdapter::kRivalsResults, q, this);
}

void CRivalsResultsStats::OnLeaderboardAnswer(i32, i32 status, i32, CLeaderboardRowBuffer* row) {
    // Cleared before any return, because the query is over even when its answer is a failure. The
    // row is read into a local, so one that ends too early leaves the last good row and the items
    // alone.
    m_query.m_iPending = -1;
    if (!m_bActive || status != 1 || !row) return;
    CLeaderboardRowC r;
    if (!r.Read(*row)) return;
    m_row = r;
    m_query.m_bReceived = true;
    m_wins.Set(r.m_uWins);
    m_losses.Set(r.m_uLosses);
    m_draws.Set(r.m_uDraws);
    m_total.Set(r.m_uTotal);
    Publish();
}

void CRivalsResultsStats::OnResultsReady(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataRivalsResultsReady>(kind, value);
    if (!e) return;
    // Counts the finished match without asking the leaderboard again: 1 is a win, 2 a loss, 3 a
    // draw, and each also raises the total. From 4 wins, 2 losses, 1 draw and a total of 7, a
    // value of 1 gives 5, 2, 1 and 8. Until the record is ready there is no base to count from, so
    // nothing is raised, and Publish below posts nothing either.
    if (IsReady()) {
        auto bump = [](TScoreTelemetryItem<u32>& item) { item.Set(item.Get() + 1); };
        switch (e->m_uValue) {
            case 1: bump(m_wins); bump(m_total); break;
            case 2: bump(m_losses); bump(m_total); break;
            case 3: bump(m_draws); bump(m_total); break;
            default: break;
        }
    }
    Publish();
}

// Writes the four counts only; the id, name and rank in the row stay as the caller left them. On
// false the row is not touched.
bool CRivalsResultsStats::FillRow(CLeaderboardRowC& row) const {
    if (!IsReady()) return false;
    row.m_uWins = m_wins.Get();
    row.m_uLosses = m_losses.Get();
    row.m_uDraws = m_draws.Get();
    row.m_uTotal = m_total.Get();
    return true;
}

void CRivalsResultsStats::Publish() {
    CLeaderboardRowC row;
    u64 id = 0;
    if (!FillRow(row) || !PrimaryOnlineId(id)) return;
    CEventDataRivalStatsChange e;
    e.m_uOnlinePlayerID = id;
    e.Wins = row.m_uWins;
    e.Losses = row.m_uLosses;
    e.Draws = row.m_uDraws;
    e.Total = row.m_uTotal;
    PostOption(e);
}

// ------------------------------------------------------------------ arena

CRivalsArenaStats::CRivalsArenaStats(CPlayer* player) : m_pPlayer(player) {
    // Two queries can be in flight at once, so each has its own handler object, and the season
    // mark tells their answers apart.
    m_seasonAnswer.owner = m_lifetimeAnswer.owner = this;
    m_seasonAnswer.season = true;
}

CRivalsArenaStats::~CRivalsArenaStats() {
    End();
    // End leaves early when inactive or without a player, so the queries are released here as
    // well; after a full End this is a second Release.
    m_seasonQuery.Release();
    m_lifetimeQuery.Release();
}

// The one list of items that Begin registers and End unregisters. An item added to the class has
// to be added here too, or neither of them reaches it. The items differ in value type, so the
// callers pass generic lambdas.
template <class F>
void CRivalsArenaStats::ForEachItem(F&& f) {
    f(m_rank);
    f(m_peakRank);
    f(m_tokenTotal);
    f(m_winStreak);
    f(m_completionStreak);
    f(m_seasonRank);
    f(m_lifetimeWins);
    f(m_lifetimePercentage);
    f(m_lifetimeBestStreak);
    f(m_lifetimeMatches);
    f(m_tokensAwarded);
    f(m_previousRank);
    f(m_previousTokenTotal);
    f(m_previousTokensAwarded);
}

void CRivalsArenaStats::OnParameters(CGameParameters* parameters) {
    m_iLifetimeId = StatsUIntParameter(parameters, "Rivals.LifetimeLeaderboardID");
    m_iRetries = StatsUIntParameter(parameters, "Rivals.LeaderboardRetries");
}

void CRivalsArenaStats::Begin() {
    if (EventManager* e = Events()) {
        e->Subscribe("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", EventDelegate(this, &CRivalsArenaStats::OnSeasonChanged));
        e->Subscribe("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT",
                     EventDelegate(this, &CRivalsArenaStats::OnMatchResult));
    }
    if (CGameData* data = CGameData::Get()) {
        m_bParameterListener = true;
        data->GetParameters().AddListener(CGameParameters::Listener(this, &CRivalsArenaStats::OnParameters));
    }
    const u32 user = m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser;
    ForEachItem([&](auto& item) { RegisterAll(user, kSession, item); });
    // Set before the queries go out, because both answer handlers drop a row while this is false.
    m_bActive = true;
    QueryRows();
}

void CRivalsArenaStats::End() {
    if (!m_pPlayer || !m_bActive) return;
    m_seasonQuery.Release();
    m_lifetimeQuery.Release();
    const u32 user = m_pPlayer->GetUserID();
    ForEachItem([&](auto& item) { item.Unregister(user, kSession); });
    if (m_bParameterListener)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CRivalsArenaStats::OnParameters));
    m_bParameterListener = false;
    if (EventManager* e = Events()) {
        e->Unsubscribe("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED",
                       EventDelegate(this, &CRivalsArenaStats::OnSeasonChanged));
        e->Unsubscribe("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT",
                       EventDelegate(this, &CRivalsArenaStats::OnMatchResult));
    }
    m_bActive = false;
}

void CRivalsArenaStats::QueryRows() {
    const u32 user = m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser;
    // Without a season only the lifetime row is asked for. Each query starts from fresh defaults,
    // so nothing of the season's carries over.
    if (m_season.m_iSeasonId != -1) {
        SLeaderboardQuery q;
        q.m_uUser = user;
        q.m_aiFields[1] = 2;
        q.m_aiFields[2] = 2;
        q.m_aiFields[4] = m_season.m_iSeasonId;
        q.m_iLeaderboardId = m_season.m_iSeasonId;
        q.m_iRetries = m_iRetries;
        q.m_szRetryKey = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_SEASON_CONNECTION_TRYAGAIN";
        m_seasonQuery.Query(ILeaderboardAdapter::kRivalsSeason, q, &m_seasonAnswer);
    }
    SLeaderboardQuery q;
    q.m_uUser = user;
    q.m_aiFields[1] = 2;
    q.m_aiFields[2] = 2;
    q.m_aiFields[4] = m_iLifetimeId;
    q.m_iLeaderboardId = m_iLifetimeId;
    q.m_iRetries = m_iRetries;
    q.m_szRetryKey = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_LIFETIME_CONNECTION_TRYAGAIN";
    m_lifetimeQuery.Query(ILeaderboardAdapter::kRivalsLifetime, q, &m_lifetimeAnswer);
}

void CRivalsArenaStats::OnSeasonAnswer(i32 status, CLeaderboardRowBuffer* row) {
    m_seasonQuery.m_iPending = -1;
    if (!m_bActive || status != 1 || !row) return;
    CLeaderboardRowD r;
    if (!r.Read(*row)) return;
    m_seasonRow = r;
    m_seasonQuery.m_bReceived = true;
    m_rank.Set(r.m_uRivalRank);
    m_peakRank.Set(r.m_uPeakRivalRank);
    m_tokenTotal.Set(r.m_uTokenTotal);
    m_winStreak.Set(r.m_uWinStreak);
    m_completionStreak.Set(r.m_uCompletionStreak);
    m_seasonRank.Set(r.m_iValue);
    Publish();
}

void CRivalsArenaStats::OnLifetimeAnswer(i32 status, CLeaderboardRowBuffer* row) {
    m_lifetimeQuery.m_iPending = -1;
    if (!m_bActive || status != 1 || !row) return;
    CLeaderboardRowB r;
    if (!r.Read(*row)) return;
    m_lifetimeRow = r;
    m_lifetimeQuery.m_bReceived = true;
    m_lifetimeWins.Set(r.m_uWinTotal);
    m_lifetimePercentage.Set(r.m_fWinPercentage);
    m_lifetimeBestStreak.Set(r.m_uBestWinStreak);
    m_lifetimeMatches.Set(r.m_uMatchTotal);
    Publish();
}

void CRivalsArenaStats::OnMatchResult(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CRewardsProcessEventData_RivalsArenaMatchResult>(kind, value);
    if (!e || !m_bActive) return;
    // The old values are saved before they are overwritten: at rank 12 with 300 tokens, a result
    // of 13 and 350 leaves 12 and 300 as the previous pair. The received marks are not touched, so
    // FillRecord still holds back the figures of a row that has not arrived.
    m_previousRank.Set(m_rank.Get());
    m_previousTokenTotal.Set(m_tokenTotal.Get());
    m_previousTokensAwarded.Set(m_tokensAwarded.Get());
    m_rank.Set(e->RivalRank);
    m_peakRank.Set(e->PeakRivalRank);
    m_tokenTotal.Set(e->TokenTotal);
    m_winStreak.Set(e->WinStreak);
    m_completionStreak.Set(e->CompletionStreak);
    m_seasonRank.Set(i64(e->PlayerLBRank));
    m_lifetimeWins.Set(e->WinTotal);
    m_lifetimePercentage.Set(e->WinPercentage);
    m_lifetimeBestStreak.Set(e->LargestWinStreak);
    m_lifetimeMatches.Set(e->MatchesPlayed);
    m_tokensAwarded.Set(e->TokensAwarded);
    Publish();
}

void CRivalsArenaStats::CopySeason(const CSeasonData* source) {
    // A null source stands for a default-built season, which overwrites the one held.
    static const CSeasonData kEmpty;
    const CSeasonData& s = source ? *source : kEmpty;
    if (&s == &m_season) return;
    m_season.m_uFirstWord = s.m_uFirstWord;
    m_season.m_szFirstName = s.m_szFirstName;
    m_season.m_szSecondName = s.m_szSecondName;
    m_season.m_iSeasonId = s.m_iSeasonId;
    m_season.m_iStartTimeMs = s.m_iStartTimeMs;
    m_season.m_iEndTimeMs = s.m_iEndTimeMs;
    for (u32 i = 0; i < sizeof(s.m_auSeasonValues); ++i) m_season.m_auSeasonValues[i] = s.m_auSeasonValues[i];
    m_season.m_tContent = s.m_tContent;
}

void CRivalsArenaStats::OnSeasonChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CSeasonData>(kind, value);
    CopySeason(e);
    // The held season is already replaced here, even by an empty one; only a real id leads to new
    // queries. The old queries are released first, so a late row of the last season is not taken
    // for the new one.
    if (!e || m_season.m_iSeasonId == -1) return;
    m_lifetimeQuery.Release();
    m_seasonQuery.Release();
    QueryRows();
}

bool CRivalsArenaStats::IsReady() const {
    // With no season there is no season row to wait for, so the lifetime row alone is enough.
    return (m_season.m_iSeasonId == -1 || m_seasonQuery.m_bReceived) && m_lifetimeQuery.m_bReceived && m_bActive;
}

bool CRivalsArenaStats::FillRecord(SRivalsArenaRecord& r) const {
    if (!m_bActive) return false;
    // Each part is filled only once its row has arrived; until then the caller's values stay. The
    // match total is written with either part.
    if (m_seasonQuery.m_bReceived) {
        r.season.m_uRivalRank = u8(m_rank.Get());
        r.season.m_uPeakRivalRank = u8(m_peakRank.Get());
        r.season.m_uTokenTotal = m_tokenTotal.Get();
        r.season.m_uWinStreak = m_winStreak.Get();
        r.season.m_uCompletionStreak = m_completionStreak.Get();
        r.lifetime.m_uMatchTotal = m_lifetimeMatches.Get();
        r.season.m_iValue = m_seasonRank.Get();
    }
    if (m_lifetimeQuery.m_bReceived) {
        r.lifetime.m_uWinTotal = m_lifetimeWins.Get();
        r.lifetime.m_fWinPercentage = m_lifetimePercentage.Get();
        r.lifetime.m_uBestWinStreak = m_lifetimeBestStreak.Get();
        r.lifetime.m_uMatchTotal = m_lifetimeMatches.Get();
    }
    r.tokensAwarded = m_tokensAwarded.Get();
    r.previousRivalRank = m_previousRank.Get();
    r.previousTokenTotal = m_previousTokenTotal.Get();
    r.previousTokensAwarded = m_previousTokensAwarded.Get();
    // Stricter than IsReady: with no season and no season row received this is false, even when
    // IsReady is true.
    return m_seasonQuery.m_bReceived && m_lifetimeQuery.m_bReceived;
}

void CRivalsArenaStats::Publish() {
    SRivalsArenaRecord r;
    u64 id = 0;
    if (!m_bActive || !PrimaryOnlineId(id)) return;
    // The result is not tested, so an event goes out after the first of the two answers. If the
    // lifetime row comes first with 40 wins, the event carries 40 while the season figures are
    // still the record's defaults.
    FillRecord(r);
    CEventDataRivalArenaStatsChange e;
    e.m_uOnlinePlayerID = id;
    e.RivalRank = r.season.m_uRivalRank;
    e.TokenTotal = r.season.m_uTokenTotal;
    e.WinStreak = r.season.m_uWinStreak;
    e.CompletionStreak = r.season.m_uCompletionStreak;
    e.LifetimeTotalWins = r.lifetime.m_uWinTotal;
    e.LifetimeWinPercentage = r.lifetime.m_fWinPercentage;
    e.LifetimeBestWinsStreak = r.lifetime.m_uBestWinStreak;
    PostOption(e);
}
