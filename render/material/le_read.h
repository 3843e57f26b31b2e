#pragma once
// Little-endian reads from file bytes, whatever the host's byte order.
#include "core/base/types.h"

#include <bit>
#include <cstring>

namespace LeRead {
inline u16 U16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
inline u32 U32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline i32 I32(const u8* p) { return i32(U32(p)); }
inline f32 F32(const u8* p) { return std::bit_cast<f32>(U32(p)); }
// A name field of n bytes, not necessarily terminated, into out[n + 1].
inline void Name(const u8* p, u32 n, char* out) {
    u32 len = 0;
    while (len < n && p[len]) ++len;
    std::memcpy(out, p, len);
    out[len] = 0;
}
}  // namespace LeRead
