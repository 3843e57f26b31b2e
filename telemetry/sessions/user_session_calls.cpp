/*
 * Puts plain user numbers and C strings into the form the telemetry session and context classes
 * take. Posts go to TelemetrySession, except that a data store is first offered to save storage. A
 * context travels as an opaque pointer: CreateContext hands it out, GetContextId reads it and
 * ReleaseContext gives it back.
 */
#include "telemetry/sessions/user_session_calls.h"

#include "core/string/string.h"
#include "storage/save_storage.h"
#include "telemetry/sessions/session_context.h"

namespace {
constexpr u32 kNoUser = 0xFFFFFFFFu;
}  // namespace

namespace UserSessionCalls {
void PostSession(i32 action, u32 user, const char* session, const char* instance, bool perUser) {
    if (user == kNoUser || !session) return;
    TelemetrySession::PostForUser(action, user, CFixedString<64>(session), CFixedString<64>(instance ? instance : ""),
                                  perUser);
}

void PostSessionData(i32 action, u32 user, const char* session, const char* instance, bool perUser) {
    if (user == kNoUser || !session) return;
    const char* sub = instance ? instance : "";
    // The store is taken now: the items leave the session right after this
    // call, and a queued store would find none of them.
    if (action == 1) {
        CSaveStorage* storage = CSaveStorage::Get();
        // With no storage, or when it refuses the data, action 1 falls through and is posted like
        // the other actions.
        if (storage && storage->StoreSessionData(user, session, sub)) return;
    }
    TelemetrySession::PostDataForUser(action, user, CFixedString<64>(session), CFixedString<64>(sub), perUser);
}

void* CreateContext(u32 user, const char* session, const char* instance) {
    if (user == kNoUser || !session) return nullptr;
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, user, CFixedString<64>(session),
                                          CFixedString<64>(instance ? instance : ""));
    return context;
}

const char* GetContextId(void* context) {
    // Null, which CreateContext returns for a refused user or session, gives an empty id, so the
    // caller gets a string it can read.
    return context ? TelemetrySessionContext::GetId(static_cast<TelemetrySessionContext*>(context)) : "";
}

void ReleaseContext(void* context) {
    auto* c = static_cast<TelemetrySessionContext*>(context);
    TelemetrySessionContext::Release(c);
}
}  // namespace UserSessionCalls
