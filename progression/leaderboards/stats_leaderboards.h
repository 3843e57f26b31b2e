#pragma once
// The leaderboard adapters the player statistics read their own rows
// through, one per statistics leaderboard and user: the superstar row
// straight from a single-row adapter (the superstar statistics raise their
// own dialog), the rivals rows through a statistics requester, which raises
// the online-error dialog and posts the ready event itself. A delivered row
// reaches the statistics as the row bytes they read: the row base, then its
// columns.
#include "game/rules/score/leaderboard_rows.h"
#include "progression/leaderboards/stats_leaderboard_requester.h"

#include <optional>

// The parameters of the four adapters.
namespace StatsLeaderboards {
constexpr i32 kSuperstarLeaderboardId = 100;
constexpr u32 kSuperstarRetries = 3;
constexpr i32 kSuperstarPriority = 0;
constexpr i32 kRivalsPriority = 2;
constexpr const char* kRivalStatsReady = "EVENT_PLAYER_RIVAL_STATS_READY";
constexpr const char* kArenaSeasonReady = "EVENT_PLAYER_RIVAL_ARENA_STATS_READY";
constexpr const char* kArenaLifetimeReady = "EVENT_PLAYER_RIVAL_ARENA_LIFETIME_STATS_READY";

// Makes the statistics' adapters the game's (ILeaderboardAdapters).
void Install();
void Uninstall();
}  // namespace StatsLeaderboards

// The rows of a statistics leaderboard as the statistics read them.
namespace StatsLeaderboardRows {
void Write(const CSuperstarLeaderboardRow& row, CLeaderboardRowBuffer& out);
void Write(const CRivalResultsLeaderboardRow& row, CLeaderboardRowBuffer& out);
void Write(const CArenaSeasonLeaderboardRow& row, CLeaderboardRowBuffer& out);
void Write(const CArenaLifetimeLeaderboardRow& row, CLeaderboardRowBuffer& out);
}  // namespace StatsLeaderboardRows

// One user's adapter of one statistics leaderboard.
template <class TRow>
class CStatsRowAdapter final : public ILeaderboardAdapter {
public:
    using Requester = CStatsLeaderboardRequester<TRow>;
    using Direct = CLeaderboardAdapter<TRow, 1, 1, 1, 1>;
    using Rows = typename Direct::Rows;

    // A ready event makes the rows go through a requester; without one the
    // adapter is asked directly.
    CStatsRowAdapter(u32 kind, u32 user, const char* readyEvent);
    ~CStatsRowAdapter() override;
    CStatsRowAdapter(const CStatsRowAdapter&) = delete;
    CStatsRowAdapter& operator=(const CStatsRowAdapter&) = delete;

    // The query's id, -1 when nothing was queued (a query refused by a full
    // adapter has been answered with status 0 already).
    i32 Queue(const SLeaderboardQuery& query, ILeaderboardAnswerHandler* handler) override;
    // Nothing is answered for a removed query.
    void Remove(i32 query) override;
    // Set once the user's privilege check ended in refusal.
    bool HasPermissionFlag() const override;

    u32 GetKind() const { return m_uKind; }
    u32 GetUser() const { return m_uUser; }
    bool UsesRequester() const { return m_pRequester.has_value(); }
    // Null until the first query.
    const Direct* GetAdapter() const;
    const Requester* GetRequester() const { return m_pRequester ? &*m_pRequester : nullptr; }

private:
    void OnRequesterRows(const Rows& rows);
    void OnDirectRows(u32 success, const Rows& rows);
    void Answer(i32 id, const TRow& row);

    u32 m_uKind;
    u32 m_uUser;
    ILeaderboardAnswerHandler* m_pHandler = nullptr;
    i32 m_iPending = -1;
    std::optional<Requester> m_pRequester;
    std::optional<Direct> m_direct;
};

// Makes and destroys the statistics' adapters (ILeaderboardAdapters).
class CStatsLeaderboardAdapters final : public ILeaderboardAdapters {
public:
    ~CStatsLeaderboardAdapters() override { Uninstall(); }
    // Null for a kind that reads no statistics row.
    ILeaderboardAdapter* Create(u32 kind, u32 user) override;
    void Destroy(ILeaderboardAdapter* adapter) override;
    void Install() { ILeaderboardAdapters::Install(this); }
    void Uninstall() {
        if (ILeaderboardAdapters::Get() == this) ILeaderboardAdapters::Install(nullptr);
    }
    u32 LiveCount() const { return m_uLive; }

private:
    u32 m_uLive = 0;
};

extern template class CStatsRowAdapter<CSuperstarLeaderboardRow>;
extern template class CStatsRowAdapter<CRivalResultsLeaderboardRow>;
extern template class CStatsRowAdapter<CArenaSeasonLeaderboardRow>;
extern template class CStatsRowAdapter<CArenaLifetimeLeaderboardRow>;
