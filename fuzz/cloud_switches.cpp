// Downloaded kill switches and the cloud configuration's single values: any
// bytes, read by the service kill switch ("ServiceAvailability"), the EULA
// version and the network key salt while they listen. A service number past
// the switch's range is never switched off.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_storage.h"
#include "online/features/online_features.h"
#include "storage/cloud/cloud_config.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        auto* r = new ServiceRegistry();
        auto* k = new CEncryptionKeyStoreFeature();
        IRegistered* feature = k;
        r->RegisterFeature(CEncryptionKeyStoreFeature::kKey, &feature);
        return true;
    }();
    (void)s_ready;
    CloudConfig& kills = CloudConfig::Killswitches();
    CloudConfig& config = CloudConfig::Main();
    const char* text = reinterpret_cast<const char*>(data);
    {
        CServiceKillSwitch kill;
        CEulaVersionListener eula;
        CNetworkKeySaltListener salt;
        kills.AddListener(&kill, "ServiceAvailability");
        config.AddListener(&eula, "EULAVersion");
        config.AddListener(&salt, "NetworkKeySalt");
        kills.LoadText(text, size, "fuzz");
        config.LoadText(text, size, "fuzz");
        if (!kill.IsServiceAvailable(CServiceKillSwitch::kMaxServices) || !kill.IsServiceAvailable(~0u))
            std::abort();
        kills.RemoveListener(&kill, "ServiceAvailability");
        config.RemoveListener(&eula, "EULAVersion");
        config.RemoveListener(&salt, "NetworkKeySalt");
    }
    EventManager::Instance().Dispatch();
    kills.LoadText("<CloudConfig/>", 14, "empty");
    config.LoadText("<CloudConfig/>", 14, "empty");
    return 0;
}
