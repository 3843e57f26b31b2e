/*
 * Finds which song goals the primary user has achieved, applies the tier locks and hands the
 * result to a callback. A single track goes through a Track query for its leaderboard id, a
 * leaderboard read and the evaluation; a batch starts at the read, because its caller names the
 * boards. The answering delegates only store data and set a state or flag, and the feature's
 * Update takes the next step. A single tracker's results last only during its callback, while a
 * batch keeps its own until it is begun again or reset.
 */
#include "game/rules/goals/song_goals.h"

#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/inventory.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"

const RegistryTypeInfo SongGoals::kKey{"SongGoalsRef_featureTypeInfo"};
const RegistryTypeInfo BatchSongGoals::kKey{"BatchSongGoalsRef_featureTypeInfo"};

namespace {
struct SGoalRow {
    const char* title;
    u32 tier;
};
// The order matters. Evaluate looks for the tier below among earlier rows only, and Medal takes
// indexes 1 and 2 as the tier-2 pair and 3 and 4 as the tier-3 pair, so a moved row or changed
// tier needs Medal changed too.
constexpr SGoalRow kGoals[SongGoalTable::kGoalCount] = {
    {"STR_SONG_GOAL_TITLE_1", 1}, {"STR_SONG_GOAL_TITLE_2", 2}, {"STR_SONG_GOAL_TITLE_3", 2},
    {"STR_SONG_GOAL_TITLE_4", 3}, {"STR_SONG_GOAL_TITLE_5", 3}, {"STR_SONG_GOAL_TITLE_6", 4},
};

// The game's primary user, -1 for none.
i32 ActiveUserIndex() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? -1 : i32(user);
}

bool IsLoaded(const CGameParameters& store) {
    return store.HasParameters() ||
           (store.GetReadiness() & CGameParameters::kAllReady) == CGameParameters::kAllReady;
}

// Both features wait for the store before they take requests.
bool TakeOffset(u32& state, i32& offset) {
    CGameData* data = CGameData::Get();
    if (!data || !IsLoaded(data->GetParameters())) return false;
    offset = SongGoalTable::LeaderboardOffset(data->GetParameters());
    // This is kReady in the state enums of both features, which must keep the same value for it.
    state = 3;
    return true;
}

// Both trackers read through their adapter alike: no read without the game
// data, and a query still pending gives way to the new one.
template <class Tracker>
bool BeginRead(Tracker& t) {
    if (!CGameData::Get()) {
        t.m_eError = Tracker::kNoGame;
        t.m_eState = Tracker::kFailed;
        return false;
    }
    if (t.m_iPendingQuery != Tracker::kNoQuery) t.m_Leaderboard->CancelQuery(t.m_iPendingQuery);
    t.m_iPendingQuery = Tracker::kNoQuery;
    return true;
}

// A refusal has called back already (the tracker left its reading state),
// and its id names no query.
template <class Tracker>
void SendRead(Tracker& t, typename Tracker::Adapter::Query& query) {
    const i32 id = t.m_Leaderboard->AddQuery(query, 2);
    if (t.m_eState == Tracker::kReading) t.m_iPendingQuery = id;
}
}  // namespace

// --- goals

void SSongGoal::Reset() {
    m_uTier = 0;
    m_eGoalState = kNotAchieved;
    m_szText.Assign(kInvalidText);
}

const char* SongGoalTable::Title(u32 index) { return kGoals[index < kGoalCount ? index : 0].title; }
u32 SongGoalTable::Tier(u32 index) { return kGoals[index < kGoalCount ? index : 0].tier; }

// The states must have been read already, as they are both input and output. With goals 1 and 2
// achieved but not goal 3, goals 4 and 5 lock with the silver text; goal 6 then finds tier 3
// incomplete and locks with the general text. An achieved goal is locked too when the tier below
// it is incomplete.
void SongGoalTable::Evaluate(SSongGoal (&goals)[kGoalCount], u32 superstarStatus) {
    for (u32 i = 0; i < kGoalCount; ++i) {
        goals[i].m_szText.Assign(Title(i));
        goals[i].m_uTier = Tier(i);
    }
    // In goal order, so a goal locked here already counts as not achieved
    // for the goals after it.
    for (u32 i = 1; i < kGoalCount; ++i) {
        SSongGoal& goal = goals[i];
        bool met = true;
        for (u32 j = 0; j < i; ++j)
            if (goals[j].m_uTier + 1 == goal.m_uTier && goals[j].m_eGoalState != SSongGoal::kAchieved) met = false;
        if (met) {
            // Even an achieved top goal is locked while the status is 8 or less; 9 is the first
            // that leaves it open.
            if (goal.m_uTier == kHighestTier && superstarStatus <= kTopTierStatus) {
                goal.m_eGoalState = SSongGoal::kLocked;
                goal.m_szText.Assign(kLockedText);
            }
            continue;
        }
        goal.m_eGoalState = SSongGoal::kLocked;
        goal.m_szText.Assign(goal.m_uTier == 3 ? kCompleteSilverText
                             : goal.m_uTier == 2 ? kCompleteBronzeText
                                                 : kLockedText);
    }
}

u32 SongGoalTable::HighestTier(const SSongGoal (&goals)[kGoalCount]) {
    u32 highest = 0;
    for (const SSongGoal& g : goals)
        if (g.m_eGoalState == SSongGoal::kAchieved && g.m_uTier > highest) highest = g.m_uTier;
    return highest;
}

// Needs Evaluate first, since a locked goal counts as not achieved. A half-finished pair earns
// only the medal below it: goals 1 to 4 without goal 5 give 2, and goals 1 and 2 without goal 3
// give 1.
u32 SongGoalTable::Medal(const SSongGoal (&goals)[kGoalCount]) {
    auto achieved = [&](u32 i) { return goals[i].m_eGoalState == SSongGoal::kAchieved; };
    if (achieved(3) && achieved(4)) return 3;
    if (achieved(1) && achieved(2)) return 2;
    // The top goal does not count.
    for (u32 i = 0; i < kGoalCount; ++i)
        if (achieved(i) && Tier(i) <= 3) return 1;
    return 0;
}

// Overwrites all six states, so it must run before Evaluate or the locks are lost.
void SongGoalTable::ReadColumns(SSongGoal (&goals)[kGoalCount], const CLeaderboardColumnsRow& row) {
    for (u32 i = 0; i < kGoalCount; ++i)
        goals[i].m_eGoalState = row.GetColumn(i) != 0 ? SSongGoal::kAchieved : SSongGoal::kNotAchieved;
}

i32 SongGoalTable::LeaderboardOffset(const CGameParameters& store) {
    const auto offset = CDefaultQBTVDataTypeInt::Find(&store, kParameterName);
    return offset ? offset->m_iValue : kNoOffset;
}

// A gap anywhere in this chain gives 0, which keeps the tier-4 goal locked because that goal needs
// more than 8.
u32 SongGoalTable::ActiveSuperstarStatus() {
    const i32 user = ActiveUserIndex();
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players && user != -1 ? players->FindPlayerByUserID(u32(user)) : nullptr;
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar ? superstar->GetStatus() : 0;
}

// --- one track

CSongGoalTracker::CSongGoalTracker() : m_Leaderboard(std::make_unique<Adapter>(ActiveUserIndex(), 0)) {}

CSongGoalTracker::~CSongGoalTracker() { Reset(); }

const SSongGoal& CSongGoalTracker::GetGoal(u32 index) const {
    return m_aGoals[index < SongGoalTable::kGoalCount ? index : 0];
}

// A failure is not called back from here: the tracker is left in kFailed, and the next Update of a
// ready feature calls back through Fail.
bool CSongGoalTracker::LookupLeaderboardId() {
    IInventory* inventory = InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr;
    if (!inventory || m_pSqlRequest) {
        m_eState = kFailed;
        return false;
    }
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kStatement);
    request->SetCallbacks(SqlRequest::Bind(this, &CSongGoalTracker::BindTrack),
                          SqlRequest::Row(this, &CSongGoalTracker::ReadLeaderboardId),
                          SqlRequest::Done(this, &CSongGoalTracker::OnTrackQueryDone));
    // Cleared before the request is submitted, so a completion reported by the worker is not wiped
    // out afterwards.
    m_bSqlDone = false;
    inventory->SubmitRequest(m_pSqlRequest, request);
    if (!m_pSqlRequest) {
        // Refused: nothing would ever answer, so the request ends here.
        request->Reset();
        m_eState = kFailed;
        return false;
    }
    m_eState = kLookingUp;
    return true;
}

void CSongGoalTracker::BindTrack(SqlStatement* statement) {
    // The id is sign-extended before binding: 0xFFFFFFFF is bound as -1, not as 4294967295.
    statement->BindInt64(statement->GetParameterIndex("@TrackID"), i64(i32(m_uTrackId)));
}

u32 CSongGoalTracker::ReadLeaderboardId(SqlStatement* statement) {
    // A track without a row leaves the -1 from Reset in place, which Update reports as
    // kNoLeaderboardId.
    m_iLeaderboardId = statement->GetInt(0);
    return 1;
}

void CSongGoalTracker::OnTrackQueryDone() {
    m_bSqlDone = true;
    m_pSqlRequest.Reset();
}

void CSongGoalTracker::ReadTrackLeaderboard() {
    if (!BeginRead(*this)) return;
    Adapter::Query query;
    query.m_iKind = ELeaderboardQueryKind_LocalUsers;
    // Added as unsigned, so the sum wraps instead of overflowing a signed integer: id 5 with
    // kNoOffset makes 2147483652, which is -2147483644 as an i32.
    query.m_iLeaderboardId = i32(u32(m_iLeaderboardId) + u32(m_iLeaderboardOffset));
    query.AddLocalUser(u32(ActiveUserIndex()));
    query.m_delegate = Adapter::QueryDelegate(this, &CSongGoalTracker::OnTrackLeaderboardRead);
    SendRead(*this, query);
}

// The query id is cleared first, because an answered query must not be cancelled later. A
// successful read without rows leaves every goal not achieved, as Reset set it; with several rows
// the last one wins.
void CSongGoalTracker::OnTrackLeaderboardRead(u32 success, const Rows& rows) {
    m_iPendingQuery = kNoQuery;
    for (u32 i = 0; i < rows.Count(); ++i) SongGoalTable::ReadColumns(m_aGoals, rows[i]);
    if (success != 1) {
        m_eError = kReadFailed;
        m_eState = kFailed;
        return;
    }
    m_uGoalCount = SongGoalTable::kGoalCount;
    m_eState = kRead;
}

// The callback is copied because Reset clears the member, possibly while the callback is still
// running. The state stays kRead during the call, so a new request made from it takes another
// tracker. The receiver must copy what it wants to keep, as the reset wipes the goals.
void CSongGoalTracker::EvaluateGoals() {
    SongGoalTable::Evaluate(m_aGoals, SongGoalTable::ActiveSuperstarStatus());
    m_uHighestTier = SongGoalTable::HighestTier(m_aGoals);
    const Callback callback = m_Callback;
    if (callback) callback(this);
    Reset();
}

// A goal count of 0 tells the receiver that there is nothing to read; m_eError still holds the
// reason during the call, if one was recorded.
void CSongGoalTracker::Fail() {
    m_uGoalCount = 0;
    const Callback callback = m_Callback;
    if (callback) callback(this);
    Reset();
}

void CSongGoalTracker::Reset() {
    // First, so the database worker (which writes the leaderboard id) is
    // done with the tracker before its fields are cleared.
    if (m_pSqlRequest) {
        if (InventoryCache::IsInventoryReady())
            if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(m_pSqlRequest);
        // Whatever the inventory did with it, none of its delegates may
        // reach this tracker again: the tracker may be serving another
        // track, or be gone, when the worker gets to it.
        m_pSqlRequest->Reset();
        m_pSqlRequest.Reset();
    }
    m_uGoalCount = 0;
    m_uTrackId = 0xFFFFFFFFu;
    m_uHighestTier = 0;
    m_iLeaderboardId = -1;
    m_eState = kFree;
    m_bSqlDone = false;
    m_eError = kNoError;
    m_Callback.Reset();
    for (SSongGoal& g : m_aGoals) g.Reset();
    if (m_Leaderboard && m_iPendingQuery != kNoQuery) m_Leaderboard->CancelQuery(m_iPendingQuery);
    m_iPendingQuery = kNoQuery;
}

// --- a batch of leaderboards

CBatchSongGoalTracker::CBatchSongGoalTracker() : m_Leaderboard(std::make_unique<Adapter>(ActiveUserIndex(), 0)) {}

CBatchSongGoalTracker::~CBatchSongGoalTracker() { Reset(); }

// May be called from the batch's own callback: EvaluateBatch then finds kCollecting and leaves the
// new batch alone. The slot tags are not cleared, so they carry over until the caller sets them
// again.
void CBatchSongGoalTracker::BeginBatch(const Callback& callback, i32 offset) {
    m_Callback = callback;
    m_iOffset = offset;
    m_uLeaderboardCount = 0;
    m_eState = kCollecting;
    // What an earlier batch delivered is not this batch's.
    m_uGoalCount = 0;
    for (u32 i = 0; i < kMaxSongs; ++i) {
        for (SSongGoal& g : m_aSongs[i]) g.Reset();
        m_aMedals[i] = 0;
        m_aResultLeaderboardIds[i] = 0;
    }
}

bool CBatchSongGoalTracker::AddLeaderboard(i32 leaderboardId) {
    if (m_eState != kCollecting || m_uLeaderboardCount >= kMaxSongs) return false;
    m_aLeaderboardIds[m_uLeaderboardCount++] = u32(leaderboardId) + u32(m_iOffset);
    return true;
}

bool CBatchSongGoalTracker::StartBatch() {
    if (m_eState != kCollecting || m_uLeaderboardCount == 0) return false;
    // Must come before the read, because SendRead keeps the query id only in this state. The true
    // returned below means the read was attempted; a failure shows in m_eState.
    m_eState = kReading;
    ReadBatch();
    return true;
}

void CBatchSongGoalTracker::SetSongTag(u32 slot, u32 value) {
    if (slot < kMaxSongs) m_aTags[slot] = value;
}
u32 CBatchSongGoalTracker::GetSongTag(u32 slot) const { return slot < kMaxSongs ? m_aTags[slot] : 0; }

const SSongGoal& CBatchSongGoalTracker::GetGoal(u32 slot, u32 index) const {
    return m_aSongs[slot < kMaxSongs ? slot : 0][index < SongGoalTable::kGoalCount ? index : 0];
}
u32 CBatchSongGoalTracker::GetMedal(u32 slot) const { return slot < kMaxSongs ? m_aMedals[slot] : 0; }
u32 CBatchSongGoalTracker::GetResultLeaderboardId(u32 slot) const {
    return slot < kMaxSongs ? m_aResultLeaderboardIds[slot] : 0;
}

void CBatchSongGoalTracker::ReadBatch() {
    if (!BeginRead(*this)) return;
    Adapter::Query query;
    query.m_iKind = ELeaderboardQueryKind_LocalUserBoards;
    for (u32 i = 0; i < m_uLeaderboardCount; ++i) query.AddLeaderboardId(i32(m_aLeaderboardIds[i]));
    query.AddLocalUser(u32(ActiveUserIndex()));
    query.m_delegate = Adapter::QueryDelegate(this, &CBatchSongGoalTracker::OnBatchRead);
    SendRead(*this, query);
}

void CBatchSongGoalTracker::OnBatchRead(u32 success, const Rows& rows) {
    m_iPendingQuery = kNoQuery;
    m_uRowCount = rows.Count();
    if (success != 1) {
        m_eState = kFailed;
        m_eError = kReadFailed;
        return;
    }
    // Rows are matched by leaderboard id, not by position, so their order does not matter and a
    // board added twice fills both slots. Slot i is the board added as number i, counted from 0.
    for (u32 i = 0; i < m_uLeaderboardCount; ++i) {
        bool found = false;
        for (u32 r = 0; r < rows.Count(); ++r) {
            if (rows[r].m_uLeaderboardId != m_aLeaderboardIds[i]) continue;
            SongGoalTable::ReadColumns(m_aSongs[i], rows[r]);
            found = true;
        }
        // Marking goal 1 is enough: it is then not achieved, so Evaluate locks the other five and
        // the medal is 0.
        if (!found) m_aSongs[i][0].m_eGoalState = SSongGoal::kNoData;
        m_aResultLeaderboardIds[i] = m_aLeaderboardIds[i];
    }
    m_uGoalCount = SongGoalTable::kGoalCount;
    m_eState = kRead;
}

void CBatchSongGoalTracker::EvaluateBatch() {
    const u32 status = SongGoalTable::ActiveSuperstarStatus();
    // All 30 slots are evaluated; one beyond the boards added shows goal 1 as not achieved, the
    // rest locked and medal 0.
    for (u32 i = 0; i < kMaxSongs; ++i) {
        SongGoalTable::Evaluate(m_aSongs[i], status);
        m_aMedals[i] = SongGoalTable::Medal(m_aSongs[i]);
    }
    const Callback callback = m_Callback;
    if (callback) callback(this);
    // A callback that began the next batch keeps it.
    if (m_eState != kRead) return;
    m_Callback.Reset();
    m_eError = kNoError;
    m_eState = kDelivered;
}

void CBatchSongGoalTracker::Reset() {
    m_Callback.Reset();
    m_eState = kIdle;
    m_eError = kNoError;
    m_uRowCount = 0;
    m_uGoalCount = 0;
    m_uLeaderboardCount = 0;
    for (u32 i = 0; i < kMaxSongs; ++i) {
        for (SSongGoal& g : m_aSongs[i]) g.Reset();
        m_aMedals[i] = 0;
        m_aResultLeaderboardIds[i] = 0;
    }
    if (m_Leaderboard && m_iPendingQuery != kNoQuery) m_Leaderboard->CancelQuery(m_iPendingQuery);
    m_iPendingQuery = kNoQuery;
}

// --- the features

SongGoals::SongGoals() : CFeatureStandIn("SongGoals") {}
SongGoals::~SongGoals() { m_aTrackers.clear(); }

// The trackers are made once and reused: a second call finds eight, makes none and resets them,
// which drops unfinished requests without a callback.
void SongGoals::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    while (m_aTrackers.size() < kTrackerCount) m_aTrackers.push_back(std::make_unique<CSongGoalTracker>());
    m_aTrackers.resize(kTrackerCount);
    ResetAll();
    m_eState = kWaitingForParameters;
}

void SongGoals::Update(f32 step) {
    CFeatureStandIn::Update(step);
    if (m_eState == kWaitingForParameters) TakeOffset(m_eState, m_iLeaderboardOffset);
    if (m_eState != kReady) return;
    for (auto& tracker : m_aTrackers) {
        CSongGoalTracker& t = *tracker;
        switch (t.m_eState) {
            case CSongGoalTracker::kLookingUp:
                if (!t.m_bSqlDone) break;
                if (t.m_iLeaderboardId < 0) {
                    t.m_eError = CSongGoalTracker::kNoLeaderboardId;
                    t.Fail();
                    break;
                }
                // Set before the read, both for the test in SendRead and so that a failure can
                // replace it with kFailed, which the next Update handles.
                t.m_eState = CSongGoalTracker::kReading;
                t.ReadTrackLeaderboard();
                break;
            case CSongGoalTracker::kRead:
                t.EvaluateGoals();
                break;
            case CSongGoalTracker::kFailed:
                t.Fail();
                break;
            default:
                break;
        }
    }
}

void SongGoals::Reset() {
    m_eState = kReset;
    ResetAll();
}

// Nothing is queued: with eight requests in progress a ninth is refused and its callback is not
// kept. When the lookup fails, the tracker does hold the callback, and the next Update calls it
// with no goals.
bool SongGoals::RequestSongGoals(u32 trackId, const CSongGoalTracker::Callback& callback) {
    if (m_eState != kReady) return false;
    for (auto& tracker : m_aTrackers) {
        CSongGoalTracker& t = *tracker;
        if (t.m_eState != CSongGoalTracker::kFree) continue;
        t.m_uTrackId = trackId;
        t.m_Callback = callback;
        t.m_iLeaderboardOffset = m_iLeaderboardOffset;
        t.m_eState = CSongGoalTracker::kRequested;
        return t.LookupLeaderboardId();
    }
    return false;
}

void SongGoals::ResetAll() {
    for (auto& tracker : m_aTrackers) tracker->Reset();
}

BatchSongGoals::BatchSongGoals() : CFeatureStandIn("BatchSongGoals") {}
BatchSongGoals::~BatchSongGoals() = default;

void BatchSongGoals::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    m_eState = kWaitingForParameters;
}

void BatchSongGoals::Update(f32 step) {
    CFeatureStandIn::Update(step);
    if (m_eState == kWaitingForParameters) TakeOffset(m_eState, m_iLeaderboardOffset);
    if (m_eState != kReady) return;
    if (m_Batch.m_eState == CBatchSongGoalTracker::kRead) m_Batch.EvaluateBatch();
}

// In this state Update stops before it looks at the batch, so nothing is evaluated until
// Initialise has run again and the offset has been taken.
void BatchSongGoals::Reset() { m_eState = kReset; }
