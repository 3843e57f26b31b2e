#pragma once
// The SDK's hashes, HMACs and block ciphers. The library's state stays in
// the .cpp (its headers define macros no caller should see); every object
// keeps it in one block of SDK memory.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

// Compares n bytes without an early exit, so that the time taken says
// nothing of where a forged digest or proof first differs.
bool lkSameBytes(const uint8_t* a, const uint8_t* b, uint32_t n);

// Base of the SDK's digest objects.
class lkHash : public lkAllocated {
public:
    lkHash() = default;
    virtual ~lkHash() = default;
};

// Incremental MD5.
class lkMD5Digest : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 16;
    lkMD5Digest();
    ~lkMD5Digest() override;
    lkMD5Digest(const lkMD5Digest&) = delete;
    lkMD5Digest& operator=(const lkMD5Digest&) = delete;

    // Starts a new digest; false (and not ok) when the library refuses.
    bool start();
    bool isOk() const { return m_ok; }
    // False for null bytes (unless length is 0) or when not started.
    bool process(const void* bytes, uint32_t length);
    // Writes the 16-byte digest; false when not ok. Starting again is needed
    // before the next digest.
    bool finish(uint8_t* output);

private:
    struct State;
    State* m_state;
    bool m_ok = false;
};

// One-shot SHA-1.
class lkHashSHA1 {
public:
    static constexpr uint32_t kDigestSize = 20;
    // digestLength holds the room at digest on entry (at least 20) and 20 after.
    static bool hash(const void* data, uint32_t length, uint8_t* digest, uint32_t& digestLength);
};

class lkHMacSHA1 : public lkAllocated {
public:
    static constexpr uint32_t kDigestSize = 20;
    lkHMacSHA1(const void* key, uint32_t keyLength);
    ~lkHMacSHA1();
    lkHMacSHA1(const lkHMacSHA1&) = delete;
    lkHMacSHA1& operator=(const lkHMacSHA1&) = delete;

    // Adds data; false once the result has been taken or the key was refused.
    bool process(const void* data, uint32_t length);
    // Writes the first length bytes (at most 20) of the HMAC; a later call
    // gives the same bytes.
    bool getData(uint8_t* output, uint32_t& length);

private:
    struct State;
    State* m_state;
};

// AES in CBC mode; the initialisation vector is given with every call and
// input and output may be the same bytes.
class lkCypherAES : public lkAllocated {
public:
    static constexpr uint32_t kBlockSize = 16;
    lkCypherAES();
    virtual ~lkCypherAES();
    lkCypherAES(const lkCypherAES&) = delete;
    lkCypherAES& operator=(const lkCypherAES&) = delete;

    // Keys of 16, 24 or 32 bytes.
    virtual bool init(const uint8_t* key, uint32_t keyLength);
    // length is a whole number of 16-byte blocks; iv is 16 bytes.
    virtual bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);
    virtual bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);

private:
    struct State;
    State* m_state;
};

// Cipher codes of the secure association: 0, 1, 2 AES with 16-, 24- and
// 32-byte keys, 3 triple DES with a 24-byte key.
uint32_t lkCipherKeyLength(uint32_t cipherCode);

class lkDynamicCypher : public lkAllocated {
public:
    explicit lkDynamicCypher(uint32_t cipherCode);
    ~lkDynamicCypher();
    lkDynamicCypher(const lkDynamicCypher&) = delete;
    lkDynamicCypher& operator=(const lkDynamicCypher&) = delete;

    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no cipher.
    uint32_t getBlockSize() const { return m_blockSize; }
    bool setKey(const uint8_t* key, uint32_t keyLength);
    // CBC over whole blocks from iv (one block); in place allowed.
    bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);
    bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);

private:
    struct State;
    uint32_t m_code;
    uint32_t m_blockSize;
    State* m_state;
};

// Hash codes: 0 SHA-256, 1 Tiger-192, 2 SHA-1, 3 MD5.
class lkDynamicHash : public lkAllocated {
public:
    explicit lkDynamicHash(uint32_t hashCode);

    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no hash.
    uint32_t getDigestSize() const { return m_digestSize; }
    // Writes the first outputLength bytes of the digest (SHA-1 wants room for
    // all 20) and sets outputLength to the count written.
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) const;

private:
    uint32_t m_code;
    uint32_t m_digestSize;
};

// HMAC codes: 0 HMAC-SHA256, 2 HMAC-SHA1.
class lkDynamicHMAC : public lkAllocated {
public:
    lkDynamicHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength);
    ~lkDynamicHMAC();
    lkDynamicHMAC(const lkDynamicHMAC&) = delete;
    lkDynamicHMAC& operator=(const lkDynamicHMAC&) = delete;

    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no HMAC.
    uint32_t getResultSize() const { return m_resultSize; }
    bool process(const void* data, uint32_t length);
    // Writes the first length bytes of the MAC (at most its size) and sets
    // length to the count written; a later call gives the same bytes.
    bool getResult(uint8_t* output, uint32_t& length);

private:
    struct State;
    uint32_t m_code;
    uint32_t m_resultSize;
    State* m_state;
};
