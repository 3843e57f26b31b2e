#pragma once
// Song goals in the song catalogue: a medal for each visible song, read in
// batches of up to 30 songs around the visible window, and the goal
// carousel of the current song filled from the same batch.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"

#include <vector>

class CBatchSongGoalTracker;
class CMenu;

// What the medals need of one song of the catalogue's list.
struct SGoalSong {
    i32 leaderboardId = -1;
    u32 songId = 0;
    u32 medal = 0;
};

class CSongGoalMedals {
public:
    static constexpr u32 kBatchSongs = 30;
    static constexpr u32 kSongsBeforeWindow = 10;
    static constexpr u32 kVisibleSongs = 10;
    static constexpr f32 kBatchInterval = 4.0f;
    static constexpr u32 kNoGoal = 4;  // a goal rating that stands for none
    static constexpr u32 kStateNoData = 3;
    static constexpr const char* kGoalItemClass = "tdg.qbtv.songs.items.GoalItem";
    static constexpr const char* kMedalsClass = "Vector.<uint>";

    // The menu whose Flash member shows the medals and the carousel.
    explicit CSongGoalMedals(CMenu* menu);
    ~CSongGoalMedals();
    CSongGoalMedals(const CSongGoalMedals&) = delete;
    CSongGoalMedals& operator=(const CSongGoalMedals&) = delete;

    // The batch's timer, while the options are ready.
    void Update(f32 dt, bool optionsReady);
    void RequestGoalBatch();
    void OnGoalBatchDone(CBatchSongGoalTracker* batch);
    void PushMedals(bool carousel);
    void FillGoalCarousel(bool carousel);
    // The carousel's labels go and it is filled again at the next chance.
    void OnHighlightChanged();
    // The medals vector of the movie, made once the member exists.
    void CreateMedalsVector();

    // The catalogue's list in its order, its first visible song and its
    // current song.
    std::vector<SGoalSong> m_Songs;
    u32 m_uFirstRow = 0;
    u32 m_uCurrentSong = 0;

    FlashKit::Value m_GoalItems = FlashKit::Value::Null();
    FlashKit::Value m_Medals = FlashKit::Value::Null();
    f32 m_fBatchTimer = 0.0f;
    u32 m_uWindowStart = 0;
    u32 m_uPreviousWindowStart = 0;
    i32 m_iGoalLeaderboardOffset = 0;
    bool m_bGoalsAvailable = false;
    bool m_bGoalsRefresh = false;

private:
    CBatchSongGoalTracker* Batch() const;
    CMenu* m_pMenu;
};
