#include "game/rules/online/leaderboard_adapter.h"

template class CLeaderboardAdapter<3, 20, 3, CLeaderboardQuery>;
template class CLeaderboardAdapter<1, 1, 1, LeaderboardQueryParams>;
template class CLeaderboardAdapter<20, 20, 20, CQBTVLeaderboardRow>;
template class CLeaderboardAdapter<20, 20, 20, CQBTVProLeaderboardRow>;
