#include "telemetry/sessions/shop_telemetry_bridge.h"

#include "core/type/object.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/user_session_calls.h"

IAwardScalarItem* CShopTelemetryBridge::MakeValue(EAwardValueType type) {
    return m_values.MakeTelemetryOnlyScalar(type);
}

void* CShopTelemetryBridge::CreateContext(const char* session, const char* subSession) {
    return UserSessionCalls::CreateContext(TelemetrySession::GetPrimaryUser(), session, subSession);
}

const char* CShopTelemetryBridge::GetContextId(void* context) { return UserSessionCalls::GetContextId(context); }

void CShopTelemetryBridge::ReleaseContext(void* context) { UserSessionCalls::ReleaseContext(context); }

u32 CShopTelemetryBridge::PostRecord(const char* item, const char* group, IObject* record) {
    TelemetryItem route;
    TelemetryItem::Find(route, item, group);
    return TelemetryItem::PostObject(route, record);
}

void CShopTelemetryBridge::Install(bool on) {
    static CShopTelemetryBridge s_bridge;
    if (on)
        IShopTelemetry::Install(&s_bridge);
    else if (IShopTelemetry::Get() == &s_bridge)
        IShopTelemetry::Install(nullptr);
}
