#include "game/rules/goals/song_goals.h"

namespace {
struct SGoalRow {
    const char* title;
    u32 tier;
};
constexpr SGoalRow kGoals[SongGoalTable::kGoalCount] = {
    {"STR_SONG_GOAL_TITLE_1", 1}, {"STR_SONG_GOAL_TITLE_2", 2}, {"STR_SONG_GOAL_TITLE_3", 2},
    {"STR_SONG_GOAL_TITLE_4", 3}, {"STR_SONG_GOAL_TITLE_5", 3}, {"STR_SONG_GOAL_TITLE_6", 4},
};
}  // namespace

void SSongGoal::Reset() {
    m_uTier = 0;
    m_eGoalState = kNotAchieved;
    m_szText.Assign(kInvalidText);
}

const char* SongGoalTable::Title(u32 index) { return kGoals[index < kGoalCount ? index : 0].title; }
u32 SongGoalTable::Tier(u32 index) { return kGoals[index < kGoalCount ? index : 0].tier; }
