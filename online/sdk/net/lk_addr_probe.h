#pragma once
// The address probe exchange with a discovery server: a request (type 30)
// and the reply that says under which address the server saw it. Version 3
// replies carry a second, XOR-coded copy of that address, which survives
// gateways that rewrite addresses they find inside payloads.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

constexpr uint8_t LK_ADDR_PROBE_REQUEST = 30;
constexpr uint8_t LK_ADDR_PROBE_FIRST_TYPE = 30;
constexpr uint8_t LK_ADDR_PROBE_LAST_TYPE = 39;
// The four address bytes, in arrival order, are XORed with the low-first
// bytes of this value; the little-endian port with the low 16 bits' high half.
constexpr uint32_t LK_ADDR_PROBE_XOR_ADDR = 0x2112A442u;
constexpr uint16_t LK_ADDR_PROBE_XOR_PORT = 0x2112u;

// type (1), version (2, little-endian): 3 bytes.
class lkAddrProbeRequest : public lkAllocated {
public:
    static constexpr uint32_t kSize = 3;

    explicit lkAddrProbeRequest(uint16_t version);

    // Writes type and version at offset; false, newOffset = offset, when the
    // buffer is too small. A null buffer only advances newOffset.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;

    uint8_t getType() const { return m_type; }
    uint16_t getVersion() const { return m_version; }

private:
    uint8_t m_type;
    uint16_t m_version;
};

// Layouts by version: 3 type, version, address, XOR-coded address (15
// bytes); 2 type, version, address (9); 1 type, a pad byte, version,
// address, two pad bytes (12).
class lkAddrProbeReply : public lkAllocated {
public:
    lkAddrProbeReply() = default;

    // False, newOffset = offset and the reply unchanged in meaning, when the
    // bytes hold no reply. Bytes after the layout are ignored.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

    uint8_t getType() const { return m_type; }
    uint16_t getVersion() const { return m_version; }
    const lkAddr& getFirstAddr() const { return m_firstAddr; }
    // Decoded; the unset address unless the reply was version 3.
    const lkAddr& getSecondAddr() const { return m_secondAddr; }

    // The names the public address query reads them by.
    const lkAddr& getMappedAddr() const { return m_firstAddr; }
    const lkAddr& getXorMappedAddr() const { return m_secondAddr; }

    // Applies (or undoes: it is its own inverse) the XOR coding in place.
    static void xorAddr(lkAddr& address);

private:
    uint8_t m_type = 0;
    uint16_t m_version = 0;
    lkAddr m_firstAddr;
    lkAddr m_secondAddr;
};
