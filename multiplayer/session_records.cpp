#include "multiplayer/session_records.h"

namespace {
CTypeInfo* RegisterPeerAction() {
    CTypeInfo* r = RegisterType(CEventDataSessionPeerAction::s_TypeInfo, "CEventDataSessionPeerAction", nullptr, 0,
                                &MakeInstance<CEventDataSessionPeerAction>, nullptr);
    r->SetCopyFunction(&CopyInstance<CEventDataSessionPeerAction>);
    return r;
}
}  // namespace

CTypeInfo CEventDataSessionPeerAction::s_TypeInfo;
static CTypeInfo* const s_registerPeerAction = RegisterPeerAction();
