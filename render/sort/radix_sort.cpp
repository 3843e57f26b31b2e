/*
 * Puts packed 64-bit entries in ascending order of their key bits, ignoring the index bits below.
 * Setup allocates one block: appended entries fill its first half, and Sort orders them there with
 * the second half as scratch. Short runs use insertion sort; longer ones take a counting pass per
 * key byte that varies.
 */
#include "render/sort/radix_sort.h"

#include "core/memory/mem.h"

#include <cstring>

RadixSortBuffer::~RadixSortBuffer() { Free(); }

void RadixSortBuffer::Setup(u32 capacity, u32 indexBits, u64 indexMask) {
    Free();
    m_uCapacity = capacity;
    m_uIndexBits = indexBits;
    m_uIndexMask = indexMask;
    if (capacity)
        m_pBase = static_cast<u64*>(Mem::AllocAligned(size_t(capacity) * 2 * sizeof(u64), 16));
    // With no memory the capacity drops to 0, so Append refuses entries instead of writing through
    // null.
    if (!m_pBase)
        m_uCapacity = 0;
    m_uCount = 0;
    m_bSorted = false;
}

void RadixSortBuffer::Free() {
    if (m_pBase)
        Mem::Free(m_pBase);
    m_pBase = nullptr;
    m_uCapacity = m_uCount = 0;
}

void RadixSortBuffer::Sort() {
    if (m_bSorted)
        return;
    SortEntries(m_pBase, m_pBase + m_uCapacity, m_uCount, m_uIndexBits);
    m_bSorted = true;
}

namespace {
constexpr u32 kDigitBits = 8;
constexpr u32 kBuckets = 1u << kDigitBits;
constexpr size_t kSmall = 48;

// Stable insertion sort on the key bits, for short runs.
void InsertionSort(u64* a, size_t n, u32 shift) {
    for (size_t i = 1; i < n; ++i) {
        const u64 v = a[i];
        const u64 k = v >> shift;
        size_t j = i;
        // The strict comparison leaves entries with equal keys in their appending order.
        while (j > 0 && (a[j - 1] >> shift) > k) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}
}  // namespace

void RadixSortBuffer::SortEntries(u64* entries, u64* scratch, size_t n, u32 indexBits) {
    if (n < 2 || indexBits >= 64)
        return;
    u64 orBits = 0, andBits = ~u64(0);
    for (size_t i = 0; i < n; ++i) {
        orBits |= entries[i];
        andBits &= entries[i];
    }
    // Bits in which the entries differ, above the index field: only these
    // decide the order.
    const u64 diff = (orBits ^ andBits) >> indexBits << indexBits;
    if (diff == 0)
        return;
    if (n <= kSmall) {
        InsertionSort(entries, n, indexBits);
        return;
    }

    // One 8-bit digit per pass, LSD first, skipping digits with no differing
    // bit. All histograms come from one read of the entries.
    u32 shifts[8];
    u32 passes = 0;
    // With 25 index bits the digits start at bits 25, 33, 41, 49 and 57; even 0 index bits give at
    // most 8 passes, which just fills shifts.
    for (u32 s = indexBits; s < 64; s += kDigitBits)
        if ((diff >> s) & (kBuckets - 1))
            shifts[passes++] = s;

    static thread_local u32 counts[8][kBuckets];
    std::memset(counts, 0, sizeof(u32) * kBuckets * passes);
    for (size_t i = 0; i < n; ++i) {
        const u64 v = entries[i];
        for (u32 p = 0; p < passes; ++p)
            ++counts[p][(v >> shifts[p]) & (kBuckets - 1)];
    }

    u64* src = entries;
    u64* dst = scratch;
    for (u32 p = 0; p < passes; ++p) {
        u32* c = counts[p];
        u32 sum = 0;
        // Turns counts into first output slots: 3, 0, 2 becomes 0, 3, 3.
        for (u32 b = 0; b < kBuckets; ++b) {
            const u32 k = c[b];
            c[b] = sum;
            sum += k;
        }
        const u32 s = shifts[p];
        // Reading front to back keeps ties in the order of the earlier passes, which LSD sorting
        // depends on.
        for (size_t i = 0; i < n; ++i) {
            const u64 v = src[i];
            dst[c[(v >> s) & (kBuckets - 1)]++] = v;
        }
        u64* t = src;
        src = dst;
        dst = t;
    }
    // After an odd number of passes the result lies in scratch.
    if (src != entries)
        std::memcpy(entries, src, n * sizeof(u64));
}
