#pragma once
// Small helpers shared by the heap kinds.
#include "core/base/types.h"

#include <cstring>

// For the allocation paths: counters next to each other that one call adds
// as one vector and the next call reads as scalars (or the other way round)
// make that next call wait for the store to drain. Scalar updates forward.
#if defined(__GNUC__) && !defined(__clang__)
#define HEAP_SCALAR_COUNTERS gnu::optimize("no-tree-slp-vectorize")
#else
#define HEAP_SCALAR_COUNTERS
#endif

namespace HeapUtil {

// Alignments of 0 take the kind's default; others are raised to a power of two
// so that every rounding below stays exact.
inline size_t NormaliseAlignment(size_t a, size_t dflt) {
    if (a == 0) a = dflt;
    if (a <= 1) return 1;
    return size_t(1) << (64 - __builtin_clzll(u64(a - 1)));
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

// Division and remainder of 32-bit values by a divisor fixed at set-up, with
// multiplications instead of a divide instruction (exact for every 32-bit
// dividend; divisors of at least 2).
struct SFastDiv {
    u64 magic = 0;
    u32 divisor = 0;
    void Set(u32 d) {
        divisor = d;
        magic = d >= 2 ? ~u64(0) / d + 1 : 0;
    }
    u32 Div(u32 n) const { return u32((static_cast<unsigned __int128>(magic) * n) >> 64); }
    u32 Mod(u32 n) const { return u32((static_cast<unsigned __int128>(magic * n) * divisor) >> 64); }
};

}  // namespace HeapUtil
