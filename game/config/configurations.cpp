/*
 * Brings the game's configuration singletons up in a fixed order and takes them down in reverse.
 */
#include "game/config/configurations.h"

#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/online_service_config.h"
#include "game/config/score_config.h"

namespace GameConfigurations {

void CreateConfigurations(AfterGameConfigFn afterGameConfig, void* context) {
    GameConfig::Create();
    // The callback can rely on the game configuration, but not on the ones created below.
    if (afterGameConfig) afterGameConfig(context);
    MetaGameConfig::Create();
    ScoreConfig::Create();
    StreakConfig::Create();
    LeaderboardConfig::Create();
    RadioConfig::Create();
    // The only configuration loaded here, through the instance that Create hands back.
    OnlineServiceConfig::Create()->Load(COnlineServiceConfig::kPath);
}

void DestroyConfigurations() {
    OnlineServiceConfig::Destroy();
    RadioConfig::Destroy();
    LeaderboardConfig::Destroy();
    StreakConfig::Destroy();
    ScoreConfig::Destroy();
    MetaGameConfig::Destroy();
    GameConfig::Destroy();
}

}  // namespace GameConfigurations
