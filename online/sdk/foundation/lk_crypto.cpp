#include "online/sdk/foundation/lk_crypto.h"

#include "online/sdk/foundation/lk_log.h"

// RSA keys run on the same big numbers as the curve code.
#define LTM_DESC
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

    ~HmacState() {
        // The library keeps a copy of the key until the MAC is finished: an
        // HMAC dropped unfinished must still finish to free it.
        if (started && !finished) {
            unsigned char scratch[MAXBLOCKSIZE];
            unsigned long size = sizeof(scratch);
            hmac_done(&hmac, scratch, &size);
        }
        std::memset(this, 0, sizeof(*this));
    }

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

// --- hashes ---

namespace {

// MD5, SHA-1 and Tiger-192: the library wants room for the whole digest.
bool HashWhole(int index, uint32_t digestSize, const void* data, uint32_t length, uint8_t* output,
               uint32_t& outputLength) {
    if (!output || (!data && length != 0)) {
        lkLogMessage("hash: null argument");
        return false;
    }
    if (index < 0) {
        lkLogMessage("hash: algorithm not registered");
        return false;
    }
    if (outputLength < digestSize) {
        lkLogMessage("hash: %u bytes of room for a %u-byte digest", outputLength, digestSize);
        return false;
    }
    if (outputLength > digestSize) lkLogMessage("hash: %u bytes of room for a %u-byte digest", outputLength, digestSize);
    unsigned long size = outputLength;
    const int result = hash_memory(index, Bytes(data), length, output, &size);
    if (result != CRYPT_OK) {
        lkLogMessage("hash: %s", error_to_string(result));
        return false;
    }
    outputLength = digestSize;
    return true;
}

}  // namespace

lkHashMD5::lkHashMD5() : lkHash(3, kDigestSize) {
    if (Md5Index() < 0) lkLogMessage("md5 not registered");
}

bool lkHashMD5::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
    return HashWhole(Md5Index(), kDigestSize, data, length, output, outputLength);
}

lkHashSHA1::lkHashSHA1() : lkHash(2, kDigestSize) {
    if (Sha1Index() < 0) lkLogMessage("sha1 not registered");
}

bool lkHashSHA1::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
    return HashWhole(Sha1Index(), kDigestSize, data, length, output, outputLength);
}

bool lkHashSHA1::hash(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
    return HashWhole(Sha1Index(), kDigestSize, data, length, output, outputLength);
}

lkHashTiger192::lkHashTiger192() : lkHash(1, kDigestSize) {
    if (TigerIndex() < 0) lkLogMessage("tiger not registered");
}

bool lkHashTiger192::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
    return HashWhole(TigerIndex(), kDigestSize, data, length, output, outputLength);
}

lkHashSHA256::lkHashSHA256() : lkHash(0, kDigestSize) {
    if (Sha256Index() < 0) lkLogMessage("sha256 not registered");
}

bool lkHashSHA256::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) {
    if (!output || (!data && length != 0)) {
        lkLogMessage("hash: null argument");
        return false;
    }
    const int index = Sha256Index();
    unsigned char digest[kDigestSize];
    unsigned long size = sizeof(digest);
    const int result = index < 0 ? CRYPT_INVALID_HASH : hash_memory(index, Bytes(data), length, digest, &size);
    if (result != CRYPT_OK) {
        lkLogMessage("hash: %s", error_to_string(result));
        return false;
    }
    if (outputLength > kDigestSize) {
        lkLogMessage("hash: %u bytes of room for a 32-byte digest", outputLength);
        outputLength = kDigestSize;
    }
    std::memcpy(output, digest, outputLength);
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

bool lkMD5Digest::update(const void* bytes, uint32_t length) {
    if (!bytes) {
        lkLogMessage("md5: null data");
        return false;
    }
    if (!m_ok) return false;
    m_ok = process(bytes, length);
    return m_ok;
}

bool lkMD5Digest::final(uint8_t* output) {
    if (!output) {
        lkLogMessage("md5: null output");
        return false;
    }
    if (!m_ok) {
        lkLogMessage("md5: digest not started or failed");
        return false;
    }
    // The library's state is spent either way: a second final without a
    // new start would report noise as a digest.
    const bool done = md5_done(&m_state->md5, output) == CRYPT_OK;
    m_ok = false;
    return done;
}

// --- HMACs ---

namespace {

bool HmacGetData(HmacState* state, uint32_t digestSize, uint8_t* output, uint32_t& length) {
    if (length > digestSize) {
        lkLogMessage("HMAC: %u bytes asked of a %u-byte MAC", length, digestSize);
        return false;
    }
    if (!state->finish(output)) return false;
    std::memcpy(output, state->result, length);
    return true;
}

}  // namespace

struct lkHMacSHA1::State : HmacState {};

lkHMacSHA1::lkHMacSHA1(const void* key, uint32_t keyLength) : m_state(NewState<State>()) {
    if (!m_state->start(Sha1Index(), key, keyLength)) lkLogMessage("HMAC-SHA1 not started");
}

lkHMacSHA1::~lkHMacSHA1() { DeleteState(m_state); }

bool lkHMacSHA1::process(const void* data, uint32_t length) { return m_state->process(data, length); }

bool lkHMacSHA1::getData(uint8_t* output, uint32_t& length) {
    return HmacGetData(m_state, kDigestSize, output, length);
}

struct lkHMacSHA256::State : HmacState {};

lkHMacSHA256::lkHMacSHA256(const void* key, uint32_t keyLength) : m_state(NewState<State>()) {
    if (!m_state->start(Sha256Index(), key, keyLength)) lkLogMessage("HMAC-SHA256 not started");
}

lkHMacSHA256::~lkHMacSHA256() { DeleteState(m_state); }

bool lkHMacSHA256::process(const void* data, uint32_t length) { return m_state->process(data, length); }

bool lkHMacSHA256::getData(uint8_t* output, uint32_t& length) {
    return HmacGetData(m_state, kDigestSize, output, length);
}

// --- ciphers ---

uint32_t lkCypher::getKeySize(uint32_t cipherCode) {
    switch (cipherCode) {
        case 0: return 16;
        case 1: return 24;
        case 2: return 32;
        case 3: return 24;
        default:
            lkLogMessage("cipher code %u unknown", cipherCode);
            return 0;
    }
}

uint32_t lkCipherKeyLength(uint32_t cipherCode) { return lkCypher::getKeySize(cipherCode); }

struct lkCypherAES::State : CbcChain {};

lkCypherAES::lkCypherAES() : lkCypher(kBlockSize), m_state(NewState<State>()) {
    if (AesIndex() < 0) lkLogMessage("aes not registered");
}

lkCypherAES::~lkCypherAES() { DeleteState(m_state); }

bool lkCypherAES::init(const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 16 && keyLength != 24 && keyLength != 32) {
        lkLogMessage("aes: %u-byte key", keyLength);
        m_state->clear();
        m_keyLength = 0;
        return false;
    }
    const bool ok = m_state->setKey(AesIndex(), key, keyLength);
    m_keyLength = ok ? keyLength : 0;
    return ok;
}

bool lkCypherAES::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(true, kBlockSize, iv, input, output, length);
}

bool lkCypherAES::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(false, kBlockSize, iv, input, output, length);
}

struct lkCypher3Des::State : CbcChain {};

lkCypher3Des::lkCypher3Des() : lkCypher(kBlockSize), m_state(NewState<State>()) {
    if (Des3Index() < 0) lkLogMessage("3des not registered");
}

lkCypher3Des::~lkCypher3Des() { DeleteState(m_state); }

bool lkCypher3Des::init(const uint8_t* key, uint32_t keyLength) {
    if (keyLength != 24) {
        lkLogMessage("3des: %u-byte key", keyLength);
        m_state->clear();
        return false;
    }
    return m_state->setKey(Des3Index(), key, keyLength);
}

bool lkCypher3Des::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(true, kBlockSize, iv, input, output, length);
}

bool lkCypher3Des::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_state->run(false, kBlockSize, iv, input, output, length);
}

// --- factories and the dynamic holders ---

namespace {

template <class T, class... Args>
T* BuildIn(void* storage, Args&&... args) {
    static_assert(sizeof(T) <= lkDynamicCypher::kStorageSize && sizeof(T) <= lkDynamicHash::kStorageSize &&
                      sizeof(T) <= lkDynamicHMAC::kStorageSize,
                  "inline storage too small");
    if (storage) return ::new (storage) T(static_cast<Args&&>(args)...);
    return new T(static_cast<Args&&>(args)...);
}

// Runs the held object's destructor; the storage is the holder's own.
template <class T>
void DestroyIn(T*& object) {
    if (object) object->~T();
    object = nullptr;
}

}  // namespace

lkCypher* lkDynamicCypher::createCypher(uint32_t cipherCode, void* storage) {
    if (cipherCode <= 2) return BuildIn<lkCypherAES>(storage);
    if (cipherCode == 3) return BuildIn<lkCypher3Des>(storage);
    lkLogMessage("cipher code %u unknown", cipherCode);
    return nullptr;
}

lkDynamicCypher::lkDynamicCypher(uint32_t cipherCode)
    : m_code(cipherCode), m_cypher(createCypher(cipherCode, m_storage)) {}

lkDynamicCypher::~lkDynamicCypher() { DestroyIn(m_cypher); }

bool lkDynamicCypher::setKey(const uint8_t* key, uint32_t keyLength) {
    if (!m_cypher) return false;
    if (keyLength != lkCipherKeyLength(m_code)) {
        // A refused key must not leave the previous one in use.
        static const uint8_t kNone[1] = {0};
        m_cypher->init(kNone, 1);
        return false;
    }
    return m_cypher->init(key, keyLength);
}

bool lkDynamicCypher::encrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_cypher && m_cypher->encrypt(iv, input, output, length);
}

bool lkDynamicCypher::decrypt(const uint8_t* iv, const uint8_t* input, uint8_t* output, uint32_t length) {
    return m_cypher && m_cypher->decrypt(iv, input, output, length);
}

lkHash* lkDynamicHash::createHash(uint32_t hashCode, void* storage) {
    switch (hashCode) {
        case 0: return BuildIn<lkHashSHA256>(storage);
        case 1: return BuildIn<lkHashTiger192>(storage);
        case 2: return BuildIn<lkHashSHA1>(storage);
        case 3: return BuildIn<lkHashMD5>(storage);
        default:
            lkLogMessage("hash code %u unknown", hashCode);
            return nullptr;
    }
}

lkDynamicHash::lkDynamicHash(uint32_t hashCode) : m_code(hashCode), m_hash(createHash(hashCode, m_storage)) {}

lkDynamicHash::~lkDynamicHash() { DestroyIn(m_hash); }

bool lkDynamicHash::hash(const void* data, uint32_t length, uint8_t* output, uint32_t& outputLength) const {
    return m_hash && m_hash->hash(data, length, output, outputLength);
}

lkHMac* lkDynamicHMAC::createHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength, void* storage) {
    switch (hmacCode) {
        case 0: return BuildIn<lkHMacSHA256>(storage, key, keyLength);
        case 2: return BuildIn<lkHMacSHA1>(storage, key, keyLength);
        default:
            lkLogMessage("HMAC code %u unknown", hmacCode);
            return nullptr;
    }
}

lkDynamicHMAC::lkDynamicHMAC(uint32_t hmacCode, const void* key, uint32_t keyLength)
    : m_code(hmacCode),
      m_resultSize(hmacCode == 0 ? lkHMacSHA256::kDigestSize : hmacCode == 2 ? lkHMacSHA1::kDigestSize : 0),
      m_hmac(createHMAC(hmacCode, key, keyLength, m_storage)) {}

lkDynamicHMAC::~lkDynamicHMAC() { DestroyIn(m_hmac); }

bool lkDynamicHMAC::process(const void* data, uint32_t length) { return m_hmac && m_hmac->process(data, length); }

bool lkDynamicHMAC::getResult(uint8_t* output, uint32_t& length) {
    if (!m_hmac) return false;
    if (length > m_resultSize) length = m_resultSize;
    return m_hmac->getData(output, length);
}

// --- lkRSAKey ---

struct lkRSAKey::State {
    rsa_key key;
};

lkRSAKey::lkRSAKey() : m_state(NewState<State>()) {}

lkRSAKey::~lkRSAKey() {
    if (m_keyPresent) rsa_free(&m_state->key);
    DeleteState(m_state);
}

bool lkRSAKey::import(const uint8_t* bytes, uint32_t length) {
    if (ltc_mp.name == nullptr) ltc_mp = ltm_desc;
    if (m_keyPresent) {
        lkLogMessage("rsa: a key is already held");
        return false;
    }
    if (!bytes || length == 0) {
        lkLogMessage("rsa: no key bytes");
        return false;
    }
    const int result = rsa_import(bytes, length, &m_state->key);
    if (result != CRYPT_OK) {
        lkLogMessage("rsa: %s", error_to_string(result));
        return false;
    }
    m_keyPresent = 1;
    return true;
}

uint32_t lkRSAKey::getSizeBits() const {
    return m_keyPresent ? uint32_t(ltc_mp.count_bits(m_state->key.N)) : 0u;
}

bool lkSameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) { return mem_neq(a, b, n) == 0; }
