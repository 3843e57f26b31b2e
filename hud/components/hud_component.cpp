/*
 * Binds a component's handlers to the shared presence events and turns event payloads into
 * players, role indexes and player indexes. Failed lookups end in null or -1, so handlers can test
 * the result alone.
 */
#include "hud/components/hud_component.h"

void CHUDPresenceEventSet::Bind(void* owner, const EventDelegate (&handlers)[kSlots]) {
    if (m_pOwner || !owner) return;
    m_pOwner = owner;
    for (u32 i = 0; i < kSlots; ++i) {
        // Kept as a copy, so that Unbind can pass the same delegate that was subscribed.
        m_aHandlers[i] = handlers[i];
        if (m_aHandlers[i].IsBound()) HUDComponentUtil::Subscribe(HUDComponentEvents::kPresence[i], m_aHandlers[i]);
    }
}

void CHUDPresenceEventSet::Unbind() {
    if (!m_pOwner) return;
    for (u32 i = 0; i < kSlots; ++i)
        if (m_aHandlers[i].IsBound()) HUDComponentUtil::Unsubscribe(HUDComponentEvents::kPresence[i], m_aHandlers[i]);
    m_pOwner = nullptr;
}

CPlayer* HUDComponentUtil::PlayerOf(u32 kind, uptr value) {
    const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value);
    return p ? ResolveHandle(*p) : nullptr;
}

i32 HUDComponentUtil::GuitarRoleOf(u32 kind, uptr value) {
    CPlayer* player = PlayerOf(kind, value);
    return player && player->HasRole(kRoleGuitar) ? player->GetRoleIndex(kRoleGuitar) : -1;
}

i32 HUDComponentUtil::PlayerIndexOf(u32 kind, uptr value) {
    const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value);
    if (!p) return -1;
    if (CPlayer* player = ResolveHandle(*p)) return player->GetPlayerIndex();
    // Reached when the payload names no resolvable player, so a result other than -1 doesn't prove
    // that the player exists.
    return p->m_iPlayerIndex;
}
