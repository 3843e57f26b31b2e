#pragma once
// The system pool: blocks from the C library, each with a 16-byte header
// right before it (its size, its distance from the C library's block, and a
// check word tied to the address and the pool), so that freeing needs no
// record and no lock. Its figures are per-thread counters, folded on read.
#include "core/memory/alloc_pool.h"
#include "core/memory/thread_records.h"

#include <atomic>
#include <cstdlib>

class CSystemPool : public IAllocPool, private CThreadRecordOwner {
public:
    // Cost of a block beyond its bytes, counted in the overhead figures: the
    // header and the C library's own word.
    static constexpr size_t kRecordOverhead = 24;
    static constexpr size_t kHeaderSize = 16;

    CSystemPool() = default;
    ~CSystemPool() override;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    const char* GetName() const override { return "System Pool"; }
    u32 GetTypeTag() const override { return FourCC("SYSP"); }
    size_t GetSize() const override;
    uptr GetBase() const override { return 0; }
    // Folded over every thread's counters: exact whenever no other thread
    // is allocating from the pool (a frame boundary). The peaks are the sum
    // of each thread's own high-water mark: exact for one thread, an upper
    // bound with several.
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    size_t GetAlignment() const override { return 16; }
    bool LockPool() override;
    bool UnlockPool() override;
    bool IsPoolLocked() const override;
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

    // Process exit. Nothing is recorded, so there is nothing to drop; kept
    // for the exit handler, and the pool keeps working afterwards.
    void ReleaseRecords() {}
    // Requested size of a block of this pool, 0 for any other address.
    size_t GetBlockSize(const void* p) const;

private:
    struct alignas(64) SCounters {
        std::atomic<i64> used{0};
        std::atomic<i64> live{0};
        std::atomic<i64> peak{0};
        std::atomic<i64> peakWithOverhead{0};
    };
    struct SFold {
        i64 used = 0, live = 0, peak = 0, peakWithOverhead = 0;
    };
    void OnThreadExit(u32) override {}
    void Count(i64 bytes, i64 blocks);
    SFold Fold() const;
    u64 Check(const void* p) const { return u64(uptr(p)) ^ u64(uptr(this)) ^ 0x5A17B10CC0DEF00Dull; }
    void* Place(void* raw, size_t offset, size_t size);

    SCounters m_aCounters[kSlots];
    SCounters m_shared;  // threads without a slot of their own
    std::atomic<u32> m_bLocked{0};
};

// A named heap of the memory map that hands everything to the system pool.
class CRedirectPool : public IAllocPool {
public:
    static constexpr size_t kNameCapacity = 128;  // at most 127 characters kept

    explicit CRedirectPool(const char* name);

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void NextFrame() override {}
    const char* GetName() const override { return m_szName; }
    u32 GetTypeTag() const override;
    size_t GetSize() const override;
    uptr GetBase() const override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    size_t GetFreeBlocks() const override;
    size_t GetLargestFreeBlock(u32 mode) const override;
    size_t GetTotalAllocations() const override;
    size_t GetAlignment() const override;
    bool Validate(u32 level) override;
    void PushMarker(const char* name, const char* description, u32 value) override;
    void PopMarker() override;
    void ReportStatistics() override;
    void WalkAllocations() override;
    void DumpToFile(const char* path) override;
    bool LockPool() override;
    bool UnlockPool() override;
    bool IsPoolLocked() const override;
    void SetQuiet(bool quiet) override;
    bool IsQuiet() const override;
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

private:
    char m_szName[kNameCapacity] = {};
};
