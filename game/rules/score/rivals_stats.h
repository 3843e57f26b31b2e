/*
 * Declares two holders of one player's rivals figures, which differ in how leaderboard answers
 * reach them. The results class has a single query and is its own answer handler, so a row arrives
 * directly in OnLeaderboardAnswer. The arena class has two queries, season and lifetime, and a
 * small SAnswer object per query that forwards to the matching method of its owner. In both, the
 * getters read telemetry items rather than the leaderboard rows, so a figure is visible to callers
 * once its item has been set.
 */
#pragma once
// A real player's rivals figures in the channel: the head-to-head record
// and the rivals-arena standing (season and lifetime). Loaded from the
// player's leaderboard rows, moved by match results, kept as telemetry
// items of "SESSION_QBTV_METAGAME" and published to the multiplayer
// controller as option changes.
#include "game/rules/score/leaderboard_rows.h"
#include "game/rules/score/score_telemetry.h"
#include "game/services/persistent_records.h"

class CPlayer;
class CGameParameters;

class CRivalsResultsStats final : public ILeaderboardAnswerHandler {
public:
    static constexpr const char* kSession = "SESSION_QBTV_METAGAME";

    explicit CRivalsResultsStats(CPlayer* player);
    ~CRivalsResultsStats() override;
    // Copying is deleted because the object is itself an answer handler, known by its address; a
    // copy would carry the figures but not receive the answers of a query started with the first
    // object.
    CRivalsResultsStats(const CRivalsResultsStats&) = delete;
    CRivalsResultsStats& operator=(const CRivalsResultsStats&) = delete;

    void Begin();
    void End();
    void QueryRow();
    bool FillRow(CLeaderboardRowC& row) const;
    // Needs both the answer and the active flag: a row that has arrived does not count as ready
    // while m_bActive is false.
    bool IsReady() const { return m_query.m_bReceived && m_bActive; }
    bool IsActive() const { return m_bActive; }

    u32 GetWins() const { return m_wins.Get(); }
    u32 GetLosses() const { return m_losses.Get(); }
    u32 GetDraws() const { return m_draws.Get(); }
    u32 GetTotal() const { return m_total.Get(); }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    i32 GetRetries() const { return m_iRetries; }
    const SLeaderboardQueryHolder& Holder() const { return m_query; }

    void OnLeaderboardAnswer(i32 query, i32 status, i32 errorCode, CLeaderboardRowBuffer* row) override;
    void OnParameters(CGameParameters* parameters);

private:
    void OnResultsReady(u32 context, u32 kind, u32 reserved, uptr value);
    void Publish();

    CPlayer* m_pPlayer;
    SLeaderboardQueryHolder m_query;
    CLeaderboardRowC m_row;
    bool m_bActive = false;
    // The id and the retry count both start at -1, which keeps "not set yet" apart from a real 0.
    i32 m_iLeaderboardId = -1;
    i32 m_iRetries = -1;
    bool m_bParameterListener = false;
    // Both classes use the same kSession string, so the item names alone keep the figures apart:
    // the arena's carry RIVALS_ARENA where these carry RIVALS.
    TScoreTelemetryItem<u32> m_wins{"TELEMETRY_RIVALS_WINS"};
    TScoreTelemetryItem<u32> m_losses{"TELEMETRY_RIVALS_LOSSES"};
    TScoreTelemetryItem<u32> m_draws{"TELEMETRY_RIVALS_DRAWS"};
    TScoreTelemetryItem<u32> m_total{"TELEMETRY_RIVALS_TOTAL"};
};

// The arena figures as the arena object hands them to its readers.
struct SRivalsArenaRecord {
    // The two rows have different types, D for the season and B for the lifetime, matching
    // m_seasonRow and m_lifetimeRow; they cannot be swapped by mistake without a compile error.
    CLeaderboardRowD season;
    CLeaderboardRowB lifetime;
    u32 tokensAwarded = 0;
    u32 previousRivalRank = 0;
    u32 previousTokenTotal = 0;
    u32 previousTokensAwarded = 0;
};

class CRivalsArenaStats final {
public:
    static constexpr const char* kSession = "SESSION_QBTV_METAGAME";

    explicit CRivalsArenaStats(CPlayer* player);
    ~CRivalsArenaStats();
    // The two SAnswer members point back at their owner, so a copied object would hold handlers
    // that still deliver to the first one.
    CRivalsArenaStats(const CRivalsArenaStats&) = delete;
    CRivalsArenaStats& operator=(const CRivalsArenaStats&) = delete;

    void Begin();
    void End();
    void QueryRows();
    bool FillRecord(SRivalsArenaRecord& record) const;
    bool IsReady() const;
    bool IsActive() const { return m_bActive; }

    // Returns a reference into this object, so it is valid only as long as the stats object lives
    // and shows later changes to m_season.
    const CSeasonData& GetSeason() const { return m_season; }
    i32 GetLifetimeLeaderboardId() const { return m_iLifetimeId; }
    i32 GetRetries() const { return m_iRetries; }
    const SLeaderboardQueryHolder& SeasonHolder() const { return m_seasonQuery; }
    const SLeaderboardQueryHolder& LifetimeHolder() const { return m_lifetimeQuery; }

    // Item values, by name order of the table.
    u32 GetRank() const { return m_rank.Get(); }
    u32 GetPeakRank() const { return m_peakRank.Get(); }
    u32 GetTokenTotal() const { return m_tokenTotal.Get(); }
    u32 GetWinStreak() const { return m_winStreak.Get(); }
    u32 GetCompletionStreak() const { return m_completionStreak.Get(); }
    // Signed and 64 bits wide, unlike GetRank, which is a u32; keep the i64 when storing it.
    i64 GetSeasonRank() const { return m_seasonRank.Get(); }
    u32 GetLifetimeWinTotal() const { return m_lifetimeWins.Get(); }
    f32 GetLifetimeWinPercentage() const { return m_lifetimePercentage.Get(); }
    u32 GetLifetimeBestStreak() const { return m_lifetimeBestStreak.Get(); }
    u32 GetLifetimeMatchTotal() const { return m_lifetimeMatches.Get(); }
    u32 GetTokensAwarded() const { return m_tokensAwarded.Get(); }
    u32 GetPreviousRivalRank() const { return m_previousRank.Get(); }
    u32 GetPreviousTokenTotal() const { return m_previousTokenTotal.Get(); }
    u32 GetPreviousTokensAwarded() const { return m_previousTokensAwarded.Get(); }

    void OnSeasonAnswer(i32 status, CLeaderboardRowBuffer* row);
    void OnLifetimeAnswer(i32 status, CLeaderboardRowBuffer* row);
    void OnParameters(CGameParameters* parameters);

private:
    // Each holder answers through its own handler.
    struct SAnswer final : ILeaderboardAnswerHandler {
        // Must be set before a query can be answered, because OnLeaderboardAnswer follows it
        // without a null test.
        CRivalsArenaStats* owner = nullptr;
        // Chooses the target method. It starts false, so a handler left as constructed delivers to
        // OnLifetimeAnswer; the season handler needs it set to true.
        bool season = false;
        // The query number and error code are dropped here; the owner's methods get only the
        // status and the row.
        void OnLeaderboardAnswer(i32, i32 status, i32, CLeaderboardRowBuffer* row) override {
            if (season)
                owner->OnSeasonAnswer(status, row);
            else
                owner->OnLifetimeAnswer(status, row);
        }
    };
    // A template because the items hold three value types, u32, i64 and f32, so the callable must
    // accept a TScoreTelemetryItem of each.
    template <class F>
    void ForEachItem(F&& f);
    void OnSeasonChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMatchResult(u32 context, u32 kind, u32 reserved, uptr value);
    void Publish();
    void CopySeason(const CSeasonData* source);

    CPlayer* m_pPlayer;
    // Each query has its own holder and row, so one answer can be stored without touching the
    // state of the other.
    SLeaderboardQueryHolder m_seasonQuery;
    CLeaderboardRowD m_seasonRow;
    SLeaderboardQueryHolder m_lifetimeQuery;
    CLeaderboardRowB m_lifetimeRow;
    SAnswer m_seasonAnswer;
    SAnswer m_lifetimeAnswer;
    bool m_bActive = false;
    CSeasonData m_season;
    i32 m_iLifetimeId = -1;
    i32 m_iRetries = -1;
    bool m_bParameterListener = false;

    TScoreTelemetryItem<u32> m_rank{"TELEMETRY_RIVALS_ARENA_RANK"};
    TScoreTelemetryItem<u32> m_peakRank{"TELEMETRY_RIVALS_ARENA_PEAK_RANK"};
    TScoreTelemetryItem<u32> m_tokenTotal{"TELEMETRY_RIVALS_ARENA_TOKEN_TOTAL"};
    TScoreTelemetryItem<u32> m_winStreak{"TELEMETRY_RIVALS_ARENA_WIN_STREAK"};
    TScoreTelemetryItem<u32> m_completionStreak{"TELEMETRY_RIVALS_ARENA_COMPLETION_STREAK"};
    TScoreTelemetryItem<i64> m_seasonRank{"TELEMETRY_RIVALS_ARENA_SEASON_RANK"};
    TScoreTelemetryItem<u32> m_lifetimeWins{"TELEMETRY_RIVALS_ARENA_LIFETIME_WIN_TOTAL"};
    TScoreTelemetryItem<f32> m_lifetimePercentage{"TELEMETRY_RIVALS_ARENA_LIFETIME_WIN_PERCENTAGE"};
    TScoreTelemetryItem<u32> m_lifetimeBestStreak{"TELEMETRY_RIVALS_ARENA_LIFETIME_WIN_BEST_STREAK"};
    TScoreTelemetryItem<u32> m_lifetimeMatches{"TELEMETRY_RIVALS_ARENA_LIFETIME_MATCH_TOTAL"};
    TScoreTelemetryItem<u32> m_tokensAwarded{"TELEMETRY_RIVALS_ARENA_TOKENS_AWARDED"};
    TScoreTelemetryItem<u32> m_previousRank{"TELEMETRY_RIVALS_ARENA_PREVIOUS_RIVAL_RANK"};
    TScoreTelemetryItem<u32> m_previousTokenTotal{"TELEMETRY_RIVALS_ARENA_PREVIOUS_TOKEN_TOTAL"};
    TScoreTelemetryItem<u32> m_previousTokensAwarded{"TELEMETRY_RIVALS_ARENA_PREVIOUS_TOKENS_AWARDED"};
};
