#pragma once
// The HUD's answer to the game's pop-up requests: a guitar player can show
// a pop-up while its highway holds a render slot, and the pop-up goes to
// that slot. The HUD system installs it for the game while it exists.
#include "game/services/game_transitions.h"
#include "hud/views/hud_views.h"

class CHUDPopupAvailability final : public IGamePopups {
public:
    void SetSlots(const CHUDRenderSlotView* slots) { m_pSlots = slots; }
    // The index is the guitar-role index (-1, as unsigned, for none).
    u32 CanShowPopup(u32 guitarIndex) override { return GetPopupSlot(guitarIndex) != -1 ? 1u : 0u; }
    i32 GetPopupSlot(u32 guitarIndex) override { return m_pSlots ? m_pSlots->GetRenderSlotOfRole(i32(guitarIndex)) : -1; }
    CPlayer* GetPlayerForRole(u32 role, u32 index) override;

private:
    const CHUDRenderSlotView* m_pSlots = nullptr;
};
