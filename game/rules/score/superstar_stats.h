#pragma once
// A real player's superstar standing in the channel: level, XP and the
// progress to the next level, read from the player's superstar leaderboard
// row after a performance's results and moved by the reward service's XP
// notifications. For the primary user the values are telemetry items of
// "SESSION_QBTV_METAGAME".
#include "core/base/delegate.h"
#include "game/rules/score/leaderboard_rows.h"
#include "game/rules/score/score_telemetry.h"

class CPlayer;
class CGameParameters;

class CSuperstarStats final : public ILeaderboardAnswerHandler {
public:
    static constexpr const char* kSession = "SESSION_QBTV_METAGAME";
    static constexpr i32 kLeaderboardId = 100;
    static constexpr u32 kTieredShowsService = 12;
    using ReadyDelegate = Delegate<void(u32 xpTotal, u32 level, i32 percent)>;

    explicit CSuperstarStats(CPlayer* player);
    ~CSuperstarStats() override;
    CSuperstarStats(const CSuperstarStats&) = delete;
    CSuperstarStats& operator=(const CSuperstarStats&) = delete;

    void Begin();
    void End();
    void UpdateXpToNextLevel();

    u32 GetStatus() const { return u32(m_status.Get()); }
    u32 GetStatusAtTrackStart() const { return u32(m_statusAtStart.Get()); }
    u32 GetXp() const { return u32(m_xp.Get()); }
    u32 GetXpTotal() const { return u32(m_xpTotal.Get()); }
    u32 GetXpRequiredForNextLevel() const { return u32(m_xpNext.Get()); }
    u32 GetXpRequiredForCurrentLevel() const { return u32(m_xpCurrent.Get()); }
    // Truncated and capped at 100.
    u32 GetPercentToLevel() const;
    u32 GetPercentToLevelAtTrackStart() const { return u32(m_percentAtStart.Get()); }
    f32 GetPreviousPercentToLevel() const { return m_previousPercent.Get(); }
    i64 GetXpDelta() const { return m_xpDelta.Get(); }
    // The last announced skill rating.
    f32 GetPlayerSkill() const { return m_skill.Get(); }
    u32 GetStatusBand() const;
    u32 GetTierState();
    i32 GetTierBoundary(u32 i) const { return i < 3 ? m_aiTier[i] : -1; }

    bool IsRegistered() const { return m_bRegistered; }
    bool IsStatsReadySeen() const { return m_bStatsReadySeen; }
    bool IsLevelReceived() const { return m_bLevelReceived; }
    bool IsReady() const { return m_bReady; }
    i32 GetPendingQuery() const { return m_iPending; }
    u32 GetXpAtReady() const { return m_uXpAtReady; }
    u32 GetLevelAtReady() const { return m_uLevelAtReady; }
    const CLeaderboardRowA& GetRow() const { return m_row; }

    // Queues the row of a user; the delegate (when not empty) gets the first
    // answer of this query.
    void QueryRow(u32 user, const ReadyDelegate& delegate);
    void OnLeaderboardAnswer(i32 query, i32 status, i32 errorCode, CLeaderboardRowBuffer* row) override;
    void OnTierParameters(CGameParameters* parameters);

private:
    bool IsPrimaryUser() const;
    void Ready();
    void OnRowReady(u32 xpTotal, u32 level, i32 percent);
    void LevelUp(u32 level);
    void ShowLeaderboardError(i32 code);
    template <class T>
    void ForEachItem(T&& f);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnXpUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnStatsReady(u32, u32, u32, uptr) { m_bStatsReadySeen = true; }
    void OnSkillChanged(u32 context, u32 kind, u32 reserved, uptr value);

    bool m_bRegistered = false;
    bool m_bStatsReadySeen = false;
    bool m_bLevelReceived = false;
    CPlayer* m_pPlayer;
    SLeaderboardQueryHolder m_query;
    CLeaderboardRowA m_row;
    i32 m_iPending = -1;
    u32 m_uXpAtReady = 0;
    u32 m_uLevelAtReady = 0;
    ReadyDelegate m_ready;
    bool m_bReady = false;
    i32 m_aiTier[3] = {-1, -1, -1};
    bool m_bTierListener = false;
    bool m_bEventsSubscribed = false;
    u32 m_uUser = 0;
    u32 m_uNextTarget = 0;
    bool m_bHaveNextTarget = false;

    TScoreTelemetryItem<i32> m_status{"TELEMETRY_SUPERSTAR_STATUS_CURRENT"};
    TScoreTelemetryItem<i32> m_statusAtStart{"TELEMETRY_SUPERSTAR_STATUS_AT_TRACK_START"};
    TScoreTelemetryItem<i32> m_statusDelta{"TELEMETRY_SUPERSTAR_STATUS_DELTA"};
    TScoreTelemetryItem<i32> m_xp{"TELEMETRY_SUPERSTAR_XP"};
    TScoreTelemetryItem<i32> m_xpAtStart{"TELEMETRY_SUPERSTAR_XP_AT_TRACK_START"};
    TScoreTelemetryItem<i64> m_xpDelta{"TELEMETRY_SUPERSTAR_XP_DELTA"};
    TScoreTelemetryItem<i32> m_xpTotal{"TELEMETRY_SUPERSTAR_XP_TOTAL"};
    TScoreTelemetryItem<i32> m_xpNext{"TELEMETRY_SUPERSTAR_XP_REQUIRED_FOR_NEXT_LEVEL"};
    TScoreTelemetryItem<i32> m_xpCurrent{"TELEMETRY_SUPERSTAR_XP_REQUIRED_FOR_CURRENT_LEVEL"};
    TScoreTelemetryItem<i32> m_percentAtStart{"TELEMETRY_SUPERSTAR_PERCENT_TO_LEVEL_AT_TRACK_START"};
    TScoreTelemetryItem<f32> m_percent{"TELEMETRY_SUPERSTAR_PERCENT_TO_LEVEL"};
    TScoreTelemetryItem<f32> m_previousPercent{"TELEMETRY_SUPERSTAR_PREVIOUS_PERCENT_TO_LEVEL"};
    TScoreTelemetryItem<i32> m_maxTier{"TELEMETRY_SUPERSTAR_MAX_TIER"};
    TScoreTelemetryItem<f32> m_skill{"TELEMETRY_SUPERSTAR_PLAYER_SKILL"};
};

// A game parameter of the unsigned-integer type, -1 when missing or of
// another type.
i32 StatsUIntParameter(const CGameParameters* parameters, const char* name);
// The game's primary user as the statistics see it.
u32 StatsPrimaryUser();
