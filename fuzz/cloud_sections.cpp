// Downloaded cloud configuration: any bytes, read by the asset timeline's
// "DynamicContent" and the rivals framework's "RivalsFramework" sections
// while both listen, then by nobody once they have stopped.
#include "core/service/service_registry.h"
#include "game/rules/channel_gameponents.h"
#include "game/services/game_feature_objects.h"
#include "storage/cloud/cloud_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ServiceRegistry* registry = [] {
        auto* r = new ServiceRegistry();
        IRegistered* feature = new CCloudConfigFeature(CloudConfig::Main());
        r->RegisterFeature(CCloudConfigFeature::kCloudKey, &feature);
        return r;
    }();
    (void)registry;
    CloudConfig& config = CloudConfig::Main();
    const char* text = reinterpret_cast<const char*>(data);
    {
        CGameponentAssetTimeline timeline;
        CGameponentRivalsFramework rivals;
        timeline.OnActivate();
        rivals.OnActivate();
        config.LoadText(text, size, "fuzz");
        rivals.OnDeactivate();
        // The timeline goes still listening: its destruction removes it.
    }
    config.LoadText(text, size, "fuzz");
    config.LoadText("<CloudConfig/>", 14, "empty");
    return 0;
}
