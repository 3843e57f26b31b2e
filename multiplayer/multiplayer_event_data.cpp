#include "multiplayer/multiplayer_event_data.h"

namespace {
void DeclareSortValueDetails(FieldList& l) {
    using C = CEventDataSortValueDetails;
    Attributes::Array<C>(l, "SortValues", &C::m_sortValues);
    Attributes::Declare<C>(l, "PlayerCount", &C::m_uPlayerCount);
}

CTypeInfo* RegisterPlayer() {
    CTypeInfo* r = RegisterType(CMultiplayerEventDataPlayer::s_TypeInfo, "CMultiplayerEventDataPlayer",
                                &CMultiplayerEventData::s_TypeInfo, 0, &MakeInstance<CMultiplayerEventDataPlayer>,
                                nullptr);
    // The player record has no declared fields: it is copied as a whole.
    r->SetCopyFunction(&CopyInstance<CMultiplayerEventDataPlayer>);
    return r;
}

CTypeInfo* RegisterSession() {
    CTypeInfo* r = RegisterType(CMultiplayerEventDataSession::s_TypeInfo, "CMultiplayerEventDataSession",
                                &CMultiplayerEventData::s_TypeInfo, 0, &MakeInstance<CMultiplayerEventDataSession>,
                                nullptr);
    r->SetCopyFunction(&CopyInstance<CMultiplayerEventDataSession>);
    return r;
}
}  // namespace

CTypeInfo CMultiplayerEventDataPlayer::s_TypeInfo;
static CTypeInfo* const s_registerPlayer = RegisterPlayer();
CTypeInfo CMultiplayerEventDataSession::s_TypeInfo;
static CTypeInfo* const s_registerSession = RegisterSession();

ENGINE_REGISTER_TYPE(CEventDataSortValueDetails, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataSortValueDetails>, &DeclareSortValueDetails);
