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
    if (end > list.m_uCount) end = list.m_uCount;
    SortRange(list.m_aEntries, compare, first, end, cutoff);
}

// ---------------------------------------------------------------------------

CPlayerEntryMap::CPlayerEntryMap(u32 buckets) {
    if (buckets == 0) return;
    m_apBuckets = new SNode*[buckets]();
    m_uBuckets = buckets;
    m_pNodes = new SNode[kNodes];
    for (u32 i = 0; i < kNodes; ++i) m_pNodes[i].next = i + 1 < kNodes ? &m_pNodes[i + 1] : nullptr;
    m_pFree = m_pNodes;
}

CPlayerEntryMap::~CPlayerEntryMap() { Release(); }

void CPlayerEntryMap::Release() {
    delete[] m_pNodes;
    delete[] m_apBuckets;
    m_pNodes = m_pFree = nullptr;
    m_apBuckets = nullptr;
    m_uBuckets = 0;
    m_uCount = 0;
}

u32 CPlayerEntryMap::Insert(const SPlayerEntry& entry) {
    if (!m_apBuckets || m_uBuckets == 0) return 0;
    const u32 key = KeyOf(entry.m_userId);
    SNode** link = &m_apBuckets[key % m_uBuckets];
    // Kept in key order; a colliding key is compared by the whole id.
    while (*link && (*link)->key <= key) {
        if ((*link)->key == key && (*link)->entry.m_userId == entry.m_userId) return 0;
        link = &(*link)->next;
    }
    if (!m_pFree) return 0;
    SNode* node = m_pFree;
    m_pFree = node->next;
    node->key = key;
    node->entry = entry;
    node->next = *link;
    *link = node;
    ++m_uCount;
    return 1;
}

const SPlayerEntry* CPlayerEntryMap::Find(const CCorventUserID& id) const {
    if (!m_apBuckets) return nullptr;
    const u32 key = KeyOf(id);
    for (const SNode* n = m_apBuckets[key % m_uBuckets]; n && n->key <= key; n = n->next)
        if (n->key == key && n->entry.m_userId == id) return &n->entry;
    return nullptr;
}

u32 CPlayerEntryMap::Remove(const CCorventUserID& id) {
    if (!m_apBuckets) return 0;
    const u32 key = KeyOf(id);
    for (SNode** link = &m_apBuckets[key % m_uBuckets]; *link && (*link)->key <= key; link = &(*link)->next) {
        SNode* n = *link;
        if (n->key == key && n->entry.m_userId == id) {
            *link = n->next;
            n->entry = SPlayerEntry();
            n->next = m_pFree;
            m_pFree = n;
            --m_uCount;
            return 1;
        }
    }
    return 0;
}
