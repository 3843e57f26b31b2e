// Downloaded cloud configuration: any bytes, read by the key-archive
// dispatcher's "Telemetry" and "KeyArchiveDispatcher" listener. Whatever
// the text, every entry keeps names within 255 characters and a known
// update rule, and updates folding the values of the watched providers keep
// at most one pending value per key, each a key some entry named (the
// pending values outlive the inputs, as they outlive configurations).
#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/dispatchers/key_archive_dispatcher.h"

#include <cstdlib>
#include <set>

namespace {
struct SWorld {
    ServiceRegistry registry;
    CloudConfig config{"fuzz"};
    CTelemetryConfigListener telemetry;
    CKeyArchiveConfigListener listener;
    CKeyArchiveDispatcher* dispatcher = nullptr;
    TelemetryValue<i32> count;
    TelemetryValue<u64> flags;
    TelemetryValue<f32> ratio;
    SWorld() {
        TelemetryStart::CreateDirectory(registry, config, telemetry);
        dispatcher = new CKeyArchiveDispatcher();
        IRegistered* r = dispatcher;
        registry.RegisterService(CKeyArchiveDispatcher::kKey, &r);
        config.AddListener(&listener, "Telemetry");
        config.AddListener(&listener, "KeyArchiveDispatcher");
        count.Publish("TELEMETRY_COUNT", "SESSION_KA", 0);
        flags.Publish("TELEMETRY_FLAGS", "SESSION_KA", 0);
        ratio.Publish("TELEMETRY_RATIO", "SESSION_KA", 0.0f);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SWorld* world = new SWorld();
    CKeyArchiveDispatcher& d = *world->dispatcher;
    world->config.LoadText(reinterpret_cast<const char*>(data), size, "fuzz");
    const std::vector<KeyArchiveEntry> entries = d.GetEntries();
    static std::set<u16> keys;
    for (const KeyArchiveEntry& e : entries) {
        if (e.m_szSessionName.Length() > 255 || e.m_szElementName.Length() > 255) std::abort();
        if (e.m_iUpdateType < kKeyArchiveReplace || e.m_iUpdateType > kKeyArchiveError) std::abort();
        keys.insert(e.m_uKey);
    }
    // No key-archive interface: writes never start and the values pile up.
    for (int round = 0; round < 4; ++round) {
        world->count.SetValue(round * 7 - 3);
        world->flags.SetValue(0xF0F0F0F0F0F0F0F0ull >> round);
        world->ratio.SetValue(0.5f * float(round));
        d.DeferSync(float(round % 2));
        d.Update(1.0f + float(round) * 40.0f);
    }
    const std::vector<KeyArchivePendingValue> pending = d.GetPendingValues();
    if (pending.size() > keys.size()) std::abort();
    std::set<u16> seen;
    for (const KeyArchivePendingValue& p : pending) {
        if (!keys.count(p.m_uKey) || !seen.insert(p.m_uKey).second) std::abort();
    }
    return 0;
}
