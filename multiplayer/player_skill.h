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
// The skill collector's average session skill.
void SetAverageSkill(u32 skill);
// False unless the payload is a player-session model; its stage word, then
// the rating and the skill as known.
bool ReadSessionModel(u32 kind, uptr payload, BoosterSkillHooks::SSessionModel* out);
// Installs the reader with the booster events (false removes it).
void Install(bool on);
}  // namespace PlayerSkill
