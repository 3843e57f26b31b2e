#pragma once
// Names are identified at run time by a hash of their text, never the text.
// HashName is the CRC-32 that zlib computes; Crc16Name is CRC-16 (poly 0x1021,
// start 0xFFFF, no final xor).
#include "core/base/types.h"

#include <array>
#include <type_traits>

class CString;

namespace HashDetail {
constexpr std::array<u32, 256> MakeCrc32Table() {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<u16, 256> MakeCrc16Table() {
    std::array<u16, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i << 8;
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021u : c << 1;
        t[i] = u16(c);
    }
    return t;
}
inline constexpr std::array<u32, 256> kCrc32 = MakeCrc32Table();
inline constexpr std::array<u16, 256> kCrc16 = MakeCrc16Table();

// Runs the CRC-32 register (already complemented) over the bytes.
u32 Crc32Update(u32 state, const u8* p, size_t n);

constexpr u32 Crc32Text(const char* s) {
    u32 c = 0xFFFFFFFFu;
    for (; *s; ++s) c = (c >> 8) ^ kCrc32[(c ^ u8(*s)) & 0xFF];
    return ~c;
}
}  // namespace HashDetail

// Plain CRC-32 continuing from a previous result (0 to start), like zlib's.
u32 Crc32(u32 crc, const void* data, size_t size);

class HashName {
public:
    constexpr HashName() = default;
    constexpr HashName(const char* text) : m_uValue(0) {
        if (!text) return;
        if (std::is_constant_evaluated())
            m_uValue = HashDetail::Crc32Text(text);
        else
            m_uValue = HashText(text);
    }
    static HashName FromString(const CString& s);
    static HashName FromBuffer(const void* data, i32 length);
    static constexpr HashName FromValue(u32 value) {
        HashName h;
        h.m_uValue = value;
        return h;
    }

    void Set(u32 value) { m_uValue = value; }
    // Continues the hash over more bytes: hash(a) then Append(b) is hash(ab).
    void Append(const void* data, i32 length);

    constexpr u32 Value() const { return m_uValue; }
    constexpr bool IsNull() const { return m_uValue == 0; }
    constexpr bool operator==(const HashName& o) const { return m_uValue == o.m_uValue; }
    constexpr bool operator!=(const HashName& o) const { return m_uValue != o.m_uValue; }
    constexpr bool operator<(const HashName& o) const { return m_uValue < o.m_uValue; }

private:
    static u32 HashText(const char* text);

    u32 m_uValue = 0;
};

class Crc16Name {
public:
    constexpr Crc16Name() = default;
    constexpr Crc16Name(const char* text) {
        u32 c = 0xFFFF;
        if (text)
            for (; *text; ++text) c = ((c << 8) ^ HashDetail::kCrc16[((c >> 8) ^ u8(*text)) & 0xFF]) & 0xFFFF;
        m_uValue = u16(c);
    }
    constexpr u16 Value() const { return m_uValue; }
    constexpr bool operator==(const Crc16Name& o) const { return m_uValue == o.m_uValue; }
    constexpr bool operator!=(const Crc16Name& o) const { return m_uValue != o.m_uValue; }

private:
    u16 m_uValue = 0xFFFF;
};
