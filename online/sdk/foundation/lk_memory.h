#pragma once
// The SDK's memory hooks. The host installs them before the SDK starts;
// every SDK object and buffer is allocated and freed through them. The SDK
// can instead run on its own tracking allocators, which keep every live
// block on a list and report what is still live at shutdown.
#include <cstddef>
#include <cstdint>

using lkAllocateHook = void* (*)(size_t size);
using lkDeallocateHook = void (*)(void* pointer);
using lkReallocateHook = void* (*)(void* pointer, size_t size);
using lkAlignedAllocateHook = void* (*)(size_t size, uint32_t alignment);
using lkAlignedDeallocateHook = void (*)(void* pointer);
using lkAlignedReallocateHook = void* (*)(void* pointer, size_t size, uint32_t alignment);

namespace lkMemory {

// The hook table. A setter is refused (false, logged) while the SDK is
// started: blocks already handed out would go back to the wrong allocator.
bool setAllocateFunction(lkAllocateHook fn);
bool setDeallocateFunction(lkDeallocateHook fn);
bool setReallocateFunction(lkReallocateHook fn);
bool setAlignedAllocateFunction(lkAlignedAllocateHook fn);
bool setAlignedDeallocateFunction(lkAlignedDeallocateHook fn);
bool setAlignedReallocateFunction(lkAlignedReallocateHook fn);
lkAllocateHook getAllocateFunction();
lkDeallocateHook getDeallocateFunction();
lkReallocateHook getReallocateFunction();
lkAlignedAllocateHook getAlignedAllocateFunction();
lkAlignedDeallocateHook getAlignedDeallocateFunction();
lkAlignedReallocateHook getAlignedReallocateFunction();

// The system allocator's forms, which the table holds until a host sets
// its own (the aligned slots start empty).
void* defaultAllocate(size_t size);
void defaultDeallocate(void* pointer);
void* defaultReallocate(void* pointer, size_t size);

// The tracking allocators. Plain blocks are 8-byte aligned; an alignment
// that is not a power of two gives null.
void* trackedAllocate(size_t size);
void* trackedAlignedAllocate(size_t size, uint32_t alignment);
void trackedDeallocate(void* block);
void trackedAlignedDeallocate(void* block);
// A null block allocates; otherwise the first min(old, new) bytes move.
void* trackedReallocate(void* block, size_t size);
void* trackedAlignedReallocate(void* block, size_t size, uint32_t alignment);
// Prints the leak report to stderr when anything tracked is live: 0 then,
// 1 when nothing was reported.
int reportLeaks();

constexpr uint16_t kTrackMarker = 0xBDBD;

// Directly in front of every tracked block.
struct TrackHeader {
    uint16_t marker;
    size_t size;          // what the caller asked for
    uint8_t aligned;      // 1 for blocks of the aligned forms
    TrackHeader* newer;   // null for the newest
    TrackHeader* older;   // null for the oldest
};

// What the tracker holds now (read under its lock).
size_t getTrackedBytes();
size_t getTrackedCount();
const TrackHeader* getTrackedHead();
const TrackHeader* getTrackHeader(const void* block);

// The SDK's started flag: written by lkSdkStartup and lkSdkShutdown only.
bool isSdkStarted();
void setSdkStarted(bool started);

}  // namespace lkMemory

// Sets the three plain hooks at once; a null allocate or reallocate hook
// stands for the system allocator's form, as does a null free hook given
// with a null allocate hook. Refused while the SDK is started.
bool lkSetMemoryHooks(lkAllocateHook allocate, lkDeallocateHook deallocate, lkReallocateHook reallocate);

// Null when no hook is installed. A hook that gives null stops the program:
// SDK code relies on a valid block.
void* lkAllocate(size_t size);
// Null is allowed; without a hook nothing happens.
void lkDeallocate(void* pointer);
// As lkAllocate: null without a hook, a stop when the hook fails.
void* lkReallocate(void* pointer, size_t size);

// The allocator forms handed to the crypto code.
void* lkCryptoMalloc(size_t size);
void* lkCryptoRealloc(void* pointer, size_t size);
// count * size zero bytes; null when the product overflows.
void* lkCryptoCalloc(size_t count, size_t size);
void lkCryptoFree(void* pointer);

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
