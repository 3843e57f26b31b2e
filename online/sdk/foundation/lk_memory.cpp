#include "online/sdk/foundation/lk_memory.h"

#include <cstdio>
#include <cstdlib>

namespace {

void* DefaultAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void DefaultDeallocate(void* pointer) { std::free(pointer); }
void* DefaultReallocate(void* pointer, size_t size) { return std::realloc(pointer, size == 0 ? 1 : size); }

lkAllocateHook g_allocate = DefaultAllocate;
lkDeallocateHook g_deallocate = DefaultDeallocate;
lkReallocateHook g_reallocate = DefaultReallocate;

[[noreturn]] void OutOfMemory(size_t size) {
    std::fprintf(stderr, "online sdk: out of memory (%zu bytes)\n", size);
    std::abort();
}

}  // namespace

void lkSetMemoryHooks(lkAllocateHook allocate, lkDeallocateHook deallocate, lkReallocateHook reallocate) {
    g_allocate = allocate ? allocate : DefaultAllocate;
    g_deallocate = deallocate;
    g_reallocate = reallocate ? reallocate : DefaultReallocate;
    if (!deallocate && !allocate) g_deallocate = DefaultDeallocate;
}

void* lkAllocate(size_t size) {
    void* pointer = g_allocate(size);
    if (!pointer) OutOfMemory(size);
    return pointer;
}

void lkDeallocate(void* pointer) {
    if (pointer && g_deallocate) g_deallocate(pointer);
}

void* lkReallocate(void* pointer, size_t size) {
    void* resized = g_reallocate(pointer, size);
    if (!resized) OutOfMemory(size);
    return resized;
}

uint32_t lkNextPowerOfTwo(uint32_t n) {
    if (n == 0 || (n & (n - 1)) == 0) return n;
    if (n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}
