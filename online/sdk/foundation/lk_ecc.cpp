/*
 * Wraps one libtomcrypt ECC key pair behind an opaque state pointer. generate() must succeed
 * first, since exportPublicKey() and computeSharedSecret() return false without a pair. Buffers
 * that held seed, generator state or secret are overwritten before their memory is given up.
 */
#include "online/sdk/foundation/lk_ecc.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/platform/lk_platform.h"

// The big-number arithmetic the curve code runs on.
#define LTM_DESC
#include <tomcrypt.h>

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kSeedSize = 128;

// The math provider and the generator are set up once, on first use.
int YarrowIndex() {
    // A function-local static, so concurrent first callers still run the setup once. A failed
    // registration is remembered as -1, and generate() then refuses.
    static const int index = [] {
        if (ltc_mp.name == nullptr) ltc_mp = ltm_desc;
        return register_prng(&yarrow_desc) >= 0 ? find_prng("yarrow") : -1;
    }();
    return index;
}

void Scrub(void* data, size_t size) {
    // Writes through volatile cannot be dropped as dead stores, which a plain memset before the
    // end of a lifetime can be.
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    while (size--) *bytes++ = 0;
}

}  // namespace

struct lkECCKey::State {
    ecc_key key;
};

lkECCKey::lkECCKey() = default;

lkECCKey::~lkECCKey() {
    if (!m_state) return;
    ecc_free(&m_state->key);
    // Scrubbing comes after ecc_free, which still needs the number pointers held in the key.
    Scrub(m_state, sizeof(*m_state));
    lkDeallocate(m_state);
}

bool lkECCKey::generate() {
    // One pair per object: the router keeps its pair across restarts.
    if (m_state) {
        lkLogMessage("key pair already made");
        return false;
    }
    const int prngIndex = YarrowIndex();
    if (prngIndex < 0) return false;

    // A key from a seed the source did not fill would be guessable.
    uint8_t seed[kSeedSize];
    uint32_t filled = 0;
    // The source may deliver in pieces: after 100 bytes the next call asks for 28 at seed + 100. A
    // zero or negative result ends the loop.
    while (filled < kSeedSize) {
        const int32_t got = lkPlatform::getRandomBytes(seed + filled, kSeedSize - filled);
        if (got <= 0) break;
        filled += static_cast<uint32_t>(got);
    }
    if (filled < kSeedSize) {
        lkLogMessage("random source gave %u of %u seed bytes", filled, kSeedSize);
        Scrub(seed, sizeof(seed));
        return false;
    }
    prng_state prng;
    bool ok = yarrow_start(&prng) == CRYPT_OK;
    ok = ok && yarrow_add_entropy(seed, kSeedSize, &prng) == CRYPT_OK;
    ok = ok && yarrow_ready(&prng) == CRYPT_OK;
    Scrub(seed, sizeof(seed));
    if (!ok) {
        lkLogMessage("key generator not ready");
        return false;
    }

    State* state = new (lkAllocate(sizeof(State))) State();
    const bool made = ecc_make_key(&prng, prngIndex, static_cast<int>(kKeySize), &state->key) == CRYPT_OK;
    yarrow_done(&prng);
    // The generator state could reproduce the private key, so it is wiped whether or not the key
    // was made.
    Scrub(&prng, sizeof(prng));
    if (!made) {
        lkLogMessage("key pair not made");
        lkDeallocate(state);
        return false;
    }
    // Set only on success, so hasKey() stays false after a failure and generate() can be called
    // again.
    m_state = state;
    return true;
}

bool lkECCKey::exportPublicKey(uint8_t* output, uint32_t& length) const {
    if (!m_state || !output || length < kExportSize) return false;
    // Exporting into a zeroed local buffer supplies the padding and leaves output untouched on
    // failure.
    uint8_t exported[kExportSize] = {};
    unsigned long size = kExportSize;
    if (ecc_export(exported, &size, PK_PUBLIC, &m_state->key) != CRYPT_OK) {
        lkLogMessage("public key not exported");
        return false;
    }
    std::memcpy(output, exported, kExportSize);
    length = kExportSize;
    return true;
}

bool lkECCKey::computeSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* output, uint32_t outputSize) const {
    if (!m_state || !peerKey || peerKeyLength == 0 || !output || outputSize < kSharedSecretSize) return false;
    YarrowIndex();
    ecc_key peer;
    if (ecc_import(peerKey, peerKeyLength, &peer) != CRYPT_OK) {
        lkLogMessage("peer key refused");
        return false;
    }
    uint8_t secret[kSharedSecretSize * 2];
    unsigned long size = sizeof(secret);
    // The buffer has twice the expected room, and a secret of other than 28 bytes counts as
    // failure.
    const bool ok = ecc_shared_secret(&m_state->key, &peer, secret, &size) == CRYPT_OK && size == kSharedSecretSize;
    ecc_free(&peer);
    if (ok) {
        std::memcpy(output, secret, kSharedSecretSize);
        std::memset(output + kSharedSecretSize, 0, outputSize - kSharedSecretSize);
    } else {
        lkLogMessage("no shared secret");
    }
    Scrub(secret, sizeof(secret));
    return ok;
}
