#pragma once
// The festival progress's values, sessions and contexts in the telemetry
// layer: each value is a directory provider of its own (a number, or a
// boolean list the loader can fill), registered in its session's group.
#include "progression/setlists/festival_telemetry.h"

class CFestivalTelemetryBridge final : public IFestivalTelemetry {
public:
    IProgressValue* MakeValue() override;
    // Capacities 7, 8 and 56; null for any other.
    IProgressFlags* MakeFlags(u32 capacity) override;
    void PostSession(i32 action, u32 user, const char* session, const char* instance) override;
    void PostSessionData(i32 action, u32 user, const char* session, const char* instance) override;
    void* CreateContext(u32 user, const char* session, const char* instance) override;
    const char* GetContextId(void* context) override;
    void ReleaseContext(void* context) override;
};
