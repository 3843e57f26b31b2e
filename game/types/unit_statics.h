#pragma once
// What the gameplay units share at start-up beyond their registrations.
//
// The constants below have internal linkage: each unit that includes this
// header builds its own copy before main. Their users lie in the subsystems
// that read them; here they only have their values.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"

namespace UnitStatics {

// Two small counts, 1 and 2.
constexpr u32 kCountOne = 1;
constexpr u32 kCountTwo = 2;

// The null online user id.
const CCorventUserID kNullUserId{};

// Five words with every bit set (-1).
constexpr i32 kAllBits[5] = {-1, -1, -1, -1, -1};

// Five empty texts, zero-filled: one of 135 characters, two of 240, two of
// 128.
const CFixedString<135> kEmptyText135;
const CFixedString<240> kEmptyText240[2];
const CFixedString<128> kEmptyText128[2];

// The Flash layer's drawing starts from this 2-by-4 matrix: the identity
// rows (1, 0, 0, 0) and (0, 1, 0, 0).
constexpr f32 kFlashIdentityRows[2][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};

}  // namespace UnitStatics

// Whether the feature is switched off by the service kill switch. Feature 1
// (the companion app) asks the switch about service 8 and still answers
// false; every other feature answers false without asking.
bool IsFeatureKillSwitched(u32 feature);
