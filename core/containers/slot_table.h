#pragma once
// A table of records in slots, linked in the order they were appended. A
// free-index array names the slots not in use: entry i, for i at or above
// the count, is the next free slot to take. A full table grows by half its
// count (16 at first), copying the chain slot for slot.
//
// Nothing is ever taken out, so the i-th record appended is in slot i.
#include "core/base/types.h"
#include "core/containers/storage.h"

#include <cstddef>
#include <type_traits>

template <typename T>
class SlotTable {
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied as they stand");

public:
    static constexpr i32 kChainEnd = -2;  // next of the last slot; head of an empty table
    static constexpr i32 kNoTail = -1;    // tail of an empty table

    struct SSlot {
        i32 next;
        i32 previous;
        u32 inUse;
        u32 freePosition;  // where the slot is (or was) in the free-index array
        T record;
    };

    explicit SlotTable(IAllocPool* allocator = nullptr) : m_pAllocator(allocator) {}
    ~SlotTable() { Release(); }
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;

    u32 Count() const { return m_uCount; }
    u32 Capacity() const { return m_uCapacity; }
    bool Empty() const { return m_uCount == 0; }
    i32 Head() const { return m_iHead; }
    i32 Tail() const { return m_iTail; }
    IAllocPool* Allocator() const { return m_pAllocator; }
    const SSlot& Slot(u32 index) const { return m_pSlots[index]; }
    u32 FreeIndex(u32 position) const { return m_pFree[position]; }

    // The i-th record appended.
    T& operator[](u32 i) { return m_pSlots[i].record; }
    const T& operator[](u32 i) const { return m_pSlots[i].record; }

    // Links the record at the tail; false when the table could not grow.
    bool Append(const T& record) {
        if (m_uCount == m_uCapacity) {
            // The record may be one of this table's: copied before the slots move.
            const T copy = record;
            return Grow(m_uCount > 1 ? m_uCount + m_uCount / 2 : 16) && Append(copy);
        }
        const u32 index = m_pFree[m_uCount];
        SSlot& s = m_pSlots[index];
        s.inUse = 1;
        s.freePosition = m_uCount;
        ++m_uCount;
        if (m_iTail == kNoTail)
            m_iHead = i32(index);
        else
            m_pSlots[m_iTail].next = i32(index);
        s.next = kChainEnd;
        s.previous = m_iTail;
        s.record = record;
        m_iTail = i32(index);
        return true;
    }

    // To `capacity` slots (nothing when that is no more than now): the chain
    // keeps its slot numbers, the free positions past the count keep theirs
    // and the new positions name the new slots.
    bool Grow(u32 capacity) {
        if (capacity <= m_uCapacity) return true;
        auto* freeIndices = static_cast<u32*>(ContainerStorage::Alloc(m_pAllocator, Bytes(capacity, sizeof(u32))));
        auto* slots = static_cast<SSlot*>(ContainerStorage::Alloc(m_pAllocator, Bytes(capacity, sizeof(SSlot))));
        if (!freeIndices || !slots) {
            ContainerStorage::Free(m_pAllocator, freeIndices);
            ContainerStorage::Free(m_pAllocator, slots);
            return false;
        }
        for (i32 i = m_iHead; i != kChainEnd; i = m_pSlots[i].next) slots[i] = m_pSlots[i];
        for (u32 p = m_uCount; p < m_uCapacity; ++p) {
            freeIndices[p] = m_pFree[p];
            slots[m_pFree[p]] = FreeSlot(p);
        }
        for (u32 p = m_uCapacity; p < capacity; ++p) {
            freeIndices[p] = p;
            slots[p] = FreeSlot(p);
        }
        Release();
        m_pFree = freeIndices;
        m_pSlots = slots;
        m_uCapacity = capacity;
        return true;
    }

    // Empty again, keeping the slots.
    void Clear() {
        for (u32 p = 0; p < m_uCapacity; ++p) {
            m_pFree[p] = p;
            m_pSlots[p] = FreeSlot(p);
        }
        m_uCount = 0;
        m_iHead = kChainEnd;
        m_iTail = kNoTail;
    }

    // Walks the chain from the head.
    template <typename Table, typename Ref>
    class TIterator {
    public:
        TIterator(Table* table, i32 at) : m_pTable(table), m_iAt(at) {}
        Ref operator*() const { return m_pTable->m_pSlots[m_iAt].record; }
        TIterator& operator++() {
            m_iAt = m_pTable->m_pSlots[m_iAt].next;
            return *this;
        }
        bool operator==(const TIterator& o) const { return m_iAt == o.m_iAt; }
        bool operator!=(const TIterator& o) const { return m_iAt != o.m_iAt; }

    private:
        Table* m_pTable;
        i32 m_iAt;
    };
    using Iterator = TIterator<SlotTable, T&>;
    using ConstIterator = TIterator<const SlotTable, const T&>;
    Iterator begin() { return Iterator(this, m_iHead); }
    Iterator end() { return Iterator(this, kChainEnd); }
    ConstIterator begin() const { return ConstIterator(this, m_iHead); }
    ConstIterator end() const { return ConstIterator(this, kChainEnd); }

private:
    // A byte size past 32 bits asks for the most there is, which fails.
    static size_t Bytes(u32 count, size_t size) {
        const u64 bytes = u64(count) * size;
        return bytes > 0xFFFFFFFFull ? size_t(0xFFFFFFFFu) : size_t(bytes);
    }
    static SSlot FreeSlot(u32 position) { return SSlot{kChainEnd, kNoTail, 0, position, T{}}; }
    void Release() {
        ContainerStorage::Free(m_pAllocator, m_pFree);
        ContainerStorage::Free(m_pAllocator, m_pSlots);
        m_pFree = nullptr;
        m_pSlots = nullptr;
    }

    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    u32* m_pFree = nullptr;
    SSlot* m_pSlots = nullptr;
    IAllocPool* m_pAllocator = nullptr;
    i32 m_iHead = kChainEnd;
    i32 m_iTail = kNoTail;
};
