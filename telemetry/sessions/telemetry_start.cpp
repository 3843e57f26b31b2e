// The game start's telemetry factory: the directory with its own
// configuration listener and session tracker.
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"

namespace {

class CStartParts final : public TelemetryDirectory::IOwnedPart {
public:
    explicit CStartParts(CloudConfig& config) : m_rConfig(config) {}
    ~CStartParts() override {
        m_tracker.Shutdown();
        m_rConfig.RemoveListener(&m_listener, "Telemetry");
    }
    TelemetryConfigListener m_listener;
    TelemetrySessionTracker m_tracker;

private:
    CloudConfig& m_rConfig;
};

}  // namespace

namespace TelemetryStart {

TelemetryDirectory* CreateDirectory(ServiceRegistry& registry, CloudConfig& config) {
    CStartParts* parts = new CStartParts(config);
    TelemetryDirectory* directory = CreateDirectory(registry, config, parts->m_listener);
    if (!directory) {
        // Not registered: the listener may still have been added.
        delete parts;
        return nullptr;
    }
    directory->Own(parts);
    parts->m_tracker.Init(nullptr);
    return directory;
}

TelemetryDirectory* CreateDirectory(ServiceRegistry& registry) { return CreateDirectory(registry, CloudConfig::Main()); }

}  // namespace TelemetryStart
