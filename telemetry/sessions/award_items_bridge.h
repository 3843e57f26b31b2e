#pragma once
// The awards' telemetry items in the telemetry layer: each item is a
// directory provider of its own (a typed scalar, or a list of a fixed
// capacity the loader can fill), registered in its session's group; and
// the look-up of any published item by its context's name.
#include "progression/awards/award_telemetry.h"

class CAwardItemsBridge final : public IAwardTelemetry {
public:
    // Int64 has no telemetry value type: null for it.
    IAwardScalarItem* MakeScalar(EAwardValueType type) override;
    // Capacities of 1 to 256 elements of UInt32, Int32, Bool or Float.
    IAwardArrayItem* MakeArray(EAwardValueType element, u32 capacity) override;
    void PostSession(i32 action, u32 user, const char* session, const char* instance) override;
    void PostSessionData(i32 action, u32 user, const char* session, const char* instance) override;
    void* CreateContext(u32 user, const char* session, const char* instance) override;
    const char* GetContextId(void* context) override;
    void ReleaseContext(void* context) override;
    CFixedString<85> FormContextName(u32 user, const char* session, bool global) override;
    bool ReadItem(const char* contextName, const char* item, u32 index, SAwardTelemetryReading& out) override;
};
