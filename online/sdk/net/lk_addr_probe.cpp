#include "online/sdk/net/lk_addr_probe.h"

#include "online/sdk/foundation/lk_byte_packer.h"

namespace {

// Reads the 6-byte IPv4 wire form into a fresh address.
bool ReadAddr(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, lkAddr& out) {
    lkAddr address;
    if (!address.deserialize(buffer, size, offset, newOffset)) return false;
    out = address;
    return true;
}

}  // namespace

lkAddrProbeRequest::lkAddrProbeRequest(uint16_t version) : m_type(LK_ADDR_PROBE_REQUEST), m_version(version) {}

bool lkAddrProbeRequest::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    uint32_t at = offset;
    if (!lkBytePacker::appendUInt8(buffer, size, at, at, m_type) ||
        !lkBytePacker::appendUInt16(buffer, size, at, at, m_version)) {
        newOffset = offset;
        return false;
    }
    newOffset = at;
    return true;
}

void lkAddrProbeReply::xorAddr(lkAddr& address) {
    lkInetAddr inet = address.getAddress();
    uint8_t* bytes = inet.getStorage();
    for (int i = 0; i < 4; ++i) bytes[i] ^= uint8_t(LK_ADDR_PROBE_XOR_ADDR >> (8 * i));
    address = lkAddr(inet, uint16_t(address.getPort() ^ LK_ADDR_PROBE_XOR_PORT));
}

bool lkAddrProbeReply::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    newOffset = offset;
    if (!buffer) return false;
    uint32_t at = offset;
    uint8_t type = 0;
    if (!lkBytePacker::removeUInt8(buffer, size, at, at, type)) return false;
    if (type < LK_ADDR_PROBE_FIRST_TYPE || type > LK_ADDR_PROBE_LAST_TYPE) return false;

    uint16_t version = 0;
    const uint32_t afterType = at;
    if (!lkBytePacker::removeUInt16(buffer, size, afterType, at, version)) return false;
    if (version != 2 && version != 3) {
        // Version 1 has a pad byte before its version.
        if (!lkBytePacker::removeUInt16(buffer, size, afterType + 1, at, version) || version != 1) return false;
    }

    lkAddr first;
    if (!ReadAddr(buffer, size, at, at, first)) return false;
    lkAddr second;
    if (version == 3) {
        if (!ReadAddr(buffer, size, at, at, second)) return false;
        xorAddr(second);
    } else if (version == 1) {
        if (uint64_t(at) + 2 > size) return false;
        at += 2;
    }

    m_type = type;
    m_version = version;
    m_firstAddr = first;
    m_secondAddr = second;
    newOffset = at;
    return true;
}
