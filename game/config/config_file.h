#pragma once
// The reader base of every tuning table: a derived class registers its
// fields under key names (matched by the CRC-32 of the name) with a type
// code, and loading a "config" document overwrites the registered fields
// whose keys it carries. A key may carry "override" children that replace
// its value on one platform or in one region.
#include "core/base/types.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/xml/xml_value.h"
#include "game/config/config_document.h"
#include "game/config/creation_locks.h"

#include <atomic>
#include <mutex>

class CConfigFile {
public:
    enum EKeyType : u32 {
        kKeyInt = 0,     // i32, atoi
        kKeyUInt = 1,    // u32, the same conversion kept bit for bit
        kKeyFloat = 2,   // f32, atof
        kKeyText = 3,    // char[kTextSize], cut to kTextSize - 1
        kKeyString = 4,  // a CString, through its own Assign
        kKeyBool = 5,    // i32, atoi; non-zero is true
        kKeyBool8 = 6,   // u8 switch, atoi; stores 1 for non-zero, 0 otherwise
    };
    static constexpr u32 kMaxKeys = 512;
    static constexpr u32 kTextSize = 128;
    static constexpr u32 kMaxPathLength = 255;
    // What overrides are matched against.
    static constexpr const char* kPlatformName = "IOS";
    static constexpr const char* kRegionCode = "UK";

    struct SKey {
        u32 nameHash;
        u32 type;
        void* field;
    };

    CConfigFile();
    virtual ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // Reads the file at path and applies its first top-level "config"
    // element. False (no field changed) for an empty path or one over 255
    // characters, a missing or malformed file, or a file without "config".
    virtual bool Load(const char* path);
    // Applies an element parsed elsewhere (Parse).
    virtual bool LoadFromElement(const XmlElement* element);
    // Called with the root once the keyed values are stored.
    virtual bool OnLoaded(const XmlElement* root);
    // Stores the keyed values of root's children, then OnLoaded.
    virtual bool Parse(const XmlElement* root);

    // Load over bytes already in memory; name is what the log line shows.
    bool LoadFromMemory(const char* bytes, size_t size, const char* name);

    // The conversion of one text into the entry's field: an element's
    // value, a terminated text, or a terminated text of known length.
    // False when the text is refused (a float that is not finite) and the
    // field keeps its value.
    static bool StoreValue(const SKey& entry, const XmlBase* node);
    static bool StoreValue(const SKey& entry, const char* text);
    static bool StoreValue(const SKey& entry, const char* text, size_t length);
    // Whether an "override" element applies to this platform and region.
    static bool OverrideApplies(const XmlElement* override);

    const CString& GetPath() const { return m_path; }
    // Why the last Load returned false (CONFIG_OK after a good one).
    EConfigStatus GetLastStatus() const { return m_lastStatus; }
    u32 GetKeyCount() const { return m_uKeyCount; }
    const SKey& GetKey(u32 i) const { return m_keys[i]; }
    // The registered entry of a name hash, or null.
    const SKey* FindKey(u32 nameHash) const;
    const SKey* FindKey(const char* name) const { return FindKey(HashName(name).Value()); }

protected:
    // For loaders of their own: the path a Load was given.
    void SetPath(const char* path) { m_path.Assign(path ? path : ""); }
    // False when the table is full.
    bool RegisterKey(const char* name, u32 type, void* field);
    bool RegisterKeyHash(u32 nameHash, u32 type, void* field);
    bool RegisterInt(const char* name, i32* field) { return RegisterKey(name, kKeyInt, field); }
    bool RegisterUInt(const char* name, u32* field) { return RegisterKey(name, kKeyUInt, field); }
    bool RegisterFloat(const char* name, f32* field) { return RegisterKey(name, kKeyFloat, field); }
    bool RegisterBool(const char* name, i32* field) { return RegisterKey(name, kKeyBool, field); }
    bool RegisterText(const char* name, char (*field)[kTextSize]) { return RegisterKey(name, kKeyText, *field); }
    bool RegisterString(const char* name, CString* field) { return RegisterKey(name, kKeyString, field); }
    bool RegisterBool8(const char* name, u8* field) { return RegisterKey(name, kKeyBool8, field); }

private:
    bool ApplyDocument(CConfigDocument& doc);

    // Index over the key table: slot -> entry + 1 (0 empty), open
    // addressing by name hash. It answers exactly what a scan from entry 0
    // would: the first entry of a hash, none past an entry of hash 0.
    static constexpr u32 kIndexSlots = 1024;
    void IndexKey(u32 entry);

    CHeapString m_path;
    SKey m_keys[kMaxKeys];
    u32 m_uKeyCount = 0;
    u16 m_index[kIndexSlots];
    bool m_bIndexStopped = false;
    EConfigStatus m_lastStatus = CONFIG_MISSING;
};

// The process-wide instance of one configuration class: a pointer and its
// creation lock (recursive). Readers take Get() and test it; Create and
// Destroy run under the lock, Create only making the object when there is
// none. Singletons with a named creation lock use it.
template <typename T, ECreationLock LockId = CREATIONLOCK_NONE>
class TConfigSingleton {
public:
    static T* Get() { return CreationLocks::WaitFor(s_pInstance, Lock()); }
    static T* Create() {
        CScopedLock lock(Lock());
        if (!s_pInstance.load(std::memory_order_acquire)) s_pInstance.store(new T(), std::memory_order_release);
        return s_pInstance.load(std::memory_order_acquire);
    }
    static void Destroy() {
        CScopedLock lock(Lock());
        delete s_pInstance.exchange(nullptr, std::memory_order_acq_rel);
    }
    static CMutex& Lock() {
        if constexpr (LockId != CREATIONLOCK_NONE) {
            return CreationLocks::Get(LockId);
        } else {
            static CMutex s_lock;
            return s_lock;
        }
    }

private:
    static inline std::atomic<T*> s_pInstance{nullptr};
};

// Copies text into a character field, cut to its capacity less one.
void CopyConfigText(char* field, u32 capacity, const char* text);
template <u32 N>
void CopyConfigText(char (&field)[N], const char* text) {
    CopyConfigText(field, N, text);
}
