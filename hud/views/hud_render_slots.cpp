/*
 * Queues slot requests and counts held slots, each loop bounded by the array size as well as by
 * the slot count.
 */
#include "hud/views/hud_render_slots.h"

#include "core/log/log.h"

bool CHUDRenderSlots::Append(u32 kind, i32 role) {
    if (m_requests.PushBack(SRenderSlotRequest{kind, role, 1})) return true;
    Log::Print(1, "HUD", "Render-slot request dropped: no memory for %u waiting\n", m_requests.Count() + 1);
    return false;
}

u32 CHUDRenderSlots::CountHeld() const {
    u32 n = 0;
    for (u32 i = 0; i < m_uSlotCount && i < kSlots; ++i)
        if (m_aiSlots[i] != -1) ++n;
    return n;
}

// With both slots held, slot 1 has place 1; with slot 0 free it has place 0.
u32 CHUDRenderSlots::PlaceOf(u32 slot) const {
    u32 n = 0;
    for (u32 i = 0; i < slot && i < m_uSlotCount && i < kSlots; ++i)
        if (m_aiSlots[i] != -1) ++n;
    return n;
}
