#pragma once
// The song catalogue's leaderboard panel: up to five rows of the highlighted
// song's board in the movie's "leaderboardData", read at most once every
// three seconds and only while the adapter has nothing else to do. The
// panel shows the board's top rows when the player has finished the song's
// goals, else the rows around the player.
#include "core/base/types.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/leaderboard_row_types.h"

#include <memory>

class CBatchSongGoalTracker;
class CMenu;
class CSongGoalMedals;

class CSongLeaderboardPanel {
public:
    using Adapter = CQuickplayLeaderboardAdapter;
    using Rows = Adapter::Rows;
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kRowCount = 5;
    static constexpr i32 kQueryPriority = 2;
    static constexpr f32 kRefreshInterval = 3.0f;
    static constexpr u32 kGoalStateNoData = 3;
    static constexpr const char* kLeaderboardMenu = "SongLeaderboardMenu";
    enum EFilter : u32 { kFilterTop = 0, kFilterAroundPlayer = 1 };

    // The catalogue menu, and the goal medals whose batch tells the filter
    // and whose carousel the refresh step fills (may be null).
    CSongLeaderboardPanel(CMenu* menu, CSongGoalMedals* goals);
    ~CSongLeaderboardPanel();
    CSongLeaderboardPanel(const CSongLeaderboardPanel&) = delete;
    CSongLeaderboardPanel& operator=(const CSongLeaderboardPanel&) = delete;

    void ClearLeaderboard();
    void SetLeaderboardBusy(bool busy);
    // The first part of the catalogue's highlight: leaderboardId is the
    // song's board when the option holds a catalogue track (-1 none);
    // isTrack false for an option whose item is something else.
    void OnOptionHighlighted(u32 option, bool isTrack, i32 leaderboardId);
    // The refresh timer; the step runs once it passes three seconds.
    void Update(f32 dt, i32 player, i32 leaderboardId);
    void RefreshStep(i32 player, i32 leaderboardId);
    // hasTrack false: the highlighted option holds no track item.
    void RequestLeaderboard(i32 player, bool hasTrack, i32 leaderboardId);
    void OnLeaderboardResult(u32 result, const Rows& rows);
    void FillLeaderboardRows(const Rows& rows);
    // The catalogue's exit.
    void Reset();

    u32 GetShownLeaderboard() const { return m_uShownLeaderboard; }
    u32 GetPendingQuery() const { return m_uPendingQuery; }
    u32 GetFilter() const { return m_eFilter; }
    bool IsRefreshPending() const { return m_bRefresh; }
    Adapter& GetAdapter() { return *m_pAdapter; }
    f32 m_fRefreshTimer = 0.0f;

private:
    bool AdapterIdle();
    void ResetAdapter();
    void SetSongLeaderboardRank(u64 rank);

    CMenu* m_pMenu;
    CSongGoalMedals* m_pGoals;
    std::unique_ptr<Adapter> m_pAdapter;
    u32 m_uShownLeaderboard = kNone;
    u32 m_uPendingQuery = kNone;
    u32 m_eFilter = kFilterAroundPlayer;
    bool m_bRefresh = false;
};
