#pragma once
// The telemetry's text values for the online clients (online/clients/
// online_telemetry_text.h): a string value of 64 characters, 63 kept.
#include "online/clients/online_telemetry_text.h"
#include "telemetry/directory/telemetry_values.h"

class COnlineTelemetryText final : public IOnlineTelemetryText {
public:
    static constexpr u32 kCapacity = 64;

    void Publish(const char* key, const char* group, const char* text) override;
    void Unregister() override { m_tValue.Unregister(); }
    bool IsRegistered() const override { return m_tValue.IsRegistered(); }
    TelemetryString<kCapacity>& GetValue() { return m_tValue; }

private:
    TelemetryString<kCapacity> m_tValue;
};

namespace OnlineTelemetryText {
// Installs the maker with the online clients (false removes it).
void Install(bool install);
}  // namespace OnlineTelemetryText
