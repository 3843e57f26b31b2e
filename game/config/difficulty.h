#pragma once
// Difficulty and leniency names used to build per-difficulty key names.
#include "core/base/types.h"

namespace ConfigNames {
constexpr u32 kDifficultyCount = 5;
constexpr u32 kLeniencyCount = 5;
// 0 Beginner, 1 Easy, 2 Medium, 3 Hard, 4 Expert.
extern const char* const kDifficulty[kDifficultyCount];
// 0 SuperLenient, 1 Lenient, 2 Normal, 3 Harsh, 4 SuperHarsh.
extern const char* const kLeniency[kLeniencyCount];
// The name of a difficulty id (-1 "Difficulty Not Set", 0 to 4), null for
// any other id.
const char* DifficultyName(i32 id);
}  // namespace ConfigNames
