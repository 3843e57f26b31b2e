#pragma once
// The allocator stack: two entries, the top one serves every allocation of
// the program. The system pool is the first entry; the heap manager pushes
// itself as the second when it is created and pops itself when destroyed.
#include "core/base/delegate.h"
#include "core/base/types.h"

#include <atomic>

class CSlotPool;

struct SAllocatorEntry {
    using AllocFn = Delegate<void*(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText)>;
    using ReallocFn =
        Delegate<void*(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText)>;
    using FreeFn = Delegate<void(void* p, u32 flags, u32 site, const char* siteText)>;

    AllocFn m_alloc;
    ReallocFn m_realloc;
    FreeFn m_free;
};

class AllocatorStack {
public:
    static constexpr u32 kCapacity = 2;

    // The stack, built with the system pool's entry on first use.
    static AllocatorStack& Get() {
        static AllocatorStack* s_pStack = Build();
        return *s_pStack;
    }

    // Ignored (false) when the stack is full.
    bool Push(const SAllocatorEntry& entry);
    void Pop();
    u32 GetCount() const { return m_uCount.load(std::memory_order_acquire); }

    // Dispatch to the top entry. Once the stack has been emptied at process
    // exit, the system pool serves them directly.
    // Inline: every operator new and delete of the program comes this way.
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
        const u32 count = m_uCount.load(std::memory_order_acquire);
        if (count == 0) [[unlikely]] return AllocAfterExit(size, alignment, flags, site, siteText);
        return m_aEntries[count - 1].m_alloc(size, alignment, flags, site, siteText);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText);
    void Free(void* p, u32 flags, u32 site, const char* siteText) {
        const u32 count = m_uCount.load(std::memory_order_acquire);
        if (count == 0) [[unlikely]] return FreeAfterExit(p, flags, site, siteText);
        m_aEntries[count - 1].m_free(p, flags, site, siteText);
    }

    // The small slot pool the top entry sends operator new's small requests
    // to, with the largest size it takes: set by the heap manager while it
    // is the top entry, so that operator new and delete reach the pool's
    // thread cache without the entry's dispatch. Null: no such route.
    static void SetSmallRoute(CSlotPool* pool, size_t maxSize) {
        s_pSmallRoute.store(nullptr, std::memory_order_release);
        if (!pool) return;
        s_uSmallRouteMax.store(maxSize, std::memory_order_relaxed);
        s_pSmallRoute.store(pool, std::memory_order_release);
    }
    static CSlotPool* SmallRoute() { return s_pSmallRoute.load(std::memory_order_acquire); }
    static size_t SmallRouteMax() { return s_uSmallRouteMax.load(std::memory_order_relaxed); }

private:
    AllocatorStack() = default;
    static inline constinit std::atomic<CSlotPool*> s_pSmallRoute{nullptr};
    static inline constinit std::atomic<size_t> s_uSmallRouteMax{0};
    static AllocatorStack* Build();
    static void* AllocAfterExit(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText);
    static void FreeAfterExit(void* p, u32 flags, u32 site, const char* siteText);
    static void OnExit();

    SAllocatorEntry m_aEntries[kCapacity];
    std::atomic<u32> m_uCount{0};
};
