// The program's global allocation operators: every form goes through the
// allocator stack's top entry. Where that entry routes small requests to a
// slot pool's thread cache, the operators go there first themselves: the
// same block the entry would give, without its dispatch.
#include "core/memory/allocator_stack.h"
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"

#include <new>

namespace {
// Raises small requests to the platform minimum: 8 becomes 16, and 64 stays 64.
size_t Aligned(std::align_val_t al) {
    const size_t a = static_cast<size_t>(al);
    return a < Mem::kMinAlignment ? Mem::kMinAlignment : a;
}

// The standard's loop: ask, and on failure let the new-handler make room.
[[gnu::always_inline]] inline void* AllocateRouted(size_t size) {
    // Null means the route did not serve the request: there is no pool, the size is above the
    // limit, or the pool itself returned null. Callers must then go on to Allocate, which alone
    // runs the new-handler and throws.
    CSlotPool* pool = AllocatorStack::SmallRoute();
    if (pool && size <= AllocatorStack::SmallRouteMax()) [[likely]]
        return pool->AllocCached(size == 0 ? 1 : size);
    return nullptr;
}

// Returns a block or throws, never null. A failed request calls the new-handler and asks again,
// for as long as a handler is installed.
void* Allocate(size_t size, size_t alignment, u32 flags) {
    if (size == 0)
        size = 1;  // every call yields a distinct block
    for (;;) {
        if (void* p = AllocatorStack::Get().Alloc(size, alignment, flags, 0, nullptr))
            return p;
        // Read again on every round, because a handler may install another one or remove itself.
        // Removing itself is how it ends the loop with bad_alloc.
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

// Also catches what the new-handler throws; an exception leaving a noexcept function would end the
// program.
void* AllocateNoThrow(size_t size, size_t alignment, u32 flags) noexcept {
    try {
        return Allocate(size, alignment, flags);
    } catch (...) {
        return nullptr;
    }
}

// Serves blocks from both paths: the result of FreeCached, not the form of new that was used,
// decides whether the stack's entry must take the block.
void Release(void* p, u32 flags) noexcept {
    CSlotPool* pool = AllocatorStack::SmallRoute();
    if (pool && pool->FreeCached(p)) [[likely]]
        return;
    AllocatorStack::Get().Free(p, flags, 0, nullptr);
}
}  // namespace

void* operator new(size_t size) {
    // A null here is not yet a failure, as Allocate repeats the request through the stack.
    if (void* p = AllocateRouted(size)) [[likely]]
        return p;
    return Allocate(size, Mem::kMinAlignment, 0);
}
void* operator new[](size_t size) {
    if (void* p = AllocateRouted(size)) [[likely]]
        return p;
    return Allocate(size, Mem::kMinAlignment, ALLOC_ARRAY);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms do not try the small route themselves; they go straight to the stack's
    // entry.
    return AllocateNoThrow(size, Mem::kMinAlignment, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, Mem::kMinAlignment, ALLOC_ARRAY);
}
// AllocCached takes no alignment, so the aligned forms have to use the entry that does.
void* operator new(size_t size, std::align_val_t al) { return Allocate(size, Aligned(al), 0); }
void* operator new[](size_t size, std::align_val_t al) { return Allocate(size, Aligned(al), ALLOC_ARRAY); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, Aligned(al), 0);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, Aligned(al), ALLOC_ARRAY);
}

void operator delete(void* p) noexcept { Release(p, 0); }
void operator delete[](void* p) noexcept { Release(p, 1); }
// The size and alignment given to the delete forms are ignored; the block is found from its
// address alone.
void operator delete(void* p, size_t) noexcept { Release(p, 0); }
void operator delete[](void* p, size_t) noexcept { Release(p, 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p, 1); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p, 0); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p, 1); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p, 0); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p, 1); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p, 0); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p, 1); }
