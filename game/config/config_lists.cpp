/*
 * Turns text into short integer lists, adds single files to an asset batch and keeps telemetry
 * entries that several threads may use. An entry has two locks: one guards its ids, flags and
 * values, the other spans the calls into the registrar, so the directory can read the entry
 * meanwhile. A newly installed registrar counts from the next registration on; an entry leaves
 * through the one that took it.
 */
#include "game/config/config_lists.h"

#include "core/string/path_string.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ConfigLists {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trims both ends before converting, so " 7" gives 7 and an item of blanks gives 0.
i32 ToInt(const char* begin, const char* end) {
    CFixedString<32> item;
    item.Assign(begin, u32(end - begin));
    const char* s = item.c_str();
    const char* e = s + item.Length();
    while (s < e && IsSpace(*s)) ++s;
    while (e > s && IsSpace(e[-1])) --e;
    CFixedString<32> stripped;
    stripped.Assign(s, u32(e - s));
    // Saturating, where atoi would be undefined past the range.
    const long v = std::strtol(stripped.c_str(), nullptr, 10);
    // Matters where long has 64 bits: 3000000000 comes back as INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return i32(v);
}
}  // namespace

u32 ParseIntList(const char* text, i32 (&out)[kMaxInts]) {
    if (!text) text = "";
    const char* itemStart = text;
    const char* scan = text;
    u32 n = 0;
    for (;;) {
        while (*scan && *scan != ',' && *scan != ' ') ++scan;
        out[n++] = ToInt(itemStart, scan);
        if (n == kMaxInts) break;
        const char* next = scan;
        while (*next == ',') ++next;
        if (!*next) break;
        // A blank after the separators belongs to the next item and is
        // stripped with it.
        itemStart = next;
        // Starting one character on keeps a leading blank from ending the item at once: "1, 2"
        // gives 1 and 2. A run of commas counts as one separator.
        scan = next + 1;
    }
    return n;
}

bool QueueFileRequest(CAssetManager::CBatch& batch, const char* path) {
    if (!path) return false;
    const CPathString p(path);
    // The item count before and after tells whether the batch took the file.
    const u32 before = batch.GetItemCount();
    batch.AddLoose(p.c_str());
    return batch.GetItemCount() > before;
}

}  // namespace ConfigLists

namespace {
std::atomic<ITelemetryEntryRegistrar*> g_pRegistrar{nullptr};
}  // namespace

ITelemetryEntryRegistrar* ITelemetryEntryRegistrar::Get() { return g_pRegistrar.load(); }
void ITelemetryEntryRegistrar::Install(ITelemetryEntryRegistrar* registrar) { g_pRegistrar.store(registrar); }

CTelemetryIdList::~CTelemetryIdList() { Unregister(); }

bool CTelemetryIdList::Register(const char* key, const char* group) {
    CScopedLock guard(m_registration);
    ITelemetryEntryRegistrar* registrar = ITelemetryEntryRegistrar::Get();
    // An entry held by a replaced registrar leaves that one first, even when none is installed
    // now, so the old registrar has to outlive its entries.
    if (m_pRegistrar && m_pRegistrar != registrar) {
        m_pRegistrar->Unregister(*this);
        m_pRegistrar = nullptr;
    }
    if (!registrar || !key || !group) return false;
    if (!registrar->Register(*this, key, group)) {
        // A failed second registration with the same registrar gives up the earlier one too.
        if (m_pRegistrar) registrar->Unregister(*this);
        m_pRegistrar = nullptr;
        return false;
    }
    m_pRegistrar = registrar;
    return true;
}

void CTelemetryIdList::Unregister() {
    CScopedLock guard(m_registration);
    if (m_pRegistrar) m_pRegistrar->Unregister(*this);
    m_pRegistrar = nullptr;
}

bool CTelemetryIdList::IsRegistered() const {
    CScopedLock guard(m_registration);
    return m_pRegistrar != nullptr;
}

u32 CTelemetryIdList::CopyIds(u32 (&out)[kMaxIds]) const {
    CScopedLock guard(m_lock);
    for (u32 i = 0; i < m_uCount; ++i) out[i] = m_aPairs[i].id;
    return m_uCount;
}

void CTelemetryIdList::SetIds(const u32* ids, u32 count) {
    CScopedLock guard(m_lock);
    // The old pairs are copied because the list is rewritten in place. With {5, 1} and {7, 2}
    // listed, ids 7 and 9 give {7, 2} and {9, 0}; null ids empty the list.
    SPair old[kMaxIds];
    const u32 oldCount = m_uCount;
    for (u32 i = 0; i < oldCount; ++i) old[i] = m_aPairs[i];
    m_uCount = 0;
    for (u32 i = 0; ids && i < count && m_uCount < kMaxIds; ++i) {
        SPair p;
        p.id = ids[i];
        for (u32 k = 0; k < oldCount; ++k)
            if (old[k].id == ids[i]) p.flag = old[k].flag;
        m_aPairs[m_uCount++] = p;
    }
}

bool CTelemetryIdList::SetFlag(u32 id, u8 flag) {
    CScopedLock guard(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aPairs[i].id == id) {
            m_aPairs[i].flag = flag;
            return true;
        }
    return false;
}

u32 CTelemetryIdList::Count() const {
    CScopedLock guard(m_lock);
    return m_uCount;
}

CTelemetryIdList::SPair CTelemetryIdList::Get(u32 i) const {
    CScopedLock guard(m_lock);
    // Bound and read share one lock, since the list may shrink after a caller's Count.
    return i < m_uCount ? m_aPairs[i] : SPair{};
}

void CTelemetryIdListArray::SetArray(const void* bytes, u32 size) {
    CScopedLock guard(m_lock);
    // Leftover bytes are dropped: a size of 10 gives 2 values. Null empties the array.
    const u32 n = bytes ? size / 4 : 0;
    while (m_values.Count() < n) m_values.PushBack(0);
    while (m_values.Count() > n) m_values.PopBack();
    // Copied bytewise, as the source need not be aligned for u32.
    for (u32 i = 0; i < n; ++i) std::memcpy(&m_values[i], static_cast<const u8*>(bytes) + i * 4, 4);
}

bool CTelemetryIdListArray::SetValue(u32 index, u32 value) {
    CScopedLock guard(m_lock);
    if (index >= m_values.Count()) return false;
    m_values[index] = value;
    return true;
}

u32 CTelemetryIdListArray::ValueCount() const {
    CScopedLock guard(m_lock);
    return m_values.Count();
}

u32 CTelemetryIdListArray::GetValue(u32 index) const {
    CScopedLock guard(m_lock);
    return index < m_values.Count() ? m_values[index] : 0;
}

u32 CTelemetryIdListArray::CopyValues(u32* out, u32 capacity) const {
    CScopedLock guard(m_lock);
    const u32 n = out ? (m_values.Count() < capacity ? m_values.Count() : capacity) : 0;
    for (u32 i = 0; i < n; ++i) out[i] = m_values[i];
    return n;
}
