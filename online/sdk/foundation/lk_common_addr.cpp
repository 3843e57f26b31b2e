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
// The text of one IPv4 address with its port, and of the joined locals.
constexpr uint32_t kAddrTextSize = 22;
constexpr uint32_t kLocalsTextSize = 120;

const lkAddr& UnsetAddr() {
    static const lkAddr unset;
    return unset;
}

bool WriteAddr(const lkAddr& addr, uint8_t* output, uint32_t& offset) {
    if (addr.getSerializedSize() != kAddrWireSize) return false;
    return addr.serialize(output, lkCommonAddr::kSerializedSize, offset, offset);
}

// Appends one formatted piece at length; a piece that does not fit is cut
// at the end of the buffer and closes it to later pieces.
class TextBuilder {
public:
    TextBuilder(char* buffer, uint32_t size) : m_buffer(buffer), m_size(size) {
        if (m_buffer && m_size) m_buffer[0] = '\0';
    }
    template <typename... Args>
    void add(const char* format, Args... args) {
        if (m_full || !m_buffer || m_length + 1 >= m_size) {
            m_full = true;
            return;
        }
        const uint32_t room = m_size - m_length;
        const int wanted = lkSnprintf(m_buffer + m_length, room, format, args...);
        if (wanted < 0) {
            m_full = true;
            return;
        }
        if (uint32_t(wanted) >= room) {
            m_length = m_size - 1;
            m_full = true;
            return;
        }
        m_length += uint32_t(wanted);
    }
    uint32_t length() const { return m_length; }

private:
    char* m_buffer;
    uint32_t m_size;
    uint32_t m_length = 0;
    bool m_full = false;
};

}  // namespace

const char* lkNATTypeName(uint32_t natType) {
    switch (natType) {
    case LK_NAT_OPEN: return "LK_NAT_OPEN";
    case LK_NAT_MODERATE: return "LK_NAT_MODERATE";
    case LK_NAT_STRICT: return "LK_NAT_STRICT";
    default: return "**UNKNOWN**";
    }
}

lkCommonAddr::lkCommonAddr() = default;

lkCommonAddr::lkCommonAddr(const lkArray<lkAddr>& locals, const lkAddr& publicAddr, lkNATType natType)
    : m_localAddrs(locals), m_publicAddr(publicAddr), m_natType(natType) {
    computeHash();
}

const lkAddr& lkCommonAddr::getLocalAddr(uint32_t index) const {
    return index < m_localAddrs.getSize() ? m_localAddrs[index] : UnsetAddr();
}

const lkAddr* lkCommonAddr::effectiveAddr() const {
    if (m_publicAddr.getAddress().isValid()) return &m_publicAddr;
    return m_localAddrs.getSize() > 0 ? &m_localAddrs[0] : &UnsetAddr();
}

void lkCommonAddr::computeHash() {
    // An address without the 6-byte form (IPv6) keeps the hash it had.
    const lkAddr* addr = effectiveAddr();
    if (addr->getSerializedSize() != kAddrWireSize) {
        lkLogMessage("lkCommonAddr: primary address has no 6-byte form");
        return;
    }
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
    return *effectiveAddr() == *other.effectiveAddr();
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

bool lkCommonAddr::deserializeFrom(const uint8_t* input, const lkCommonAddr* localSet) {
    if (!input) return false;
    // Read whole before anything changes, so that a failure keeps the set.
    lkArray<lkAddr> locals;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kMaxLocalAddrs; ++i) {
        lkAddr addr;
        if (!addr.deserialize(input, kSerializedSize, offset, offset)) return false;
        if (addr.getAddress().isValid() && !locals.append(addr)) return false;
    }
    lkAddr publicAddr;
    if (!publicAddr.deserialize(input, kSerializedSize, offset, offset)) return false;
    if (offset + 1 != kSerializedSize) return false;

    m_localAddrs = locals;
    m_publicAddr = publicAddr;
    m_natType = static_cast<lkNATType>(uint32_t(int32_t(int8_t(input[offset]))));
    computeHash();
    m_loopback = localSet && *this == *localSet;
    return true;
}

bool lkCommonAddr::deserializeBytes(const lkReference<lkCommonAddr>& localSet, const uint8_t* input) {
    return deserializeFrom(input, localSet.get());
}

bool lkCommonAddr::deserialize(const uint8_t* input, const lkCommonAddr* localSet) {
    return deserializeFrom(input, localSet);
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
    return deserializeFrom(bytes, localSet.get());
}

uint32_t lkCommonAddr::toString(char* buffer, uint32_t size) const {
    TextBuilder text(buffer, size);
    if (m_publicAddr.getAddress().isValid()) {
        char addr[kAddrTextSize] = {};
        m_publicAddr.toString(addr, sizeof(addr));
        text.add("Public Addr: %s\n", addr);
    } else if (m_localAddrs.getSize() > 0) {
        char locals[kLocalsTextSize] = {};
        TextBuilder list(locals, sizeof(locals));
        for (uint32_t i = 0; i < m_localAddrs.getSize(); ++i) {
            char addr[kAddrTextSize] = {};
            m_localAddrs[i].toString(addr, sizeof(addr));
            list.add("%s, ", addr);
        }
        // The separator after the last address goes.
        const uint32_t length = list.length();
        if (length >= 2 && locals[length - 2] == ',' && locals[length - 1] == ' ') locals[length - 2] = '\0';
        text.add("Local Addr: %s\n", locals);
    } else {
        text.add("%s", "Empty Common Addr\n");
    }
    return text.length();
}

uint32_t lkCommonAddr::toDetailedString(char* buffer, uint32_t size) const {
    TextBuilder text(buffer, size);
    text.add("NAT Type: %s\n", lkNATTypeName(m_natType));
    text.add("%u Local Addrs Found: \n", unsigned(m_localAddrs.getSize()));
    for (uint32_t i = 0; i < m_localAddrs.getSize(); ++i) {
        char addr[kAddrTextSize] = {};
        m_localAddrs[i].toString(addr, sizeof(addr));
        text.add("Local Addr %u :  %s \n", unsigned(i), addr);
    }
    char publicText[kAddrTextSize] = {};
    m_publicAddr.toString(publicText, sizeof(publicText));
    text.add("Public Addr :  %s \n", publicText);
    text.add("Addr is loopback : %s  -- Addr Hash : %u \n", m_loopback ? "TRUE" : "FALSE", unsigned(m_hash));
    return text.length();
}

uint32_t lkToString(const lkReference<lkCommonAddr>& addr, char* buffer, uint32_t size) {
    return addr ? addr->toString(buffer, size) : 0;
}

uint32_t lkToDetailedString(const lkReference<lkCommonAddr>& addr, char* buffer, uint32_t size) {
    return addr ? addr->toDetailedString(buffer, size) : 0;
}
