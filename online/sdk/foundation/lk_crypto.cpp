#include "online/sdk/foundation/lk_crypto.h"

#include "online/sdk/foundation/lk_log.h"

#include <tomcrypt.h>

#include <cstring>
#include <new>

namespace {

// The library keeps a table of algorithms; each is registered once, the
// first time it is needed. The slot is the one registration gives: a look-up
// by name could find another entry of that name (the key generator
// registers an encrypt-only AES).
int CipherIndex(const ltc_cipher_descriptor& descriptor) { return register_cipher(&descriptor); }

int AesIndex() {
    static const int index = CipherIndex(aes_desc);
    return index;
}

int Des3Index() {
    static const int index = CipherIndex(des3_desc);
    return index;
}

int HashIndex(const ltc_hash_descriptor& descriptor) { return register_hash(&descriptor); }

int Sha256Index() {
    static const int index = HashIndex(sha256_desc);
    return index;
}

int TigerIndex() {
    static const int index = HashIndex(tiger_desc);
    return index;
}

int Sha1Index() {
    static const int index = HashIndex(sha1_desc);
    return index;
}

int Md5Index() {
    static const int index = HashIndex(md5_desc);
    return index;
}

// The library refuses null pointers by stopping the program: an empty
// input gets a real address to point at.
const unsigned char* Bytes(const void* data) {
    static const unsigned char kNothing = 0;
    return data ? static_cast<const unsigned char*>(data) : &kNothing;
}

template <class T>
T* NewState() {
    return new (lkAllocate(sizeof(T))) T();
}

template <class T>
void DeleteState(T* state) {
    if (!state) return;
    state->~T();
    lkDeallocate(state);
}

// A keyed CBC chain whose IV is set per call.
struct CbcChain {
    symmetric_CBC cbc;
    bool keyed = false;

    ~CbcChain() { clear(); }

    void clear() {
        if (keyed) cbc_done(&cbc);
        keyed = false;
        std::memset(&cbc, 0, sizeof(cbc));
    }

    bool setKey(int cipher, const uint8_t* key, uint32_t keyLength) {
        clear();
        if (cipher < 0 || !key) return false;
        unsigned char zeroIv[MAXBLOCKSIZE] = {};
        if (cbc_start(cipher, zeroIv, key, static_cast<int>(keyLength), 0, &cbc) != CRYPT_OK) {
            lkLogMessage("cipher key refused (%u bytes)", keyLength);
            std::memset(&cbc, 0, sizeof(cbc));
            return false;
        }
        keyed = true;
        return true;
    }

    bool run(bool encrypt, uint32_t blockSize, const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
        if (!keyed || !iv || length % blockSize != 0) return false;
        if (length == 0) return true;
        if (!input || !output) return false;
        if (cbc_setiv(iv, blockSize, &cbc) != CRYPT_OK) return false;
        const int result = encrypt ? cbc_encrypt(input, output, length, &cbc)
                                   : cbc_decrypt(input, output, length, &cbc);
        return result == CRYPT_OK;
    }
};

struct HmacState {
    hmac_state hmac;
    unsigned char result[MAXBLOCKSIZE];
    uint32_t resultSize = 0;
    bool started = false;
    bool finished = false;

    ~HmacState() { std::memset(this, 0, sizeof(*this)); }

    bool start(int hash, const void* key, uint32_t keyLength) {
        if (hash < 0 || (!key && keyLength != 0)) return false;
        if (hmac_init(&hmac, hash, Bytes(key), keyLength) != CRYPT_OK) {
            lkLogMessage("HMAC key refused");
            return false;
        }
        started = true;
        return true;
    }

    bool process(const void* data, uint32_t length) {
        if (!started || finished) return false;
        if (length == 0) return true;
        if (!data) return false;
        return hmac_process(&hmac, static_cast<const unsigned char*>(data), length) == CRYPT_OK;
    }

    bool finish(const uint8_t* output) {
        if (!started || !output) return false;
        if (!finished) {
            unsigned long size = sizeof(result);
            if (hmac_done(&hmac, result, &size) != CRYPT_OK) return false;
            resultSize = static_cast<uint32_t>(size);
            finished = true;
        }
        return true;
    }
};

}  // namespace

// --- lkHashSHA1 ---

bool lkHashSHA1::hash(const void* data, uint32_t length, uint8_t* digest, uint32_t& digestLength) {
    if (!digest || digestLength < kDigestSize || (!data && length != 0)) return false;
    const int index = Sha1Index();
    unsigned long size = kDigestSize;
    if (index < 0 || hash_memory(index, Bytes(data), length, digest, &size) != CRYPT_OK) return false;
    digestLength = kDigestSize;
    return true;
}

// --- lkMD5Digest ---

struct lkMD5Digest::State {
    hash_state md5;
    ~State() { std::memset(this, 0, sizeof(*this)); }
};

lkMD5Digest::lkMD5Digest() : m_state(NewState<State>()) { start(); }

lkMD5Digest::~lkMD5Digest() { DeleteState(m_state); }

bool lkMD5Digest::start() {
    m_ok = Md5Index() >= 0 && md5_init(&m_state->md5) == CRYPT_OK;
    return m_ok;
}

bool lkMD5Digest::process(const void* bytes, uint32_t length) {
    if (!m_ok || (!bytes && length != 0)) return false;
    if (length == 0) return true;
    return md5_process(&m_state->md5, static_cast<const unsigned char*>(bytes), length) == CRYPT_OK;
}

bool lkMD5Digest::finish(uint8_t* output) {
    if (!m_ok || !output) return false;
    // The library's state is spent: a new digest needs a new start.
    m_ok = false;
    return md5_done(&m_state->md5, output) == CRYPT_OK;
}

// --- lkHMacSHA1 ---

struct lkHMacSHA1::State : HmacState {};

lkHMacSHA1::lkHMacSHA1(const void* key, uint32_t keyLength) : m_state(NewState<State>()) {
    m_state->start(Sha1Index(), key, keyLength);
}

lkHMacSHA1::~lkHMacSHA1() { DeleteState(m_state); }

bool lkHMacSHA1::process(const void* data, uint32_t length) { return m_state->process(data, length); }

bool lkHMacSHA1::getData(uint8_t* output, uint32_t& length) {
    if (length > kDigestSize || !m_state->finish(output)) return false;
    std::memcpy(output, m_state->result, length);
    return true;
}

// --- lkCypherAES ---

struct lkCypherAES::State : CbcChain {};

lkCypherAES::lkCypherAES() : m_state(NewState<State>()) {}

lkCypherAES::~lkCypherAES() { DeleteState(m_state); }

bool lkCypherAES::init(const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
        m_state->clear();
        return false;
    }
    return m_state->setKey(AesIndex(), key, keyLength);
}

bool lkCypherAES::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(true, kBlockSize, iv, input, output, length);
}

bool lkCypherAES::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(false, kBlockSize, iv, input, output, length);
}

// --- lkDynamicCypher ---

uint32_t lkCipherKeyLength(uint32_t cipherCode) {
    switch (cipherCode) {
        case 0: return 16;
        case 1: return 24;
        case 2: return 32;
        case 3: return 24;
        default: return 0;
    }
}

struct lkDynamicCypher::State : CbcChain {};

lkDynamicCypher::lkDynamicCypher(uint32_t cipherCode)
    : m_code(cipherCode), m_blockSize(cipherCode <= 2 ? 16 : cipherCode == 3 ? 8 : 0), m_state(nullptr) {
    if (m_blockSize != 0) m_state = NewState<State>();
}

lkDynamicCypher::~lkDynamicCypher() { DeleteState(m_state); }

bool lkDynamicCypher::setKey(const uint8_t* key, uint32_t keyLength) {
    if (!m_state) return false;
    // The code fixes the key size: a longer key must not pick a stronger
    // variant than the peer expects.
    if (keyLength != lkCipherKeyLength(m_code)) {
        m_state->clear();
        return false;
    }
    return m_state->setKey(m_code == 3 ? Des3Index() : AesIndex(), key, keyLength);
}

bool lkDynamicCypher::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state && m_state->run(true, m_blockSize, iv, input, output, length);
}

bool lkDynamicCypher::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state && m_state->run(false, m_blockSize, iv, input, output, length);
}

// --- lkDynamicHash ---

namespace {

int DynamicHashIndex(uint32_t code) {
    switch (code) {
        case 0: return Sha256Index();
        case 1: return TigerIndex();
        case 2: return Sha1Index();
        case 3: return Md5Index();
        default: return -1;
    }
}

uint32_t DynamicDigestSize(uint32_t code) {
    switch (code) {
        case 0: return 32;
        case 1: return 24;
        case 2: return 20;
        case 3: return 16;
        default: return 0;
    }
}

}  // namespace

lkDynamicHash::lkDynamicHash(uint32_t hashCode) : m_code(hashCode), m_digestSize(DynamicDigestSize(hashCode)) {}

bool lkDynamicHash::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) const {
    if (m_digestSize == 0 || !output || (!data && length != 0)) return false;
    if (m_code == 2) {
        if (!lkHashSHA1::hash(data, length, output, outputLength)) return false;
        return true;
    }
    const int index = DynamicHashIndex(m_code);
    unsigned char digest[MAXBLOCKSIZE];
    unsigned long size = sizeof(digest);
    if (index < 0 || hash_memory(index, Bytes(data), length, digest, &size) != CRYPT_OK) return false;
    if (outputLength > m_digestSize) outputLength = m_digestSize;
    std::memcpy(output, digest, outputLength);
    return true;
}

// --- lkDynamicHMAC ---

struct lkDynamicHMAC::State : HmacState {};

lkDynamicHMAC::lkDynamicHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength)
    : m_code(hmacCode), m_resultSize(hmacCode == 0 ? 32 : hmacCode == 2 ? 20 : 0), m_state(nullptr) {
    if (m_resultSize == 0) return;
    m_state = NewState<State>();
    if (!m_state->start(hmacCode == 0 ? Sha256Index() : Sha1Index(), key, keyLength)) {
        lkLogMessage("HMAC %u not started", hmacCode);
    }
}

lkDynamicHMAC::~lkDynamicHMAC() { DeleteState(m_state); }

bool lkDynamicHMAC::process(const void* data, uint32_t length) { return m_state && m_state->process(data, length); }

bool lkDynamicHMAC::getResult(uint8_t* output, uint32_t& length) {
    if (!m_state || !m_state->finish(output)) return false;
    if (length > m_resultSize) length = m_resultSize;
    std::memcpy(output, m_state->result, length);
    return true;
}

bool lkSameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) { return mem_neq(a, b, n) == 0; }
