#pragma once
// The NAT traversal packet (first bytes 10-19) and the address messages the
// public address query shares with the address probe.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/lk_addr_probe.h"

#include <cstdint>

enum lkNATTravPacketType : uint8_t {
    LK_NAT_TRAV_INTRO_REQUEST = 10,
    LK_NAT_TRAV_INTRO = 11,
    LK_NAT_TRAV_REPLY = 12,
    LK_NAT_TRAV_PROBE = 13,
    LK_NAT_TRAV_KEEPALIVE = 14,
};

constexpr uint8_t LK_NAT_TRAV_FIRST_TYPE = 10;
constexpr uint8_t LK_NAT_TRAV_LAST_TYPE = 19;

// type (1), version (2), tag (10), id (4), first address (6), second
// address (6): 29 bytes, integers little-endian, addresses in their IPv4
// wire form (4 bytes network order, port little-endian).
class lkNATTravPacket : public lkAllocated {
public:
    static constexpr uint32_t kSize = 29;
    static constexpr uint32_t kTagSize = 10;
    static constexpr uint16_t kVersion = 2;
    // Packets are built in a stack buffer of this size.
    static constexpr uint32_t kBufferSize = 1288;

    // Type 0, version 0, zero tag, id 0, unset addresses.
    lkNATTravPacket();
    // Version 2, zero tag.
    lkNATTravPacket(uint8_t type, uint32_t id, const lkAddr& firstAddr, const lkAddr& secondAddr);

    // Writes the fields in wire order; false, newOffset = offset, when they
    // do not fit or an address is not IPv4. A null buffer only measures.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
    // Reads the fields; false, newOffset = offset, when the bytes are too
    // short or the version is below 2. The type is not checked here.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

    uint8_t getType() const { return m_type; }
    void setType(uint8_t type) { m_type = type; }
    uint16_t getVersion() const { return m_version; }
    uint32_t getId() const { return m_id; }
    const uint8_t* getTag() const { return m_tag; }
    void setTag(const uint8_t* tag);
    const lkAddr& getFirstAddr() const { return m_firstAddr; }
    const lkAddr& getSecondAddr() const { return m_secondAddr; }

private:
    uint8_t m_type = 0;
    uint16_t m_version = 0;
    uint8_t m_tag[kTagSize] = {};
    uint32_t m_id = 0;
    lkAddr m_firstAddr;
    lkAddr m_secondAddr;
};

// Message type 30 of the traversal protocol is the address probe: one
// request and one reply class under both names.
using lkNATTravAddrRequest = lkAddrProbeRequest;
using lkNATTravAddrReply = lkAddrProbeReply;
