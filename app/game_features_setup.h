#pragma once
// Hands the game the factories of every feature and service of the layers
// above it, the registry's core services and the closing steps that reach
// those layers. Called once before the game boots.
class IRewardTelemetry;

#include "core/base/types.h"

namespace AppGameFeatures {
void Install();
// The user the player set-up bound to the player slot, or -1: the game
// data's hook for the players' users.
i32 UserOfPlayer(u32 player);
// The route of the reward requests into the telemetry directory, which
// Install hands the requests.
IRewardTelemetry& RewardTelemetry();
// Back to the game's own rows only.
void Uninstall();
}  // namespace AppGameFeatures
