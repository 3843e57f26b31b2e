#pragma once
// Slot pool: a region cut into equal pages; a page in use holds slots of one
// size class (4 to 128 bytes). Free is constant time: the page is found from
// the address. Pages are set up when first used, and each class keeps one
// empty page rather than give it back at once (taken for another class only
// when no other page is left). DumpToFile writes the pool's statistics as
// CSV.
//
// With thread caches on (the heap manager's small heap), 16-aligned requests
// (16-byte classes) are served from a cache of free slots per thread and class, filled
// from and emptied to the pages in batches under the lock; a slot may be
// freed on any thread. The figures fold the caches in: exact whenever no
// thread is inside the pool (a frame boundary).
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_lock.h"
#include "core/memory/heap_util.h"
#include "core/memory/thread_records.h"

#include <atomic>
#include <string>

// "%dMB %dKB %d bytes", "%dKB %d bytes" or "%d bytes".
std::string FormatByteSize(u32 n);

// The last 16 bytes of every page. Links are offsets from the pool's base
// (none: 0xFFFFFFFF) so that the trailer keeps its size on 64-bit.
struct SSlotPageTrailer {
    u32 prev;       // class list, trailer offset
    u32 next;       // class list, or the free-page list
    u32 firstFree;  // offset of the first free slot, none when full
    u16 slotSize;   // 0 while the page is free
    u16 freeSlots;
};
static_assert(sizeof(SSlotPageTrailer) == 16);

class CSlotPool : public IAllocPool, private CThreadRecordOwner {
public:
    static constexpr u32 kMaxClass = 128;
    static constexpr size_t kTrailerSize = 16;

    // Page sizes are taken down to a multiple of 16 (so that slots of a class
    // that is a multiple of 16 are 16-aligned, as operator new needs) and to
    // at most 256 KiB, so that a page's slot count fits its 16-bit trailer
    // field.
    CSlotPool(IAllocPool* parent, size_t totalSize, const char* name, size_t pageSize);
    ~CSlotPool() override;
    CSlotPool(const CSlotPool&) = delete;
    CSlotPool& operator=(const CSlotPool&) = delete;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    const char* GetName() const override { return m_name; }
    u32 GetTypeTag() const override { return FourCC("SLOT"); }
    size_t GetSize() const override { return m_totalSize; }
    uptr GetBase() const override { return m_base; }
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    // Pages holding no slot: never used, given back, or kept empty by a class.
    size_t GetFreeBlocks() const override;
    size_t GetTotalAllocations() const override;
    size_t GetAlignment() const override { return 16; }
    void ReportStatistics() override;
    void DumpToFile(const char* path) override;
    bool LockPool() override { return m_locked.Set(m_lock); }
    bool UnlockPool() override { return m_locked.Clear(m_lock); }
    bool IsPoolLocked() const override { return m_locked.Get(m_lock); }
    void SetQuiet(bool quiet) override { m_quiet = quiet; }
    bool IsQuiet() const override { return m_quiet; }
    bool Owns(const void* p) const override { return m_base && uptr(p) >= m_base && uptr(p) < m_base + m_totalSize; }
    void EnumerateRanges(RangeCallback cb, void* context) override {
        cb(context, this, m_base, m_base + m_totalSize, false);
    }

    bool IsValid() const { return m_base != 0; }
    size_t GetPageSize() const { return m_pageSize; }
    size_t GetPageCount() const { return m_pageCount; }
    // Class size of the page holding p (0 for a free page or a foreign address).
    u32 GetSlotSize(const void* p) const;
    size_t GetLockedRequests() const { return m_lockedRequests; }
    IAllocPool* GetParent() const { return m_parent; }
    // Turns the per-thread caches on (once; they stay on).
    void EnableThreadCaches();
    bool HasThreadCaches() const { return m_pCaches.load(std::memory_order_acquire) != nullptr; }
    // The cached paths, inline for the heap manager. A 16-aligned request:
    // null when it needs the locked path (no caches, no slot for the thread,
    // too large, or the pool is full).
    void* AllocCached(size_t size) {
        SThreadCache* caches = m_pCaches.load(std::memory_order_acquire);
        if (!caches || size > kMaxClass) return nullptr;
        const i32 slot = ThreadSlot();
        if (slot == kNoSlot) [[unlikely]] return nullptr;
        SThreadCache& c = caches[slot];
        const u32 k = size == 0 ? 0 : u32(size - 1) >> 4;
        void* p = c.head[k];
        if (!p) [[unlikely]] return RefillAndTake(c, k);
        c.head[k] = *static_cast<void**>(p);
        c.count[k].store(c.count[k].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        c.allocations.store(c.allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return p;
    }
    // False when the block needs the locked path.
    bool FreeCached(void* p) {
        SThreadCache* caches = m_pCaches.load(std::memory_order_acquire);
        const uptr a = uptr(p);
        if (!caches || a - m_base >= m_totalSize || (a & 15) != 0) return false;
        const u32 page = m_pageDiv.Div(u32(a - m_base));
        // A live slot's page keeps its class until the slot comes back, so
        // it is read without the lock.
        const u32 k1 = page < m_pageCount ? u32(m_pageClass[page]) : 0;
        if (k1 == 0) return false;
        const i32 slot = ThreadSlot();
        if (slot == kNoSlot) [[unlikely]] return false;
        SThreadCache& cache = caches[slot];
        const u32 k = k1 - 1;
        *static_cast<void**>(p) = cache.head[k];
        cache.head[k] = p;
        const u32 n = cache.count[k].load(std::memory_order_relaxed) + 1;
        cache.count[k].store(n, std::memory_order_relaxed);
        if (n > kCacheLimit) [[unlikely]] FlushSome(cache, k);
        return true;
    }

    // A pool whose owner goes while blocks of it are still live (statics and
    // the like, made while it was the small heap) is retired instead of
    // destroyed: it stays for the process, its blocks are still freed into
    // it, and a later pool of the same size and pages takes it over. The
    // pool must live outside every heap that goes with its owner.
    static bool Retire(CSlotPool* pool);
    static CSlotPool* RetiredOwner(const void* p);
    static bool HasRetired() { return s_retiredCount.load(std::memory_order_acquire) != 0; }
    // A retired pool of this size and page size, renamed and taken off the
    // list; null when there is none.
    static CSlotPool* TakeRetired(size_t totalSize, size_t pageSize, const char* name);
    static constexpr u32 kCacheBatch = 32;  // slots moved per refill or flush
    static constexpr u32 kCacheLimit = 64;  // slots a thread keeps per class
    size_t GetFailedRequests() const { return m_failedRequests; }

private:
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kCachedClasses = kMaxClass / 16;
    // One thread's cache. Only its thread changes it (and the pool, under
    // the lock, when the thread ends); readers fold the counts.
    struct alignas(64) SThreadCache {
        void* head[kCachedClasses];
        std::atomic<u32> count[kCachedClasses];
        std::atomic<u64> allocations;
    };
    struct SCacheFold {
        size_t slots = 0, bytes = 0;
        u64 allocations = 0;
    };
    void OnThreadExit(u32 slot) override;
    SCacheFold FoldCaches() const;
    void* RefillAndTake(SThreadCache& c, u32 k);
    void FlushLocked(SThreadCache& c, u32 k, u32 n);
    void FlushSome(SThreadCache& c, u32 k);
    u32 TakePageLocked(u32 cls);
    void NotePeakLocked(size_t extra);
    SSlotPageTrailer* Trailer(u32 pageIndex) const {
        return reinterpret_cast<SSlotPageTrailer*>(m_base + (pageIndex + 1) * m_pageSize - kTrailerSize);
    }
    SSlotPageTrailer* TrailerAt(u32 off) const { return reinterpret_cast<SSlotPageTrailer*>(m_base + off); }
    u32 TrailerOff(u32 pageIndex) const { return u32((pageIndex + 1) * m_pageSize - kTrailerSize); }
    void* AllocLocked(size_t size, size_t alignment);
    void FreeLocked(void* p);
    void RemoveFromClass(u32 cls, u32 trailerOff);
    void UpdateOverhead();
    u32 SlotSizeLocked(const void* p) const;

    size_t m_pageSize = 0;
    // Page index from an offset, and per class its slot index and slot count.
    HeapUtil::SFastDiv m_pageDiv;
    HeapUtil::SFastDiv m_classDiv[kMaxClass + 1];
    u16 m_slotsPerPage[kMaxClass + 1] = {};
    u32 m_freePageHead = kNone;
    u32 m_freshPage = 0;  // pages from here on were never set up
    u32 m_classes[kMaxClass + 1];
    u32 m_emptyPage[kMaxClass + 1];  // the class's kept empty page, by trailer offset
    std::atomic<SThreadCache*> m_pCaches{nullptr};
    // Per page, its class in 16-byte units when the class is a multiple of
    // 16 (else 0): what a cached free needs, kept together and hot.
    u8* m_pageClass = nullptr;
    size_t m_freePages = 0;
    uptr m_base = 0;
    size_t m_totalSize = 0;
    size_t m_pageCount = 0;
    IAllocPool* m_parent = nullptr;
    static constexpr size_t kNameCapacity = 64;
    char m_name[kNameCapacity] = {};  // a copy: the caller's text may go first
    static constexpr u32 kMaxRetired = 8;
    static std::atomic<CSlotPool*> s_retired[kMaxRetired];
    static std::atomic<u32> s_retiredCount;
    size_t m_requestedSize = 0;
    size_t m_requestedPage = 0;
    size_t m_totalAllocations = 0;
    size_t m_lockedRequests = 0;
    size_t m_failedRequests = 0;
    size_t m_liveSlots = 0;
    size_t m_bytesInUse = 0;
    size_t m_bytesWithOverhead = 0;
    size_t m_peakBytes = 0;
    size_t m_peakPageBytes = 0;
    CPoolLockFlag m_locked;
    bool m_quiet = false;
    mutable CHeapLock m_lock;
};
