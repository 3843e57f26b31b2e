#pragma once
// The multiplayer option that carries a user's guitar-modifier levels, and
// its change test: a new record is sent only when it differs from the last.
#include "core/ref/ref_counted.h"
#include "game/rules/guitar_modifiers.h"
#include "telemetry/records/online_records.h"

class CEventDataGuitarModifierChange : public COptionsEventData {
    ENGINE_TYPE(CEventDataGuitarModifierChange)
public:
    CEventDataGuitarModifierChange() = default;
    ~CEventDataGuitarModifierChange() override;
    CEventDataGuitarModifierChange(const CEventDataGuitarModifierChange&) = delete;
    CEventDataGuitarModifierChange& operator=(const CEventDataGuitarModifierChange&) = delete;

    // False for a payload of another class; otherwise whether the user or
    // one of the four values differs. The holder takes no part.
    bool Differs(const IObject* other) const;

    // The online object the record keeps alive (none by default).
    Pointer<CRefCounted> m_holder;
    u32 m_uBaseScore = 1;
    u32 m_uVantaSection = 1;
    u32 m_uMaxMultiplier = 1;
    u32 m_uStreakPerMultiplierLevel = 1;
};

namespace GuitarModifierChange {
// A new record for the user's levels (the modifiers component's factory).
IObject* Make(u64 userId, const SGuitarModifierLevels& levels);
// Installs Make as the modifiers component's factory (null removes it).
void Install(bool on);
}  // namespace GuitarModifierChange
