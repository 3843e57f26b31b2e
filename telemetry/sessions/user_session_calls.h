#pragma once
// A user's telemetry sessions and contexts as the progression layer's
// bridges hand them on: each call does nothing for the absent user or a
// missing session name.
#include "core/base/types.h"

namespace UserSessionCalls {
void PostSession(i32 action, u32 user, const char* session, const char* instance);
// A store (action 1) is taken at once where save storage can take it.
void PostSessionData(i32 action, u32 user, const char* session, const char* instance);
void* CreateContext(u32 user, const char* session, const char* instance);
const char* GetContextId(void* context);
void ReleaseContext(void* context);
}  // namespace UserSessionCalls
