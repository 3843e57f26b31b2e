/*
 * Builds a record of a user's four guitar-modifier levels and tells whether it differs from
 * another one. Install gives Make to the modifiers component. The same four values are declared as
 * attributes, filled by Make and compared by Differs, so a further level has to be added in all
 * three places.
 */
#include "telemetry/records/guitar_modifier_change.h"

#include "core/type/field_descriptor.h"

namespace {
void DeclareGuitarModifierChange(FieldList& l) {
    using C = CEventDataGuitarModifierChange;
    Attributes::Declare<C>(l, "BaseScore", &C::m_uBaseScore);
    Attributes::Declare<C>(l, "VantaSection", &C::m_uVantaSection);
    Attributes::Declare<C>(l, "MaxMultiplier", &C::m_uMaxMultiplier);
    Attributes::Declare<C>(l, "StreakPerMultiplierLevel", &C::m_uStreakPerMultiplierLevel);
}
}  // namespace

ENGINE_REGISTER_TYPE(CEventDataGuitarModifierChange, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataGuitarModifierChange>, &DeclareGuitarModifierChange);

CEventDataGuitarModifierChange::~CEventDataGuitarModifierChange() { m_holder = Pointer<CRefCounted>(); }

bool CEventDataGuitarModifierChange::Differs(const IObject* other) const {
    // Null counts as not different, so a caller with no earlier record has to decide for itself to
    // send.
    if (!other || !other->GetTypeInfo() || !other->GetTypeInfo()->IsKindOf(s_TypeInfo.NameHash())) return false;
    const auto* o = static_cast<const CEventDataGuitarModifierChange*>(other);
    if (o->m_uOnlinePlayerID != m_uOnlinePlayerID) return true;
    return o->m_uBaseScore != m_uBaseScore || o->m_uVantaSection != m_uVantaSection ||
           o->m_uMaxMultiplier != m_uMaxMultiplier || o->m_uStreakPerMultiplierLevel != m_uStreakPerMultiplierLevel;
}

namespace GuitarModifierChange {
IObject* Make(u64 userId, const SGuitarModifierLevels& levels) {
    auto* c = new CEventDataGuitarModifierChange();
    c->m_uOnlinePlayerID = userId;
    // The order of the levels is fixed: index 0 is the base score, index 3 the streak per
    // multiplier level.
    c->m_uBaseScore = levels.levels[0];
    c->m_uVantaSection = levels.levels[1];
    c->m_uMaxMultiplier = levels.levels[2];
    c->m_uStreakPerMultiplierLevel = levels.levels[3];
    return c;
}
void Install(bool on) { GuitarModifierHooks::SetChangeFactory(on ? &Make : nullptr); }
}  // namespace GuitarModifierChange
