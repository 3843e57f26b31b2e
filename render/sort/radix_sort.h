#pragma once
// Orders one frame's draws by sort key without moving the drawn records:
// each entry is (key << index bits) | record index, and the sort is a
// stable radix sort over the key bits only, visiting only the digits in
// which the entries differ. Equal keys keep their appending order.
#include "core/base/types.h"

#include <cstddef>

class RadixSortBuffer {
public:
    RadixSortBuffer() = default;
    ~RadixSortBuffer();
    RadixSortBuffer(const RadixSortBuffer&) = delete;
    RadixSortBuffer& operator=(const RadixSortBuffer&) = delete;

    // Allocates 2 x capacity entries (entries, then scratch); count 0.
    void Setup(u32 capacity, u32 indexBits, u64 indexMask);
    void Free();

    // False (nothing written) when the buffer is full.
    bool Append(u64 entry) {
        if (m_uCount >= m_uCapacity)
            return false;
        m_pBase[m_uCount++] = entry;
        m_bSorted = false;
        return true;
    }
    bool Append(u64 key, u32 index) { return Append((key << m_uIndexBits) | (u64(index) & m_uIndexMask)); }

    // Sorts the entries held; a buffer already sorted is not sorted again.
    void Sort();
    void Reset() {
        m_uCount = 0;
        m_bSorted = false;
    }

    u32 Count() const { return m_uCount; }
    u32 Capacity() const { return m_uCapacity; }
    u32 IndexBits() const { return m_uIndexBits; }
    u64 IndexMask() const { return m_uIndexMask; }
    bool IsSorted() const { return m_bSorted; }
    u64 Entry(u32 i) const { return m_pBase[i]; }
    u32 Index(u32 i) const { return u32(m_pBase[i] & m_uIndexMask); }
    u64 Key(u32 i) const { return m_pBase[i] >> m_uIndexBits; }
    const u64* Data() const { return m_pBase; }

    // The same ordering on an outside array (scratch of the same length);
    // for callers that keep their own storage.
    static void SortEntries(u64* entries, u64* scratch, size_t n, u32 indexBits);

private:
    u64* m_pBase = nullptr;
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    u32 m_uIndexBits = 0;
    u64 m_uIndexMask = 0;
    bool m_bSorted = false;
};
