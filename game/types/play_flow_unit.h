#pragma once
// The play-and-flow unit: names and locks its code shares. Registration (in
// table order) is in play_flow_unit.cpp.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/component/gameponent.h"
#include "game/rules/rulesets.h"
#include "game/session/game_to_hud.h"
#include "game/types/gameplay_fields.h"

// The guitar data and its guitarist records (game/session/game_to_hud.h) and
// the ruleset classes (game/rules/rulesets.h) register in this unit.

// The fields of the published track data (game/session/song_data.cpp).
void DeclareGameponentDataTrackFields(FieldList& fields);

// The guitar-modifier configuration's cloud key and the element and
// attribute names of its XML value.
namespace GuitarModifierNames {
extern const CFixedString<128> kCloudKey;  // "GuitarModifiers"
extern const CFixedString<128> kBaseScore;
extern const CFixedString<128> kMaxMultiplier;
extern const CFixedString<128> kStreakCounter;
extern const CFixedString<128> kVantaPower;
extern const CFixedString<128> kValue;
extern const CFixedString<128> kModifier;
extern const CFixedString<128> kMaxLevelOverride;  // "GuitarModifierMaxLevelOverride"
}  // namespace GuitarModifierNames


// Taken by the song flow's transition-video loading steps around their use
// of the video manager.
CMutex& TransitionVideoLock();
