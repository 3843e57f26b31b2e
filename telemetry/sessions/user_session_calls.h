#pragma once
// A user's telemetry sessions and contexts as the progression layer's
// bridges hand them on: each call does nothing for the absent user or a
// missing session name. A session not per user (perUser false) is named
// without the user, and kept in that user's save.
#include "core/base/types.h"

namespace UserSessionCalls {
void PostSession(i32 action, u32 user, const char* session, const char* instance, bool perUser = true);
// A store (action 1) is taken at once where save storage can take it.
void PostSessionData(i32 action, u32 user, const char* session, const char* instance, bool perUser = true);
void* CreateContext(u32 user, const char* session, const char* instance);
const char* GetContextId(void* context);
void ReleaseContext(void* context);
}  // namespace UserSessionCalls
