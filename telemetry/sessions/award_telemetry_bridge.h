#pragma once
// The awards' items, sessions and contexts in the telemetry layer: each
// item is a directory provider of its own, registered in its session's
// group; the look-up by name reads any provider of the directory.
#include "progression/awards/award_telemetry.h"

class CAwardTelemetryBridge final : public IAwardTelemetry {
public:
    IAwardScalarItem* MakeScalar(EAwardValueType type) override;
    IAwardScalarItem* MakeTelemetryOnlyScalar(EAwardValueType type) override;
    IAwardArrayItem* MakeArray(EAwardValueType element, u32 capacity) override;
    IAwardArrayItem* MakeTelemetryOnlyArray(EAwardValueType element, u32 capacity) override;
    void PostSession(i32 action, u32 user, const char* session, const char* instance) override;
    void PostSessionData(i32 action, u32 user, const char* session, const char* instance) override;
    void* CreateContext(u32 user, const char* session, const char* instance) override;
    const char* GetContextId(void* context) override;
    void ReleaseContext(void* context) override;
    void PostGlobalSession(i32 action, u32 user, const char* session) override;
    void PostGlobalSessionData(i32 action, u32 user, const char* session) override;
    void* CreateGlobalContext(u32 user, const char* session) override;
    CFixedString<85> FormContextName(u32 user, const char* session, bool global) override;
    bool ReadItem(const char* contextName, const char* item, u32 index, SAwardTelemetryReading& out) override;
};
