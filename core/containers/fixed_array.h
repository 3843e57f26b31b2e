#pragma once
// An array of N elements inside the object, followed by the count in use.
#include "core/base/types.h"

template <typename T, u32 N>
class CFixedArray {
    static_assert(N >= 1, "a fixed array holds at least one element");

public:
    static constexpr u32 kCapacity = N;

    u32 Count() const { return m_uCount; }
    static constexpr u32 Capacity() { return N; }
    bool IsFull() const { return m_uCount >= N; }
    T* Data() { return m_aData; }
    const T* Data() const { return m_aData; }
    T& operator[](u32 i) { return m_aData[i]; }
    const T& operator[](u32 i) const { return m_aData[i]; }
    T* begin() { return m_aData; }
    T* end() { return m_aData + m_uCount; }
    const T* begin() const { return m_aData; }
    const T* end() const { return m_aData + m_uCount; }

    // False when the array is full.
    bool PushBack(const T& value) {
        if (m_uCount >= N) return false;
        m_aData[m_uCount++] = value;
        return true;
    }
    // Counts beyond the capacity are cut to it; elements past the new count
    // are reset.
    void SetCount(u32 count) {
        if (count > N) count = N;
        for (u32 i = count; i < m_uCount; ++i) m_aData[i] = T();
        m_uCount = count;
    }
    void Clear() { SetCount(0); }
    // Removes the element at i, keeping the order of the rest; the vacated
    // last element is reset.
    void EraseAt(u32 i) {
        const u32 n = m_uCount < N ? m_uCount : N;
        if (i >= n) return;
        for (u32 j = i; j + 1 < n; ++j) m_aData[j] = m_aData[j + 1];
        m_aData[n - 1] = T();
        m_uCount = n - 1;
    }

private:
    T m_aData[N]{};
    u32 m_uCount = 0;
};

// Exactly N elements and no count: its length never changes.
template <typename T, u32 N>
class CFixedSizeArray {
    static_assert(N >= 1, "a fixed-size array holds at least one element");

public:
    static constexpr u32 kCapacity = N;

    u32 Count() const { return N; }
    T& operator[](u32 i) { return m_aData[i]; }
    const T& operator[](u32 i) const { return m_aData[i]; }
    T* begin() { return m_aData; }
    T* end() { return m_aData + N; }
    const T* begin() const { return m_aData; }
    const T* end() const { return m_aData + N; }

private:
    T m_aData[N]{};
};

// The index of the first entry equal to value among those in use, or -1.
template <typename T, u32 N>
i32 FindSlotIndex(const CFixedArray<T, N>& array, const T& value) {
    const u32 n = array.Count() < N ? array.Count() : N;
    for (u32 i = 0; i < n; ++i)
        if (array[i] == value) return static_cast<i32>(i);
    return -1;
}
