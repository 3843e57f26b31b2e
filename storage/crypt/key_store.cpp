/*
 * Keeps key records and content texts in two vectors that are searched from the front by name.
 * Names stay unique in each, because the adding methods overwrite an entry they find before they
 * append a new one. Adding, removing and looking up are done under one mutex, and lookups hand out
 * copies, not pointers into the vectors. Keys are refused until SetHeap has run; content texts and
 * the salt do not depend on it.
 */
#include "storage/crypt/key_store.h"

#include <algorithm>
#include <cstring>

namespace {
bool NameFits(const char* name) {
    if (!name || !*name) return false;
    return std::strlen(name) <= EncryptionKeyStore::kMaxNameLength;
}
// Gives 0 to 15 for a digit in either case and -1 for anything else: 'b' gives 'b' - 'a' + 10 =
// 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Takes no lock, so other threads must have finished with the store before it is destroyed.
EncryptionKeyStore::~EncryptionKeyStore() {
    for (SKey& k : m_aKeys) Wipe(k);
}

void EncryptionKeyStore::Wipe(SKey& k) {
    // volatile so the wipe is not dropped as a dead store
    volatile u8* p = k.key;
    for (u32 i = 0; i < kKeySize; ++i) p[i] = 0;
    p = k.counter;
    for (u32 i = 0; i < kKeySize; ++i) p[i] = 0;
}

void EncryptionKeyStore::SetHeap(IAllocPool* heap) {
    CScopedLock hold(m_tLock);
    m_pHeap = heap;
    m_bInitialised = true;
}

bool EncryptionKeyStore::AddKeyWithCounter(const char* name, const u8* key, u32 keySize, const u8* counter,
                                           u32 counterSize, u32 flag) {
    // A refusal here leaves the store as it was. The name length excludes the terminator: 63
    // characters pass, 64 do not.
    if (!NameFits(name) || !key || !counter || keySize != kKeySize || counterSize != kKeySize) return false;
    CScopedLock hold(m_tLock);
    if (!m_bInitialised) return false;
    for (SKey& k : m_aKeys) {
        // Replaced in place: a second entry under the same name would never be reached, since Find
        // stops at the first match.
        if (k.name == name) {
            std::memcpy(k.key, key, kKeySize);
            std::memcpy(k.counter, counter, kKeySize);
            k.flag = flag;
            return true;
        }
    }
    SKey k;
    k.name = name;
    std::memcpy(k.key, key, kKeySize);
    std::memcpy(k.counter, counter, kKeySize);
    k.flag = flag;
    m_aKeys.push_back(k);
    // push_back stored a copy, so the key bytes left in this local are cleared before it goes out
    // of scope.
    Wipe(k);
    return true;
}

bool EncryptionKeyStore::AddKey(const char* name, const u8* key, const u8* counter) {
    return AddKeyWithCounter(name, key, kKeySize, counter, kKeySize, 0);
}

bool EncryptionKeyStore::AddKeyHex(const char* name, const char* hexKey) {
    u8 key[kKeySize];
    const u8 zero[kKeySize] = {};
    if (!ParseHex16(hexKey, key)) return false;
    const bool ok = AddKeyWithCounter(name, key, kKeySize, zero, kKeySize, 0);
    std::memset(key, 0, sizeof key);
    return ok;
}

bool EncryptionKeyStore::RemoveKey(const char* name) {
    if (!name) return false;
    CScopedLock hold(m_tLock);
    for (size_t i = 0; i < m_aKeys.size(); ++i) {
        if (m_aKeys[i].name == name) {
            Wipe(m_aKeys[i]);
            m_aKeys.erase(m_aKeys.begin() + i);
            return true;
        }
    }
    return false;
}

bool EncryptionKeyStore::Find(const char* name, u8 keyOut[kKeySize], u8 counterOut[kKeySize]) const {
    if (!name) return false;
    CScopedLock hold(m_tLock);
    for (const SKey& k : m_aKeys) {
        if (k.name == name) {
            // Copied while the lock is held, so the caller's bytes stay usable if another thread
            // then replaces or removes the key.
            std::memcpy(keyOut, k.key, kKeySize);
            std::memcpy(counterOut, k.counter, kKeySize);
            return true;
        }
    }
    return false;
}

u32 EncryptionKeyStore::GetKeyCount() const {
    CScopedLock hold(m_tLock);
    return u32(m_aKeys.size());
}

void EncryptionKeyStore::SetNetworkKeySalt(const char* text) {
    CScopedLock hold(m_tLock);
    // Null clears the salt. Longer text is cut, not refused: 40 characters leave the first 31.
    m_tSalt.Assign(text ? text : "", text ? u32(std::min<size_t>(std::strlen(text), kMaxSaltLength)) : 0u);
}

bool EncryptionKeyStore::SetContentKeyTexts(const char* name, const char* keyText, const char* counterText) {
    if (!NameFits(name) || !keyText || !counterText) return false;
    // Too long a text is refused whole, unlike the salt, since a shortened key text would be a
    // different key.
    if (std::strlen(keyText) > kMaxContentTextLength || std::strlen(counterText) > kMaxContentTextLength)
        return false;
    CScopedLock hold(m_tLock);
    for (SContentTexts& c : m_aContent) {
        if (c.name == name) {
            c.key.Assign(keyText);
            c.counter.Assign(counterText);
            return true;
        }
    }
    SContentTexts c;
    c.name = name;
    c.key.Assign(keyText);
    c.counter.Assign(counterText);
    m_aContent.push_back(c);
    return true;
}

bool EncryptionKeyStore::GetContentKeyTexts(const char* name, CString& keyOut, CString& counterOut) const {
    if (!name) return false;
    CScopedLock hold(m_tLock);
    for (const SContentTexts& c : m_aContent) {
        if (c.name == name) {
            keyOut.Assign(c.key.c_str());
            counterOut.Assign(c.counter.c_str());
            return true;
        }
    }
    return false;
}

bool EncryptionKeyStore::ParseHex16(const char* text, u8 out[kKeySize]) {
    if (!text || std::strlen(text) != 2 * kKeySize) return false;
    u8 tmp[kKeySize];
    for (u32 i = 0; i < kKeySize; ++i) {
        // Two digits make one byte, high half first: "3f" gives 3 << 4 | 15 = 63. The bytes gather
        // in tmp so that a bad digit further on leaves out untouched.
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        tmp[i] = u8(hi << 4 | lo);
    }
    std::memcpy(out, tmp, kKeySize);
    return true;
}
