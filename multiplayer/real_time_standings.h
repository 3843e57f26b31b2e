#pragma once
// The live standings the finish-position requirement reads: the players of
// the real-time totem feature, by online id and score.
#include "game/types/rules_unit.h"

namespace RealTimeStandings {
// Copies at most `max` of the totem's players; 0 without the feature.
u32 Read(FinishPositionHooks::SStanding* out, u32 max);
// Installs the reader with the finish position (false removes it).
void Install(bool on);
}  // namespace RealTimeStandings
