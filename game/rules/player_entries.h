#pragma once
// Player entries: the records that the session model, the standings and the
// results keep of each player of a session, their fixed lists, the sort that
// orders them, and the map that tracks remote players by user id.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/type_info.h"

#include <cstring>

// A player's online user id; 0 is the null id (no user), all ones the
// invalid one. A registered class: the online layer registers its record.
class CCorventUserID : public IObject {
    ENGINE_TYPE(CCorventUserID)
public:
    static constexpr u64 kNull = 0;
    static constexpr u64 kInvalid = ~u64(0);
    CCorventUserID() = default;
    CCorventUserID(u64 id) : m_uId(id) {}
    u64 m_uId = kNull;
    u32 Low() const { return u32(m_uId); }
    u32 High() const { return u32(m_uId >> 32); }
    bool operator==(const CCorventUserID& o) const { return m_uId == o.m_uId; }
    bool operator!=(const CCorventUserID& o) const { return m_uId != o.m_uId; }
};

// The customisation a player shows until a profile says otherwise.
namespace CustomisationDefaults {
constexpr u32 kHighway = 573;
constexpr u32 kPlayerCard = 787;
}  // namespace CustomisationDefaults

// The sort of the gameplay lists: partition around the range's first item,
// a part longer than the cutoff sorted again this way (cutoff 9), a shorter
// one by insertion. compare(a, b) > 0 means a belongs after b; items that
// compare alike may end in any order.
template <class T, class Compare>
void SortRange(T* items, Compare&& compare, u32 first, u32 end, u32 cutoff) {
    if (end <= first || end - first < 2) return;
    if (end - first <= cutoff) {
        for (u32 i = first + 1; i < end; ++i) {
            T moving = items[i];
            u32 j = i;
            while (j > first && !(compare(moving, items[j - 1]) > 0)) {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = moving;
        }
        return;
    }
    const T pivot = items[first];
    u32 cursor = first + 1;
    u32 bound = end;
    while (cursor < bound) {
        if (compare(items[cursor], pivot) > 0) {
            --bound;
            T t = items[cursor];
            items[cursor] = items[bound];
            items[bound] = t;
        } else {
            ++cursor;
        }
    }
    // The pivot goes to the last place of the left part.
    const u32 last = bound - 1;
    items[first] = items[last];
    items[last] = pivot;
    SortRange(items, compare, first, last, 9);
    SortRange(items, compare, bound, end, 9);
}

// One player of a session. The values hold the score (second), the notes-hit
// percentage (third) and the stars (fifth); the counters start at 1.
struct SPlayerEntry {
    static constexpr u32 kValues = 5;
    static constexpr u32 kCounters = 4;
    static constexpr u32 kExtras = 4;

    CCorventUserID m_userId;
    i32 m_iIndex = -1;
    u32 m_auValues[kValues] = {};
    u32 m_auCounters[kCounters] = {1, 1, 1, 1};
    u32 m_uHighwayId = CustomisationDefaults::kHighway;
    u32 m_uPlayerCardId = CustomisationDefaults::kPlayerCard;
    u32 m_auExtras[kExtras] = {};
    i32 m_iSecondIndex = -1;
    CFixedString<64> m_szName;
    u32 m_uFinal = 0;

    u32 Score() const { return m_auValues[1]; }
    u32 NotesHitPercentage() const { return m_auValues[2]; }
    u32 Stars() const { return m_auValues[4]; }
    void SetScore(u32 v) { m_auValues[1] = v; }
    void SetNotesHitPercentage(u32 v) { m_auValues[2] = v; }
    void SetStars(u32 v) { m_auValues[4] = v; }
};

class PlayerEntryList {
public:
    static constexpr u32 kCapacity = 10;
    // compare(a, b) > 0: a belongs after b.
    using Compare = i32 (*)(const SPlayerEntry& a, const SPlayerEntry& b);

    // 1 when appended; 0, nothing changed, when ten are held.
    u32 Add(const SPlayerEntry& entry);
    // Each entry reset to a fresh one, then its id, values from the first
    // index to the last, name and final value taken; the count taken over.
    void CopyFrom(const PlayerEntryList& other);
    void Clear() { m_uCount = 0; }
    // Sorts entries [first, end) in place (end is cut to the count).
    static void Sort(PlayerEntryList& list, Compare compare, u32 first, u32 end, u32 cutoff);

    SPlayerEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

// Remote players by user id: buckets of the entries whose key (the exclusive
// or of the id's halves) falls in them, kept in key order, ten nodes in all.
// Two players whose keys collide are both kept: a node is found by the
// whole id. The id is the entry's own, or one given beside it.
template <class Entry>
class TPlayerEntryMap {
public:
    static constexpr u32 kNodes = 10;

    explicit TPlayerEntryMap(u32 buckets = 8) {
        if (buckets == 0) return;
        m_apBuckets = new SNode*[buckets]();
        m_uBuckets = buckets;
        m_pNodes = new SNode[kNodes];
        Clear();
    }
    ~TPlayerEntryMap() { Release(); }
    TPlayerEntryMap(const TPlayerEntryMap&) = delete;
    TPlayerEntryMap& operator=(const TPlayerEntryMap&) = delete;

    static u32 KeyOf(const CCorventUserID& id) { return id.Low() ^ id.High(); }

    // 1 when added; 0 without buckets, when the id is held already or when
    // every node is taken.
    u32 Insert(const CCorventUserID& id, const Entry& entry) {
        if (!m_apBuckets) return 0;
        const u32 key = KeyOf(id);
        SNode** link = &m_apBuckets[key % m_uBuckets];
        while (*link && (*link)->key <= key) {
            if ((*link)->key == key && (*link)->id == id) return 0;
            link = &(*link)->next;
        }
        if (!m_pFree) return 0;
        SNode* node = m_pFree;
        m_pFree = node->next;
        node->key = key;
        node->id = id;
        node->entry = entry;
        node->next = *link;
        *link = node;
        ++m_uCount;
        return 1;
    }
    const Entry* Find(const CCorventUserID& id) const { return const_cast<TPlayerEntryMap*>(this)->Find(id); }
    Entry* Find(const CCorventUserID& id) {
        if (!m_apBuckets) return nullptr;
        const u32 key = KeyOf(id);
        for (SNode* n = m_apBuckets[key % m_uBuckets]; n && n->key <= key; n = n->next)
            if (n->key == key && n->id == id) return &n->entry;
        return nullptr;
    }
    // 1 when the id's node was taken out.
    u32 Remove(const CCorventUserID& id) {
        if (!m_apBuckets) return 0;
        const u32 key = KeyOf(id);
        for (SNode** link = &m_apBuckets[key % m_uBuckets]; *link && (*link)->key <= key; link = &(*link)->next) {
            SNode* n = *link;
            if (n->key == key && n->id == id) {
                *link = n->next;
                n->entry = Entry();
                n->next = m_pFree;
                m_pFree = n;
                --m_uCount;
                return 1;
            }
        }
        return 0;
    }
    // Every node back in the pool with a fresh entry; the buckets stay.
    void Clear() {
        if (!m_pNodes) return;
        for (u32 b = 0; b < m_uBuckets; ++b) m_apBuckets[b] = nullptr;
        for (u32 i = 0; i < kNodes; ++i) {
            m_pNodes[i].entry = Entry();
            m_pNodes[i].next = i + 1 < kNodes ? &m_pNodes[i + 1] : nullptr;
        }
        m_pFree = m_pNodes;
        m_uCount = 0;
    }
    // Bucket by bucket, each in key order.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        for (u32 b = 0; b < m_uBuckets; ++b)
            for (const SNode* n = m_apBuckets[b]; n; n = n->next) fn(n->id, n->entry);
    }
    u32 GetCount() const { return m_uCount; }
    u32 GetBucketCount() const { return m_uBuckets; }
    // Frees the buckets and nodes; the map holds nothing afterwards.
    void Release() {
        delete[] m_pNodes;
        delete[] m_apBuckets;
        m_pNodes = m_pFree = nullptr;
        m_apBuckets = nullptr;
        m_uBuckets = 0;
        m_uCount = 0;
    }

private:
    struct SNode {
        u32 key = 0;
        CCorventUserID id;
        SNode* next = nullptr;
        Entry entry;
    };
    SNode** m_apBuckets = nullptr;
    u32 m_uBuckets = 0;
    u32 m_uCount = 0;
    SNode* m_pNodes = nullptr;
    SNode* m_pFree = nullptr;
};

// The player entries by their own user id.
class CPlayerEntryMap : public TPlayerEntryMap<SPlayerEntry> {
public:
    using TPlayerEntryMap::TPlayerEntryMap;
    using TPlayerEntryMap::Insert;
    u32 Insert(const SPlayerEntry& entry) { return Insert(entry.m_userId, entry); }
};

// A list of at most N records: an append to a full list answers 0 and
// changes nothing; a successful one copies the record into a fresh slot.
template <class T, u32 N>
class TFixedRecordList {
public:
    static constexpr u32 kCapacity = N;
    u32 Add(const T& record) {
        if (m_uCount >= N) return 0;
        m_aItems[m_uCount] = T();
        m_aItems[m_uCount] = record;
        ++m_uCount;
        return 1;
    }
    void Clear() {
        for (u32 i = 0; i < m_uCount; ++i) m_aItems[i] = T();
        m_uCount = 0;
    }
    u32 Count() const { return m_uCount; }
    T& operator[](u32 i) { return m_aItems[i]; }
    const T& operator[](u32 i) const { return m_aItems[i]; }

    T m_aItems[N];
    u32 m_uCount = 0;
};
