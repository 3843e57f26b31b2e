#pragma once
// What the festival progress needs of the telemetry layer, which lies above
// this one and installs it: the values themselves, and the sessions and
// session contexts they are registered in. Without it festivals hold no
// progress: every unlock query answers locked.
#include "core/base/types.h"
#include "game/payload/progress_values.h"

class IFestivalTelemetry {
public:
    virtual ~IFestivalTelemetry() = default;

    // Unregistered and empty; the caller owns them.
    virtual IProgressValue* MakeValue() = 0;
    virtual IProgressFlags* MakeFlags(u32 capacity) = 0;
    // The user's session of that instance: 0 begins it, 1 ends it.
    virtual void PostSession(i32 action, u32 user, const char* session, const char* instance) = 0;
    // 0 puts the stored values of the session's registered values back;
    // 1 hands them over for storage before they leave the session.
    virtual void PostSessionData(i32 action, u32 user, const char* session, const char* instance) = 0;
    // A session context; its id is the group the session's values register
    // in while it is held. Null without a directory.
    virtual void* CreateContext(u32 user, const char* session, const char* instance) = 0;
    virtual const char* GetContextId(void* context) = 0;
    virtual void ReleaseContext(void* context) = 0;

    static IFestivalTelemetry* Get();
    // Null removes it.
    static void Install(IFestivalTelemetry* telemetry);
};
