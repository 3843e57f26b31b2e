/*
 * Keeps the pointers and counts it is handed in plain arrays, refusing indices outside them: the
 * setters drop the call and the getters return null.
 */
#include "hud/play_hud_standin.h"

// The element-update counters and the public flags are left alone, so their values carry across a
// reset; m_uResets itself counts up.
void CStandInPlayHUDSystem::Reset() {
    ++m_uResets;
    for (auto& v : m_apGemTables) v[0] = v[1] = nullptr;
    for (auto& v : m_apContexts) v[0] = v[1] = nullptr;
}

void CStandInPlayHUDSystem::SetViewGemStateTable(u32 view, u32 role, const void* table) {
    if (view < kViews && role < kRoles) m_apGemTables[view][role] = table;
}

void CStandInPlayHUDSystem::SetViewPlayContext(u32 view, u32 role, const void* context) {
    if (view < kViews && role < kRoles) m_apContexts[view][role] = context;
}

void CStandInPlayHUDSystem::UpdatePlayerElement(i32 player) {
    if (player >= 0 && player < 3) ++m_auElementUpdates[player];
}

const void* CStandInPlayHUDSystem::GetGemStateTable(u32 view, u32 role) const {
    return view < kViews && role < kRoles ? m_apGemTables[view][role] : nullptr;
}

const void* CStandInPlayHUDSystem::GetPlayContext(u32 view, u32 role) const {
    return view < kViews && role < kRoles ? m_apContexts[view][role] : nullptr;
}
