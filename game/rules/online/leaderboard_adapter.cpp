/*
 * Instantiates the adapter for three row types, matching the header's extern template
 * declarations.
 */
#include "game/rules/online/leaderboard_adapter.h"

template class CLeaderboardAdapter<CLeaderboardQuery, 20, 3, 20, 3>;
template class CLeaderboardAdapter<CLeaderboardRowsQuery, 20, 20, 20, 20>;
template class CLeaderboardAdapter<CSuperstarLeaderboardRow, 20, 20, 20, 20>;
