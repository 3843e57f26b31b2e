#pragma once
// The progression, rewards and leaderboards features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"


namespace ProgressionFeatures {
// Installs the factory of every row of this subsystem with the game, and
// the makers of the awards manager, the sign-in listener, the reward
// elements, the game data's telemetry sessions and the player statistics'
// leaderboard adapters.
void Install();
void Uninstall();
}
