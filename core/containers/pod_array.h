#pragma once
// Growable array. Storage comes from the allocator the array holds, or from
// the top of the allocator stack when it holds none.
#include "core/containers/storage.h"

#include <new>
#include <utility>

template <typename T>
class PodArray {
public:
    explicit PodArray(IAllocPool* allocator = nullptr) : m_pAllocator(allocator) {}
    ~PodArray() { Release(); }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& o) noexcept
        : m_uCount(o.m_uCount), m_uCapacity(o.m_uCapacity), m_pData(o.m_pData), m_pAllocator(o.m_pAllocator) {
        o.m_uCount = o.m_uCapacity = 0;
        o.m_pData = nullptr;
    }
    PodArray& operator=(PodArray&& o) noexcept {
        if (this != &o) {
            Release();
            m_uCount = o.m_uCount;
            m_uCapacity = o.m_uCapacity;
            m_pData = o.m_pData;
            m_pAllocator = o.m_pAllocator;
            o.m_uCount = o.m_uCapacity = 0;
            o.m_pData = nullptr;
        }
        return *this;
    }

    u32 Count() const { return m_uCount; }
    u32 Capacity() const { return m_uCapacity; }
    bool IsEmpty() const { return m_uCount == 0; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    T& operator[](u32 i) { return m_pData[i]; }
    const T& operator[](u32 i) const { return m_pData[i]; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_uCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_uCount; }
    T& Back() { return m_pData[m_uCount - 1]; }
    IAllocPool* Allocator() const { return m_pAllocator; }
    // Only while the array holds no storage.
    void SetAllocator(IAllocPool* allocator) {
        if (!m_pData) m_pAllocator = allocator;
    }

    // Grows the storage to n elements when the capacity is below n; never
    // shrinks. False when the allocation failed (the array is unchanged).
    bool Reserve(u32 n) {
        if (n <= m_uCapacity) return true;
        T* fresh = static_cast<T*>(ContainerStorage::Alloc(m_pAllocator, size_t(n) * sizeof(T)));
        if (!fresh) return false;
        for (u32 i = 0; i < m_uCount; ++i) {
            new (&fresh[i]) T(std::move(m_pData[i]));
            m_pData[i].~T();
        }
        ContainerStorage::Free(m_pAllocator, m_pData);
        m_pData = fresh;
        m_uCapacity = n;
        return true;
    }

    bool PushBack(const T& value) {
        if (m_uCount == m_uCapacity) {
            T copy(value);  // the value may live in the storage about to move
            if (!Reserve(GrowthFor(m_uCount))) return false;
            new (&m_pData[m_uCount]) T(std::move(copy));
        } else {
            new (&m_pData[m_uCount]) T(value);
        }
        ++m_uCount;
        return true;
    }

    void PopBack() {
        if (m_uCount) m_pData[--m_uCount].~T();
    }

    // Removes the element at i, keeping the order of the rest.
    void EraseAt(u32 i) {
        if (i >= m_uCount) return;
        for (u32 j = i; j + 1 < m_uCount; ++j) m_pData[j] = std::move(m_pData[j + 1]);
        m_pData[--m_uCount].~T();
    }

    // Destroys the elements; keeps the storage.
    void Clear() {
        for (u32 i = 0; i < m_uCount; ++i) m_pData[i].~T();
        m_uCount = 0;
    }

    // Destroys the elements and frees the storage.
    void Release() {
        Clear();
        ContainerStorage::Free(m_pAllocator, m_pData);
        m_pData = nullptr;
        m_uCapacity = 0;
    }

    // The capacity a full array of count elements grows to.
    static u32 GrowthFor(u32 count) {
        if (count < 2) return 16;
        u32 half = count / 2;
        return count + (half > 16 ? half : 16);
    }

private:
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    T* m_pData = nullptr;
    IAllocPool* m_pAllocator = nullptr;
};
