#pragma once
// The 8-byte id of a security context two peers share, and its 16-byte
// pre-shared key. Both default to all bytes 0x01.
#include <cstdint>
#include <cstring>

class lkSecurityId {
public:
    static constexpr uint32_t kSize = 8;
    lkSecurityId() { std::memset(m_bytes, 0x01, kSize); }
    explicit lkSecurityId(const uint8_t* bytes) { std::memcpy(m_bytes, bytes, kSize); }

    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }
    bool operator==(const lkSecurityId& other) const { return std::memcmp(m_bytes, other.m_bytes, kSize) == 0; }
    bool operator!=(const lkSecurityId& other) const { return !(*this == other); }

private:
    uint8_t m_bytes[kSize];
};

class lkSecurityKey {
public:
    static constexpr uint32_t kSize = 16;
    lkSecurityKey() { std::memset(m_bytes, 0x01, kSize); }
    explicit lkSecurityKey(const uint8_t* bytes) { std::memcpy(m_bytes, bytes, kSize); }

    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }
    bool operator==(const lkSecurityKey& other) const { return std::memcmp(m_bytes, other.m_bytes, kSize) == 0; }
    bool operator!=(const lkSecurityKey& other) const { return !(*this == other); }

private:
    uint8_t m_bytes[kSize];
};
