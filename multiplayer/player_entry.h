#pragma once
// The session's player entries as the multiplayer layer hands them round.
#include "game/rules/session_player_entry.h"

#include <vector>

using PlayerEntryVector = std::vector<PlayerEntry>;
