#include "game/types/unit_statics.h"

#include "game/game_host.h"

namespace {
constexpr u32 kCompanionAppFeature = 1;
constexpr u32 kCompanionAppService = 8;
}  // namespace

bool IsFeatureKillSwitched(u32 feature) {
    if (feature != kCompanionAppFeature) return false;
    // The kill switch is asked, but its answer is not passed on: the menus
    // show their companion-code entries only while this answers true, and
    // that entry leads to nothing on this platform (no companion app
    // listens for its code), so it stays hidden whatever the switch says.
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) (void)hooks->IsServiceAvailable(kCompanionAppService);
    return false;
}
