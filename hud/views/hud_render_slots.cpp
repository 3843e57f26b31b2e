#include "hud/views/hud_render_slots.h"

#include "core/log/log.h"

bool CHUDRenderSlots::Append(u32 kind, i32 role) {
    if (m_uRequestCount >= kMaxRequests) {
        Log::Print(1, "HUD", "Render-slot request dropped: %u are waiting\n", m_uRequestCount);
        return false;
    }
    m_aRequests[m_uRequestCount++] = SRenderSlotRequest{kind, role, 1};
    return true;
}

u32 CHUDRenderSlots::CountHeld() const {
    u32 n = 0;
    for (u32 i = 0; i < m_uSlotCount && i < kSlots; ++i)
        if (m_aiSlots[i] != -1) ++n;
    return n;
}
