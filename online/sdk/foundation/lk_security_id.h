#pragma once
// The 8-byte id of a security context two peers share, and its 16-byte
// pre-shared key. Both default to all bytes 0x01.
#include <cstdint>
#include <cstring>

// Each byte as two hex digits, one blank before the 5th, 9th and 13th byte;
// the length written, 0 when a byte's digits do not fit.
uint32_t lkSecurityBytesToString(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t size);

class lkSecurityId {
public:
    static constexpr uint32_t kSize = 8;
    lkSecurityId() { std::memset(m_bytes, 0x01, kSize); }
    explicit lkSecurityId(const uint8_t* bytes) { std::memcpy(m_bytes, bytes, kSize); }

    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }
    bool operator==(const lkSecurityId& other) const { return std::memcmp(m_bytes, other.m_bytes, kSize) == 0; }
    bool operator!=(const lkSecurityId& other) const { return !(*this == other); }
    uint32_t toString(char* buffer, uint32_t size) const { return lkSecurityBytesToString(m_bytes, kSize, buffer, size); }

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
    uint32_t toString(char* buffer, uint32_t size) const { return lkSecurityBytesToString(m_bytes, kSize, buffer, size); }

private:
    uint8_t m_bytes[kSize];
};
