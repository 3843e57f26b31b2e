#pragma once
// The leaderboard stand-in service and the statistics' adapters, made once
// for the process and installed for the game. Kept after Uninstall: an
// adapter still alive then finds no services and asks nothing.
#include "online/leaderboard/leaderboard_adapters.h"
#include "online/leaderboard/leaderboard_standin.h"

namespace OnlineLeaderboards {
void Install();
void Uninstall();
CLeaderboardServiceStandIn& Service();
CLeaderboardAdapterSet& Adapters();
}  // namespace OnlineLeaderboards
