#pragma once
// The render slots as HUD widgets and components read them: each of the two
// slots holds the guitar-role index drawn in it, -1 when free.
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/views/hud_render_slots.h"

class CHUDRenderSlotReader {
public:
    void Set(const CHUDRenderSlots* slots) { m_pSlots = slots; }
    void Clear() { m_pSlots = nullptr; }
    bool IsSet() const { return m_pSlots != nullptr; }
    u32 GetEntryCount() const { return m_pSlots ? m_pSlots->m_uSlotCount : 0; }
    i32 GetEntry(u32 slot) const {
        return m_pSlots && slot < m_pSlots->m_uSlotCount && slot < CHUDRenderSlots::kSlots ? m_pSlots->m_aiSlots[slot] : -1;
    }
    u32 CountAssigned() const {
        u32 n = 0;
        for (u32 i = 0; i < CHUDRenderSlots::kSlots; ++i) n += GetEntry(i) != -1;
        return n;
    }
    // The first slot holding the guitar-role index, -1 when none does.
    i32 PositionOf(i32 role) const {
        if (role < 0) return -1;
        for (u32 i = 0; i < CHUDRenderSlots::kSlots; ++i)
            if (GetEntry(i) == role) return i32(i);
        return -1;
    }
    // The guitar player drawn in a slot, none for a free slot.
    static CPlayer* GuitarPlayer(i32 role) {
        CGamePlayers* players = CGamePlayers::Get();
        return players && role >= 0 ? players->GetPlayerForRole(kRoleGuitar, u32(role)) : nullptr;
    }
    CPlayer* PlayerOfSlot(u32 slot) const { return GuitarPlayer(GetEntry(slot)); }

private:
    const CHUDRenderSlots* m_pSlots = nullptr;
};
