/*
 * Computes table-driven and, on x86-64, carry-less-multiply CRC-32 values, and builds HashName
 * values from them. Text, strings and buffers all end up in Crc32Update, which gives long inputs
 * to Fold when the processor can run it and the remainder to Sliced. Both work on the raw,
 * uninverted register, so one can carry on from the other; the inversion before and after belongs
 * to the callers, Crc32 and HashText. The bytes are hashed as they stand, so names that differ
 * only in case are different inputs.
 */
#include "core/hash/hash_name.h"

#include "core/string/string.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace HashDetail {
namespace {
using Slices = std::array<std::array<u32, 256>, 16>;

// Entry s[k][i] is the effect of byte i once k further zero bytes have passed through the
// register. Table 0 must be complete first, because each later entry looks up an arbitrary element
// of it.
constexpr Slices MakeSlices() {
    Slices s{};
    s[0] = MakeCrc32Table();
    for (u32 i = 0; i < 256; ++i)
        for (int k = 1; k < 16; ++k) s[k][i] = (s[k - 1][i] >> 8) ^ s[0][s[k - 1][i] & 0xFF];
    return s;
}
// Being constexpr, the 16 KiB of tables exist before any static constructor runs, so names may be
// hashed during start-up.
constexpr Slices kSlices = MakeSlices();

u32 Bytewise(u32 c, const u8* p, size_t n) {
    while (n--) c = (c >> 8) ^ kSlices[0][(c ^ *p++) & 0xFF];
    return c;
}

// Little-endian words assembled from bytes: one load where the machine allows.
inline u32 Word(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Sixteen bytes per step, then eight, four, two and one. Names are short, so
// there is no alignment prologue, and the tail takes as few dependent steps
// as it can: each step waits for the one before.
u32 Sliced(u32 c, const u8* p, size_t n) {
    while (n >= 16) {
        const u32 a = Word(p) ^ c, b = Word(p + 4), d = Word(p + 8), e = Word(p + 12);
        // A byte's table number is the count of bytes after it in the block: the first has 15
        // behind it, the last none. The old register is 32 bits wide, so it only enters the first
        // word.
        c = kSlices[15][a & 0xFF] ^ kSlices[14][(a >> 8) & 0xFF] ^ kSlices[13][(a >> 16) & 0xFF] ^
            kSlices[12][a >> 24] ^ kSlices[11][b & 0xFF] ^ kSlices[10][(b >> 8) & 0xFF] ^
            kSlices[9][(b >> 16) & 0xFF] ^ kSlices[8][b >> 24] ^ kSlices[7][d & 0xFF] ^
            kSlices[6][(d >> 8) & 0xFF] ^ kSlices[5][(d >> 16) & 0xFF] ^ kSlices[4][d >> 24] ^
            kSlices[3][e & 0xFF] ^ kSlices[2][(e >> 8) & 0xFF] ^ kSlices[1][(e >> 16) & 0xFF] ^ kSlices[0][e >> 24];
        p += 16;
        n -= 16;
    }
    // Fewer than 16 bytes remain, so each smaller size is needed at most once: 23 bytes go as 16,
    // 4, 2 and 1.
    if (n >= 8) {
        const u32 lo = Word(p) ^ c;
        const u32 hi = Word(p + 4);
        c = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
            kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
            kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        const u32 w = Word(p) ^ c;
        c = kSlices[3][w & 0xFF] ^ kSlices[2][(w >> 8) & 0xFF] ^ kSlices[1][(w >> 16) & 0xFF] ^ kSlices[0][w >> 24];
        p += 4;
        n -= 4;
    }
    if (n >= 2) {
        const u32 x = c ^ (u32(p[0]) | u32(p[1]) << 8);
        // Two bytes use up only the low half of the register; the high half moves down and must be
        // kept.
        c = (c >> 16) ^ kSlices[1][x & 0xFF] ^ kSlices[0][(x >> 8) & 0xFF];
        p += 2;
        n -= 2;
    }
    return n ? Bytewise(c, p, n) : c;
}

#if defined(__x86_64__)
#define ENGINE_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// The target attribute lets these functions use instructions the rest of the build may not assume,
// so they may run only after HaveFold has answered true.
ENGINE_FOLD_TARGET inline __m128i Load(const u8* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// Folds the 128-bit accumulator over the next 16 bytes with the constants in k.
ENGINE_FOLD_TARGET inline __m128i Fold16(__m128i acc, __m128i next, __m128i k) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Carry-less multiply folding over 64-byte blocks, then a Barrett reduction.
// n is at least 64 and a multiple of 16.
ENGINE_FOLD_TARGET u32 Fold(u32 crc, const u8* p, size_t n) {
    alignas(16) static const u64 k1k2[2] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const u64 k3k4[2] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const u64 k5k0[2] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const u64 poly[2] = {0x01db710641, 0x01f7011641};

    __m128i x1 = Load(p), x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    // The running value joins the first four bytes, just as Sliced mixes it into its first word.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    n -= 64;
    while (n >= 64) {
        // The low-half products are taken first, since the high-half products below overwrite x1
        // to x4. The four lanes do not depend on each other, so their multiplications can overlap.
        __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), Load(p));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), Load(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), Load(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), Load(p + 48));
        p += 64;
        n -= 64;
    }
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // The lanes merge in input order, each fold carrying the accumulator 16 bytes further.
    x1 = Fold16(x1, x2, x0);
    x1 = Fold16(x1, x3, x0);
    x1 = Fold16(x1, x4, x0);
    while (n >= 16) {
        x1 = Fold16(x1, Load(p), x0);
        p += 16;
        n -= 16;
    }
    // 128 -> 64 bits.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    // The product above used up the low half, so the high half slides down to be combined with it.
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, mask);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, mask);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    // This cancels the low 32 bits and leaves the remainder in the second lane, which is the one
    // extracted.
    x1 = _mm_xor_si128(x1, x2);
    return u32(_mm_extract_epi32(x1, 1));
}

bool HaveFold() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif
}  // namespace

u32 Crc32Update(u32 c, const u8* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 128 && HaveFold()) {
        // Fold needs a multiple of 16: for 200 bytes it takes 192 and leaves 8 to Sliced.
        size_t bulk = n & ~size_t(15);
        c = Fold(c, p, bulk);
        p += bulk;
        n -= bulk;
    }
#endif
    return Sliced(c, p, n);
}
}  // namespace HashDetail

u32 Crc32(u32 crc, const void* data, size_t size) {
    if (!data || !size) return crc;
    // Inverting crc undoes the final inversion of an earlier call, so results chain: hashing "ab"
    // and then "c" from that result equals hashing "abc" from 0.
    return ~HashDetail::Crc32Update(~crc, static_cast<const u8*>(data), size);
}

// Gives the same value as Crc32 from 0 over the same bytes. The text must be non-null and
// zero-terminated; empty text gives 0.
u32 HashName::HashText(const char* text) {
    size_t n = std::strlen(text);
    return n ? ~HashDetail::Crc32Update(0xFFFFFFFFu, reinterpret_cast<const u8*>(text), n) : 0;
}

HashName HashName::FromString(const CString& s) { return FromBuffer(s.c_str(), i32(s.Length())); }

// Null data or a length of zero or less leaves the name default-constructed.
HashName HashName::FromBuffer(const void* data, i32 length) {
    HashName h;
    if (data && length > 0) h.m_uValue = Crc32(0, data, size_t(length));
    return h;
}

// Continues from the stored value, so a name can be built in pieces without joining them in
// memory; an empty piece changes nothing.
void HashName::Append(const void* data, i32 length) {
    if (data && length > 0) m_uValue = Crc32(m_uValue, data, size_t(length));
}
