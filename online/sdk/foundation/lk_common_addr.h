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

// "LK_NAT_OPEN", "LK_NAT_MODERATE", "LK_NAT_STRICT", else "**UNKNOWN**".
const char* lkNATTypeName(uint32_t natType);

class lkCommonAddr : public lkReferencable {
public:
    static constexpr uint32_t kMaxLocalAddrs = 5;
    // Five local addresses and the public one in 6-byte wire form, then the
    // NAT type byte.
    static constexpr uint32_t kSerializedSize = 37;
    static constexpr uint32_t kSerializedBits = kSerializedSize * 8;

    lkCommonAddr();
    // Copies the locals and the public address, marks the set as this
    // machine's own (loopback) and computes the hash.
    lkCommonAddr(const lkArray<lkAddr>& locals, const lkAddr& publicAddr, lkNATType natType);

    uint32_t getHash() const { return m_hash; }
    bool isLoopback() const { return m_loopback; }
    const lkAddr& getPublicAddr() const { return m_publicAddr; }
    lkNATType getNATType() const { return m_natType; }
    uint32_t getLocalAddrCount() const { return m_localAddrs.getSize(); }
    const lkArray<lkAddr>& getLocalAddrs() const { return m_localAddrs; }
    // The local address at index, the unset address past the count.
    const lkAddr& getLocalAddr(uint32_t index) const;

    // Equal hashes and equal effective addresses (the public address when
    // set, else the first local one).
    bool operator==(const lkCommonAddr& other) const;
    bool operator!=(const lkCommonAddr& other) const { return !(*this == other); }
    bool operator<(const lkCommonAddr& other) const { return m_hash < other.m_hash; }

    // The 37-byte fixed form of the first five locals, the public address
    // and the NAT type; false when an address has no 6-byte form.
    bool serializeBytes(uint8_t* output) const;
    bool serialize(uint8_t* output) const { return serializeBytes(output); }
    // Rebuilds this set from the fixed form, keeping only the local
    // addresses that are set; the loopback flag is set when the result
    // equals localSet (which may be null).
    bool deserializeBytes(const lkReference<lkCommonAddr>& localSet, const uint8_t* input);
    bool deserialize(const uint8_t* input, const lkCommonAddr* localSet);
    // The fixed form as 296 raw bits.
    bool serialize(lkBitBuffer& buffer) const;
    bool deserialize(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer);

    // "Public Addr: ..." when the public address is set, else the local
    // addresses, else "Empty Common Addr"; the characters written.
    uint32_t toString(char* buffer, uint32_t size) const;
    // NAT type, every local address, the public address, loopback and hash,
    // cut at the end of the buffer; the characters written.
    uint32_t toDetailedString(char* buffer, uint32_t size) const;

private:
    const lkAddr* effectiveAddr() const;
    bool deserializeFrom(const uint8_t* input, const lkCommonAddr* localSet);
    void computeHash();

    lkArray<lkAddr> m_localAddrs;
    lkAddr m_publicAddr;
    lkNATType m_natType = LK_NAT_OPEN;
    uint32_t m_hash = 0;
    bool m_loopback = false;
};

// The same texts for a reference; 0, and nothing written, for a null one.
uint32_t lkToString(const lkReference<lkCommonAddr>& addr, char* buffer, uint32_t size);
uint32_t lkToDetailedString(const lkReference<lkCommonAddr>& addr, char* buffer, uint32_t size);
