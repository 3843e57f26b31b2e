/*
 * Maps difficulty and leniency ids to fixed names; the array order is the id order.
 */
#include "game/config/difficulty.h"

namespace ConfigNames {
const char* const kDifficulty[kDifficultyCount] = {"Beginner", "Easy", "Medium", "Hard", "Expert"};
const char* const kLeniency[kLeniencyCount] = {"SuperLenient", "Lenient", "Normal", "Harsh", "SuperHarsh"};

const char* DifficultyName(i32 id) {
    if (id == -1) return "Difficulty Not Set";
    if (id >= 0 && id < i32(kDifficultyCount)) return kDifficulty[id];
    // Callers must handle null, for example for id 5.
    return nullptr;
}
}  // namespace ConfigNames
