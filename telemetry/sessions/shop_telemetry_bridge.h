#pragma once
// The shop's values, contexts and records in the telemetry layer: each
// value is a directory provider of its own that save storage does not keep
// (the marketplace reports it afresh), contexts are the primary user's, and
// records go to the sinks the directory routes their item to.
#include "shop/shop_telemetry.h"
#include "telemetry/sessions/award_telemetry_bridge.h"

class CShopTelemetryBridge final : public IShopTelemetry {
public:
    IAwardScalarItem* MakeValue(EAwardValueType type) override;
    void* CreateContext(const char* session, const char* subSession) override;
    const char* GetContextId(void* context) override;
    void ReleaseContext(void* context) override;
    u32 PostRecord(const char* item, const char* group, IObject* record) override;

    // Installs the layer's one bridge for the shop (false removes it).
    static void Install(bool on);

private:
    CAwardTelemetryBridge m_values;
};
