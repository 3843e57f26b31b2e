#pragma once
// Counts every allocation of the program while pushed on the allocator
// stack, and serves it from the system pool: the benchmarks' check that a
// warmed-up frame allocates nothing.
#include "core/memory/allocator_stack.h"
#include "core/memory/mem.h"

#include <atomic>
#include <thread>

class CCountingEntry {
public:
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        Note(size);
        return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, text);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        Note(size);
        return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, text);
    }
    void Free(void* p, u32 flags, u32 site, const char* text) { Mem::DefaultHeap()->Free(p, flags, site, text); }

    // The thread that pushes the entry is its owner (OwnerCount).
    bool Push() {
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        SAllocatorEntry e;
        e.m_alloc = SAllocatorEntry::AllocFn(this, &CCountingEntry::Alloc);
        e.m_realloc = SAllocatorEntry::ReallocFn(this, &CCountingEntry::Realloc);
        e.m_free = SAllocatorEntry::FreeFn(this, &CCountingEntry::Free);
        return AllocatorStack::Get().Push(e);
    }
    void Pop() { AllocatorStack::Get().Pop(); }
    u64 Count() const { return m_uAllocs.load(std::memory_order_relaxed); }
    // Those of Count made on the owner's thread.
    u64 OwnerCount() const { return m_uOwnerAllocs.load(std::memory_order_relaxed); }
    // The largest single request made on the owner's thread: the room a
    // parser made for what it read.
    size_t OwnerLargest() const { return m_uLargest.load(std::memory_order_relaxed); }

private:
    void Note(size_t size) {
        m_uAllocs.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() != m_owner.load(std::memory_order_relaxed))
            return;
        m_uOwnerAllocs.fetch_add(1, std::memory_order_relaxed);
        if (size > m_uLargest.load(std::memory_order_relaxed))
            m_uLargest.store(size, std::memory_order_relaxed);
    }
    std::atomic<u64> m_uAllocs{0};
    std::atomic<u64> m_uOwnerAllocs{0};
    std::atomic<size_t> m_uLargest{0};
    std::atomic<std::thread::id> m_owner{};
};
