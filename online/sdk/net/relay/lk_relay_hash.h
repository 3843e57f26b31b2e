#pragma once
// The relay path's SHA-1 and HMAC-SHA1, over the foundation's digests.
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkHashSha1 : public lkHash {
public:
    static constexpr uint32_t kDigestSize = 20;
    lkHashSha1() = default;
    ~lkHashSha1() override = default;

    // outLength is the room at out: at least 20 on entry, 20 on success;
    // unchanged on failure.
    bool hash(const void* data, uint32_t length, uint8_t* out, uint32_t& outLength) override;
};

// Incremental HMAC-SHA1: open from a successful start until the tag is
// taken; while not open, process and getData fail.
class lkMessageRelayHmac : public lkAllocated {
public:
    static constexpr uint32_t kTagSize = 20;
    lkMessageRelayHmac(const void* key, uint32_t keyLength);
    virtual ~lkMessageRelayHmac();
    lkMessageRelayHmac(const lkMessageRelayHmac&) = delete;
    lkMessageRelayHmac& operator=(const lkMessageRelayHmac&) = delete;

    virtual bool process(const void* data, uint32_t length);
    // Writes at most outLength bytes of the tag, sets outLength to the count
    // written and closes the object.
    virtual bool getData(uint8_t* out, uint32_t& outLength);

    bool isOpen() const { return m_open != 0; }

private:
    lkHMacSHA1 m_hmac;
    uint8_t m_open = 0;
};

// HMAC-SHA1 of data under a 16-byte key (the STUN long-term key) into the
// 20 bytes at out. False for null data, key or out, or any failure.
bool hmacSha1Key16(const void* data, uint32_t length, const uint8_t* key, uint8_t* out);
