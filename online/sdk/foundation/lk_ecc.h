#pragma once
// The elliptic-curve key pair of the secure association's key agreement.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkECCKey : public lkAllocated {
public:
    // The key size that picks the library's "ECC-224" set.
    static constexpr uint32_t kKeySize = 28;
    // Exported public keys are padded with zeros to this size.
    static constexpr uint32_t kExportSize = 100;
    static constexpr uint32_t kSharedSecretSize = 28;

    lkECCKey();
    ~lkECCKey();
    lkECCKey(const lkECCKey&) = delete;
    lkECCKey& operator=(const lkECCKey&) = delete;

    // Makes the key pair from a generator seeded with 128 bytes of the
    // platform random source; refused once a pair exists.
    bool generate();
    bool hasKey() const { return m_state != nullptr; }
    // length holds the room at output on entry (at least 100) and 100 after.
    bool exportPublicKey(uint8_t* output, uint32_t& length) const;
    // Imports the peer's exported key and writes the 28-byte shared secret,
    // zeros up to outputSize after it; outputSize must leave room for it.
    bool computeSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* output, uint32_t outputSize) const;

private:
    struct State;
    State* m_state = nullptr;
};
