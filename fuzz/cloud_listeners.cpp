// Downloaded cloud configuration: any bytes, read by the other sections'
// listeners (telemetry routing, guitar-modifier tuning, singing modifiers,
// online-service timings, the totem's refresh time) while they listen.
#include "core/service/service_registry.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/singing_parameters.h"
#include "game/services/game_feature_objects.h"
#include "game/types/players_unit.h"
#include "hud/widgets/online_totem_widget.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ServiceRegistry* registry = [] {
        auto* r = new ServiceRegistry();
        IRegistered* feature = new CCloudConfigFeature(CloudConfig::Main());
        r->RegisterFeature(CCloudConfigFeature::kCloudKey, &feature);
        static CTelemetryConfigListener telemetry;
        if (!TelemetryStart::CreateDirectory(*r, CloudConfig::Main(), telemetry)) std::abort();
        return r;
    }();
    (void)registry;
    CloudConfig& config = CloudConfig::Main();
    const char* text = reinterpret_cast<const char*>(data);
    {
        CGuitarModifierCloudValues modifiers(&config);
        CGameponentSinging_LogicParameterAdapter logic;
        CGameponentSinging_ScoringParameterAdapter scoring;
        COnlineServicesParameterAdapter services;
        CTotemRefreshTimeListener totem(5.0f);
        totem.Register();
        config.LoadText(text, size, "fuzz");
        // Whatever was read, the totem never refreshes at a time that is
        // not a positive number.
        if (!(totem.GetRefreshTime() > 0.0f)) std::abort();
        TelemetryDirectory* directory = TelemetryDirectory::Find();
        if (!directory || directory->GetSessionCount() > Telemetry::kMaxSessions) std::abort();
    }
    config.LoadText("<CloudConfig/>", 14, "empty");
    return 0;
}
