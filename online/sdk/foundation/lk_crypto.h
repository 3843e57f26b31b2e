#pragma once
// The SDK's hashes, HMACs and block ciphers. The library's state stays in
// the .cpp (its headers define macros no caller should see); every object
// keeps it in one block of SDK memory.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

// Compares n bytes without an early exit, so that the time taken says
// nothing of where a forged digest or proof first differs.
bool lkSameBytes(const uint8_t* a, const uint8_t* b, uint32_t n);

// Type codes of the run-time selected algorithms:
//   code  cipher            key   hash       HMAC
//   0     AES-128           16    SHA-256    HMAC-SHA-256
//   1     AES-192           24    Tiger-192  none
//   2     AES-256           32    SHA-1      HMAC-SHA-1
//   3     triple DES        24    MD5        none

// Block ciphers in CBC mode; the initialisation vector is given with every
// call and input and output may be the same bytes. No fill bytes are added
// or stripped: lengths are whole blocks.
class lkCypher : public lkAllocated {
public:
    virtual ~lkCypher() {}
    virtual bool init(const uint8_t* key, uint32_t keyLength) = 0;
    virtual bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) = 0;
    virtual bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) = 0;

    uint32_t getBlockSize() const { return m_blockSize; }
    // The key length of a cipher code; 0 (logged) for a code of 4 or more.
    static uint32_t getKeySize(uint32_t cipherCode);

protected:
    explicit lkCypher(uint32_t blockSize) : m_blockSize(blockSize) {}
    uint32_t m_blockSize;
};

class lkCypherAES : public lkCypher {
public:
    static constexpr uint32_t kBlockSize = 16;
    lkCypherAES();
    ~lkCypherAES() override;
    lkCypherAES(const lkCypherAES&) = delete;
    lkCypherAES& operator=(const lkCypherAES&) = delete;

    // Keys of 16, 24 or 32 bytes.
    bool init(const uint8_t* key, uint32_t keyLength) override;
    // length is a whole number of 16-byte blocks; iv is 16 bytes.
    bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;
    bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;
    // 0 until a key was accepted.
    uint32_t getKeyLength() const { return m_keyLength; }

private:
    struct State;
    uint32_t m_keyLength = 0;
    State* m_state;
};

class lkCypher3Des : public lkCypher {
public:
    static constexpr uint32_t kBlockSize = 8;
    lkCypher3Des();
    ~lkCypher3Des() override;
    lkCypher3Des(const lkCypher3Des&) = delete;
    lkCypher3Des& operator=(const lkCypher3Des&) = delete;

    // Only 24-byte keys.
    bool init(const uint8_t* key, uint32_t keyLength) override;
    // length is a whole number of 8-byte blocks; iv is 8 bytes.
    bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;
    bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) override;

private:
    struct State;
    State* m_state;
};

// One-shot digests.
class lkHash : public lkAllocated {
public:
    lkHash() = default;
    virtual ~lkHash() {}
    // outputLength: in, the room at output; out, the bytes written.
    virtual bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) = 0;

    uint32_t getHashType() const { return m_hashType; }
    uint32_t getDigestSize() const { return m_digestSize; }

protected:
    lkHash(uint32_t hashType, uint32_t digestSize) : m_hashType(hashType), m_digestSize(digestSize) {}
    uint32_t m_hashType = 0;
    uint32_t m_digestSize = 0;
};

// MD5, SHA-1 and Tiger-192 want room for the whole digest (more is accepted).
class lkHashMD5 : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 16;
    lkHashMD5();
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

class lkHashSHA1 : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 20;
    lkHashSHA1();
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
    // The same without an object, for callers that hold bytes.
    static bool hash(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t& outputLength);
};

class lkHashTiger192 : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 24;
    lkHashTiger192();
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

// SHA-256 writes the first min(room, 32) bytes: a smaller room gives a
// truncated digest.
class lkHashSHA256 : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 32;
    lkHashSHA256();
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) override;
};

// Incremental HMACs. getData finishes the MAC and writes its first length
// bytes (at most the digest size); a later call gives the same bytes.
class lkHMac : public lkAllocated {
public:
    virtual ~lkHMac() {}
    virtual bool process(const void* data, uint32_t length) = 0;
    virtual bool getData(uint8_t* output, uint32_t& length) = 0;
};

class lkHMacSHA1 : public lkHMac {
public:
    static constexpr uint32_t kDigestSize = 20;
    lkHMacSHA1(const void* key, uint32_t keyLength);
    ~lkHMacSHA1() override;
    lkHMacSHA1(const lkHMacSHA1&) = delete;
    lkHMacSHA1& operator=(const lkHMacSHA1&) = delete;

    // Adds data; false once the result has been taken or the key was refused.
    bool process(const void* data, uint32_t length) override;
    bool getData(uint8_t* output, uint32_t& length) override;

private:
    struct State;
    State* m_state;
};

class lkHMacSHA256 : public lkHMac {
public:
    static constexpr uint32_t kDigestSize = 32;
    lkHMacSHA256(const void* key, uint32_t keyLength);
    ~lkHMacSHA256() override;
    lkHMacSHA256(const lkHMacSHA256&) = delete;
    lkHMacSHA256& operator=(const lkHMacSHA256&) = delete;

    bool process(const void* data, uint32_t length) override;
    bool getData(uint8_t* output, uint32_t& length) override;

private:
    struct State;
    State* m_state;
};

// Incremental MD5.
class lkMD5Digest : public lkAllocated {
public:
    static constexpr uint32_t kDigestSize = 16;
    // Starts a digest.
    lkMD5Digest();
    ~lkMD5Digest();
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

    // The same as process and finish, logging a null pointer; a null piece
    // leaves the digest going.
    bool update(const void* bytes, uint32_t length);
    bool final(uint8_t* output);

private:
    struct State;
    State* m_state;
    bool m_ok = false;
};
using lkMD5Context = lkMD5Digest;

// Cipher codes of the secure association; the same as lkCypher::getKeySize.
uint32_t lkCipherKeyLength(uint32_t cipherCode);

// The cipher that a code selects, built in the object's own storage.
class lkDynamicCypher : public lkAllocated {
public:
    explicit lkDynamicCypher(uint32_t cipherCode);
    ~lkDynamicCypher();
    lkDynamicCypher(const lkDynamicCypher&) = delete;
    lkDynamicCypher& operator=(const lkDynamicCypher&) = delete;

    // Codes 0-2 AES, 3 triple DES; null (logged) for any other. Built in
    // storage when given (at least kStorageSize bytes, pointer-aligned),
    // else in SDK memory.
    static lkCypher* createCypher(uint32_t cipherCode, void* storage);

    // Null for a code that names no cipher.
    lkCypher* get() const { return m_cypher; }
    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no cipher.
    uint32_t getBlockSize() const { return m_cypher ? m_cypher->getBlockSize() : 0; }
    // The key must have the code's length: a longer key must not pick a
    // stronger variant than the peer expects.
    bool setKey(const uint8_t* key, uint32_t keyLength);
    // CBC over whole blocks from iv (one block); in place allowed.
    bool encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);
    bool decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length);

    static constexpr size_t kStorageSize = 4 * sizeof(void*);

private:
    uint32_t m_code;
    lkCypher* m_cypher;
    alignas(void*) unsigned char m_storage[kStorageSize];
};

class lkDynamicHash : public lkAllocated {
public:
    explicit lkDynamicHash(uint32_t hashCode);
    ~lkDynamicHash();
    lkDynamicHash(const lkDynamicHash&) = delete;
    lkDynamicHash& operator=(const lkDynamicHash&) = delete;

    // Code 0 SHA-256, 1 Tiger-192, 2 SHA-1, 3 MD5; null (logged) for others.
    static lkHash* createHash(uint32_t hashCode, void* storage);

    lkHash* get() const { return m_hash; }
    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no hash.
    uint32_t getDigestSize() const { return m_hash ? m_hash->getDigestSize() : 0; }
    // The held hash's own rules: SHA-256 writes the first outputLength bytes
    // (at most 32), the others want room for the whole digest.
    bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) const;

    static constexpr size_t kStorageSize = 4 * sizeof(void*);

private:
    uint32_t m_code;
    lkHash* m_hash;
    alignas(void*) unsigned char m_storage[kStorageSize];
};

class lkDynamicHMAC : public lkAllocated {
public:
    lkDynamicHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength);
    ~lkDynamicHMAC();
    lkDynamicHMAC(const lkDynamicHMAC&) = delete;
    lkDynamicHMAC& operator=(const lkDynamicHMAC&) = delete;

    // Code 0 HMAC-SHA-256, 2 HMAC-SHA-1, keyed; null (logged) for others.
    static lkHMac* createHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength, void* storage);

    lkHMac* get() const { return m_hmac; }
    uint32_t getCode() const { return m_code; }
    // 0 for a code that names no HMAC.
    uint32_t getResultSize() const { return m_resultSize; }
    bool process(const void* data, uint32_t length);
    // Writes the first length bytes of the MAC (at most its size) and sets
    // length to the count written; a later call gives the same bytes.
    bool getResult(uint8_t* output, uint32_t& length);

    static constexpr size_t kStorageSize = 4 * sizeof(void*);

private:
    uint32_t m_code;
    uint32_t m_resultSize;
    lkHMac* m_hmac;
    alignas(void*) unsigned char m_storage[kStorageSize];
};

// An RSA key imported once from the library's DER form (public or private).
class lkRSAKey : public lkAllocated {
public:
    lkRSAKey();
    ~lkRSAKey();
    lkRSAKey(const lkRSAKey&) = delete;
    lkRSAKey& operator=(const lkRSAKey&) = delete;

    // Refused while a key is held.
    bool import(const uint8_t* bytes, uint32_t length);
    bool hasKey() const { return m_keyPresent != 0; }
    // 0 without a key.
    uint32_t getSizeBits() const;

private:
    struct State;
    uint32_t m_keyPresent = 0;
    State* m_state;
};
