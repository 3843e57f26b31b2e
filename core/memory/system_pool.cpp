/*
 * Provides two pools over existing allocators: one takes blocks from the C library and puts a
 * header before each, the other forwards its calls to the default heap. Place writes the header,
 * Owns recognises a block by it, and Free and Realloc read it to get back to the C library's
 * pointer. Both first sort out addresses from retired slot pools and blocks without a valid
 * header. Usage is counted in per-thread slots, with a shared set for threads without one, and
 * Fold adds them up when a figure is read.
 */
#include "core/memory/system_pool.h"

#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizers by macro and Clang through __has_feature. The latter sits in a
// nested #if because a preprocessor lacking it could not parse the expression.
#define SYSTEM_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SYSTEM_POOL_ASAN 1
#endif
#endif
#if defined(SYSTEM_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define SYSTEM_POOL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SYSTEM_POOL_TSAN 1
#endif
#endif
#if defined(SYSTEM_POOL_TSAN)
#include <mutex>
#include <set>
#endif

namespace {
// Rounds up to a power of two: 24 gives 32, and 32 stays 32 because of the -1. The early return
// also keeps alignment 1 away from the bit count, which is undefined for zero.
size_t PoolAlignment(size_t alignment) {
    if (alignment < Mem::kMinAlignment) return Mem::kMinAlignment;
    return size_t(1) << (64 - __builtin_clzll(u64(alignment - 1)));
}
// Header words: the check, then the size (low 48 bits) and the distance
// from the C library's block in 16-byte units (high 16 bits).
constexpr u64 kSizeMask = (u64(1) << 48) - 1;
// The distance field holds at most 0xFFFF units of 16 bytes, 1048560 in all, so the largest
// power-of-two alignment that fits is 524288.
constexpr size_t kMaxOffset = size_t(0xFFFF) << 4;
constexpr size_t kLargeBlock = 1024;
u64* HeaderOf(const void* p) { return reinterpret_cast<u64*>(uptr(p) - CSystemPool::kHeaderSize); }

#if defined(SYSTEM_POOL_TSAN)
// ThreadSanitizer reports a header read of a block already freed (an
// ownership question about a stale address): under it, the live blocks are
// also recorded, and only a recorded address has its header read.
template <class T>
struct SMallocAllocator {
    using value_type = T;
    // The set's nodes come straight from malloc, so recording a block neither calls operator new
    // nor re-enters the pool while the set's lock is held.
    SMallocAllocator() = default;
    template <class U>
    SMallocAllocator(const SMallocAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const SMallocAllocator<U>&) const { return true; }
};
struct SLiveBlocks {
    std::mutex lock;
    std::set<uptr, std::less<uptr>, SMallocAllocator<uptr>> blocks;
};
SLiveBlocks& LiveBlocks() {
    // Never destroyed, so blocks freed during static destruction still find the set and its mutex.
    static SLiveBlocks* s = new (std::malloc(sizeof(SLiveBlocks))) SLiveBlocks();
    return *s;
}
void NoteLive(const void* p, bool live) {
    SLiveBlocks& l = LiveBlocks();
    std::lock_guard<std::mutex> g(l.lock);
    if (live) l.blocks.insert(uptr(p));
    else l.blocks.erase(uptr(p));
}
bool IsLive(const void* p) {
    SLiveBlocks& l = LiveBlocks();
    std::lock_guard<std::mutex> g(l.lock);
    return l.blocks.count(uptr(p)) != 0;
}
#else
inline void NoteLive(const void*, bool) {}
// Without ThreadSanitizer nothing is recorded, and the header check alone decides ownership.
inline bool IsLive(const void*) { return true; }
#endif
}  // namespace

CSystemPool::~CSystemPool() { RetireRecords(); }

// Adds signed amounts: an allocation passes (size, 1), a free (-size, -1) and an in-place resize
// (difference, 0). Relaxed order is enough because the figures guard no other data.
void CSystemPool::Count(i64 bytes, i64 blocks) {
    const i32 slot = ThreadSlot();
    // Threads without a slot share one set of counters, so here the additions must be atomic
    // read-modify-writes.
    if (slot == kNoSlot) {
        const i64 used = m_shared.used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        const i64 live = m_shared.live.fetch_add(blocks, std::memory_order_relaxed) + blocks;
        if (bytes <= 0) return;
        i64 peak = m_shared.peak.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once this thread has stored its figure
        // or another has stored one at least as high.
        while (used > peak && !m_shared.peak.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {
        }
        const i64 withOverhead = used + i64(kRecordOverhead) * live;
        peak = m_shared.peakWithOverhead.load(std::memory_order_relaxed);
        while (withOverhead > peak &&
               !m_shared.peakWithOverhead.compare_exchange_weak(peak, withOverhead, std::memory_order_relaxed)) {
        }
        return;
    }
    // Only this thread writes its slot: plain stores, no read-modify-write.
    SCounters& c = m_aCounters[slot];
    // One slot can go negative: if thread A allocates 100 bytes and thread B frees them, A holds
    // 100 and B holds -100. Only the sum means anything.
    const i64 used = c.used.load(std::memory_order_relaxed) + bytes;
    const i64 live = c.live.load(std::memory_order_relaxed) + blocks;
    c.used.store(used, std::memory_order_relaxed);
    c.live.store(live, std::memory_order_relaxed);
    if (bytes <= 0) return;
    if (used > c.peak.load(std::memory_order_relaxed)) c.peak.store(used, std::memory_order_relaxed);
    const i64 withOverhead = used + i64(kRecordOverhead) * live;
    if (withOverhead > c.peakWithOverhead.load(std::memory_order_relaxed))
        c.peakWithOverhead.store(withOverhead, std::memory_order_relaxed);
}

// Sums the slots in use and the shared set. Threads may be counting meanwhile, so the result is
// not a snapshot of one moment.
CSystemPool::SFold CSystemPool::Fold() const {
    SFold f;
    auto add = [&f](const SCounters& c) {
        f.used += c.used.load(std::memory_order_relaxed);
        f.live += c.live.load(std::memory_order_relaxed);
        f.peak += c.peak.load(std::memory_order_relaxed);
        f.peakWithOverhead += c.peakWithOverhead.load(std::memory_order_relaxed);
    };
    const u32 n = SlotsInUse();
    for (u32 i = 0; i < n; ++i) add(m_aCounters[i]);
    add(m_shared);
    // Reading one slot before an allocation and another after the matching free can give a
    // negative sum, which would become huge once cast to size_t.
    f.used = f.used < 0 ? 0 : f.used;
    f.live = f.live < 0 ? 0 : f.live;
    // Each slot's peak may date from a different moment, so the sum can exceed the true peak.
    // Taking the maximum keeps it from falling below the current use.
    f.peak = std::max(f.peak, f.used);
    f.peakWithOverhead = std::max(f.peakWithOverhead, f.used + i64(kRecordOverhead) * f.live);
    return f;
}

// Writes the header just below the returned address. The offset must be a multiple of 16 with room
// for the header, and raw must have offset plus size bytes.
void* CSystemPool::Place(void* raw, size_t offset, size_t size) {
    void* p = static_cast<char*>(raw) + offset;
    u64* h = HeaderOf(p);
    h[0] = Check(p);
    // For size 100 at offset 64 the high field is 4 and the low field 100; Free shifts the 4 back
    // to 64 to find raw.
    h[1] = u64(size) | (u64(offset >> 4) << 48);
    NoteLive(p, true);
    return p;
}

void* CSystemPool::Alloc(size_t size, size_t alignment, u32, u32, const char*) {
    size_t a = PoolAlignment(alignment);
    // Large blocks start on a cache line, as the C library's large blocks
    // often do: callers that (wrongly) count on that keep working.
    if (size >= kLargeBlock && a < 64) a = 64;
    // Anything beyond these limits would not fit its header field and would corrupt the other one
    // or be cut short.
    if (size > kSizeMask || a > kMaxOffset) return nullptr;
    void* raw = nullptr;
    if (a == 16) {
        // The C library's blocks are 16-aligned already.
        raw = std::malloc(size + kHeaderSize + (size == 0));
        if (!raw) return nullptr;
    } else if (posix_memalign(&raw, a, size + a) != 0) {
        return nullptr;
    }
    // The offset is one full alignment unit, so p is as aligned as raw and the header fits in the
    // gap before it.
    void* p = Place(raw, a, size);
    // Counts the size asked for; header and padding are left out, so Free can subtract the size
    // stored in the header.
    Count(i64(size), 1);
    return p;
}

bool CSystemPool::Owns(const void* p) const {
    // Blocks from Place are 16-aligned, so other addresses are turned away before any header is
    // read.
    if (!p || (uptr(p) & 15) != 0) return false;
#if defined(SYSTEM_POOL_ASAN)
    // A foreign block's header words are its redzone, and a freed block's
    // are off limits: neither is ours.
    if (__asan_region_is_poisoned(const_cast<u64*>(HeaderOf(p)), kHeaderSize)) return false;
#endif
    if (!IsLive(p)) return false;
    const u64* h = HeaderOf(p);
    // The check depends on the address, so a header copied elsewhere along with its data does not
    // match there. A real block also has a nonzero distance.
    return h[0] == Check(p) && (h[1] >> 48) != 0;
}

// Gives the size last requested, not the C library's usable size, and 0 for a block that is not
// ours.
size_t CSystemPool::GetBlockSize(const void* p) const { return Owns(p) ? size_t(HeaderOf(p)[1] & kSizeMask) : 0; }

void CSystemPool::Free(void* p, u32 flags, u32 site, const char* siteText) {
    if (!p) return;
    // First: a retired pool's first slot is this pool's block address.
    if (CSlotPool* retired = CSlotPool::RetiredOwner(p)) [[unlikely]] {
        retired->Free(p, flags, site, siteText);
        return;
    }
    if (!Owns(p)) {
        std::free(p);  // untracked blocks are freed all the same
        return;
    }
    u64* h = HeaderOf(p);
    const size_t size = size_t(h[1] & kSizeMask);
    void* raw = static_cast<char*>(p) - ((h[1] >> 48) << 4);
    // Cleared before the memory goes back, so that a stale header left at this address no longer
    // passes Owns.
    h[0] = 0;
    // Must come before std::free: afterwards another thread could receive and record the same
    // address, and this call would erase its entry.
    NoteLive(p, false);
    Count(-i64(size), -1);
    std::free(raw);
}

// Resizes in place through the C library where alignment allows, and otherwise allocates, copies
// and frees. When a new block cannot be had, the old one stays valid.
void* CSystemPool::Realloc(void* p, size_t size, size_t alignment, u32, u32, const char*) {
    if (!p) return Alloc(size, alignment, 0, 0, nullptr);
    // Size 0 acts as a free and returns null, unlike CStaticSlotHeap::Realloc, which hands back a
    // minimum slot.
    if (size == 0) {
        Free(p, 0, 0, nullptr);
        return nullptr;
    }
    if (size > kSizeMask) return nullptr;
    const size_t a = PoolAlignment(alignment);
    if (CSlotPool* retired = CSlotPool::RetiredOwner(p)) [[unlikely]] {
        // The retired pool knows the slot size but not the size once requested, so up to a whole
        // slot is copied.
        const size_t old = retired->GetSlotSize(p);
        void* q = Alloc(size, alignment, 0, 0, nullptr);
        if (!q || old == 0) return q;
        std::memcpy(q, p, old < size ? old : size);
        retired->Free(p, 0, 0, nullptr);
        return q;
    }
    if (!Owns(p)) {
        // A block of the C library's own becomes one of ours.
        const size_t old = malloc_usable_size(p);
        void* q = Alloc(size, alignment, 0, 0, nullptr);
        if (!q) return nullptr;
        // The usable size may exceed what was asked for, so the copy stops at the smaller of the
        // two sizes.
        std::memcpy(q, p, old < size ? old : size);
        std::free(p);
        return q;
    }
    u64* h = HeaderOf(p);
    const size_t old = size_t(h[1] & kSizeMask);
    const size_t offset = size_t(h[1] >> 48) << 4;
    // In place only if the header starts the C library's block, no more than 16-byte alignment is
    // wanted, and the new size is below the limit at which Alloc aligns to 64.
    if (a == 16 && offset == kHeaderSize && size < kLargeBlock) {
        // The block is withdrawn before realloc, which may release the old address to another
        // thread, and restored below if realloc fails.
        h[0] = 0;
        NoteLive(p, false);
        void* raw = std::realloc(static_cast<char*>(p) - kHeaderSize, size + kHeaderSize);
        if (!raw) {
            h[0] = Check(p);  // the old block is untouched
            NoteLive(p, true);
            return nullptr;
        }
        // The block may have moved, so the check is written anew for its new address.
        void* q = Place(raw, kHeaderSize, size);
        // Growing from 100 to 300 adds 200 bytes and no block.
        Count(i64(size) - i64(old), 0);
        return q;
    }
    // realloc keeps only the C library's own alignment.
    void* q = Alloc(size, alignment, 0, 0, nullptr);
    if (!q) return nullptr;
    std::memcpy(q, p, old < size ? old : size);
    // Goes through Free so that the old block's header, live record and counts are all settled
    // there.
    Free(p, 0, 0, nullptr);
    return q;
}

// There is no fixed region to measure, so the peak with overhead stands in for the size.
size_t CSystemPool::GetSize() const { return GetPeakUsedBytesWithOverhead(); }
size_t CSystemPool::GetUsedBytes() const { return size_t(Fold().used); }
size_t CSystemPool::GetUsedBytesWithOverhead() const {
    // One fold supplies both terms, so they come from the same pass over the counters.
    const SFold f = Fold();
    return size_t(f.used + i64(kRecordOverhead) * f.live);
}
size_t CSystemPool::GetPeakUsedBytes() const { return size_t(Fold().peak); }
size_t CSystemPool::GetPeakUsedBytesWithOverhead() const { return size_t(Fold().peakWithOverhead); }
size_t CSystemPool::GetLiveAllocations() const { return size_t(Fold().live); }

// A flag, not a mutex: the call returns at once, true only if it changed the state, so a second
// lock gives false instead of waiting.
bool CSystemPool::LockPool() { return m_bLocked.exchange(1, std::memory_order_acq_rel) == 0; }
bool CSystemPool::UnlockPool() { return m_bLocked.exchange(0, std::memory_order_acq_rel) != 0; }
bool CSystemPool::IsPoolLocked() const { return m_bLocked.load(std::memory_order_acquire) != 0; }

void CSystemPool::EnumerateRanges(RangeCallback cb, void* context) {
    // The whole address space; each block is confirmed with Owns.
    if (cb)
        cb(context, this, 0, ~uptr(0), true);
}

// ------------------------------------------------------------ CRedirectPool

CRedirectPool::CRedirectPool(const char* name) {
    // The name is copied, so the caller's string need not outlive the pool; longer names are cut.
    if (name) {
        std::strncpy(m_szName, name, kNameCapacity - 1);
        // strncpy adds no terminator when the name fills the space.
        m_szName[kNameCapacity - 1] = '\0';
    }
}

// The default heap is looked up on each call and not stored here, so a block goes back to
// whichever heap is the default at the time of the Free.
void* CRedirectPool::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    return Mem::DefaultHeap()->Alloc(size, alignment, flags, site, siteText);
}
void CRedirectPool::Free(void* p, u32 flags, u32 site, const char* siteText) {
    Mem::DefaultHeap()->Free(p, flags, site, siteText);
}
void* CRedirectPool::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, siteText);
}
// From here on the figures describe the whole default heap, not just what was allocated through
// this pool.
u32 CRedirectPool::GetTypeTag() const { return Mem::DefaultHeap()->GetTypeTag(); }
size_t CRedirectPool::GetSize() const { return Mem::DefaultHeap()->GetSize(); }
uptr CRedirectPool::GetBase() const { return Mem::DefaultHeap()->GetBase(); }
size_t CRedirectPool::GetUsedBytes() const { return Mem::DefaultHeap()->GetUsedBytes(); }
size_t CRedirectPool::GetUsedBytesWithOverhead() const { return Mem::DefaultHeap()->GetUsedBytesWithOverhead(); }
size_t CRedirectPool::GetPeakUsedBytes() const { return Mem::DefaultHeap()->GetPeakUsedBytes(); }
size_t CRedirectPool::GetPeakUsedBytesWithOverhead() const {
    return Mem::DefaultHeap()->GetPeakUsedBytesWithOverhead();
}
size_t CRedirectPool::GetLiveAllocations() const { return Mem::DefaultHeap()->GetLiveAllocations(); }
size_t CRedirectPool::GetFreeBlocks() const { return Mem::DefaultHeap()->GetFreeBlocks(); }
size_t CRedirectPool::GetLargestFreeBlock(u32 mode) const { return Mem::DefaultHeap()->GetLargestFreeBlock(mode); }
size_t CRedirectPool::GetTotalAllocations() const { return Mem::DefaultHeap()->GetTotalAllocations(); }
size_t CRedirectPool::GetAlignment() const { return Mem::DefaultHeap()->GetAlignment(); }
bool CRedirectPool::Validate(u32 level) { return Mem::DefaultHeap()->Validate(level); }
void CRedirectPool::PushMarker(const char* name, const char* description, u32 value) {
    Mem::DefaultHeap()->PushMarker(name, description, value);
}
void CRedirectPool::PopMarker() { Mem::DefaultHeap()->PopMarker(); }
void CRedirectPool::ReportStatistics() { Mem::DefaultHeap()->ReportStatistics(); }
void CRedirectPool::WalkAllocations() { Mem::DefaultHeap()->WalkAllocations(); }
void CRedirectPool::DumpToFile(const char* path) { Mem::DefaultHeap()->DumpToFile(path); }
// Locking acts on the default heap itself, so it also affects code that uses that heap directly;
// SetQuiet below reaches just as far.
bool CRedirectPool::LockPool() { return Mem::DefaultHeap()->LockPool(); }
bool CRedirectPool::UnlockPool() { return Mem::DefaultHeap()->UnlockPool(); }
bool CRedirectPool::IsPoolLocked() const { return Mem::DefaultHeap()->IsPoolLocked(); }
void CRedirectPool::SetQuiet(bool quiet) { Mem::DefaultHeap()->SetQuiet(quiet); }
bool CRedirectPool::IsQuiet() const { return Mem::DefaultHeap()->IsQuiet(); }
bool CRedirectPool::Owns(const void* p) const { return Mem::DefaultHeap()->Owns(p); }
// The default heap makes the report, so the ranges are its own and this pool adds none.
void CRedirectPool::EnumerateRanges(RangeCallback cb, void* context) {
    Mem::DefaultHeap()->EnumerateRanges(cb, context);
}
