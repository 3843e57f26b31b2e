#pragma once
// The player's song goals. Each channel track has six goals in four tiers;
// the online service keeps, in a leaderboard of the track, the player's row
// with one column per goal (not 0: achieved). These features read those
// rows and turn them into goal records for the menus: a title text id, a
// tier and a state (achieved, not achieved, or locked with the text id of
// the reason), and per song a medal.
//
// SongGoals answers requests for one track at a time (up to eight at once),
// looking the track's leaderboard up in the catalogue's Track table first.
// BatchSongGoals reads up to 30 leaderboards the caller names, for song
// lists. Both add the game parameter "TrackSongGoalLeaderboardOffset" to
// the track's leaderboard id.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/services/feature_stand_in.h"

#include <memory>
#include <vector>

class CGameParameters;
class SqlRequest;
class SqlStatement;

// One goal.
struct SSongGoal {
    enum EState : u32 { kAchieved = 0, kNotAchieved = 1, kLocked = 2, kNoData = 3 };
    static constexpr const char* kInvalidText = "Invalid";

    u32 m_uTier = 0;
    u32 m_eGoalState = kNotAchieved;
    CFixedString<64> m_szText;

    SSongGoal() { Reset(); }
    // Tier 0, not achieved, "Invalid".
    void Reset();
};

namespace SongGoalTable {
constexpr u32 kGoalCount = 6;
constexpr u32 kHighestTier = 4;
constexpr const char* kParameterName = "TrackSongGoalLeaderboardOffset";
// The offset when the parameter is missing or not a signed integer.
constexpr i32 kNoOffset = 2147483647;
constexpr const char* kLockedText = "STR_SONG_GOAL_LOCKED";
constexpr const char* kCompleteSilverText = "STR_COMPLETESILVER_SONGGOAL";
constexpr const char* kCompleteBronzeText = "STR_COMPLETEBRONZE_SONGGOAL";
// Superstar status the tier-4 goal needs above.
constexpr u32 kTopTierStatus = 8;

// Goal index 0-5 (goal 1-6).
const char* Title(u32 index);
u32 Tier(u32 index);

// Sets each goal's title and tier from the table and locks the goals whose
// earlier tier is not complete (and the top goal below the superstar
// status it needs); the states read from the leaderboard stay otherwise.
void Evaluate(SSongGoal (&goals)[kGoalCount], u32 superstarStatus);
// The highest tier with an achieved goal, 0 when none.
u32 HighestTier(const SSongGoal (&goals)[kGoalCount]);
// 3 both tier-3 goals, 2 both tier-2 goals, 1 any goal of tiers 1-3, else 0.
u32 Medal(const SSongGoal (&goals)[kGoalCount]);
// Goal states from a row's first six extra columns.
void ReadColumns(SSongGoal (&goals)[kGoalCount], const CLeaderboardColumnsRow& row);

// The value of "TrackSongGoalLeaderboardOffset" of a loaded store, else kNoOffset.
i32 LeaderboardOffset(const CGameParameters& store);
// The active player's superstar status; 0 when the player or the
// statistics are missing.
u32 ActiveSuperstarStatus();
}  // namespace SongGoalTable

// One request for one track.
class CSongGoalTracker {
public:
    using Callback = Delegate<void(CSongGoalTracker*)>;
    using Adapter = CLeaderboardAdapter<CLeaderboardColumnsRow, 20, 1, 20, 1>;
    using Rows = Adapter::Rows;
    static constexpr i32 kNoQuery = -1;
    static constexpr const char* kStatement = "SELECT Track.LeaderboardId FROM Track WHERE Track.Id = @TrackID;";
    enum EState : u32 { kFree = 0, kRequested = 1, kLookingUp = 2, kReading = 3, kRead = 4, kFailed = 5 };
    enum EError : u32 { kNoError = 0, kNoLeaderboardId = 1, kReadFailed = 2, kNoGame = 3 };

    CSongGoalTracker();
    ~CSongGoalTracker();
    CSongGoalTracker(const CSongGoalTracker&) = delete;
    CSongGoalTracker& operator=(const CSongGoalTracker&) = delete;

    u32 GetGoalCount() const { return m_uGoalCount; }
    // An index of 6 or more gives goal 1.
    const SSongGoal& GetGoal(u32 index) const;

    // Starts the Track query; false (and the tracker failed) when the
    // inventory is not ready or a query is already held.
    bool LookupLeaderboardId();
    void ReadTrackLeaderboard();
    void OnTrackLeaderboardRead(u32 success, const Rows& rows);
    // Titles, tiers, locks and the highest tier; then the callback and a reset.
    void EvaluateGoals();
    // Calls back with no goals and resets.
    void Fail();
    void Reset();

    // The Track query's delegates.
    void BindTrack(SqlStatement* statement);
    u32 ReadLeaderboardId(SqlStatement* statement);
    void OnTrackQueryDone();

    u32 m_uGoalCount = 0;
    u32 m_uTrackId = 0xFFFFFFFFu;
    u32 m_uHighestTier = 0;
    SSongGoal m_aGoals[SongGoalTable::kGoalCount];
    Callback m_Callback;
    i32 m_iLeaderboardId = -1;
    i32 m_iLeaderboardOffset = SongGoalTable::kNoOffset;
    u32 m_eState = kFree;
    Pointer<SqlRequest> m_pSqlRequest;
    bool m_bSqlDone = false;
    std::unique_ptr<Adapter> m_Leaderboard;
    i32 m_iPendingQuery = kNoQuery;
    u32 m_eError = kNoError;
};

// Up to 30 leaderboards read for one user in one request.
class CBatchSongGoalTracker {
public:
    static constexpr u32 kMaxSongs = 30;
    using Callback = Delegate<void(CBatchSongGoalTracker*)>;
    using Adapter = CLeaderboardAdapter<CLeaderboardColumnsRow, kMaxSongs, 1, kMaxSongs, 1>;
    using Rows = Adapter::Rows;
    static constexpr i32 kNoQuery = -1;
    enum EState : u32 { kIdle = 0, kCollecting = 2, kReading = 3, kRead = 4, kDelivered = 5, kFailed = 6 };
    enum EError : u32 { kNoError = 0, kReadFailed = 2, kNoGame = 3 };

    CBatchSongGoalTracker();
    ~CBatchSongGoalTracker();
    CBatchSongGoalTracker(const CBatchSongGoalTracker&) = delete;
    CBatchSongGoalTracker& operator=(const CBatchSongGoalTracker&) = delete;

    void BeginBatch(const Callback& callback, i32 offset);
    // Appends id + offset; only while collecting and below 30 ids.
    bool AddLeaderboard(i32 leaderboardId);
    // Only while collecting with at least one id.
    bool StartBatch();
    void SetSongTag(u32 slot, u32 value);
    u32 GetSongTag(u32 slot) const;
    // After delivery. Out-of-range slots give slot 0; goal indexes of 6 or
    // more give goal 1.
    const SSongGoal& GetGoal(u32 slot, u32 index) const;
    u32 GetMedal(u32 slot) const;
    u32 GetResultLeaderboardId(u32 slot) const;
    u32 GetGoalCount() const { return m_uGoalCount; }
    u32 GetLeaderboardCount() const { return m_uLeaderboardCount; }

    void ReadBatch();
    void OnBatchRead(u32 success, const Rows& rows);
    // Titles, tiers, locks and medals of every slot; the callback; delivered.
    void EvaluateBatch();
    void Reset();

    u32 m_uGoalCount = 0;
    Callback m_Callback;
    i32 m_iOffset = 0;
    u32 m_eState = kIdle;
    u32 m_eError = kNoError;
    std::unique_ptr<Adapter> m_Leaderboard;
    i32 m_iPendingQuery = kNoQuery;
    u32 m_aLeaderboardIds[kMaxSongs] = {};
    u32 m_uLeaderboardCount = 0;
    u32 m_uRowCount = 0;
    u32 m_aResultLeaderboardIds[kMaxSongs] = {};
    SSongGoal m_aSongs[kMaxSongs][SongGoalTable::kGoalCount];
    u32 m_aMedals[kMaxSongs] = {};
    u32 m_aTags[kMaxSongs] = {};
};

class SongGoals final : public CFeatureStandIn {
public:
    static constexpr u32 kTrackerCount = 8;
    enum EState : u32 { kReset = 0, kWaitingForParameters = 1, kReady = 3 };
    static const RegistryTypeInfo kKey;

    SongGoals();
    ~SongGoals() override;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 step) override;
    // The game object's reset.
    void Shutdown() override { Reset(); }
    void Reset();

    // False with no free tracker or the feature not ready (no callback
    // follows), or when the Track query could not start (the callback
    // follows with no goals).
    bool RequestSongGoals(u32 trackId, const CSongGoalTracker::Callback& callback);
    void ResetAll();

    u32 GetTrackerCount() const { return u32(m_aTrackers.size()); }
    const CSongGoalTracker& GetTracker(u32 index) const { return *m_aTrackers[index]; }
    i32 GetLeaderboardOffset() const { return m_iLeaderboardOffset; }
    u32 GetState() const { return m_eState; }

private:
    std::vector<std::unique_ptr<CSongGoalTracker>> m_aTrackers;
    i32 m_iLeaderboardOffset = -1;
    u32 m_eState = kReset;
};

class BatchSongGoals final : public CFeatureStandIn {
public:
    enum EState : u32 { kReset = 0, kWaitingForParameters = 1, kReady = 3 };
    static const RegistryTypeInfo kKey;

    BatchSongGoals();
    ~BatchSongGoals() override;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 step) override;
    void Shutdown() override { Reset(); }
    void Reset();

    CBatchSongGoalTracker& GetBatch() { return m_Batch; }
    i32 GetLeaderboardOffset() const { return m_iLeaderboardOffset; }
    u32 GetState() const { return m_eState; }

private:
    CBatchSongGoalTracker m_Batch;
    i32 m_iLeaderboardOffset = -1;
    u32 m_eState = kReset;
};
