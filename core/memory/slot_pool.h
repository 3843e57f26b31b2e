#pragma once
// Slot pool: a region cut into equal pages; a page in use holds slots of one
// size class (4 to 128 bytes). Free is constant time: the page is found from
// the address. DumpToFile writes the pool's statistics as CSV.
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_lock.h"
#include "core/memory/heap_util.h"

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

class CSlotPool : public IAllocPool {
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
    const char* GetName() const override { return m_name ? m_name : ""; }
    u32 GetTypeTag() const override { return FourCC("SLOT"); }
    size_t GetSize() const override { return m_totalSize; }
    uptr GetBase() const override { return m_base; }
    size_t GetUsedBytes() const override { return m_bytesInUse; }
    size_t GetUsedBytesWithOverhead() const override { return m_bytesWithOverhead; }
    size_t GetPeakUsedBytes() const override { return m_peakBytes; }
    size_t GetPeakUsedBytesWithOverhead() const override { return m_peakPageBytes; }
    size_t GetLiveAllocations() const override { return m_liveSlots; }
    size_t GetFreeBlocks() const override { return m_freePages; }
    size_t GetTotalAllocations() const override { return m_totalAllocations; }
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
    size_t GetFailedRequests() const { return m_failedRequests; }

private:
    static constexpr u32 kNone = 0xFFFFFFFFu;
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
    u32 m_classes[kMaxClass + 1];
    size_t m_freePages = 0;
    uptr m_base = 0;
    size_t m_totalSize = 0;
    size_t m_pageCount = 0;
    IAllocPool* m_parent = nullptr;
    const char* m_name = nullptr;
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
