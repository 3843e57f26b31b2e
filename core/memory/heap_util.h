#pragma once
// Small helpers shared by the heap kinds.
#include "core/base/types.h"

#include <cstring>

namespace HeapUtil {

// Alignments of 0 take the kind's default; others are raised to a power of two
// so that every rounding below stays exact.
inline size_t NormaliseAlignment(size_t a, size_t dflt) {
    if (a == 0) a = dflt;
    size_t p = 1;
    while (p < a) p <<= 1;
    return p;
}

inline uptr AlignUp(uptr v, size_t a) { return (v + (a - 1)) & ~uptr(a - 1); }
inline uptr AlignDown(uptr v, size_t a) { return v & ~uptr(a - 1); }

// Unaligned-safe 32-bit access for links kept inside managed memory.
inline u32 Load32(uptr addr) {
    u32 v;
    std::memcpy(&v, reinterpret_cast<const void*>(addr), 4);
    return v;
}
inline void Store32(uptr addr, u32 v) { std::memcpy(reinterpret_cast<void*>(addr), &v, 4); }

constexpr u32 kNoOffset = 0xFFFFFFFFu;

}  // namespace HeapUtil
