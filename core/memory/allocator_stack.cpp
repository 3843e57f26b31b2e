#include "core/memory/allocator_stack.h"

#include "core/memory/mem.h"

#include <cstdlib>
#include <new>

AllocatorStack& AllocatorStack::Get() {
    static AllocatorStack* s_pStack = Build();
    return *s_pStack;
}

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

void AllocatorStack::OnExit() { Get().m_uCount.store(0, std::memory_order_release); }

bool AllocatorStack::Push(const SAllocatorEntry& entry) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count >= kCapacity)
        return false;
    m_aEntries[count] = entry;
    m_uCount.store(count + 1, std::memory_order_release);
    return true;
}

void AllocatorStack::Pop() {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count > 0)
        m_uCount.store(count - 1, std::memory_order_release);
}

void* AllocatorStack::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    // Emptied at exit: the system pool still serves, so that a block it
    // handed out earlier (with its header) goes back the same way.
    if (count == 0) return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, siteText);
    return m_aEntries[count - 1].m_alloc(size, alignment, flags, site, siteText);
}

void* AllocatorStack::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count == 0) return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, siteText);
    return m_aEntries[count - 1].m_realloc(p, size, alignment, flags, site, siteText);
}

void AllocatorStack::Free(void* p, u32 flags, u32 site, const char* siteText) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    if (count == 0) {
        Mem::DefaultHeap()->Free(p, flags, site, siteText);
        return;
    }
    m_aEntries[count - 1].m_free(p, flags, site, siteText);
}
