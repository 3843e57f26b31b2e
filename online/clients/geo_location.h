#pragma once
// The geo-location service: once per connection to the online service it
// asks which country the player connects from, and publishes the answer as
// the telemetry value "GeoLocCountry" of the group "Online Data" (at most
// 63 characters). A failed lookup is asked again at the next update; a
// connection made while a lookup runs asks once more after it. Game-loop
// thread; the telemetry reads the value from its own threads under the
// value's lock.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "online/clients/online_telemetry_text.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_service_records.h"

class IAllocPool;

class GeoLocation final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kValueName = "GeoLocCountry";
    static constexpr const char* kValueGroup = "Online Data";
    static constexpr u32 kCountryCapacity = 64;

    GeoLocation() = default;
    ~GeoLocation() override;
    GeoLocation(const GeoLocation&) = delete;
    GeoLocation& operator=(const GeoLocation&) = delete;

    static GeoLocation* Find();

    // Listens for EVENT_CORVENT_CONNECTED.
    void Initialise(IAllocPool* heap) override;
    void Update(f32 seconds) override;
    // Stops listening, drops a running lookup and takes the value out of the
    // telemetry directory.
    void Shutdown() override;

    bool IsRequestPending() const { return m_bRequestPending; }
    const RemoteTaskHandle& GetTask() const { return m_tTask; }
    // The last country published (empty before the first).
    const CFixedString<kCountryCapacity>& GetCountry() const { return m_tCountry; }
    // The telemetry value, once one was published (null without a maker).
    const IOnlineTelemetryText* GetValue() const { return m_pValue; }

private:
    void OnConnected(u32 context, u32 kind, u32 reserved, uptr value);

    IOnlineTelemetryText* m_pValue = nullptr;
    CFixedString<kCountryCapacity> m_tCountry;
    bool m_bRequestPending = false;
    bool m_bSubscribed = false;
    RemoteTaskHandle m_tTask;
    lkDMLInfo m_tResult;
};
