/*
 * Keeps a set list in a fixed array that works either as a plain list or, when looping, as a ring
 * whose places are reused. Add and Release keep the count of live entries, while NextIndex and
 * HasNext walk them. A ring place counts as free when its name is empty and its kind is 0, which
 * is why Release blanks both.
 */
#include "game/setlist/setlist_record.h"

#include <strings.h>

CSetlistRecord::CSetlistRecord() { m_tSetlistId.Register(kTelemetryId, kTelemetrySession); }

void CSetlistRecord::SetName(const char* name) {
    m_szName.Assign(name ? name : "");
    // Set from the stored name, so both hold the same text.
    m_tSetlistId.Set(m_szName.c_str());
}

void CSetlistRecord::ClearEntries() {
    for (SSetlistEntry& e : m_aEntries) {
        e.m_tTrack = SScheduledTrack();
        e.m_szName.Assign(nullptr);
        e.m_uKind = 0;
    }
    m_uCount = 0;
    m_uValue = 0;
}

void CSetlistRecord::Clear() {
    ClearEntries();
    m_uRingSize = kMaxEntries;
    m_bLooping = false;
    SetName(nullptr);
    m_uType = 2;
    m_aiSongValues[0] = m_aiSongValues[1] = -1;
}

bool CSetlistRecord::Add(const char* name, const SScheduledTrack* record) {
    const u32 capacity = m_uRingSize < kMaxEntries ? m_uRingSize : kMaxEntries;
    if (m_uCount >= capacity) return false;
    // In a ring the count is the number of live items; the next free place
    // follows the last one.
    u32 place = m_uCount;
    // Takes the lowest free place: in a full ring of four, releasing place 0 makes the next Add
    // land there.
    if (m_bLooping) {
        place = 0;
        for (u32 i = 0; i < capacity; ++i)
            if (m_aEntries[i].m_szName.IsEmpty() && m_aEntries[i].m_uKind == 0) {
                place = i;
                break;
            }
    }
    SSetlistEntry& e = m_aEntries[place];
    e.m_szName.Assign(name ? name : "");
    e.m_tTrack = record ? *record : SScheduledTrack();
    e.m_uKind = record ? 1 : 0;
    ++m_uCount;
    return true;
}

void CSetlistRecord::Release(u32 i) {
    if (i >= kMaxEntries) return;
    m_aEntries[i].m_tTrack = SScheduledTrack();
    m_aEntries[i].m_szName.Assign(nullptr);
    m_aEntries[i].m_uKind = 0;
    if (m_uCount > 0) --m_uCount;
}

const SSetlistEntry* CSetlistRecord::GetEntry(i32 i) const {
    return i >= 0 && u32(i) < kMaxEntries ? &m_aEntries[i] : nullptr;
}

bool CSetlistRecord::HasRecord(i32 i) const {
    const SSetlistEntry* e = GetEntry(i);
    return e && e->m_uKind != 0;
}

i32 CSetlistRecord::NextIndex(i32 i) const {
    // In a ring of four, 3 is followed by 0. The size test avoids a division by zero.
    if (m_bLooping && m_uRingSize > 0) return i32((i + 1) % i32(m_uRingSize));
    return i + 1;
}

bool CSetlistRecord::HasNext(i32 i) const {
    if (!m_bLooping) return i + 1 < i32(m_uCount);
    if (m_uRingSize == 0) return false;
    const i32 n = NextIndex(i);
    // A next place that does not start later than the current one holds an older item, so nothing
    // follows. The test is skipped at -1, where there is no current entry.
    if (i != -1 && n != i) {
        const SSetlistEntry* cur = GetEntry(i);
        const SSetlistEntry* next = GetEntry(n);
        if (!cur || !next || next->m_tTrack.m_tStart.GetMs() <= cur->m_tTrack.m_tStart.GetMs()) return false;
    }
    const i32 current = i > 0 ? i : 0;
    // With one live entry, -1 gives 0 <= 0, so a track follows; from entry 0 it is 1 <= 0, so none
    // does.
    return n <= i32(m_uCount) + current - 1;
}

i32 CSetlistRecord::FindByName(const char* name) const {
    // An empty name would match the first blank entry.
    if (!name || !*name) return -1;
    const u32 capacity = m_uRingSize < kMaxEntries ? m_uRingSize : kMaxEntries;
    for (u32 i = 0; i < capacity; ++i)
        if (strcasecmp(m_aEntries[i].m_szName.c_str(), name) == 0) return i32(i);
    return -1;
}
