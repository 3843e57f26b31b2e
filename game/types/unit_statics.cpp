#include "game/types/unit_statics.h"

#include "game/game_host.h"

namespace {
constexpr u32 kCompanionAppFeature = 1;
constexpr u32 kCompanionAppService = 8;
}  // namespace

bool IsFeatureKillSwitched(u32 feature) {
    if (feature != kCompanionAppFeature) return false;
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // With no kill switch installed nothing is switched off.
    return hooks && !hooks->IsServiceAvailable(kCompanionAppService);
}
