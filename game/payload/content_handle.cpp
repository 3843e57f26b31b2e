/*
 * Keeps one shared table of counted content items and, through it, the decryption keys of those
 * items in the key store. A handle that is set, copied, assigned or destroyed calls AddRef or
 * Release on the table, which finds the item by kind and index. A count that falls to 0 leaves
 * both entry and key in place; they go only when a new item needs room in a full table. Table
 * methods that read or change entries take m_tLock, while the helpers ending in Locked expect the
 * caller to hold it.
 */
#include "game/payload/content_handle.h"

#include "core/hash/hash_name.h"
#include "game/services/game_storage.h"
#include "storage/crypt/key_store.h"

namespace {
struct SPrefix {
    u32 kind;
    const char* prefix;
};
// In this order; kinds 10, 12, 13 and 11 stand in the middle.
constexpr SPrefix kPrefixes[21] = {
    {0, "a"},   {1, "b"},    {2, "c"},  {3, "d"},     {4, "e"},    {5, "f"},  {6, "g"},
    {7, "h"},   {8, "i"},    {9, "j"},  {10, "p"},    {12, "m"},   {13, "q"}, {11, "r"},
    {14, "QBL"}, {15, "s"},  {16, "t"}, {17, "qbtf"}, {18, "qblo"}, {19, "x"}, {20, "kq"},
};

EncryptionKeyStore* RegisteredKeyStore() { return CEncryptionKeyStoreFeature::Find(); }

// Leaves the key name in `name` as a second result. Callers test its length rather than the hash,
// since 0 is also a possible hash of a real name.
u32 KeyHash(u32 kind, i32 index, CFixedString<32>& name) {
    if (!ContentKeyName::Make(name, kind, index)) return 0;
    return HashName(name.c_str()).Value();
}
}  // namespace

namespace ContentKeyName {
const char* Prefix(u32 kind) {
    // Searched by the kind field because position and kind differ in places: kind 11 stands at
    // position 13, kind 13 at position 12.
    for (const SPrefix& p : kPrefixes)
        if (p.kind == kind) return p.prefix;
    return nullptr;
}
bool Make(CFixedString<32>& out, u32 kind, i32 index) {
    const char* prefix = Prefix(kind);
    if (!prefix) {
        out.Assign("");
        return false;
    }
    // "%s%d" without the formatter: handles are copied on every payload copy.
    char text[32];
    // The longest result is a four-letter prefix, a sign and ten digits, 15 characters, so `text`
    // has room to spare. It gets no terminator; Assign takes the length.
    u32 n = 0;
    for (const char* p = prefix; *p; ++p) text[n++] = *p;
    // Widened to 64 bits so that the lowest i32, -2147483648, can be negated without overflow.
    i64 v = index;
    if (v < 0) {
        text[n++] = '-';
        v = -v;
    }
    char digits[12];
    u32 d = 0;
    // Digits come out lowest first and are copied back in reverse: kind 3 with index -12 collects
    // '2', '1' and gives "d-12". The do-while makes index 0 yield "0" instead of nothing.
    do {
        digits[d++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d) text[n++] = digits[--d];
    out.Assign(text, n);
    return true;
}
}  // namespace ContentKeyName

// ---------------------------------------------------------------------------

ContentReferenceTable::ContentReferenceTable() : m_pLookup(&RegisteredKeyStore) {}

ContentReferenceTable& ContentReferenceTable::Instance() {
    // Never destroyed: handles in objects that outlive it release into it.
    static ContentReferenceTable* const s_pTable = new ContentReferenceTable();
    return *s_pTable;
}

void ContentReferenceTable::SetKeyStoreLookup(KeyStoreLookup lookup) {
    CScopedLock lock(m_tLock);
    m_pLookup = lookup ? lookup : &RegisteredKeyStore;
}

// Asked anew at each use, so no store pointer is kept that could go stale. AddRef and EvictLocked
// call it with m_tLock held.
EncryptionKeyStore* ContentReferenceTable::Store() const { return m_pLookup ? m_pLookup() : nullptr; }

i32 ContentReferenceTable::FindLocked(u32 hash, u32 kind, i32 index) const {
    // The hash only narrows the search: two key names may share a CRC, and
    // a shared entry would keep the second item's key out of the store.
    for (u32 i = 0; i < m_uUsed; ++i) {
        const SEntry& e = m_aEntries[i];
        if (e.m_uKeyHash == hash && e.m_eKind == kind && e.m_iIndex == index) return static_cast<i32>(i);
    }
    return -1;
}

// Takes the first entry with count 0; if every entry is referenced, nothing changes and the table
// stays full.
void ContentReferenceTable::EvictLocked() {
    for (u32 i = 0; i < m_uUsed; ++i) {
        if (m_aEntries[i].m_uCount != 0) continue;
        CFixedString<32> name;
        if (ContentKeyName::Make(name, m_aEntries[i].m_eKind, m_aEntries[i].m_iIndex))
            if (EncryptionKeyStore* store = Store()) store->RemoveKey(name.c_str());
        // The last entry fills the gap, keeping the used entries contiguous. With 2048 used and a
        // victim at 5, entry 2047 moves to 5 and 2047 remain, so positions are not stable across
        // evictions.
        m_aEntries[i] = m_aEntries[m_uUsed - 1];
        m_aEntries[m_uUsed - 1] = SEntry();
        --m_uUsed;
        return;
    }
}

void ContentReferenceTable::AddRef(u32 kind, i32 index, const u8* key, const u8* counter, const void* extra) {
    (void)extra;
    CScopedLock lock(m_tLock);
    CFixedString<32> name;
    const u32 hash = KeyHash(kind, index, name);
    if (name.Length() == 0) return;  // a kind with no key name names nothing
    const i32 at = FindLocked(hash, kind, index);
    if (at >= 0) {
        SEntry& e = m_aEntries[at];
        // An unreferenced entry outlives the store its key went to (the
        // table lasts the process, the store one start-up): referenced
        // again with key material, the store in use gets the key.
        if (e.m_uCount == 0 && key && counter)
            if (EncryptionKeyStore* store = Store()) store->AddKey(name.c_str(), key, counter);
        if (e.m_uCount != kCountPinned) ++e.m_uCount;
        return;
    }
    if (m_uUsed == kMaxEntries) EvictLocked();
    if (m_uUsed < kMaxEntries) m_aEntries[m_uUsed++] = SEntry{hash, 1, kind, index};
    if (key && counter)
        if (EncryptionKeyStore* store = Store()) store->AddKey(name.c_str(), key, counter);
}

void ContentReferenceTable::Release(u32 kind, i32 index) {
    CScopedLock lock(m_tLock);
    if (m_uUsed == 0 || kind == kKindNone || index == -1) return;
    CFixedString<32> name;
    const u32 hash = KeyHash(kind, index, name);
    if (name.Length() == 0) return;
    const i32 at = FindLocked(hash, kind, index);
    if (at < 0) return;
    SEntry& e = m_aEntries[at];
    // A count of 0 is left alone because decrementing it would wrap to 255 and pin the item.
    if (e.m_uCount != 0 && e.m_uCount != kCountPinned) --e.m_uCount;
}

u32 ContentReferenceTable::GetUsedCount() const {
    CScopedLock lock(m_tLock);
    return m_uUsed;
}

i32 ContentReferenceTable::GetCount(u32 kind, i32 index) const {
    CScopedLock lock(m_tLock);
    CFixedString<32> name;
    const u32 hash = KeyHash(kind, index, name);
    if (name.Length() == 0) return -1;
    const i32 at = FindLocked(hash, kind, index);
    // 0 means the item has an entry that nobody references; -1 means it has none.
    return at < 0 ? -1 : m_aEntries[at].m_uCount;
}

ContentReferenceTable::SEntry ContentReferenceTable::GetEntry(u32 index) const {
    CScopedLock lock(m_tLock);
    return index < m_uUsed ? m_aEntries[index] : SEntry();
}

// ---------------------------------------------------------------------------

ContentHandle::ContentHandle(const ContentHandle& o) : m_bValid(o.m_bValid), m_eKind(o.m_eKind), m_iIndex(o.m_iIndex) {
    // Null key material makes AddRef count the item without touching the key store's copy of its
    // key.
    if (IsLive()) ContentReferenceTable::Instance().AddRef(m_eKind, m_iIndex, nullptr, nullptr, nullptr);
}

ContentHandle& ContentHandle::operator=(const ContentHandle& o) {
    // Without this test, Release would clear the valid flag of `o` too, and the handle would lose
    // its item.
    if (this == &o) return *this;
    Release();
    m_bValid = o.m_bValid;
    m_eKind = o.m_eKind;
    m_iIndex = o.m_iIndex;
    if (IsLive()) ContentReferenceTable::Instance().AddRef(m_eKind, m_iIndex, nullptr, nullptr, nullptr);
    return *this;
}

void ContentHandle::Set(u32 kind, i32 index) { Set(kind, index, nullptr, nullptr, nullptr); }

void ContentHandle::Set(u32 kind, i32 index, const u8* key, const u8* counter, const void* extra) {
    // Must come before the fields change, as Release reads the old kind and index. Setting the
    // same item again takes a sole reference from 1 to 0 and back to 1, and the second step
    // registers the key again if one is given.
    Release();
    m_bValid = 1;
    m_eKind = kind;
    m_iIndex = index;
    ContentReferenceTable::Instance().AddRef(kind, index, key, counter, extra);
}

void ContentHandle::Release() {
    if (!IsLive()) return;
    ContentReferenceTable::Instance().Release(m_eKind, m_iIndex);
    m_bValid = 0;
}

CFixedString<32> ContentHandle::GetKeyName() const {
    CFixedString<32> name;
    ContentKeyName::Make(name, m_eKind, m_iIndex);
    return name;
}
