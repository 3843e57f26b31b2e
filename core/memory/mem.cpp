/*
 * Maps the allocation entry points onto one call shape: size, alignment, flags, site and site
 * text. A call that names a heap goes straight to that heap; the others go to the allocator that
 * AllocatorStack::Get returns at that moment. The wrappers keep no state and handle no failure, so
 * a null result passes straight to the caller. The one lasting object here is the system pool,
 * which the first DefaultHeap call builds.
 */
#include "core/memory/mem.h"

#include "core/memory/allocator_stack.h"
#include "core/memory/system_pool.h"

#include <cstdlib>
#include <new>

namespace {
// The engine asks for 4; no block here is aligned below the platform minimum.
size_t Aligned(size_t alignment) { return alignment < Mem::kMinAlignment ? Mem::kMinAlignment : alignment; }

// Must run only once, since a second call would construct a new pool over the live one. The static
// in DefaultHeap, its only caller, ensures that.
CSystemPool* BuildSystemPool() {
    // Never destroyed: at exit only its records go, and late frees still work.
    alignas(CSystemPool) static unsigned char s_storage[sizeof(CSystemPool)];
    CSystemPool* pool = new (s_storage) CSystemPool();
    // A lambda passed as a plain function pointer cannot capture the pool, so it asks DefaultHeap
    // again. The cast holds because that pointer came from this function.
    std::atexit([] { static_cast<CSystemPool*>(Mem::DefaultHeap())->ReleaseRecords(); });
    return pool;
}

AllocatorStack& Current() { return AllocatorStack::Get(); }
}  // namespace

namespace Mem {
IAllocPool* DefaultHeap() {
    // A function-local static is initialised by the first caller, even a static constructor in
    // another file, and concurrent first callers wait for it.
    static CSystemPool* s_pPool = BuildSystemPool();
    return s_pPool;
}

void* Alloc(size_t size, u32 flags) { return Current().Alloc(size, kMinAlignment, flags, 0, nullptr); }

void* AllocArray(size_t size, IAllocPool* heap) {
    // A named heap bypasses the stack. FreeArray has no heap parameter and goes to the stack
    // regardless; FreeFromHeap is the call that hands a block back to a named heap.
    if (heap)
        return heap->Alloc(size, kMinAlignment, ALLOC_ARRAY, 0, nullptr);
    return Current().Alloc(size, kMinAlignment, ALLOC_ARRAY, 0, nullptr);
}

void Free(void* p) { Current().Free(p, 0, 0, nullptr); }

void FreeArray(void* p) { Current().Free(p, 1, 0, nullptr); }

void* AllocDefault(size_t size) { return Current().Alloc(size, kMinAlignment, 0, 0, nullptr); }

void* AllocArrayDefault(size_t size) { return Current().Alloc(size, kMinAlignment, ALLOC_ARRAY, 0, nullptr); }

void* AllocAligned(size_t size, size_t alignment, u32 flags) {
    // The caller's flags are kept and ALLOC_ARRAY is always added, whereas AllocAlignedFromHeap
    // passes no flags at all.
    return Current().Alloc(size, Aligned(alignment), flags | ALLOC_ARRAY, 0, nullptr);
}

void* AllocArrayEx(size_t size, u32 flags) {
    return Current().Alloc(size, kMinAlignment, flags | ALLOC_ARRAY, 0, nullptr);
}

void* AllocEx(size_t size, u32 site, const char* siteText) {
    return Current().Alloc(size, kMinAlignment, 0, site, siteText);
}

void FreeEx(void* p, u32 site, const char* siteText) { Current().Free(p, 0, site, siteText); }

void* AllocTopEx(size_t size, IAllocPool* heap, u32 site, const char* siteText) {
    if (heap)
        return heap->Alloc(size, kMinAlignment, ALLOC_TOP, site, siteText);
    return Current().Alloc(size, kMinAlignment, ALLOC_TOP, site, siteText);
}

void FreeTopEx(void* p, u32 site, const char* siteText) { Current().Free(p, 0, site, siteText); }

void* AllocHiEx(size_t size, bool fromTop, u32 site, const char* siteText) {
    return Current().Alloc(size, kMinAlignment, fromTop ? (ALLOC_HIGH | ALLOC_TOP) : ALLOC_HIGH, site, siteText);
}

void FreeHiEx(void* p, u32 site, const char* siteText) { Current().Free(p, 0, site, siteText); }

void* AllocFromHeap(size_t size, IAllocPool* heap) {
    if (heap)
        return heap->Alloc(size, kMinAlignment, 0, 0, nullptr);
    return Current().Alloc(size, kMinAlignment, 0, 0, nullptr);
}

void* AllocAlignedFromHeap(size_t size, size_t alignment, IAllocPool* heap) {
    if (heap)
        return heap->Alloc(size, Aligned(alignment), 0, 0, nullptr);
    return Current().Alloc(size, Aligned(alignment), 0, 0, nullptr);
}

// These two need a heap; without one they fall back to the current
// allocator rather than crash.
void* AllocFromPool(size_t size, IAllocPool* heap) { return AllocFromHeap(size, heap); }

void* AllocArrayFromPool(size_t size, IAllocPool* heap) { return AllocArray(size, heap); }

void FreeFromHeap(void* p, IAllocPool* heap) {
    if (heap)
        heap->Free(p, 0, 0, nullptr);
    else
        Current().Free(p, 0, 0, nullptr);
}

void* ReallocArrayFromHeap(size_t size, void* p, IAllocPool* heap, size_t alignment, u32 site,
                           const char* siteText) {
    if (heap)
        return heap->Realloc(p, size, Aligned(alignment), ALLOC_ARRAY, site, siteText);
    return Current().Realloc(p, size, Aligned(alignment), ALLOC_ARRAY, site, siteText);
}

// The header's default alignment of 4 becomes 16 here, while 64 stays 64.
void* Realloc(void* p, size_t size, size_t alignment, u32 flags) {
    return Current().Realloc(p, size, Aligned(alignment), flags, 0, nullptr);
}
}  // namespace Mem
