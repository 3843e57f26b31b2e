#pragma once
// What the gem highways read of the running game: each guitar role's chart
// gems from the judgement's gem stream, their play states from the role's
// gem-state table, the player's difficulty and grip, the gem a touch gem is
// linked to, the game type's personal best, and from the role's judgement
// record the vanta-power collect window and the trail input.

namespace AppHUDGems {
void Install();
void Uninstall();
}  // namespace AppHUDGems
