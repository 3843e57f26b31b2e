#pragma once
// The SDK's growable array {data, capacity, size}, in SDK memory. A full
// array grows to capacity + max(capacity, 1); after a removal, a capacity
// above four times the size drops to capacity - capacity / 2.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>
#include <new>
#include <utility>

template <class T>
class lkArray {
public:
    lkArray() = default;
    lkArray(const lkArray& other) { copyFrom(other); }
    lkArray(lkArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)),
          m_capacity(std::exchange(other.m_capacity, 0u)),
          m_size(std::exchange(other.m_size, 0u)) {}
    lkArray& operator=(const lkArray& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    lkArray& operator=(lkArray&& other) noexcept {
        if (this != &other) {
            clear();
            m_data = std::exchange(other.m_data, nullptr);
            m_capacity = std::exchange(other.m_capacity, 0u);
            m_size = std::exchange(other.m_size, 0u);
        }
        return *this;
    }
    ~lkArray() { clear(); }

    uint32_t getSize() const { return m_size; }
    uint32_t getCapacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    T* getData() { return m_data; }
    const T* getData() const { return m_data; }
    // Unchecked, like a plain array: the index must be below the size.
    T& operator[](uint32_t index) { return m_data[index]; }
    const T& operator[](uint32_t index) const { return m_data[index]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    // False only when the array cannot grow any more (32-bit size).
    bool append(const T& value) {
        if (m_size == m_capacity) {
            if (m_capacity == UINT32_MAX) return false;
            // The value may be one of our own elements: copy it before moving them.
            T copy(value);
            const uint64_t grown = uint64_t(m_capacity) + (m_capacity > 0 ? m_capacity : 1u);
            reallocate(grown > UINT32_MAX ? UINT32_MAX : uint32_t(grown));
            new (m_data + m_size) T(std::move(copy));
        } else {
            new (m_data + m_size) T(value);
        }
        ++m_size;
        return true;
    }

    // The last element moves into the hole; nothing happens past the end.
    void removeAt(uint32_t index) {
        if (index >= m_size) return;
        if (index != m_size - 1) m_data[index] = std::move(m_data[m_size - 1]);
        --m_size;
        m_data[m_size].~T();
        shrinkIfSparse();
    }

    // Removes every element equal to value, keeping the order of the rest;
    // the capacity rule applies after each one. Returns how many went.
    uint32_t remove(const T& value) {
        if (m_size == 0) return 0;
        const T copy(value);  // value may live in the array
        uint32_t removed = 0;
        uint32_t i = 0;
        while (i < m_size) {
            if (!(m_data[i] == copy)) {
                ++i;
                continue;
            }
            for (uint32_t j = i + 1; j < m_size; ++j) m_data[j - 1] = std::move(m_data[j]);
            --m_size;
            m_data[m_size].~T();
            ++removed;
            shrinkIfSparse();
        }
        return removed;
    }

    // Removes [from, to) keeping the order of the rest; nothing happens
    // unless from < to <= size.
    void removeRange(uint32_t from, uint32_t to) {
        if (!(from < to && to <= m_size)) return;
        const uint32_t gap = to - from;
        for (uint32_t j = to; j < m_size; ++j) m_data[j - gap] = std::move(m_data[j]);
        for (uint32_t j = m_size - gap; j < m_size; ++j) m_data[j].~T();
        m_size -= gap;
        shrinkIfSparse();
    }

    // Destroys every element and frees the block.
    void clear() {
        for (uint32_t i = 0; i < m_size; ++i) m_data[i].~T();
        lkDeallocate(m_data);
        m_data = nullptr;
        m_capacity = 0;
        m_size = 0;
    }

private:
    void shrinkIfSparse() {
        if (uint64_t(m_capacity) > 4ull * m_size) {
            const uint32_t smaller = m_capacity - m_capacity / 2;
            if (smaller != m_capacity) reallocate(smaller);
        }
    }

    void reallocate(uint32_t capacity) {
        T* data = static_cast<T*>(lkAllocate(size_t(capacity) * sizeof(T)));
        for (uint32_t i = 0; i < m_size; ++i) {
            new (data + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        lkDeallocate(m_data);
        m_data = data;
        m_capacity = capacity;
    }

    void copyFrom(const lkArray& other) {
        if (other.m_size == 0) return;
        m_data = static_cast<T*>(lkAllocate(size_t(other.m_size) * sizeof(T)));
        m_capacity = other.m_size;
        for (; m_size < other.m_size; ++m_size) new (m_data + m_size) T(other.m_data[m_size]);
    }

    T* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
};
