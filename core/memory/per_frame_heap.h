#pragma once
// Per-frame heap: a ring of equal frame blocks with bump allocation. What is
// allocated in a block lives until NextFrame comes back round to it.
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_lock.h"

struct SFrameBlock {
    uptr end;
    uptr cursor;
    uptr start;
    size_t requestedBytes;
    size_t allocations;
    // Bytes skipped for alignment and size words since the block was emptied:
    // everything below the cursor that no caller asked for.
    size_t PaddingBytes() const { return (cursor - start) - requestedBytes; }
};

class CPerFrameHeap : public IAllocPool {
public:
    // A frame count of 0 is taken as 1: the ring needs one block.
    CPerFrameHeap(IAllocPool* parent, size_t frameSize, const char* name, u32 frameCount);
    ~CPerFrameHeap() override;
    CPerFrameHeap(const CPerFrameHeap&) = delete;
    CPerFrameHeap& operator=(const CPerFrameHeap&) = delete;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void*, u32, u32, const char*) override {}
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void NextFrame() override;
    const char* GetName() const override { return m_name ? m_name : ""; }
    u32 GetTypeTag() const override { return FourCC("PFMP"); }
    size_t GetSize() const override { return m_end - m_base; }
    uptr GetBase() const override { return m_base; }
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override { return m_peakUsed; }
    size_t GetPeakUsedBytesWithOverhead() const override { return m_peakUsedWithOverhead; }
    size_t GetLiveAllocations() const override;
    size_t GetTotalAllocations() const override;
    size_t GetAlignment() const override { return 4; }
    bool LockPool() override { return m_locked.Set(m_lock); }
    bool UnlockPool() override { return m_locked.Clear(m_lock); }
    bool IsPoolLocked() const override { return m_locked.Get(m_lock); }
    void SetQuiet(bool quiet) override { m_quiet = quiet; }
    bool IsQuiet() const override { return m_quiet; }
    bool Owns(const void* p) const override { return uptr(p) >= m_base && uptr(p) < m_end; }
    void EnumerateRanges(RangeCallback cb, void* context) override { cb(context, this, m_base, m_end, false); }

    bool IsValid() const { return m_base != 0; }
    // The size word of a block of this heap, 0 for another address.
    size_t GetBlockSize(const void* p) const;
    u32 GetFrameCount() const { return m_frameCount; }
    const SFrameBlock& GetFrame(u32 i) const { return m_frames[i]; }
    u32 GetCurrentIndex() const { return m_currentIndex; }

private:
    void* AllocLocked(size_t size, size_t alignment);
    void* AllocShared(size_t size, size_t alignment);

    mutable CHeapLock m_lock;
    SFrameBlock* m_frames = nullptr;
    // A heap without memory serves from an empty block and so refuses all.
    SFrameBlock m_none{};
    SFrameBlock* m_current = &m_none;
    uptr m_base = 0;
    uptr m_end = 0;
    IAllocPool* m_parent = nullptr;
    const char* m_name = nullptr;
    u32 m_frameCount = 0;
    u32 m_currentIndex = 0;
    size_t m_frameSize = 0;
    CPoolLockFlag m_locked;
    bool m_quiet = false;
    size_t m_peakUsed = 0;
    size_t m_peakUsedWithOverhead = 0;
    // Allocations of blocks emptied since; the blocks count the rest.
    size_t m_retiredAllocations = 0;
};
