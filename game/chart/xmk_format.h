#pragma once
// The ".xmk" note chart: a big-endian file of a 28-byte header (seven
// words), tempo, time-signature and event tables, then trailing data that
// holds the events' texts. The chart is loaded into one buffer and its
// tables are converted to host order in place; consumers then index the
// records below directly inside that buffer.
//
// File records are 4-byte aligned at most: the 64-bit value of an event
// record may sit at an offset that is 4 mod 8, so it is kept as two 32-bit
// halves, never as a u64 member.
#include "core/base/types.h"

#include <cstring>

namespace Xmk {

constexpr size_t kHeaderSize = 28;
constexpr size_t kTempoRecordSize = 12;
constexpr size_t kTimeSignatureRecordSize = 16;
constexpr size_t kEventRecordSize = 24;
constexpr u32 kTicksPerQuarter = 960;

// Header word indices.
enum EHeaderWord : u32 {
    HEADER_WORD0 = 0,      // carried unchanged; no meaning to the reader
    HEADER_CHECKSUM = 1,   // CRC-32 of bytes 8..27 and the body
    HEADER_EVENTS = 2,     // E
    HEADER_AREA_A = 3,     // A: bytes of the first trailing area
    HEADER_AREA_B = 4,     // B: bytes of the second trailing area
    HEADER_TEMPOS = 5,     // T
    HEADER_SIGNATURES = 6, // S
    HEADER_WORD_COUNT = 7,
};

inline u32 ReadBE32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline void WriteBE32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}
inline u32 FloatBits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline f32 BitsFloat(u32 u) {
    f32 f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Types whose event value holds the offset of a zero-terminated text,
// counted from the first byte of the event table.
constexpr bool IsTextType(u32 type) {
    return (type >= 256 && type <= 384) || type == 896 || type == 1024 || type == 1025;
}

// Packed descriptor fields.
constexpr u32 kTypeMask = 0x7FF;       // bits 0-10
constexpr u32 DescriptorType(u32 d) { return d & kTypeMask; }
constexpr u32 DescriptorBits11(u32 d) { return (d >> 11) & 7; }
constexpr bool DescriptorFlag14(u32 d) { return (d >> 14) & 1; }
constexpr u32 DescriptorBits15(u32 d) { return (d >> 15) & 3; }
constexpr bool DescriptorFlag17(u32 d) { return (d >> 17) & 1; }
constexpr u32 DescriptorBits29(u32 d) { return (d >> 29) & 7; }

}  // namespace Xmk

// Records in host order, as they lie in a converted chart buffer.
struct SXmkTempo {
    u32 m_uTick;
    f32 m_fTime;  // seconds
    u32 m_uMicrosecondsPerQuarter;
};

struct SXmkTimeSignature {
    u32 m_uTick;
    u32 m_uMeasure;
    u32 m_uNumerator;
    u32 m_uDenominator;
};

struct SXmkEvent {
    u32 m_uId;
    u32 m_uDescriptor;
    f32 m_fStart;
    f32 m_fEnd;
    u32 m_uValueLow;   // the text offset for text-bearing types
    u32 m_uValueHigh;

    u32 Type() const { return Xmk::DescriptorType(m_uDescriptor); }
    u64 Value() const { return (u64(m_uValueHigh) << 32) | m_uValueLow; }
    bool HasText() const { return Xmk::IsTextType(Type()); }
};

static_assert(sizeof(SXmkTempo) == Xmk::kTempoRecordSize && alignof(SXmkTempo) == 4);
static_assert(sizeof(SXmkTimeSignature) == Xmk::kTimeSignatureRecordSize && alignof(SXmkTimeSignature) == 4);
static_assert(sizeof(SXmkEvent) == Xmk::kEventRecordSize && alignof(SXmkEvent) == 4);
