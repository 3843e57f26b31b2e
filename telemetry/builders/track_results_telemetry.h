#pragma once
// What a track earned the first local player of this device: coins, XP and
// level, the song goals achieved, the prizes, the finishing position and
// the leaderboard rank, kept in the user's "SESSION_TRACK_RESULTS" session
// and posted as "DATASET_TRACK_RESULTS" once the reward service has named
// the reward session (at most once per reward session). Most values arrive
// as reward notifications; the rank is read from the track's leaderboard
// through the game's channel leaderboard adapter. Game-loop thread only.
#include "core/string/string.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/score/player_telemetry.h"
#include "telemetry/directory/telemetry_values.h"

class CPlayer;

class TrackResultsTelemetry final : public ITrackResultsRecorder {
public:
    static constexpr const char* kSession = "SESSION_TRACK_RESULTS";
    static constexpr const char* kDataSet = "DATASET_TRACK_RESULTS";
    static constexpr u32 kPrizeBuffer = 511;
    static constexpr i32 kRankQueryPriority = 2;

    explicit TrackResultsTelemetry(CPlayer* player);
    ~TrackResultsTelemetry() override;
    TrackResultsTelemetry(const TrackResultsTelemetry&) = delete;
    TrackResultsTelemetry& operator=(const TrackResultsTelemetry&) = delete;

    void Begin() override;
    void End() override;
    void Post() override;
    // The rank query, once the song session names a leaderboard.
    void Update(f32 frameTime) override;

    // A local player's recorder records; a remote player's ignores all.
    bool IsEnabled() const;
    bool IsBound() const { return m_bBound; }
    u32 GetCoins() const { return m_uCoins; }
    i32 GetRank() const { return m_iRank; }
    u32 GetRewardSessionId() const { return m_uRewardSessionId; }
    i32 GetRankQuery() const { return m_iRankQuery; }
    bool IsRankQueryStarted() const { return m_bRankQueryStarted; }

    // The rank query's answer: the last row's rank on success.
    void OnRankQueryResult(u32 status, const CQBTVLeaderboardAdapter::Rows& rows);

    // The ten values, in table order.
    TelemetryString<32> m_name;
    TelemetryValue<u32> m_rewardSession;
    TelemetryValue<u32> m_coinsWon;
    TelemetryValue<i32> m_finishPosition;
    TelemetryValue<u32> m_globalRank;
    TelemetryIntList m_songGoals;
    TelemetryValue<u32> m_endLevel;
    TelemetryValue<u32> m_xpWon;
    TelemetryValue<u32> m_xpTotal;
    TelemetryString<256> m_prizeWon;

private:
    void OnCoinsUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnXpUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongGoalAchieved(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRulesetPublished(u32 context, u32 kind, u32 reserved, uptr value);
    void OnProductAcquired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSessionIdReceived(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);
    // Whether the player is the one the game plays for now.
    bool IsCurrentUser() const;
    // The game's channel leaderboard adapter, looked up at each use.
    static CQBTVLeaderboardAdapter* Adapter();

    CPlayer* m_pPlayer;
    bool m_bBound = false;
    bool m_bRankQueryStarted = false;
    u32 m_uCoins = 0;
    i32 m_iRank = -1;
    i32 m_iRankQuery = -1;
    // A rank query still running when its song ended, until it answers:
    // cancelled with the recorder.
    i32 m_iStaleRankQuery = -1;
    u32 m_uRewardSessionId = 0;
};
