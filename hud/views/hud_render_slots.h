#pragma once
// The two render slots in which guitar players' highways are drawn: each
// holds the guitar-role index drawn in it, -1 when free.
#include "core/base/types.h"
#include "core/containers/pod_array.h"

struct SRenderSlotRequest {
    u32 m_uKind = 0;  // 0 assign, 1 unassign
    i32 m_iRole = -1;
    u8 m_bValid = 0;
};

class CHUDRenderSlots {
public:
    static constexpr u32 kSlots = 2;
    virtual ~CHUDRenderSlots() = default;

    i32 m_aiSlots[kSlots] = {-1, -1};
    u32 m_uSlotCount = kSlots;
    // Pending requests in arrival order. The array grows only when events
    // arrive, so a quiet frame allocates nothing; none is ever dropped, or a
    // long wait while disabled would lose the latest state.
    PodArray<SRenderSlotRequest> m_requests;

    bool Append(u32 kind, i32 role);
    u32 GetRequestCount() const { return m_requests.Count(); }
    void ClearRequests() { m_requests.Clear(); }
    void Free() { m_aiSlots[0] = m_aiSlots[1] = -1; }
    u32 CountHeld() const;
    // The slot's place among the held slots: the held slots before it.
    u32 PlaceOf(u32 slot) const;
};
