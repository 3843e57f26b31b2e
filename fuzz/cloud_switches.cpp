// Downloaded kill switches and the cloud configuration's single values: any
// bytes, read by the service kill switch ("ServiceAvailability"), the EULA
// version and the network key salt while they listen. A service number past
// the switch's range is never switched off.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_data.h"
#include "game/services/game_storage.h"
#include "online/clients/config_listeners.h"
#include "online/features/online_features.h"
#include "progression/eula/eula_check.h"
#include "storage/cloud/cloud_config.h"

#include <cstdlib>

namespace {
// The EULA check over a record of its own: version 3 accepted, outdated
// versions marked. Whatever the check answers, the record never holds a
// version above the one accepted.
class CFuzzEulaCheck final : public IEulaVersionCheck {
public:
    bool CheckEulaVersion(i32 version) override {
        SEulaRecord record;
        record.tAcceptedVersion.SetReady(true);
        record.tAcceptedVersion.Set(3);
        record.bMarkOutdated = true;
        const bool newer = ::CheckEulaVersion(record, version);
        if (newer != (version > 3) || record.tAcceptedVersion.Get() != (newer ? -3 : 3)) std::abort();
        return newer;
    }
};
CFuzzEulaCheck g_eulaCheck;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        auto* r = new ServiceRegistry();
        auto* k = new CEncryptionKeyStoreFeature();
        IRegistered* feature = k;
        r->RegisterFeature(CEncryptionKeyStoreFeature::kKey, &feature);
        ConfigListeners::SetEulaVersionCheck(&g_eulaCheck);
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
