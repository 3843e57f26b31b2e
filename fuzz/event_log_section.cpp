// Downloaded cloud configuration: any bytes, read by the event-log
// dispatcher's "EventLogDispatcher" section listener. Whatever the text, at
// most 64 definitions stay, each name and id within 63 characters, and the
// records built from them queue at most 64 and encode into a batch buffer
// without running past it.
#include "core/service/service_registry.h"
#include "online/clients/config_listeners.h"
#include "online/sdk/services/lk_service_records.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct SWorld {
    ServiceRegistry registry;
    CloudConfig config{"fuzz"};
    CTelemetryConfigListener telemetry;
    CEventLogConfigListener listener;
    CEventLogDispatcher* log = nullptr;
    TelemetryValue<i32> score;
    TelemetryString<32> kind;
    TelemetryValue<f32> ratio;
    SWorld() {
        TelemetryStart::CreateDirectory(registry, config, telemetry);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        registry.RegisterService(CEventLogDispatcher::kKey, &r);
        config.AddListener(&listener, "EventLogDispatcher");
        score.Publish("TELEMETRY_SCORE", "SESSION_SONG", 1200);
        kind.Publish("TELEMETRY_KIND", "SESSION_SONG", CFixedString<32>("Guitar"));
        ratio.Publish("TELEMETRY_RATIO", "SESSION_SONG", 0.5f);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SWorld* world = new SWorld();
    CEventLogDispatcher& log = *world->log;
    world->config.LoadText(reinterpret_cast<const char*>(data), size, "fuzz");
    if (log.GetDefinitionCount() > CEventLogDispatcher::kMaxDefinitions) std::abort();
    if (std::strlen(log.GetLocalUploadUrl()) > 127) std::abort();
    static const char* const kNames[] = {"DATASET_SONG", "DATASET_PLAYER", "D0", "D63", ""};
    for (int round = 0; round < 70; ++round) {
        for (const char* name : kNames) {
            EventLogDefinition d;
            if (log.GetDefinition(name, d)) {
                if (d.m_szName.Length() > 63 || d.m_szOnlineDiagnosticsId.Length() > 63) std::abort();
            }
            log.PostSession(name);
        }
    }
    if (log.GetQueueCount() > CEventLogDispatcher::kMaxRecords) std::abort();
    // One dispatch: everything queued is consumed, online or not.
    std::vector<u8> buffer(CEventLogDispatcher::kBatchBytes);
    std::vector<lkEventInfo> entries(CEventLogDispatcher::kMaxEvents);
    u32 count = 0;
    u32 offset = 0;
    log.GatherBatch(count, entries.data(), buffer.data(), offset);
    if (count > CEventLogDispatcher::kMaxEvents || offset > CEventLogDispatcher::kBatchBytes) std::abort();
    if (log.GetQueueCount() != 0) std::abort();
    return 0;
}
