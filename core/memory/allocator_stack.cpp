#include "core/memory/allocator_stack.h"

#include "core/memory/mem.h"

#include <cstdlib>
#include <new>

AllocatorStack* AllocatorStack::Build() {
    // Static storage that is never destroyed: static destructors that run
    // after the exit handler still free through here.
    alignas(AllocatorStack) static unsigned char s_storage[sizeof(AllocatorStack)];
    AllocatorStack* stack = new (s_storage) AllocatorStack();
    IAllocPool* pool = Mem::DefaultHeap();
    SAllocatorEntry entry;
    entry.m_alloc = SAllocatorEntry::AllocFn(pool, &IAllocPool::Alloc);
    entry.m_realloc = SAllocatorEntry::ReallocFn(pool, &IAllocPool::Realloc);
    entry.m_free = SAllocatorEntry::FreeFn(pool, &IAllocPool::Free);
    stack->Push(entry);
    std::atexit(&AllocatorStack::OnExit);
    return stack;
}

void AllocatorStack::OnExit() {
    SetSmallRoute(nullptr, 0);
    Get().m_uCount.store(0, std::memory_order_release);
}

bool AllocatorStack::Push(const SAllocatorEntry& entry) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count >= kCapacity)
        return false;
    SetSmallRoute(nullptr, 0);  // the new top entry serves everything
    m_aEntries[count] = entry;
    m_uCount.store(count + 1, std::memory_order_release);
    return true;
}

void AllocatorStack::Pop() {
    // The route belongs to the entry that goes.
    SetSmallRoute(nullptr, 0);
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count > 0)
        m_uCount.store(count - 1, std::memory_order_release);
}

// Emptied at exit: the system pool still serves, so that a block it handed
// out earlier (with its header) goes back the same way.
void* AllocatorStack::AllocAfterExit(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, siteText);
}

void AllocatorStack::FreeAfterExit(void* p, u32 flags, u32 site, const char* siteText) {
    Mem::DefaultHeap()->Free(p, flags, site, siteText);
}

void* AllocatorStack::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count == 0) return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, siteText);
    return m_aEntries[count - 1].m_realloc(p, size, alignment, flags, site, siteText);
}
