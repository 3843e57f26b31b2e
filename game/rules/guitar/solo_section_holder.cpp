/*
 * Points at one record of a table it does not own and copies it, with the current game time, into
 * the component's output.
 */
#include "game/rules/guitar/solo_section_holder.h"

#include "game/session/game_time.h"

bool CSoloSectionHolder::Select(i32 index) {
    // The sign is tested first, as -1 cast to unsigned would be huge.
    const bool inside = m_table.m_pRecords && index >= 0 && u32(index) < m_table.m_uCount;
    m_pSelected = inside ? &m_table.m_pRecords[index] : nullptr;
    return m_pSelected != nullptr;
}

bool CSoloSectionHolder::Refresh() {
    if (!m_pSelected || !m_pOutput) return false;
    for (u32 i = 0; i < 3; ++i) m_pOutput->m_aValues[i] = m_pSelected->m_aValues[i];
    m_pOutput->m_dValue = m_pSelected->m_dValue;
    m_pOutput->m_fGameTime = GetGameTimeWithOffset(CGameTimeRecord::Get(), CGameTimeRecord::kRaw);
    return true;
}
