#include "online/sdk/net/lk_nat_trav_messages.h"

#include "online/sdk/foundation/lk_byte_packer.h"

#include <cstring>

namespace {

constexpr uint32_t kAddrSize = 6;

// Only the 4-byte IPv4 form travels in these packets.
bool WriteAddr(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, const lkAddr& address) {
    if (address.getAddress().getFamily() != LK_AF_INET) return false;
    return address.serialize(buffer, size, offset, newOffset);
}

bool ReadAddr(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, lkAddr& out) {
    lkAddr address;
    if (!address.deserialize(buffer, size, offset, newOffset)) return false;
    out = address;
    return true;
}

}  // namespace

lkNATTravPacket::lkNATTravPacket() = default;

lkNATTravPacket::lkNATTravPacket(uint8_t type, uint32_t id, const lkAddr& firstAddr, const lkAddr& secondAddr)
    : m_type(type), m_version(kVersion), m_id(id), m_firstAddr(firstAddr), m_secondAddr(secondAddr) {}

void lkNATTravPacket::setTag(const uint8_t* tag) { std::memcpy(m_tag, tag, kTagSize); }

bool lkNATTravPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    uint32_t at = offset;
    const bool ok = lkBytePacker::appendUInt8(buffer, size, at, at, m_type) &&
                    lkBytePacker::appendUInt16(buffer, size, at, at, m_version) &&
                    lkBytePacker::appendBuffer(buffer, size, at, at, m_tag, kTagSize) &&
                    lkBytePacker::appendUInt32(buffer, size, at, at, m_id) &&
                    WriteAddr(buffer, size, at, at, m_firstAddr) && WriteAddr(buffer, size, at, at, m_secondAddr);
    newOffset = ok ? at : offset;
    return ok;
}

bool lkNATTravPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    newOffset = offset;
    if (!buffer || offset > size || size - offset < kSize) return false;
    uint32_t at = offset;
    uint8_t type = 0;
    uint16_t version = 0;
    uint8_t tag[kTagSize];
    uint32_t id = 0;
    lkAddr first;
    lkAddr second;
    const bool ok = lkBytePacker::removeUInt8(buffer, size, at, at, type) &&
                    lkBytePacker::removeUInt16(buffer, size, at, at, version) && version >= kVersion &&
                    lkBytePacker::removeBuffer(buffer, size, at, at, tag, kTagSize) &&
                    lkBytePacker::removeUInt32(buffer, size, at, at, id) && ReadAddr(buffer, size, at, at, first) &&
                    ReadAddr(buffer, size, at, at, second);
    if (!ok) return false;
    m_type = type;
    m_version = version;
    std::memcpy(m_tag, tag, kTagSize);
    m_id = id;
    m_firstAddr = first;
    m_secondAddr = second;
    newOffset = at;
    static_assert(1 + 2 + kTagSize + 4 + 2 * kAddrSize == kSize, "wire size");
    return true;
}
