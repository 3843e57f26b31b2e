#include "online/sdk/foundation/lk_addr.h"

#include "online/sdk/foundation/lk_log.h"

#include <cstring>

lkInetAddr::lkInetAddr() { lkPlatform::initInetAddr(*this); }

lkInetAddr::lkInetAddr(uint32_t ipv4) {
    lkPlatform::initInetAddr(*this);
    std::memcpy(m_storage, &ipv4, sizeof(ipv4));
}

lkInetAddr::lkInetAddr(const char* dotted) {
    lkPlatform::initInetAddr(*this);
    if (lkPlatform::inetAddrFromText(*this, LK_AF_INET, dotted) != 1) lkLogMessage("lkInetAddr: not an IPv4 text");
}

lkInetAddr::lkInetAddr(uint16_t family, const char* text) {
    lkPlatform::initInetAddr(*this);
    if (lkPlatform::inetAddrFromText(*this, family, text) != 1) {
        lkLogMessage("lkInetAddr: not an address of family %u", unsigned(family));
        lkPlatform::initInetAddr(*this);
        m_family = family;
    }
}

lkInetAddr::lkInetAddr(const lkInetAddr& other) : m_family(other.m_family) {
    std::memcpy(m_storage, other.m_storage, kStorageSize);
}

lkInetAddr& lkInetAddr::operator=(const lkInetAddr& other) {
    if (this != &other) {
        std::memcpy(m_storage, other.m_storage, kStorageSize);
        m_family = other.m_family;
    }
    return *this;
}

lkInetAddr::~lkInetAddr() {
    // Peers' addresses do not outlive the object in freed memory.
    volatile uint8_t* bytes = m_storage;
    if (m_family == LK_AF_INET6) {
        for (uint32_t i = 0; i < 16; ++i) bytes[i] = 0;
    } else {
        static const uint8_t kDead[4] = {0xEF, 0xBE, 0xAD, 0xDE};
        for (uint32_t i = 0; i < 4; ++i) bytes[i] = kDead[i];
    }
}

lkInetAddr lkInetAddr::any() {
    lkInetAddr address;
    std::memset(address.m_storage, 0, kStorageSize);
    address.m_family = LK_AF_INET;
    return address;
}

void lkInetAddr::setAny(uint16_t family) {
    if (family == LK_AF_INET6) {
        lkPlatform::inetAddrFromText(*this, LK_AF_INET6, "::");
        return;
    }
    std::memset(m_storage, 0, 4);
    m_family = LK_AF_INET;
}

uint32_t lkInetAddr::getIPv4() const {
    if (m_family != LK_AF_INET) return 0;
    uint32_t value;
    std::memcpy(&value, m_storage, sizeof(value));
    return value;
}

bool lkInetAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    const uint32_t length = getAddressSize();
    if (!buffer || offset > size || length > size - offset) {
        lkLogMessage("lkInetAddr::serialize: %u bytes do not fit", length);
        return false;
    }
    std::memcpy(buffer + offset, m_storage, length);
    newOffset = offset + length;
    return true;
}

bool lkInetAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    const uint32_t length = getAddressSize();
    if (!buffer || offset > size || length > size - offset) {
        lkLogMessage("lkInetAddr::deserialize: %u bytes are not there", length);
        return false;
    }
    std::memcpy(m_storage, buffer + offset, length);
    newOffset = offset + length;
    return true;
}

bool lkInetAddr::setFromString(const char* text) {
    lkInetAddr parsed(*this);
    if (lkPlatform::inetAddrFromText(parsed, LK_AF_INET, text) != 1) return false;
    *this = parsed;
    return true;
}

uint32_t lkInetAddr::toString(char* buffer, uint32_t size) const {
    if (!isValid()) return 0;
    return lkPlatform::inetAddrToText(*this, buffer, size);
}

bool lkInetAddr::operator==(const lkInetAddr& other) const { return lkPlatform::inetAddrEquals(*this, other); }

bool lkInetAddr::isValid() const { return *this != lkInetAddr(); }

namespace {

// A decimal port of 1 to 5 digits, at most 65535.
bool ParsePort(const char* text, uint16_t& port) {
    if (!*text) return false;
    uint32_t value = 0;
    int digits = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || ++digits > 5) return false;
        value = value * 10 + uint32_t(*text - '0');
    }
    if (value > 65535) return false;
    port = uint16_t(value);
    return true;
}

}  // namespace

lkAddr::lkAddr(const char* text) { setFromString(text); }

lkAddr::lkAddr(const lkInetAddr& address, uint16_t port) : m_address(address), m_port(port) {}

bool lkAddr::setFromString(const char* text) {
    if (!text) return false;
    // Longer than any address text with its port.
    char host[64];
    const char* rest;
    uint16_t family;
    if (text[0] == '[') {
        const char* close = std::strchr(text, ']');
        if (!close || size_t(close - text - 1) >= sizeof(host)) return false;
        std::memcpy(host, text + 1, size_t(close - text - 1));
        host[close - text - 1] = '\0';
        rest = close + 1;
        family = LK_AF_INET6;
    } else {
        const char* colon = std::strchr(text, ':');
        size_t length = colon ? size_t(colon - text) : std::strlen(text);
        if (length >= sizeof(host)) return false;
        std::memcpy(host, text, length);
        host[length] = '\0';
        rest = text + length;
        family = LK_AF_INET;
    }
    uint16_t port = 0;
    if (*rest == ':') {
        if (!ParsePort(rest + 1, port)) return false;
    } else if (*rest) {
        return false;
    }
    lkInetAddr address;
    if (lkPlatform::inetAddrFromText(address, family, host) != 1) return false;
    m_address = address;
    m_port = port;
    return true;
}

bool lkAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    const uint32_t length = getSerializedSize();
    newOffset = offset + length;
    if (!buffer) return true;
    if (offset > size || length > size - offset) return false;
    const uint32_t addressSize = m_address.getAddressSize();
    std::memcpy(buffer + offset, m_address.getStorage(), addressSize);
    buffer[offset + addressSize] = uint8_t(m_port & 0xFF);
    buffer[offset + addressSize + 1] = uint8_t(m_port >> 8);
    return true;
}

bool lkAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    const uint32_t length = getSerializedSize();
    newOffset = offset + length;
    if (!buffer || offset > size || length > size - offset) return false;
    const uint32_t addressSize = m_address.getAddressSize();
    std::memcpy(m_address.getStorage(), buffer + offset, addressSize);
    m_port = uint16_t(buffer[offset + addressSize] | (buffer[offset + addressSize + 1] << 8));
    return true;
}

uint32_t lkAddr::getHash() const {
    uint8_t wire[18];
    uint32_t end = 0;
    serialize(wire, sizeof(wire), 0, end);
    uint32_t hash = 0;
    for (uint32_t i = 0; i < end; ++i) hash = (hash * 16777619u) ^ uint32_t(int32_t(int8_t(wire[i])));
    return hash;
}

int lkAddr::toString(char* buffer, uint32_t size) const {
    // The unset address has no text: it shows as ":port".
    char text[65];
    if (m_address.toString(text, sizeof(text)) == 0) text[0] = '\0';
    if (m_address.getFamily() == LK_AF_INET6) return lkSnprintf(buffer, size, "[%s]:%u", text, unsigned(m_port));
    return lkSnprintf(buffer, size, "%s:%u", text, unsigned(m_port));
}
