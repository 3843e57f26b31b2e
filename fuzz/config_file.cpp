// Configuration documents: any bytes load into the keyed tables and the
// structured readers without a fault.
#include "game/config/cloud_config.h"
#include "game/config/game_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_common_config.h"
#include "game/config/online_service_config.h"
#include "game/config/track_listing.h"

#include <memory>

// Runs the same bytes through each reader in turn, as raw text or as one parsed document shared by
// the track record and the cloud values. No result is compared, so only a crash or a sanitizer
// report marks a failing input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Built once and never freed, so each load meets whatever state the previous input left,
    // unlike the readers below.
    static auto* game = new CGameConfig();
    game->LoadFromMemory(text, size, "fuzz");
    auto online = std::make_unique<COnlineServiceConfig>();
    online->LoadFromMemory(text, size, "fuzz");
    auto hud = std::make_unique<CHUDCommonConfig>();
    hud->LoadFromMemory(text, size, "fuzz");

    CConfigDocument doc;
    if (doc.Parse(text, size, "fuzz") == CONFIG_OK) {
        auto track = std::make_unique<STrackRecord>();
        track->ReadConfig(doc.FindRoot("Track"));
        CCloudConfigValues cloud;
        cloud.OnCloudConfigChanged(doc.FirstRoot());
    }
    auto type = std::make_unique<SGuitarHUDType>();
    ParseGuitarHUDType(text, u32(size), *type);
    return 0;
}
