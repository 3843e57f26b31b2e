/*
 * Registers the two abstract option bases and supplies the options' base change test: a kept
 * option differs when its owner id does, a one-shot option always differs, and null or another
 * class never does.
 */
#include "game/payload/option_payloads.h"

namespace {
void DeclareOptions(FieldList& l) {
    using C = COptionsEventData;
    Attributes::Declare<C>(l, "OnlinePlayerID", &C::m_uOnlinePlayerID);
}
}  // namespace

bool COptionsEventData::Differs(const IObject* other) const {
    const CTypeInfo* type = other ? other->GetTypeInfo() : nullptr;
    if (!type || !type->IsKindOf(s_TypeInfo.NameHash())) return false;
    return !KeepAsState() || UserIdDiffers(*static_cast<const COptionsEventData*>(other));
}

ENGINE_REGISTER_TYPE(CMultiplayerEventData, nullptr, 1, &MakeNothing, nullptr);
ENGINE_REGISTER_TYPE(COptionsEventData, &CMultiplayerEventData::s_TypeInfo, 1, &MakeNothing, &DeclareOptions);
