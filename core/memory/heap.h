#pragma once
// General heap: one region carved into blocks, each with a 32-byte header
// inside the region. First fit over an address-ordered free list, from the
// bottom or (ALLOC_TOP) from the top; neighbours merge on free.
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_lock.h"

class CHeap;
using HeapOutOfMemoryFn = bool (*)(CHeap* heap, size_t size);

// Header at the start of every block. All fields are 32-bit words so that a
// header may sit at any 4-aligned address; links and the block start are
// offsets from the heap's base, the owner is split into two words. The
// header stays 32 bytes, so the address arithmetic of the layout holds on
// 64-bit.
struct SHeapBlockHeader {
    u32 tag;        // "FRE"+flag, "TDG"+flags, "INV"+0 (first character lowest)
    u32 requested;  // used block: requested size
    u32 blockSize;  // bytes of the block, header included
    u32 blockStart; // offset of the block's first byte
    u32 ownerLo;
    u32 ownerHi;
    u32 next;       // offset of the next block in its list, or none
    u32 prev;
};
static_assert(sizeof(SHeapBlockHeader) == 32);

class CHeap : public IAllocPool {
public:
    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kMinAlignment = 16;
    static constexpr u32 kFillPattern = 0xBAADF00Du;
    static constexpr int kMaxMarkers = 5;

    // Over a region handed in; nothing is given back on release.
    CHeap(void* base, size_t size, const char* name, bool fill = false, HeapOutOfMemoryFn oom = nullptr);
    // From a parent heap (null: the system pool), or from the system pool
    // when takeFromSystemPool is set.
    CHeap(IAllocPool* parent, size_t size, const char* name, bool takeFromSystemPool = false,
          bool fill = false, HeapOutOfMemoryFn oom = nullptr);
    ~CHeap() override;
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    const char* GetName() const override { return m_name ? m_name : ""; }
    u32 GetTypeTag() const override { return FourCC("HEAP"); }
    size_t GetSize() const override { return m_size; }
    uptr GetBase() const override { return m_base; }
    size_t GetUsedBytes() const override { return m_requestedBytes; }
    size_t GetUsedBytesWithOverhead() const override { return m_blockBytes; }
    size_t GetPeakUsedBytes() const override { return m_peakRequested; }
    size_t GetPeakUsedBytesWithOverhead() const override { return m_peakBlock; }
    size_t GetLiveAllocations() const override { return m_liveAllocations; }
    size_t GetFreeBlocks() const override { return m_freeBlocks; }
    size_t GetLargestFreeBlock(u32 mode) const override;
    size_t GetTotalAllocations() const override { return m_totalAllocations; }
    size_t GetAlignment() const override { return kMinAlignment; }
    void PushMarker(const char* name, const char* description, u32 value) override;
    void PopMarker() override;
    void ReportStatistics() override;
    void WalkAllocations() override;
    bool LockPool() override { return m_locked.Set(m_lock); }
    bool UnlockPool() override { return m_locked.Clear(m_lock); }
    bool IsPoolLocked() const override { return m_locked.Get(m_lock); }
    void SetQuiet(bool quiet) override { m_quiet = quiet; }
    bool IsQuiet() const override { return m_quiet; }
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

    // Gives the region back to its parent; the heap is unusable afterwards.
    void Release();
    bool IsInitialised() const { return m_initialised; }
    void SetOverflowHeap(IAllocPool* heap) { m_overflow = heap; }
    IAllocPool* GetOverflowHeap() const { return m_overflow; }
    size_t GetFailedAllocations() const { return m_failedAllocations; }
    int GetMarkerCount() const { return m_topMarker + 1; }
    const char* GetMarkerName(int i) const { return m_markers[i].name; }
    // Requested size of a block this heap handed out, 0 otherwise.
    size_t GetBlockSize(const void* p) const;

    // Diagnostics for tests and statistics: free blocks as (start, size) in
    // address order.
    template <class F>
    void ForEachFreeBlock(F&& f) const {
        CHeapLockGuard guard(m_lock);
        for (u32 o = m_freeHead; o != kNone; o = Hdr(o)->next) f(m_base + Hdr(o)->blockStart, size_t(Hdr(o)->blockSize));
    }

private:
    static constexpr u32 kNone = 0xFFFFFFFFu;
    struct SMarker {
        int index;
        char name[256];
        char description[256];
        u32 value;
    };

    void Init(bool fill);
    SHeapBlockHeader* Hdr(u32 off) const { return reinterpret_cast<SHeapBlockHeader*>(m_base + off); }
    u32 Off(uptr addr) const { return u32(addr - m_base); }
    void WriteOwner(SHeapBlockHeader* h) const;
    bool IsOwner(const SHeapBlockHeader* h) const;
    void* BlockSearch(size_t size, size_t alignment, u32 flags);
    void UnlinkFree(u32 off);
    void InsertFree(u32 off);
    void UnlinkUsed(u32 off);
    bool MinimalFits(uptr start, size_t len, bool fromTop) const;
    void WriteFreeHeader(uptr at, size_t size, u8 flagByte);
    const SHeapBlockHeader* UsedHeaderOf(const void* p) const;

    // Index over the free list, outside the region (the C library's memory,
    // like the system pool's records): the region in buckets of 4 KiB, each
    // with its lowest free block and the size of its largest, and two levels
    // of maxima over groups of 64 buckets. The first fit is then the first
    // fitting block of the first bucket whose largest block is big enough,
    // found without walking the blocks below it. Without the index (its
    // memory was refused) the list is walked as before.
    static constexpr u32 kBucketShift = 12;
    static constexpr u32 kFan = 64;
    bool IndexBuild();
    void IndexFree();
    void IndexAdded(u32 off, u32 size);
    void IndexGrew(u32 off, u32 size) { IndexRaise(off >> kBucketShift, size); }
    void IndexRemoved(u32 off, u32 size, u32 next);
    void IndexRaise(u32 bucket, u32 size);
    void IndexLower(u32 bucket, u32 oldMax);
    // The first bucket at or after `from` whose largest block is at least
    // `need` bytes; kNone when there is none.
    u32 IndexNextBucket(u32 from, u32 need) const;
    u32 IndexFirstFit(size_t size, size_t alignment, uptr& d) const;
    u32 IndexSuccessor(u32 off) const;

    u32* m_bucketFirst = nullptr;
    u32* m_bucketMax = nullptr;
    u32* m_groupMax = nullptr;
    u32* m_superMax = nullptr;
    u32 m_bucketCount = 0;
    u32 m_groupCount = 0;
    u32 m_superCount = 0;

    uptr m_base = 0;
    size_t m_size = 0;
    IAllocPool* m_parent = nullptr;
    const char* m_name = nullptr;
    bool m_initialised = false;
    u32 m_freeHead = kNone;
    u32 m_freeTail = kNone;
    u32 m_usedHead = kNone;
    size_t m_totalAllocations = 0;
    size_t m_failedAllocations = 0;
    size_t m_liveAllocations = 0;
    size_t m_freeBlocks = 0;
    size_t m_requestedBytes = 0;
    size_t m_blockBytes = 0;
    size_t m_peakRequested = 0;
    size_t m_peakBlock = 0;
    CPoolLockFlag m_locked;
    bool m_quiet = false;
    mutable CHeapLock m_lock;
    IAllocPool* m_overflow = nullptr;
    SMarker m_markers[kMaxMarkers];
    int m_topMarker = -1;
    HeapOutOfMemoryFn m_oom = nullptr;
};
