#pragma once
// A peer's address set: up to five local addresses, the public address and
// the NAT type, with the 32-bit hash that names the peer throughout the
// peer layer (two sets with one hash are one peer).
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkBitBuffer;

enum lkNATType : uint32_t {
    LK_NAT_OPEN = 1,
    LK_NAT_MODERATE = 2,
    LK_NAT_STRICT = 3,
};

class lkCommonAddr : public lkReferencable {
public:
    static constexpr uint32_t kMaxLocalAddrs = 5;
    // Five local addresses and the public one in 6-byte wire form, then the
    // NAT type byte.
    static constexpr uint32_t kSerializedSize = 37;
    static constexpr uint32_t kSerializedBits = kSerializedSize * 8;

    lkCommonAddr();
    // Keeps the first five locals; computes the hash.
    lkCommonAddr(const lkArray<lkAddr>& locals, const lkAddr& publicAddr, lkNATType natType);

    uint32_t getHash() const { return m_hash; }
    bool isLoopback() const { return m_loopback; }
    const lkAddr& getPublicAddr() const { return m_publicAddr; }
    lkNATType getNATType() const { return m_natType; }
    uint32_t getLocalAddrCount() const { return m_localCount; }
    // The local address at index, the unset address past the count.
    const lkAddr& getLocalAddr(uint32_t index) const;

    // Equal hashes and equal effective addresses (the public address when
    // set, else the first local one).
    bool operator==(const lkCommonAddr& other) const;
    bool operator!=(const lkCommonAddr& other) const { return !(*this == other); }
    bool operator<(const lkCommonAddr& other) const { return m_hash < other.m_hash; }

    // The 37-byte fixed form; false when an address has no 6-byte form.
    bool serializeBytes(uint8_t* output) const;
    // Rebuilds this set from the fixed form, keeping only the local
    // addresses that are set; the loopback flag is set when the result
    // equals localSet (which may be null).
    bool deserializeBytes(const lkReference<lkCommonAddr>& localSet, const uint8_t* input);
    // The fixed form as 296 raw bits.
    bool serialize(lkBitBuffer& buffer) const;
    bool deserialize(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer);

private:
    const lkAddr* effectiveAddr() const;
    void computeHash();

    lkAddr m_localAddrs[kMaxLocalAddrs];
    uint32_t m_localCount = 0;
    lkAddr m_publicAddr;
    lkNATType m_natType = static_cast<lkNATType>(0);
    uint32_t m_hash = 0;
    bool m_loopback = false;
};
