#pragma once
// Counts every allocation of the program while pushed on the allocator
// stack, and serves it from the system pool: the benchmarks' check that a
// warmed-up frame allocates nothing.
#include "core/memory/allocator_stack.h"
#include "core/memory/mem.h"

#include <atomic>

class CCountingEntry {
public:
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        m_uAllocs.fetch_add(1, std::memory_order_relaxed);
        return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, text);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        m_uAllocs.fetch_add(1, std::memory_order_relaxed);
        return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, text);
    }
    void Free(void* p, u32 flags, u32 site, const char* text) { Mem::DefaultHeap()->Free(p, flags, site, text); }

    bool Push() {
        SAllocatorEntry e;
        e.m_alloc = SAllocatorEntry::AllocFn(this, &CCountingEntry::Alloc);
        e.m_realloc = SAllocatorEntry::ReallocFn(this, &CCountingEntry::Realloc);
        e.m_free = SAllocatorEntry::FreeFn(this, &CCountingEntry::Free);
        return AllocatorStack::Get().Push(e);
    }
    void Pop() { AllocatorStack::Get().Pop(); }
    u64 Count() const { return m_uAllocs.load(std::memory_order_relaxed); }

private:
    std::atomic<u64> m_uAllocs{0};
};
