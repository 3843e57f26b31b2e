#pragma once
// Handles to streamed content. Every live handle counts as a reference on
// its item's entry in one process-wide table; while an item has an entry,
// its key stays registered with the encryption key store under the item's
// key name ("d1234" for track 1234), so that enciphered paths carrying
// "?keyname=d1234" can be read.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

class EncryptionKeyStore;

namespace ContentKeyName {
// "%s%d" of the kind's prefix and the index; false (and empty) for a kind
// outside 0 to 20.
bool Make(CFixedString<32>& out, u32 kind, i32 index);
// The kind's prefix, or null outside 0 to 20.
const char* Prefix(u32 kind);
}  // namespace ContentKeyName

class ContentReferenceTable {
public:
    static constexpr u32 kMaxEntries = 2048;
    static constexpr u32 kKindNone = 21;
    // A count that reaches 255 stays there: the item is referenced for good
    // rather than wrapping to 0 and losing its key while still in use.
    static constexpr u8 kCountPinned = 255;

    struct SEntry {
        u32 m_uKeyHash = 0;
        u8 m_uCount = 0;
        u32 m_eKind = kKindNone;
        i32 m_iIndex = -1;
    };
    using KeyStoreLookup = EncryptionKeyStore* (*)();

    ContentReferenceTable();
    ContentReferenceTable(const ContentReferenceTable&) = delete;
    ContentReferenceTable& operator=(const ContentReferenceTable&) = delete;

    // The table every handle uses (made before any game code runs).
    static ContentReferenceTable& Instance();

    // A new item gets an entry (evicting the first unreferenced one when the
    // table is full) and, with key material, its key registered; a known
    // item is counted once more. `extra` is carried along unused.
    void AddRef(u32 kind, i32 index, const u8* key, const u8* counter, const void* extra);
    void Release(u32 kind, i32 index);

    u32 GetUsedCount() const;
    // The item's count, or -1 when it has no entry.
    i32 GetCount(u32 kind, i32 index) const;
    SEntry GetEntry(u32 index) const;

    // Where the key store is found at each use; the default looks the
    // registered key-store feature up (none before the registry exists).
    void SetKeyStoreLookup(KeyStoreLookup lookup);

private:
    // The entry of the item (its kind and index), or -1.
    i32 FindLocked(u32 hash, u32 kind, i32 index) const;
    void EvictLocked();
    EncryptionKeyStore* Store() const;

    mutable CMutex m_tLock;
    SEntry m_aEntries[kMaxEntries];
    u32 m_uUsed = 0;
    KeyStoreLookup m_pLookup;
};

// {valid flag, kind, index}; live when valid and naming an item (kind not
// 21, index not -1). A handle owns its reference: copies take their own,
// assignment and Set drop the old one, and destruction releases it.
class ContentHandle {
public:
    static constexpr u32 kKindNone = ContentReferenceTable::kKindNone;

    ContentHandle() = default;
    ContentHandle(const ContentHandle& o);
    ContentHandle& operator=(const ContentHandle& o);
    ~ContentHandle() { Release(); }

    // Both forms take the reference whatever kind and index are given.
    void Set(u32 kind, i32 index);
    // With the item's 16-byte key and counter (the blobs of its row).
    void Set(u32 kind, i32 index, const u8* key, const u8* counter, const void* extra = nullptr);
    // Drops the reference of a live handle. Kind and index stay readable;
    // the handle no longer counts, so a second release drops nothing.
    void Release();

    bool IsLive() const { return m_bValid != 0 && m_eKind != kKindNone && m_iIndex != -1; }
    // Never set: kind 21 and index -1.
    bool IsEmpty() const { return m_eKind == kKindNone && m_iIndex == -1; }
    u8 GetValid() const { return m_bValid; }
    u32 GetKind() const { return m_eKind; }
    i32 GetIndex() const { return m_iIndex; }
    // The key name of the named item (empty for no kind).
    CFixedString<32> GetKeyName() const;
    bool operator==(const ContentHandle& o) const {
        return m_bValid == o.m_bValid && m_eKind == o.m_eKind && m_iIndex == o.m_iIndex;
    }

    u8 m_bValid = 0;
    u32 m_eKind = kKindNone;
    i32 m_iIndex = -1;
};
