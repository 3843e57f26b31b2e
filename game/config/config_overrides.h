#pragma once
// Game-configuration values given to the engine on its command line
// ("--set KEY=VALUE"): checked against the game configuration's key table
// when given, written over the built-in defaults when the game creates its
// configuration.
#include "core/base/types.h"

#include <string>

class CGameConfig;

namespace ConfigOverrides {
// "KEY=VALUE"; false with a one-line message for a missing '=' or a key
// the game configuration does not have (letter case matters).
bool Add(const std::string& assignment, std::string& error);
// The same check without storing anything.
bool Check(const std::string& assignment, std::string& error);
void Clear();
u32 Count();
void ApplyTo(CGameConfig& config);
}  // namespace ConfigOverrides
