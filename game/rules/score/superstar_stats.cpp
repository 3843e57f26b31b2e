/*
 * Keeps a player's level, XP and progress figures current from two sources: a leaderboard row and
 * the XP notifications that follow. Begin registers the telemetry items for the primary user,
 * queries the row and subscribes to events. The answer enters at OnLeaderboardAnswer and passes
 * through Ready to the bound delegate, which for Begin's query is OnRowReady, where the items get
 * their starting values. After that OnXpUpdate moves the same items, and LevelUp announces a rise.
 * End undoes Begin with the user id kept in m_uUser, so calls to the two come in pairs.
 */
#include "game/rules/score/superstar_stats.h"

#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {

// Null while the event manager is not initialised. Callers test the result and skip their posting
// or subscribing, so nothing here reaches a manager that is not ready.
EventManager* Events() {
    EventManager& e = EventManager::Instance();
    return e.IsInitialised() ? &e : nullptr;
}

void PostEmpty(const char* name) {
    if (EventManager* e = Events()) e->Post(CEventName(name), SEventArg{});
}

void PostLevelEvents() {
    PostEmpty("EVENT_PLAYER_SUPERSTAR_LEVEL_UP");
    CMenuEnteredEventData menu;
    if (EventManager* e = Events()) e->Post(CEventName("EVENT_QBTV_LEVELED_UP"), SEventArg::Payload(&menu));
}

// Levels count from 1 here: a reported 0 becomes 1, and other values pass unchanged.
u32 AtLeastOne(u32 level) { return level ? level : 1u; }

}  // namespace

// The result is signed so that -1 can stand for "no value": null parameters, a missing name,
// another type and a negative number all end there.
i32 StatsUIntParameter(const CGameParameters* parameters, const char* name) {
    if (!parameters) return -1;
    const auto p = parameters->Find(name);
    // Type code 1 is the unsigned kind; a signed parameter (code 4) of the
    // same name is not a boundary or an id.
    if (!p || p->GetType() != CGameParameter::kInt || p->GetInt() < 0) return -1;
    return p->GetInt();
}

u32 StatsPrimaryUser() { return CPlayerServices::Get().GetPrimaryUser(); }

CSuperstarStats::CSuperstarStats(CPlayer* player) : m_pPlayer(player) {
    if (EventManager* e = Events())
        e->Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CSuperstarStats::OnSongBegin));
}

CSuperstarStats::~CSuperstarStats() {
    if (EventManager* e = Events()) {
        e->Unsubscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CSuperstarStats::OnSongBegin));
        // End clears this flag, so the three handlers are removed here when the object dies
        // between Begin and End. The song subscription dates from the constructor and is removed
        // either way.
        if (m_bEventsSubscribed) {
            e->Unsubscribe("EVENT_PLAYER_SKILL_RATING_CHANGED", EventDelegate(this, &CSuperstarStats::OnSkillChanged));
            e->Unsubscribe("EVENT_PLAYER_SUPERSTAR_STATS_READY", EventDelegate(this, &CSuperstarStats::OnStatsReady));
            e->Unsubscribe("EVENT_REWARD_NOTIFICATION_XP_UPDATE", EventDelegate(this, &CSuperstarStats::OnXpUpdate));
        }
    }
    if (m_bTierListener)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CSuperstarStats::OnTierParameters));
    m_query.Release();
}

bool CSuperstarStats::IsPrimaryUser() const { return m_pPlayer && m_pPlayer->GetUserID() == StatsPrimaryUser(); }

// The items hold different value types (i32, i64, f32), so they cannot share one array and the
// callable must be generic. Begin and End both walk this list: an item added to the class but not
// here would be neither registered nor unregistered.
template <class T>
void CSuperstarStats::ForEachItem(T&& f) {
    f(m_status);
    f(m_statusAtStart);
    f(m_statusDelta);
    f(m_xp);
    f(m_xpAtStart);
    f(m_xpDelta);
    f(m_xpTotal);
    f(m_xpNext);
    f(m_xpCurrent);
    f(m_percentAtStart);
    f(m_percent);
    f(m_previousPercent);
    f(m_maxTier);
    f(m_skill);
}

void CSuperstarStats::Begin() {
    // Kept for the whole run, because End must unregister under the same id that was registered
    // here.
    m_uUser = m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser;
    // For a user who is not primary the row is still queried and the events are still subscribed,
    // but no item is registered and OnRowReady returns at once.
    if (IsPrimaryUser() && !m_bRegistered) {
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->OpenSession(m_uUser, kSession);
        // The session is opened before its items join it, and End goes the other way round.
        // Passing the item's own value means registration starts from what it already holds, not
        // from zero.
        ForEachItem([&](auto& item) { item.Register(m_uUser, kSession, item.Get()); });
        m_bRegistered = true;
    }
    if (CGameData* data = CGameData::Get()) {
        m_bTierListener = true;
        data->GetParameters().AddListener(CGameParameters::Listener(this, &CSuperstarStats::OnTierParameters));
    }
    QueryRow(m_uUser, ReadyDelegate(this, &CSuperstarStats::OnRowReady));
    if (EventManager* e = Events(); e && !m_bEventsSubscribed) {
        e->Subscribe("EVENT_REWARD_NOTIFICATION_XP_UPDATE", EventDelegate(this, &CSuperstarStats::OnXpUpdate));
        e->Subscribe("EVENT_PLAYER_SUPERSTAR_STATS_READY", EventDelegate(this, &CSuperstarStats::OnStatsReady));
        e->Subscribe("EVENT_PLAYER_SKILL_RATING_CHANGED", EventDelegate(this, &CSuperstarStats::OnSkillChanged));
        m_bEventsSubscribed = true;
    }
}

void CSuperstarStats::End() {
    m_query.Release();
    // QueryRow keeps an earlier delegate when it is given an empty one, so the delegate is dropped
    // here to keep it from being called for a later query.
    m_ready = ReadyDelegate();
    m_iPending = -1;
    if (EventManager* e = Events()) {
        e->Unsubscribe("EVENT_PLAYER_SKILL_RATING_CHANGED", EventDelegate(this, &CSuperstarStats::OnSkillChanged));
        e->Unsubscribe("EVENT_PLAYER_SUPERSTAR_STATS_READY", EventDelegate(this, &CSuperstarStats::OnStatsReady));
        e->Unsubscribe("EVENT_REWARD_NOTIFICATION_XP_UPDATE", EventDelegate(this, &CSuperstarStats::OnXpUpdate));
    }
    m_bEventsSubscribed = false;
    // Registered only as the primary user, under the user kept at Begin: the
    // session closes even when another user has become primary since, or it
    // would stay open and this object registered for good.
    if (m_bRegistered) {
        ForEachItem([&](auto& item) { item.Unregister(m_uUser, kSession); });
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(m_uUser, kSession);
        m_bRegistered = false;
        m_bStatsReadySeen = false;
    }
    if (m_bTierListener)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CSuperstarStats::OnTierParameters));
    m_bTierListener = false;
    m_bLevelReceived = false;
}

void CSuperstarStats::QueryRow(u32 user, const ReadyDelegate& delegate) {
    // Arms Ready again: the first successful answer after this calls the delegate and posts the
    // event, and further ones just refresh the stored figures.
    m_bReady = false;
    SLeaderboardQuery q;  // {-1, 1, 2, -1, 100}: the superstar leaderboard
    q.m_uUser = user;
    q.m_uUserFollow = 1;
    q.m_iLeaderboardId = kLeaderboardId;
    // Without adapters (no leaderboard service) no query is made.
    m_iPending = m_query.Query(ILeaderboardAdapter::kSuperstar, q, this);
    // An empty delegate leaves the previous one bound, and that one then receives this query's
    // answer.
    if (delegate.IsBound()) m_ready = delegate;
}

void CSuperstarStats::OnLeaderboardAnswer(i32, i32 status, i32 errorCode, CLeaderboardRowBuffer* row) {
    // Status 1 is the success case. A null or unreadable row keeps the last m_row, and Ready still
    // runs with it. Any other status reports an error and leaves m_bReady false.
    if (status == 1) {
        if (row) {
            CLeaderboardRowA r;
            if (r.Read(*row)) m_row = r;
        }
        Ready();
    } else {
        ShowLeaderboardError(errorCode);
    }
    m_iPending = -1;
    m_query.m_iPending = -1;
}

// The figures at the top are refreshed for each successful answer, while the delegate and the
// event run once per QueryRow.
void CSuperstarStats::Ready() {
    m_uXpAtReady = u32(m_row.m_uXpTotal);
    m_uLevelAtReady = m_row.GetLevel();
    if (m_bReady) return;
    // The delegate runs before the event is posted, so OnRowReady has already filled the items
    // when the ready event goes out.
    if (m_ready.IsBound()) m_ready(u32(m_row.m_uXpTotal), m_row.GetLevel(), i32(m_row.GetPercent()));
    PostEmpty("EVENT_PLAYER_SUPERSTAR_STATS_READY");
    m_bReady = true;
}

// Sets the current and the at-start items to the same values, so a gain measured from the start
// begins at zero. The level events are posted even when the level has not changed since the last
// row.
void CSuperstarStats::OnRowReady(u32 xpTotal, u32 level, i32 percent) {
    if (!m_bRegistered) return;
    const u32 l = AtLeastOne(level);
    m_xpTotal.Set(i32(xpTotal));
    m_status.Set(i32(l));
    m_percent.Set(f32(percent));
    m_statusAtStart.Set(i32(l));
    m_xpAtStart.Set(i32(xpTotal));
    m_bLevelReceived = true;
    PostLevelEvents();
}

void CSuperstarStats::LevelUp(u32 level) {
    m_status.Set(i32(AtLeastOne(level)));
    PostLevelEvents();
}

// Code 0 is treated as a permission error and shown only if the query's adapter has its permission
// flag set; other codes are shown as connection errors without that condition.
void CSuperstarStats::ShowLeaderboardError(i32 code) {
    CEventDataOnlineError e;
    const bool permission = code == 0;
    if (permission && !(m_query.m_pAdapter && m_query.m_pAdapter->HasPermissionFlag())) return;
    e.m_iSource = permission ? 8 : 6;
    e.m_iCode = 0;
    e.m_iValueC = 3;
    e.m_iValueD = 2;
    // The first text is the dialog's title, the second its option.
    e.m_szOptionKey = permission ? "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR"
                                 : "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR";
    e.m_szDescriptionKey = permission ? "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN"
                                      : "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN";
    if (EventManager* events = Events()) events->Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, 5));
}

u32 CSuperstarStats::GetPercentToLevel() const {
    const f32 p = m_percent.Get();
    // Checked before the cast, since converting a negative float to an unsigned integer is
    // undefined in C++.
    if (p <= 0.0f) return 0;
    return p >= 100.0f ? 100u : u32(p);
}

// Takes the values at the start of a stage song as the baseline for what the song changes. The
// percentage is stored whole: 73.9 becomes 73. This handler lives as long as the object, so the
// registered test filters out songs outside Begin and End.
void CSuperstarStats::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!m_bRegistered || !e || !e->m_bStageSong) return;
    m_statusAtStart.Set(m_status.Get());
    m_xpAtStart.Set(m_xp.Get());
    m_percentAtStart.Set(i32(GetPercentToLevel()));
}

void CSuperstarStats::OnXpUpdate(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CRewardsProcessEventData_XP>(kind, value);
    if (!e) return;
    const u32 level = AtLeastOne(e->Level);
    // The notification carries fractions and the items hold percentages: 0.25 becomes 25. Without
    // the matching Have flag the item below keeps its old value.
    const f32 after = e->HavePercentAfterEvent ? e->PercentAfterEvent * 100.0f : 0.0f;
    const f32 before = e->HavePercentBeforeEvent ? e->PercentBeforeEvent * 100.0f : 0.0f;
    // Read before LevelUp can change the status, so the comparison below is between the old level
    // and the new one.
    const u32 old = u32(m_status.Get());
    m_xpNext.Set(i32(e->XPToNextLevel));
    m_uNextTarget = e->XPToNextLevel;
    m_bHaveNextTarget = true;
    m_xpDelta.Set(i64(e->XPIncrement));
    m_xpTotal.Set(i32(e->XPTotal));
    if (e->HaveXPToNextLevel) {
        m_xpCurrent.Set(m_xpNext.Get());
        m_xpNext.Set(i32(e->XPToNextLevel));
    }
    if (e->HavePercentAfterEvent) m_percent.Set(after);
    if (e->HavePercentBeforeEvent) m_previousPercent.Set(before);
    // A repeated or lower level posts nothing and leaves the status as it was.
    if (old < level) LevelUp(level);
    // A total short of the current level's requirement has no XP in the
    // level: 0, not a wrapped figure.
    const u32 total = u32(m_xpTotal.Get());
    const u32 current = u32(m_xpCurrent.Get());
    m_xp.Set(i32(total >= current ? total - current : 0u));
}

void CSuperstarStats::OnSkillChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSkillChange>(kind, value);
    // The announcement carries the skill as its rating; the word before it
    // is always 0.
    if (e && m_bRegistered && m_skill.IsRegistered()) m_skill.Set(e->PlayerSkill);
}

void CSuperstarStats::OnTierParameters(CGameParameters* parameters) {
    // A boundary that is missing or of another type becomes -1, which GetTierState turns into a
    // level that cannot be reached.
    m_aiTier[0] = StatsUIntParameter(parameters, "TierOneLevelBoundary");
    m_aiTier[1] = StatsUIntParameter(parameters, "TierTwoLevelBoundary");
    m_aiTier[2] = StatsUIntParameter(parameters, "TierThreeLevelBoundary");
}

// Not a plain getter: each call also writes the tier to m_maxTier. Without the service the tier is
// 0.
u32 CSuperstarStats::GetTierState() {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    u32 tier = 0;
    if (hooks && hooks->IsServiceAvailable(kTieredShowsService)) {
        const u32 status = u32(m_status.Get());
        // The cast turns a missing boundary (-1) into 4294967295, so that tier is never granted by
        // default. The highest tier is tested first: with boundaries 10 and 20 in entries 1 and 2,
        // level 15 gives tier 1 and level 20 gives tier 2.
        if (status >= u32(m_aiTier[2]))
            tier = 2;
        else if (status >= u32(m_aiTier[1]))
            tier = 1;
    }
    m_maxTier.Set(i32(tier));
    return tier;
}

// Bands are four levels wide up to 19, and everything from 20 on is band 5. Level 13 gives band 3.
u32 CSuperstarStats::GetStatusBand() const {
    const u32 s = u32(m_status.Get());
    return s >= 20 ? 5 : s >= 16 ? 4 : s >= 12 ? 3 : s >= 8 ? 2 : s >= 4 ? 1 : 0;
}

void CSuperstarStats::UpdateXpToNextLevel() {
    // Per frame once results are in: the next-level item becomes what is
    // still to earn, from the last notification's figure (subtracting from
    // the item itself would take the total off again every frame).
    // Past the target nothing is left to earn: 0, not a wrapped figure.
    if (!m_bHaveNextTarget) return;
    const u32 total = u32(m_xpTotal.Get());
    // With a target of 1000 and a total of 700 the item becomes 300, and it stays 300 on later
    // frames until the total or the target moves.
    m_xpNext.Set(i32(total >= m_uNextTarget ? 0u : m_uNextTarget - total));
}
