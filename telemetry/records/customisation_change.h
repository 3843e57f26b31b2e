#pragma once
// The multiplayer option that carries a user's highway and player-card
// choices, and its change test: a new record is sent only when it differs
// from the last.
#include "core/ref/ref_counted.h"
#include "telemetry/records/online_records.h"

class CEventDataCustomiastionChange : public COptionsEventData {
    ENGINE_TYPE(CEventDataCustomiastionChange)
public:
    CEventDataCustomiastionChange() = default;
    ~CEventDataCustomiastionChange() override;
    CEventDataCustomiastionChange(const CEventDataCustomiastionChange&) = delete;
    CEventDataCustomiastionChange& operator=(const CEventDataCustomiastionChange&) = delete;

    // False for a payload of another class; otherwise whether the user or
    // one of the two ids differs. The holder takes no part.
    bool Differs(const IObject* other) const;

    // The online object the record keeps alive (none by default).
    Pointer<CRefCounted> m_holder;
    u32 m_uHighwayID = 0;
    u32 m_uPlayercardID = 0;
};
