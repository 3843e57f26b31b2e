#pragma once
// What the gem highways read of the running game: each guitar role's chart
// gems from the judgement's gem stream, their play states from the role's
// gem-state table, the player's difficulty and grip.

namespace AppHUDGems {
void Install();
void Uninstall();
}  // namespace AppHUDGems
