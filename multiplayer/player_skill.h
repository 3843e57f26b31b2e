#pragma once
// What the rating service and the skill collector know of the local
// player, and the reader through which the booster events see a published
// player-session model with them.
#include "core/base/types.h"
#include "game/rules/vanta/booster_event_handler.h"

namespace PlayerSkill {
// Whether the rating service holds the local player's rating.
void SetLocalRating(bool has);
bool HasLocalRating();
// False unless the payload is a player-session model; its stage word, then
// the rating as known and the registry's skill collector's average session
// skill (marked missing when there is no collector).
bool ReadSessionModel(u32 kind, uptr payload, BoosterSkillHooks::SSessionModel* out);
// Installs the reader with the booster events (false removes it).
void Install(bool on);
}  // namespace PlayerSkill
