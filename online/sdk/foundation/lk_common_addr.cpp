#include "online/sdk/foundation/lk_common_addr.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

// An IPv4 address and its port: the only form the fixed layout has room for.
constexpr uint32_t kAddrWireSize = 6;
constexpr uint32_t kTigerCode = 1;

const lkAddr& UnsetAddr() {
    static const lkAddr unset;
    return unset;
}

bool WriteAddr(const lkAddr& addr, uint8_t* output, uint32_t& offset) {
    if (addr.getSerializedSize() != kAddrWireSize) return false;
    return addr.serialize(output, lkCommonAddr::kSerializedSize, offset, offset);
}

}  // namespace

lkCommonAddr::lkCommonAddr() = default;

lkCommonAddr::lkCommonAddr(const lkArray<lkAddr>& locals, const lkAddr& publicAddr, lkNATType natType)
    : m_publicAddr(publicAddr), m_natType(natType) {
    for (uint32_t i = 0; i < locals.getSize() && m_localCount < kMaxLocalAddrs; ++i) m_localAddrs[m_localCount++] = locals[i];
    computeHash();
}

const lkAddr& lkCommonAddr::getLocalAddr(uint32_t index) const {
    return index < m_localCount ? m_localAddrs[index] : UnsetAddr();
}

const lkAddr* lkCommonAddr::effectiveAddr() const {
    if (m_publicAddr.getAddress().isValid()) return &m_publicAddr;
    return m_localCount > 0 ? &m_localAddrs[0] : nullptr;
}

void lkCommonAddr::computeHash() {
    m_hash = 0;
    const lkAddr* addr = effectiveAddr();
    if (!addr || addr->getSerializedSize() != kAddrWireSize) return;
    uint8_t wire[kAddrWireSize];
    uint32_t end = 0;
    if (!addr->serialize(wire, kAddrWireSize, 0, end)) return;
    uint8_t digest[24];
    uint32_t length = sizeof(digest);
    if (!lkDynamicHash(kTigerCode).hash(wire, kAddrWireSize, digest, length) || length < 4) return;
    m_hash = lkLoadUInt32LE(digest);
}

bool lkCommonAddr::operator==(const lkCommonAddr& other) const {
    if (m_hash != other.m_hash) return false;
    const lkAddr* mine = effectiveAddr();
    const lkAddr* theirs = other.effectiveAddr();
    if (!mine || !theirs) return mine == theirs;
    return *mine == *theirs;
}

bool lkCommonAddr::serializeBytes(uint8_t* output) const {
    if (!output) return false;
    uint8_t bytes[kSerializedSize];
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kMaxLocalAddrs; ++i) {
        if (!WriteAddr(getLocalAddr(i), bytes, offset)) {
            lkLogMessage("local address %u has no fixed form", i);
            return false;
        }
    }
    if (!WriteAddr(m_publicAddr, bytes, offset)) {
        lkLogMessage("public address has no fixed form");
        return false;
    }
    bytes[offset++] = static_cast<uint8_t>(m_natType);
    std::memcpy(output, bytes, kSerializedSize);
    return true;
}

bool lkCommonAddr::deserializeBytes(const lkReference<lkCommonAddr>& localSet, const uint8_t* input) {
    if (!input) return false;
    lkAddr locals[kMaxLocalAddrs];
    uint32_t localCount = 0;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kMaxLocalAddrs; ++i) {
        lkAddr addr;
        if (!addr.deserialize(input, kSerializedSize, offset, offset)) return false;
        if (addr.getAddress().isValid()) locals[localCount++] = addr;
    }
    lkAddr publicAddr;
    if (!publicAddr.deserialize(input, kSerializedSize, offset, offset)) return false;
    if (offset + 1 != kSerializedSize) return false;

    for (uint32_t i = 0; i < kMaxLocalAddrs; ++i) m_localAddrs[i] = i < localCount ? locals[i] : UnsetAddr();
    m_localCount = localCount;
    m_publicAddr = publicAddr;
    m_natType = static_cast<lkNATType>(input[offset]);
    computeHash();
    m_loopback = localSet && *this == *localSet;
    return true;
}

bool lkCommonAddr::serialize(lkBitBuffer& buffer) const {
    uint8_t bytes[kSerializedSize];
    if (!serializeBytes(bytes)) return false;
    buffer.writeBits(bytes, kSerializedBits);
    return true;
}

bool lkCommonAddr::deserialize(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer) {
    uint8_t bytes[kSerializedSize];
    if (!buffer.readBits(bytes, kSerializedBits)) return false;
    return deserializeBytes(localSet, bytes);
}
