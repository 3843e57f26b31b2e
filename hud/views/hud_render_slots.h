#pragma once
// The two render slots in which guitar players' highways are drawn: each
// holds the guitar-role index drawn in it, -1 when free.
#include "core/base/types.h"

struct SRenderSlotRequest {
    u32 m_uKind = 0;  // 0 assign, 1 unassign
    i32 m_iRole = -1;
    u8 m_bValid = 0;
};

class CHUDRenderSlots {
public:
    static constexpr u32 kSlots = 2;
    static constexpr u32 kMaxRequests = 64;
    virtual ~CHUDRenderSlots() = default;

    i32 m_aiSlots[kSlots] = {-1, -1};
    u32 m_uSlotCount = kSlots;
    // Pending requests in arrival order; fixed storage, so a frame allocates
    // nothing (events beyond the capacity are dropped with a log line).
    SRenderSlotRequest m_aRequests[kMaxRequests];
    u32 m_uRequestCount = 0;

    bool Append(u32 kind, i32 role);
    void ClearRequests() { m_uRequestCount = 0; }
    void Free() { m_aiSlots[0] = m_aiSlots[1] = -1; }
    u32 CountHeld() const;
};
