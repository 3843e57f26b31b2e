/*
 * Routes SDK allocation through replaceable hooks held in atomics, with malloc, realloc and free
 * as the defaults. The tracked functions fit the same hook types and put a header before each
 * block, linking it into a list guarded by one mutex together with the byte and block totals.
 * reportLeaks() prints from those totals. Hooks can be changed only while the started flag is
 * false.
 */
#include "online/sdk/foundation/lk_memory.h"

#include "online/sdk/foundation/lk_log.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Read without a lock by every allocating thread; written at start-up and
// shutdown only.
std::atomic<lkAllocateHook> g_allocate{lkMemory::defaultAllocate};
std::atomic<lkDeallocateHook> g_deallocate{lkMemory::defaultDeallocate};
std::atomic<lkReallocateHook> g_reallocate{lkMemory::defaultReallocate};
// The aligned hooks have no default, so their getters return null until one is set.
std::atomic<lkAlignedAllocateHook> g_alignedAllocate{nullptr};
std::atomic<lkAlignedDeallocateHook> g_alignedDeallocate{nullptr};
std::atomic<lkAlignedReallocateHook> g_alignedReallocate{nullptr};

std::atomic<bool> g_started{false};

// Constant-initialised, so it exists before anything can allocate.
pthread_mutex_t g_leakMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// The newest tracked block; older ones follow through the header's older link. The leak lock
// guards this pointer and both totals.
lkMemory::TrackHeader* g_head = nullptr;
// Sums the sizes callers asked for, without header or alignment overhead.
size_t g_trackedBytes = 0;
size_t g_trackedCount = 0;

struct LeakLock {
    LeakLock() { pthread_mutex_lock(&g_leakMutex); }
    ~LeakLock() { pthread_mutex_unlock(&g_leakMutex); }
    LeakLock(const LeakLock&) = delete;
    LeakLock& operator=(const LeakLock&) = delete;
};

// Ends the process, so callers of lkAllocate see null only when no allocate hook is set.
[[noreturn]] void OutOfMemory(size_t size) {
    std::fprintf(stderr, "online sdk: out of memory (%zu bytes)\n", size);
    std::abort();
}

template <class Hook>
bool Store(std::atomic<Hook>& slot, Hook fn) {
    if (g_started.load(std::memory_order_acquire)) {
        lkLogMessage("lkMemory: hooks cannot change while the SDK is started");
        return false;
    }
    slot.store(fn, std::memory_order_release);
    return true;
}

using Header = lkMemory::TrackHeader;

// Zero needs its own test, because 0 & (0 - 1) is 0 and would pass as a power of two.
bool IsPowerOfTwo(uint32_t a) { return a != 0 && (a & (a - 1)) == 0; }

// Plain address arithmetic, meaningful only for a block that Place laid out.
Header* HeaderOf(void* block) { return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header)); }

// The system block: slack, its own start address, the header, the bytes.
// Null when the system allocator fails or the size cannot be represented.
Header* Place(size_t size, uint32_t alignment) {
    // Raised to at least the header's own alignment, because the header sits directly below the
    // user address and must be aligned too.
    const size_t align = std::max<size_t>(alignment, alignof(Header));
    const size_t overhead = sizeof(void*) + sizeof(Header) + align - 1;
    // Without this test the sum below could wrap and yield a block far smaller than requested.
    if (size > SIZE_MAX - overhead) return nullptr;
    void* system = std::malloc(size + overhead);
    if (!system) return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(system) + sizeof(void*) + sizeof(Header);
    // Rounds up to the alignment: with align 16, a first of 1000 becomes 1015 & ~15 = 1008. The
    // step is at most align - 1 bytes, which the overhead includes.
    const uintptr_t user = (first + align - 1) & ~uintptr_t(align - 1);
    auto* header = reinterpret_cast<Header*>(user - sizeof(Header));
    // The slack differs from block to block, so malloc's own pointer is kept just below the header
    // for SystemStart to hand to free.
    std::memcpy(reinterpret_cast<char*>(header) - sizeof(void*), &system, sizeof(void*));
    return header;
}

void* SystemStart(Header* header) {
    void* system = nullptr;
    std::memcpy(&system, reinterpret_cast<char*>(header) - sizeof(void*), sizeof(void*));
    return system;
}

// Under the leak lock.
void LinkIn(Header* header, size_t size, uint8_t aligned) {
    header->marker = lkMemory::kTrackMarker;
    header->size = size;
    header->aligned = aligned;
    header->newer = nullptr;
    header->older = g_head;
    if (g_head) g_head->newer = header;
    g_head = header;
    g_trackedBytes += size;
    g_trackedCount += 1;
}

// Under the leak lock; false (logged, nothing touched) for a block without
// the marker, which did not come from the tracker.
bool Unlink(Header* header) {
    // The marker is checked before the links are followed, since in a foreign block they would be
    // arbitrary bytes.
    if (header->marker != lkMemory::kTrackMarker) {
        lkLogMessage("lkMemory: released block %p has no tracking marker", static_cast<void*>(header + 1));
        return false;
    }
    if (header->newer) header->newer->older = header->older;
    else g_head = header->older;
    if (header->older) header->older->newer = header->newer;
    g_trackedBytes -= header->size;
    g_trackedCount -= 1;
    // Cleared so that a header off the list no longer passes for a tracked one.
    header->marker = 0;
    return true;
}

void* Allocate(size_t size, uint32_t alignment, uint8_t aligned) {
    if (!IsPowerOfTwo(alignment)) return nullptr;
    // The system allocation runs before the lock is taken, so other threads wait only for the list
    // update.
    Header* header = Place(size, alignment);
    if (!header) return nullptr;
    LeakLock lock;
    LinkIn(header, size, aligned);
    return header + 1;
}

void Release(void* block) {
    if (!block) return;
    Header* header = HeaderOf(block);
    {
        LeakLock lock;
        // A foreign block is left alone: giving it to the system allocator
        // could corrupt whichever allocator it came from.
        if (!Unlink(header)) return;
    }
    // The block is already off the list, so it can be freed without holding the lock.
    std::free(SystemStart(header));
}

// Always moves to a new block, never resizing in place, so the old address is invalid after
// success. A null block acts as a plain allocation, and size 0 gives a tracked empty block instead
// of freeing.
void* Reallocate(void* block, size_t size, uint32_t alignment, uint8_t aligned) {
    if (!block) return Allocate(size, alignment, aligned);
    if (!IsPowerOfTwo(alignment)) return nullptr;
    Header* old = HeaderOf(block);
    size_t oldSize = 0;
    {
        LeakLock lock;
        if (old->marker != lkMemory::kTrackMarker) {
            lkLogMessage("lkMemory: reallocated block %p has no tracking marker", block);
            return nullptr;
        }
        oldSize = old->size;
    }
    // The new block is taken before the old one leaves the list, so a
    // failing system allocator leaves list, totals and block as they were.
    Header* header = Place(size, alignment);
    if (!header) return nullptr;
    // Copies the smaller size: going from 100 to 40 bytes keeps 40, and going from 40 to 100
    // leaves the last 60 uninitialised.
    std::memcpy(header + 1, block, std::min(oldSize, size));
    {
        // One lock spans both steps, so no reader of the totals sees the block missing or counted
        // twice.
        LeakLock lock;
        Unlink(old);
        LinkIn(header, size, aligned);
    }
    std::free(SystemStart(old));
    return header + 1;
}

}  // namespace

namespace lkMemory {

bool setAllocateFunction(lkAllocateHook fn) { return Store(g_allocate, fn); }
bool setDeallocateFunction(lkDeallocateHook fn) { return Store(g_deallocate, fn); }
bool setReallocateFunction(lkReallocateHook fn) { return Store(g_reallocate, fn); }
bool setAlignedAllocateFunction(lkAlignedAllocateHook fn) { return Store(g_alignedAllocate, fn); }
bool setAlignedDeallocateFunction(lkAlignedDeallocateHook fn) { return Store(g_alignedDeallocate, fn); }
bool setAlignedReallocateFunction(lkAlignedReallocateHook fn) { return Store(g_alignedReallocate, fn); }
lkAllocateHook getAllocateFunction() { return g_allocate.load(std::memory_order_acquire); }
lkDeallocateHook getDeallocateFunction() { return g_deallocate.load(std::memory_order_acquire); }
lkReallocateHook getReallocateFunction() { return g_reallocate.load(std::memory_order_acquire); }
lkAlignedAllocateHook getAlignedAllocateFunction() { return g_alignedAllocate.load(std::memory_order_acquire); }
lkAlignedDeallocateHook getAlignedDeallocateFunction() { return g_alignedDeallocate.load(std::memory_order_acquire); }
lkAlignedReallocateHook getAlignedReallocateFunction() { return g_alignedReallocate.load(std::memory_order_acquire); }

// malloc(0) may return null, which lkAllocate would take for exhausted memory and abort on.
void* defaultAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void defaultDeallocate(void* pointer) { std::free(pointer); }
// A request for one byte avoids realloc with size 0, which may free the block and return null.
void* defaultReallocate(void* pointer, size_t size) { return std::realloc(pointer, size == 0 ? 1 : size); }

void* trackedAllocate(size_t size) { return Allocate(size, 8, 0); }
void* trackedAlignedAllocate(size_t size, uint32_t alignment) { return Allocate(size, alignment, 1); }
void trackedDeallocate(void* block) { Release(block); }
// Aligned and plain blocks share one layout with a stored start address, so a single release path
// serves both.
void trackedAlignedDeallocate(void* block) { Release(block); }
void* trackedReallocate(void* block, size_t size) { return Reallocate(block, size, 8, 0); }
void* trackedAlignedReallocate(void* block, size_t size, uint32_t alignment) {
    return Reallocate(block, size, alignment, 1);
}

// Returns 1 when there is nothing to report and 0 after printing a leak report.
int reportLeaks() {
    // Two 20-digit numbers, 32 characters of fixed text and the terminator need 73 bytes, so the
    // line fits.
    char line[100];
    {
        // Only the totals are read under the lock; the printing happens after it is released.
        LeakLock lock;
        if (g_trackedCount == 0 || g_trackedBytes == 0) return 1;
        lkSnprintf(line, sizeof(line), "%zu Bytes leaked in %zu allocation(s)\n", g_trackedBytes, g_trackedCount);
    }
    const char* stars = "********************************************\n";
    std::fputs(stars, stderr);
    std::fputs("*      LUMAKET MEMORY LEAKS DETECTED      *\n", stderr);
    std::fputs(stars, stderr);
    std::fputs(line, stderr);
    std::fputs(stars, stderr);
    return 0;
}

size_t getTrackedBytes() {
    LeakLock lock;
    return g_trackedBytes;
}
size_t getTrackedCount() {
    LeakLock lock;
    return g_trackedCount;
}
// The lock covers just the read of the head, so a caller walking the list must keep other threads
// from allocating or releasing meanwhile.
const TrackHeader* getTrackedHead() {
    LeakLock lock;
    return g_head;
}
// Does not check the marker; block must be non-null and come from a tracked function.
const TrackHeader* getTrackHeader(const void* block) {
    return reinterpret_cast<const TrackHeader*>(static_cast<const char*>(block) - sizeof(TrackHeader));
}

bool isSdkStarted() { return g_started.load(std::memory_order_acquire); }
void setSdkStarted(bool started) { g_started.store(started, std::memory_order_release); }

}  // namespace lkMemory

bool lkSetMemoryHooks(lkAllocateHook allocate, lkDeallocateHook deallocate, lkReallocateHook reallocate) {
    if (lkMemory::isSdkStarted()) {
        lkLogMessage("lkMemory: hooks cannot change while the SDK is started");
        return false;
    }
    // The default deallocator is filled in only when both hooks are null. A custom allocator given
    // without a deallocator leaves that hook null, and lkDeallocate then does nothing.
    if (!deallocate && !allocate) deallocate = lkMemory::defaultDeallocate;
    lkMemory::setAllocateFunction(allocate ? allocate : lkMemory::defaultAllocate);
    lkMemory::setDeallocateFunction(deallocate);
    lkMemory::setReallocateFunction(reallocate ? reallocate : lkMemory::defaultReallocate);
    return true;
}

void* lkAllocate(size_t size) {
    lkAllocateHook allocate = g_allocate.load(std::memory_order_acquire);
    // A missing hook gives null, while a hook that fails ends the process.
    if (!allocate) return nullptr;
    void* pointer = allocate(size);
    if (!pointer) OutOfMemory(size);
    return pointer;
}

void lkDeallocate(void* pointer) {
    lkDeallocateHook deallocate = g_deallocate.load(std::memory_order_acquire);
    if (pointer && deallocate) deallocate(pointer);
}

void* lkReallocate(void* pointer, size_t size) {
    lkReallocateHook reallocate = g_reallocate.load(std::memory_order_acquire);
    if (!reallocate) return nullptr;
    void* resized = reallocate(pointer, size);
    // Aborts on null for any size, so a reallocate hook must return a block even for size 0.
    if (!resized) OutOfMemory(size);
    return resized;
}

void* lkCryptoMalloc(size_t size) { return lkAllocate(size); }
void* lkCryptoRealloc(void* pointer, size_t size) { return lkReallocate(pointer, size); }
void* lkCryptoCalloc(size_t count, size_t size) {
    // Refuses a product that would wrap: with a 64-bit size_t, 2^63 elements of 2 bytes would come
    // out as 0. The test on size avoids a division by zero.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = lkAllocate(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}
void lkCryptoFree(void* pointer) { lkDeallocate(pointer); }

uint32_t lkNextPowerOfTwo(uint32_t n) {
    // Zero and exact powers come back unchanged; otherwise the result is the next power up, so 5
    // gives 8.
    if (n == 0 || (n & (n - 1)) == 0) return n;
    // No larger 32-bit power exists, and without this return p would shift to 0 and the loop would
    // never end. lkHashMap tells this 0 apart from a request for 0 buckets.
    if (n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}
