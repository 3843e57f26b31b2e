#pragma once
// The marketing messages' client the game holds: made once the connection
// status reports online, stepped by the game's frame, gone with the game.
// The overview menus ask it for their placements while it exists.
#include "game/game_host.h"

#include <memory>

class CMarketingComms;

namespace GameMarketing {
// A new client held for the game while the online service answers online;
// null otherwise.
std::unique_ptr<IGameMarketingMessages> CreateIfOnline();
// The client the game holds, null when it holds none.
CMarketingComms* Current();
}  // namespace GameMarketing
