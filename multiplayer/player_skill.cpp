#include "multiplayer/player_skill.h"

#include "game/payload/payload_cast.h"
#include "game/rules/zeruzevura_gameponents.h"

#include <atomic>

namespace PlayerSkill {
namespace {
std::atomic<bool> g_rating{false};
std::atomic<u32> g_skill{0};
}  // namespace

void SetLocalRating(bool has) { g_rating.store(has); }
bool HasLocalRating() { return g_rating.load(); }
void SetAverageSkill(u32 skill) { g_skill.store(skill); }

bool ReadSessionModel(u32 kind, uptr payload, BoosterSkillHooks::SSessionModel* out) {
    const auto* model = PayloadAs<CGameponentPlayerSessionModelData>(kind, payload);
    if (!model || !out) return false;
    out->stage = model->m_auValues[CGameponentPlayerSessionModelData::kStageWord];
    out->hasRating = g_rating.load();
    out->averageSkill = g_skill.load();
    return true;
}

void Install(bool on) { BoosterSkillHooks::SetSessionModelReader(on ? &ReadSessionModel : nullptr); }
}  // namespace PlayerSkill
