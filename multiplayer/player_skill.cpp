/*
 * Keeps the flag that says whether the local rating is known, and fills the booster events'
 * session model from it, the payload and the skill collector.
 */
#include "multiplayer/player_skill.h"

#include "game/payload/payload_cast.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session_averages.h"

#include <atomic>

namespace PlayerSkill {
namespace {
// Atomic, so it can be set and read on different threads without a lock.
std::atomic<bool> g_rating{false};
}  // namespace

void SetLocalRating(bool has) { g_rating.store(has); }
bool HasLocalRating() { return g_rating.load(); }

bool ReadSessionModel(u32 kind, uptr payload, BoosterSkillHooks::SSessionModel* out) {
    const auto* model = PayloadAs<CGameponentPlayerSessionModelData>(kind, payload);
    // On false the output is left untouched.
    if (!model || !out) return false;
    out->stage = model->m_auValues[CGameponentPlayerSessionModelData::kStageWord];
    out->hasRating = g_rating.load();
    const PlayerSkillCollector* skills = MultiplayerRegistry::Service<PlayerSkillCollector>();
    // Tells a missing collector apart from a true average of 0, since both give averageSkill 0.
    out->skillMissing = skills == nullptr;
    out->averageSkill = skills ? BoosterSkillHooks::SkillValue(skills->GetAverageSessionSkill()) : 0;
    return true;
}

void Install(bool on) { BoosterSkillHooks::SetSessionModelReader(on ? &ReadSessionModel : nullptr); }
}  // namespace PlayerSkill
