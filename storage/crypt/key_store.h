#pragma once
// Named 128-bit keys with their 128-bit initial counters, for the
// enciphered file system. Keys come from data or settings and are never
// logged; a removed key's bytes are wiped.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

#include <string>
#include <vector>

class IAllocPool;

class EncryptionKeyStore {
public:
    static constexpr u32 kKeySize = 16;
    static constexpr u32 kMaxNameLength = 63;
    static constexpr u32 kMaxSaltLength = 31;
    static constexpr u32 kMaxContentTextLength = 19;

    EncryptionKeyStore() = default;
    ~EncryptionKeyStore();
    EncryptionKeyStore(const EncryptionKeyStore&) = delete;
    EncryptionKeyStore& operator=(const EncryptionKeyStore&) = delete;

    // The store takes keys once it has a heap (null means the default one).
    void SetHeap(IAllocPool* heap);
    bool IsInitialised() const { return m_bInitialised; }

    // Copies of the key and counter under the name; a key or counter that
    // is not 16 bytes, an empty or too long name, or an uninitialised store
    // refuses (false). A name already present gets the new key.
    bool AddKeyWithCounter(const char* name, const u8* key, u32 keySize, const u8* counter, u32 counterSize,
                           u32 flag = 0);
    // 16-byte key and counter; ignored when uninitialised or an argument is null.
    bool AddKey(const char* name, const u8* key, const u8* counter);
    // A key given as 32 hexadecimal digits, kept with a zero counter under
    // the name; anything else is refused.
    bool AddKeyHex(const char* name, const char* hexKey);
    bool RemoveKey(const char* name);
    // False when no key has that name; the outputs are then untouched.
    bool Find(const char* name, u8 keyOut[kKeySize], u8 counterOut[kKeySize]) const;
    u32 GetKeyCount() const;

    // The first 31 characters of the text.
    void SetNetworkKeySalt(const char* text);
    const char* GetNetworkKeySalt() const { return m_tSalt.c_str(); }
    u32 GetNetworkKeySaltLength() const { return m_tSalt.Length(); }

    // Key and counter texts of downloadable content, up to 19 characters each.
    bool SetContentKeyTexts(const char* name, const char* keyText, const char* counterText);
    bool GetContentKeyTexts(const char* name, CString& keyOut, CString& counterOut) const;

    // Parses 32 hexadecimal digits (nothing else) into 16 bytes.
    static bool ParseHex16(const char* text, u8 out[kKeySize]);

private:
    struct SKey {
        std::string name;
        u8 key[kKeySize];
        u8 counter[kKeySize];
        u32 flag;
    };
    struct SContentTexts {
        std::string name;
        CFixedString<kMaxContentTextLength + 1> key;
        CFixedString<kMaxContentTextLength + 1> counter;
    };
    static void Wipe(SKey& k);

    mutable CMutex m_tLock;
    bool m_bInitialised = false;
    IAllocPool* m_pHeap = nullptr;
    std::vector<SKey> m_aKeys;
    std::vector<SContentTexts> m_aContent;
    CFixedString<kMaxSaltLength + 1> m_tSalt;
};
