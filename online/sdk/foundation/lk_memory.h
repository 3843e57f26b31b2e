#pragma once
// The SDK's memory hooks. The host installs them before the SDK starts;
// every SDK object and buffer is allocated and freed through them.
#include <cstddef>
#include <cstdint>

using lkAllocateHook = void* (*)(size_t size);
using lkDeallocateHook = void (*)(void* pointer);
using lkReallocateHook = void* (*)(void* pointer, size_t size);

// Installs the three hooks; a null hook keeps the C library's own.
void lkSetMemoryHooks(lkAllocateHook allocate, lkDeallocateHook deallocate, lkReallocateHook reallocate);

// Never returns null: a failed allocation stops the program.
void* lkAllocate(size_t size);
// Null is allowed; without a free hook nothing happens.
void lkDeallocate(void* pointer);
void* lkReallocate(void* pointer, size_t size);

// The next power of two at or above n; n itself when it is one, 0 for 0
// (and 0 when no 32-bit power of two is large enough).
uint32_t lkNextPowerOfTwo(uint32_t n);
inline uint32_t nextPowerOfTwo(uint32_t n) { return lkNextPowerOfTwo(n); }

// Base of SDK objects that live in the SDK's memory: new and delete go
// through the hooks, so a deleting destructor frees with lkDeallocate.
class lkAllocated {
public:
    static void* operator new(size_t size) { return lkAllocate(size); }
    static void* operator new[](size_t size) { return lkAllocate(size); }
    static void operator delete(void* pointer) noexcept { lkDeallocate(pointer); }
    static void operator delete[](void* pointer) noexcept { lkDeallocate(pointer); }
    // The class's own new hides the placement form, which the SDK's
    // containers use to build SDK objects in their blocks.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};
