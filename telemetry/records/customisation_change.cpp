/*
 * Tells whether a user's highway or player-card choice differs from that of another record, and
 * declares the two ids as attributes with the type's registration. The user id that is compared
 * first comes from the base options record.
 */
#include "telemetry/records/customisation_change.h"

#include "core/type/field_descriptor.h"

namespace {
void DeclareCustomisationChange(FieldList& l) {
    using C = CEventDataCustomiastionChange;
    Attributes::Declare<C>(l, "HighwayID", &C::m_uHighwayID);
    Attributes::Declare<C>(l, "PlayercardID", &C::m_uPlayercardID);
}
}  // namespace

ENGINE_REGISTER_TYPE(CEventDataCustomiastionChange, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataCustomiastionChange>, &DeclareCustomisationChange);

CEventDataCustomiastionChange::~CEventDataCustomiastionChange() { m_holder = Pointer<CRefCounted>(); }

bool CEventDataCustomiastionChange::Differs(const IObject* other) const {
    // The kind test must come before the cast below, which checks nothing itself.
    if (!other || !other->GetTypeInfo() || !other->GetTypeInfo()->IsKindOf(s_TypeInfo.NameHash())) return false;
    const auto* o = static_cast<const CEventDataCustomiastionChange*>(other);
    if (o->m_uOnlinePlayerID != m_uOnlinePlayerID) return true;
    return o->m_uHighwayID != m_uHighwayID || o->m_uPlayercardID != m_uPlayercardID;
}
