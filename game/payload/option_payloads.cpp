#include "game/payload/option_payloads.h"

namespace {
void DeclareOptions(FieldList& l) {
    using C = COptionsEventData;
    Attributes::Declare<C>(l, "OnlinePlayerID", &C::m_uOnlinePlayerID);
}
}  // namespace

ENGINE_REGISTER_TYPE(CMultiplayerEventData, nullptr, 1, &MakeNothing, nullptr);
ENGINE_REGISTER_TYPE(COptionsEventData, &CMultiplayerEventData::s_TypeInfo, 1, &MakeNothing, &DeclareOptions);
