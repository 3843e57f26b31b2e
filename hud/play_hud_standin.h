#pragma once
// Least stand-in for the HUD system as the play rules reach it: its five
// view kinds keep what each guitar role hands them, and its answers are
// plain flags the HUD sets (no guitar HUD active, settled, no failure).
#include "game/rules/hud_access.h"

class CStandInPlayHUDSystem final : public CHUDSystemBase {
public:
    static constexpr u32 kViews = 6;  // kinds 1-5
    static CHUDSystemBase* Make() { return new CStandInPlayHUDSystem(); }

    void Initialise() override { m_bInitialised = true; }
    void Reset() override;
    void SetViewGemStateTable(u32 view, u32 role, const void* table) override;
    void SetViewPlayContext(u32 view, u32 role, const void* context) override;
    bool AnyGuitarHUDActive() const override { return m_bGuitarHUDActive; }
    bool IsSettled() const override { return m_bStateSettled && m_uOutstanding == 0; }
    bool GetRoleFailureFlag(u32 role, u32 flag) const override {
        return role < kRoles && flag < 2 && m_abFailure[role][flag];
    }
    void UpdatePlayerElement(i32 player) override;

    const void* GetGemStateTable(u32 view, u32 role) const;
    const void* GetPlayContext(u32 view, u32 role) const;
    u32 GetElementUpdates(u32 player) const { return player < 3 ? m_auElementUpdates[player] : 0; }

    bool m_bInitialised = false;
    bool m_bGuitarHUDActive = false;
    bool m_bStateSettled = true;
    u32 m_uOutstanding = 0;
    bool m_abFailure[kRoles][2] = {};
    u32 m_uResets = 0;

private:
    const void* m_apGemTables[kViews][kRoles] = {};
    const void* m_apContexts[kViews][kRoles] = {};
    u32 m_auElementUpdates[3] = {};
};
