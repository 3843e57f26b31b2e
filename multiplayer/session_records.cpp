#include "multiplayer/session_records.h"

namespace {
// Copied as a whole, so that a queued listener gets the same record.
template <typename T>
CTypeInfo* RegisterCopied(CTypeInfo& info, const char* name) {
    CTypeInfo* r = RegisterType(info, name, nullptr, 0, &MakeInstance<T>, nullptr);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}
// The message belongs to the session layer and lives only while the post
// runs, so a queued listener is refused the payload rather than handed a
// pointer that may be gone by its delivery.
IObject* RefuseCopy(const IObject*) { return nullptr; }

CTypeInfo* RegisterUserMessage() {
    CTypeInfo* r = RegisterType(CEventDataSessionUserMessage::s_TypeInfo, "CEventDataSessionUserMessage", nullptr, 0,
                                &MakeInstance<CEventDataSessionUserMessage>, nullptr);
    r->SetCopyFunction(&RefuseCopy);
    return r;
}
}  // namespace

CTypeInfo CEventDataSessionPeerAction::s_TypeInfo;
CTypeInfo CEventDataSessionStateChange::s_TypeInfo;
CTypeInfo CEventDataSessionUserMessage::s_TypeInfo;
static CTypeInfo* const s_registerPeerAction =
    RegisterCopied<CEventDataSessionPeerAction>(CEventDataSessionPeerAction::s_TypeInfo, "CEventDataSessionPeerAction");
static CTypeInfo* const s_registerStateChange = RegisterCopied<CEventDataSessionStateChange>(
    CEventDataSessionStateChange::s_TypeInfo, "CEventDataSessionStateChange");
static CTypeInfo* const s_registerUserMessage = RegisterUserMessage();
