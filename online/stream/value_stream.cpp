/*
 * Moves values between variables and a block of memory in big-endian order. Each access reserves
 * its bytes through Take, which either advances the position by the whole amount or returns null
 * without moving. Macros generate the integer operations, and Floats serves the three float ones.
 * Reader and writer mirror each other, so a routine making the same calls in the same order on
 * both gets its values back.
 */
#include "online/stream/value_stream.h"

#include "core/string/string.h"

#include <cstring>

namespace {
// Each step shifts the earlier bytes up: 0x12, 0x34 gives 0x12 and then 0x1234. A count above 8
// would push the first bytes out.
u64 GetBig(const u8* p, u32 count) {
    u64 v = 0;
    for (u32 i = 0; i < count; ++i) v = (v << 8) | p[i];
    return v;
}

// Works from the last byte back: 0x1234 with count 2 puts 0x34 in p[1], then 0x12 in p[0].
void PutBig(u8* p, u64 v, u32 count) {
    for (u32 i = count; i-- > 0;) {
        p[i] = u8(v & 0xFFu);
        v >>= 8;
    }
}

// memcpy carries the bit pattern over without breaking the aliasing rules; 1.0f becomes
// 0x3F800000.
u32 FloatBits(f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

f32 BitsFloat(u32 bits) {
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
}  // namespace

// ---- reader

const u8* MemoryValueReader::Take(u32 count) {
    // The position is tested first because SetSize can put the size below it, and the unsigned
    // subtraction would then wrap to a huge remainder. Comparing the remainder also avoids forming
    // position + count, which could overflow.
    if (!m_pData || m_uPosition > m_uSize || m_uSize - m_uPosition < count) return nullptr;
    const u8* p = m_pData + m_uPosition;
    m_uPosition += count;
    return p;
}

// The null test precedes Take, so a missing destination consumes nothing. The cast restores the
// sign: byte 0xFF reads as -1 through Int8 and as 255 through UInt8.
#define MEMORY_READ(Name, Type, Count)                   \
    u32 MemoryValueReader::Name(Type* value) {           \
        if (!value) return 0;                            \
        const u8* p = Take(Count);                       \
        if (!p) return 0;                                \
        *value = static_cast<Type>(GetBig(p, Count));    \
        return 1;                                        \
    }
MEMORY_READ(Int8, i8, 1)
MEMORY_READ(UInt8, u8, 1)
MEMORY_READ(Int16, i16, 2)
MEMORY_READ(UInt16, u16, 2)
MEMORY_READ(Int32, i32, 4)
MEMORY_READ(UInt32, u32, 4)
MEMORY_READ(Int64, i64, 8)
MEMORY_READ(UInt64, u64, 8)
#undef MEMORY_READ

u32 MemoryValueReader::Floats(f32* values, u32 count) {
    if (!values) return 0;
    // One Take covers the whole group, so a Vector4 with fewer than 16 bytes left fills none of
    // its floats.
    const u8* p = Take(4 * count);
    if (!p) return 0;
    for (u32 i = 0; i < count; ++i) values[i] = BitsFloat(u32(GetBig(p + 4 * i, 4)));
    return 1;
}

u32 MemoryValueReader::Float32(f32* value) { return Floats(value, 1); }
u32 MemoryValueReader::Vector4(f32* values) { return Floats(values, 4); }
u32 MemoryValueReader::Matrix44(f32* values) { return Floats(values, 16); }

u32 MemoryValueReader::String(CString* value) {
    if (!value) return 0;
    // The length is consumed before the text is known to be there, so the later failures return to
    // this position and the string can be read again.
    const u32 start = m_uPosition;
    u32 length = 0;
    if (!UInt32(&length)) return 0;
    const u8* p = Take(length);
    if (!p) {
        // A length past the block's end is refused whole.
        m_uPosition = start;
        return 0;
    }
    // The bytes are text up to their first NUL, if any.
    u32 text = 0;
    while (text < length && p[text]) ++text;
    // Only the assigned text stops at a NUL, not the position: a length of 5 over "ab", NUL, "cd"
    // assigns "ab" and consumes all 9 bytes.
    const bool taken = length == 0 ? value->Assign("") : value->Assign(reinterpret_cast<const char*>(p), text);
    if (!taken) {
        // A destination that cannot hold the text (a fixed heap string too
        // small, a heap out of room) did not get it.
        m_uPosition = start;
        return 0;
    }
    return 1;
}

u32 MemoryValueReader::Bytes(void* data, u32* size) {
    // The size is an input and is not stored in the block, so the reading side must know it
    // beforehand. Null data is accepted only with size 0.
    if (!size || (!data && *size)) return 0;
    const u8* p = Take(*size);
    if (!p) return 0;
    if (*size) std::memcpy(data, p, *size);
    return 1;
}

// ---- writer

u8* MemoryValueWriter::Take(u32 count) {
    if (!m_pData || m_uPosition > m_uCapacity || m_uCapacity - m_uPosition < count) return nullptr;
    u8* p = m_pData + m_uPosition;
    m_uPosition += count;
    return p;
}

// The cast to the unsigned type of the same width comes before the widening, so no sign bits
// spread upwards: an i16 of -2 is written as 0xFF, 0xFE.
#define MEMORY_WRITE(Name, Type, Unsigned, Count)                        \
    u32 MemoryValueWriter::Name(Type* value) {                           \
        if (!value) return 0;                                            \
        u8* p = Take(Count);                                             \
        if (!p) return 0;                                                \
        PutBig(p, u64(static_cast<Unsigned>(*value)), Count);            \
        return 1;                                                        \
    }
MEMORY_WRITE(Int8, i8, u8, 1)
MEMORY_WRITE(UInt8, u8, u8, 1)
MEMORY_WRITE(Int16, i16, u16, 2)
MEMORY_WRITE(UInt16, u16, u16, 2)
MEMORY_WRITE(Int32, i32, u32, 4)
MEMORY_WRITE(UInt32, u32, u32, 4)
MEMORY_WRITE(Int64, i64, u64, 8)
MEMORY_WRITE(UInt64, u64, u64, 8)
#undef MEMORY_WRITE

u32 MemoryValueWriter::Floats(const f32* values, u32 count) {
    if (!values) return 0;
    u8* p = Take(4 * count);
    if (!p) return 0;
    for (u32 i = 0; i < count; ++i) PutBig(p + 4 * i, FloatBits(values[i]), 4);
    return 1;
}

u32 MemoryValueWriter::Float32(f32* value) { return Floats(value, 1); }
u32 MemoryValueWriter::Vector4(f32* values) { return Floats(values, 4); }
u32 MemoryValueWriter::Matrix44(f32* values) { return Floats(values, 16); }

u32 MemoryValueWriter::String(CString* value) {
    if (!value) return 0;
    const char* text = value->c_str();
    const u32 length = u32(std::strlen(text));
    // Prefix and text are checked together, so a text that does not fit leaves no lone length
    // behind. The test for 4 comes before the subtraction of 4, which could otherwise wrap. With
    // 10 bytes left, 6 characters fit and 7 do not.
    if (m_uPosition > m_uCapacity || m_uCapacity - m_uPosition < 4 || m_uCapacity - m_uPosition - 4 < length)
        return 0;
    u8* p = Take(4 + length);
    PutBig(p, length, 4);
    if (length) std::memcpy(p + 4, text, length);
    return 1;
}

u32 MemoryValueWriter::Bytes(void* data, u32* size) {
    if (!size || (!data && *size)) return 0;
    u8* p = Take(*size);
    if (!p) return 0;
    if (*size) std::memcpy(p, data, *size);
    return 1;
}
