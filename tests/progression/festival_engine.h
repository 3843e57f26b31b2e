#pragma once
// One engine run of telemetry: the registry with its directory, save
// storage over real files and the session tracker; and the users save
// storage knows.
#include "core/user/user_profile_registry.h"
#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"

#include <memory>

class CFestivalUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override { return id == 42 || id == 7 ? &m_entry : nullptr; }

private:
    SUserProfileEntry m_entry;
};

struct SFestivalEngine {
    std::unique_ptr<ServiceRegistry> registry = std::make_unique<ServiceRegistry>();
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    CSaveStorage* storage = nullptr;
    std::unique_ptr<TelemetrySessionTracker> tracker = std::make_unique<TelemetrySessionTracker>();
    SFestivalEngine() {
        TelemetryStart::CreateDirectory(*registry, config, listener);
        storage = CSaveStorage::Create(nullptr);
        tracker->Init(storage);
    }
    ~SFestivalEngine() {
        tracker->Shutdown();
        tracker.reset();
        CSaveStorage::Destroy();
        config.RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
};
