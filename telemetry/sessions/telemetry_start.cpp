// The game start's telemetry factory: the directory with its own
// configuration listener and session tracker.
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"

namespace {

// Also entered for updates, so that the registry's shutdown stops the
// tracker before it destroys the features: their destruction runs under the
// registry's table lock, which a value registering from another thread
// takes after the telemetry registration lock.
class CStartParts final : public TelemetryDirectory::IOwnedPart, public IUpdatable {
public:
    explicit CStartParts(CloudConfig& config) : m_rConfig(config) {}
    ~CStartParts() override { Shutdown(); }
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {
        if (m_bStopped) return;
        m_bStopped = true;
        m_tracker.Shutdown();
        m_rConfig.RemoveListener(&m_listener, "Telemetry");
    }
    CTelemetryConfigListener m_listener;
    TelemetrySessionTracker m_tracker;

private:
    CloudConfig& m_rConfig;
    bool m_bStopped = false;
};

// The feature table's variant: the tracker alone, started when the registry
// starts. A directory the registry refuses is destroyed by the table before
// that, outside the registry's lock, and takes its entry out of the update
// list; one that was registered is stopped by the registry's shutdown
// before that destruction.
class CTrackerPart final : public TelemetryDirectory::IOwnedPart, public IUpdatable {
public:
    ~CTrackerPart() override {
        const bool stillEntered = m_bEntered && !m_bStopped;
        Shutdown();
        if (!stillEntered) return;
        if (ServiceRegistry* registry = ServiceRegistry::Instance()) {
            IUpdatable* self = this;
            registry->RemoveUpdatable(&self);
        }
    }
    void Initialise(IAllocPool*) override {
        if (!m_bStopped) m_tracker.Init(nullptr);
    }
    void Update(f32) override {}
    void Shutdown() override {
        if (m_bStopped) return;
        m_bStopped = true;
        m_tracker.Shutdown();
    }
    TelemetrySessionTracker m_tracker;
    bool m_bEntered = false;

private:
    bool m_bStopped = false;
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
    IUpdatable* updatable = parts;
    registry.AddUpdatable(&updatable, TelemetryDirectoryRef_featureTypeInfo, 1, nullptr);
    parts->m_tracker.Init(nullptr);
    return directory;
}

TelemetryDirectory* CreateDirectory(ServiceRegistry& registry) {
    CloudConfig* config = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
    return CreateDirectory(registry, config ? *config : CloudConfig::Main());
}

TelemetryDirectory* MakeFeatureDirectory() {
    TelemetryDirectory* directory = new TelemetryDirectory();
    CTrackerPart* part = new CTrackerPart();
    directory->Own(part);
    if (ServiceRegistry* registry = ServiceRegistry::Instance()) {
        IUpdatable* updatable = part;
        part->m_bEntered = registry->AddUpdatable(&updatable, TelemetryDirectoryRef_featureTypeInfo, 1, nullptr) != 0;
    }
    // Without a registry to start it, it starts now.
    if (!part->m_bEntered) part->m_tracker.Init(nullptr);
    return directory;
}

}  // namespace TelemetryStart
