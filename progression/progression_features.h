#pragma once
// The progression, rewards and leaderboards features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"

// Each frame it updates every leaderboard adapter on the installed
// services' list, in the order they were added.
class GenericLeaderboardAdapterUpdater final : public CFeatureStandIn {
public:
    GenericLeaderboardAdapterUpdater() : CFeatureStandIn("GenericLeaderboardAdapterUpdater") {}
    static const RegistryTypeInfo kKey;
    void Update(f32 step) override;
    // Update of every adapter on the installed list, first to last.
    void UpdateAll();
};
GAME_FEATURE_STAND_IN(LeaderboardQueryPriorityChecker);


namespace ProgressionFeatures {
// Installs the factory of every row of this subsystem with the game, and
// the makers of the awards manager, the sign-in listener, the reward
// elements and the game data's telemetry sessions.
void Install();
void Uninstall();
}
