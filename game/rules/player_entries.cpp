/*
 * Appends to, copies and sorts the fixed ten-slot player list. m_uCount marks the live slots;
 * those past it may still hold old entries, so Add and CopyFrom reset a slot before filling it.
 */
#include "game/rules/player_entries.h"

// Registered with the online layer's event data.
CTypeInfo CCorventUserID::s_TypeInfo;

u32 PlayerEntryList::Add(const SPlayerEntry& entry) {
    if (m_uCount >= kCapacity) return 0;
    m_aEntries[m_uCount] = SPlayerEntry();
    m_aEntries[m_uCount] = entry;
    ++m_uCount;
    return 1;
}

void PlayerEntryList::CopyFrom(const PlayerEntryList& other) {
    // Without this exit a self-copy would reset each entry before reading it.
    if (this == &other) return;
    const u32 n = other.m_uCount < kCapacity ? other.m_uCount : kCapacity;
    for (u32 i = 0; i < n; ++i) {
        SPlayerEntry& to = m_aEntries[i];
        const SPlayerEntry& from = other.m_aEntries[i];
        to = SPlayerEntry();
        to.m_userId = from.m_userId;
        to.m_iIndex = from.m_iIndex;
        std::memcpy(to.m_auValues, from.m_auValues, sizeof to.m_auValues);
        std::memcpy(to.m_auCounters, from.m_auCounters, sizeof to.m_auCounters);
        to.m_uHighwayId = from.m_uHighwayId;
        to.m_uPlayerCardId = from.m_uPlayerCardId;
        std::memcpy(to.m_auExtras, from.m_auExtras, sizeof to.m_auExtras);
        to.m_iSecondIndex = from.m_iSecondIndex;
        to.m_szName.Assign(from.m_szName.c_str(), from.m_szName.Length());
        to.m_uFinal = from.m_uFinal;
    }
    m_uCount = n;
}

void PlayerEntryList::Sort(PlayerEntryList& list, Compare compare, u32 first, u32 end, u32 cutoff) {
    if (!compare) return;
    // Only the end is cut: with 4 entries, a range of 0 to 10 sorts [0, 4). A first at or past the
    // cut end leaves SortRange nothing to do.
    if (end > list.m_uCount) end = list.m_uCount;
    SortRange(list.m_aEntries, compare, first, end, cutoff);
}
