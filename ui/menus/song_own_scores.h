#pragma once
// The local player's own leaderboard row for the songs of the touch song
// catalogue: looked up when a song is selected, shown on the song's option
// and in its details dialog, handed to the song leaderboard menu as its
// rank, and kept for the last sixteen options looked up.
#include "core/base/types.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/leaderboard_row_types.h"

#include <memory>

class CMenu;
class CMenuOption;

// The song the details dialog shows and the player's row for it.
struct SOwnScoreRecord {
    const void* song = nullptr;  // the song's track item
    u32 crowdRating = 0;
    i32 difficulty = -1;  // -1: none
    u64 score = 0;
    u64 rank = 0;
    void Clear() { *this = SOwnScoreRecord(); }
};

struct SOwnScoreCacheEntry {
    u32 option = 0;
    u32 crowdRating = 0;
    i32 difficulty = -1;
    u64 score = 0;
    u64 rank = 0;
};

// The last sixteen results by option index; the oldest is written over.
class COwnScoreCache {
public:
    static constexpr u32 kCapacity = 16;
    const SOwnScoreCacheEntry* Find(u32 option) const;
    // The option's entry updated, or a new one at the next write index.
    void Store(const SOwnScoreCacheEntry& entry);
    void Clear() { m_uCount = m_uNext = 0; }
    u32 Count() const { return m_uCount; }
    u32 NextIndex() const { return m_uNext; }

private:
    SOwnScoreCacheEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
    u32 m_uNext = 0;
};

class CSongOwnScores {
public:
    using Adapter = CQuickplayLeaderboardAdapter;
    using Rows = Adapter::Rows;
    static constexpr u32 kNoQuery = 0xFFFFFFFFu;
    static constexpr i32 kQueryPriority = 2;
    static constexpr u32 kRowCount = 5;
    static constexpr const char* kLeaderboardMenu = "SongLeaderboardMenu";
    // The touch menu's selection state.
    enum EState : u32 {
        kIdle = 0,
        kQueryRunning = 1,
        kQueryAfterSelection = 2,
        kResultDuringDialog = 3,
        kReopenDialog = 4,
    };

    // The menu whose options the results go to.
    explicit CSongOwnScores(CMenu* menu);
    ~CSongOwnScores();
    CSongOwnScores(const CSongOwnScores&) = delete;
    CSongOwnScores& operator=(const CSongOwnScores&) = delete;

    // A new highlight: the running lookup is dropped; with the options
    // ready, the option shows its cached row or nothing.
    void OnOptionHighlighted(u32 option, bool optionsReady);
    // After the song menu's selection: the option's row is looked up
    // (state 2 while it runs). leaderboardId: the song's board, -1 none.
    void OnOptionSelected(u32 option, i32 leaderboardId);
    // Only online with a board; state 1 when the query went out.
    void RequestOwnScore(u32 option, i32 leaderboardId);
    void OnOwnScoreResult(u32 result, const Rows& rows);
    void StoreOwnScore(const CLeaderboardQuery& row, u32 option);
    void ApplyCachedOwnScore(const SOwnScoreCacheEntry& entry);
    // The song leaderboard menu's rank and rank state (2 ranked, 1 no entry,
    // 0 failed).
    void SetSongLeaderboardRank(u64 rank, u32 result);
    // The record the details dialog is given, now for the song.
    SOwnScoreRecord* GetDetailsDataObject(const void* song);
    // Enter and exit empty the cache.
    void ClearCache() { m_Cache.Clear(); }

    // The details dialog the song menu showed last, by its ticket.
    void OnDetailsDialogShown(u32 ticket) { m_uSongDialog = ticket; }
    void ForgetSongDialog() { m_uSongDialog = 0; }
    u32 GetSongDialog() const { return m_uSongDialog; }
    // Once a frame: a result that came while the selection's dialog was up
    // closes that dialog and reopens it (selecting the highlighted option
    // again) half a second after the player's dialogs are gone.
    void UpdateSelection(f32 dt, i32 player);
    // Input waits while a selection waits for its row.
    bool IsWaitingForSelection() const { return m_eState >= kQueryAfterSelection; }
    static constexpr f32 kReopenDelay = 0.5f;

    u32 GetState() const { return m_eState; }
    void SetState(u32 state) { m_eState = state; }
    u32 GetPendingQuery() const { return m_uPendingQuery; }
    const SOwnScoreRecord& GetRecord() const { return m_Record; }
    const COwnScoreCache& GetCache() const { return m_Cache; }
    Adapter& GetAdapter() { return *m_pAdapter; }

private:
    void Cancel();
    void SetOptionScoreDetails(u32 option, u64 score, i32 difficulty, u32 crowdRating);
    void RefreshCurrentOption();

    CMenu* m_pMenu;
    std::unique_ptr<Adapter> m_pAdapter;
    u32 m_uPendingQuery = kNoQuery;
    u32 m_eState = kIdle;
    SOwnScoreRecord m_Record;
    COwnScoreCache m_Cache;
    f32 m_fReopenTimer = 0.0f;
    u32 m_uSongDialog = 0;
};
