#pragma once
// Simple heap: best fit, with every record kept outside the managed region
// (the region may be memory the CPU should not touch).
#include "core/memory/alloc_pool.h"
#include "core/memory/heap_lock.h"

// Records carry pointer-wide addresses; indices stay 16-bit.
struct SSimpleHeapRecord {
    u16 next;
    u16 prev;
    u16 index;
    u8 inUse;
    u8 reserved;
    uptr address;
    size_t size;
};

class CRecordPool {
public:
    static constexpr u16 kEndHead = 0x7FFE;  // end of list / empty head
    static constexpr u16 kEndTail = 0x7FFF;  // front of list / empty tail
    static constexpr u32 kMaxRecords = 32766;

    explicit CRecordPool(IAllocPool* recordHeap) : m_heap(recordHeap) {}
    ~CRecordPool();
    CRecordPool(const CRecordPool&) = delete;
    CRecordPool& operator=(const CRecordPool&) = delete;

    // Appends a record at the tail; kEndHead when the pool cannot grow.
    u16 Take(uptr address, size_t size);
    void Release(u16 index);
    SSimpleHeapRecord& At(u16 i) { return m_records[i]; }
    const SSimpleHeapRecord& At(u16 i) const { return m_records[i]; }
    u16 Head() const { return m_head; }
    u32 Count() const { return m_count; }
    u32 Capacity() const { return m_capacity; }
    bool CanTake() const { return m_count < m_capacity || m_capacity < kMaxRecords; }

private:
    bool Grow();

    u32 m_count = 0;
    u32 m_capacity = 0;
    u16* m_indices = nullptr;
    SSimpleHeapRecord* m_records = nullptr;
    IAllocPool* m_heap;
    u16 m_head = kEndHead;
    u16 m_tail = kEndTail;
};

class CSimpleHeap : public IAllocPool {
public:
    // recordHeap null: the records come from the current allocator.
    CSimpleHeap(IAllocPool* parent, size_t size, const char* name, IAllocPool* recordHeap, bool takeFromSystemPool);
    ~CSimpleHeap() override;
    CSimpleHeap(const CSimpleHeap&) = delete;
    CSimpleHeap& operator=(const CSimpleHeap&) = delete;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t, size_t, u32, u32, const char*) override { return p; }
    const char* GetName() const override { return m_name ? m_name : ""; }
    u32 GetTypeTag() const override { return FourCC("SIHP"); }
    size_t GetSize() const override { return m_size; }
    uptr GetBase() const override { return m_base; }
    size_t GetUsedBytes() const override { return m_bytesInUse; }
    size_t GetUsedBytesWithOverhead() const override { return m_bytesInUse; }
    size_t GetPeakUsedBytes() const override { return m_peakBytes; }
    size_t GetPeakUsedBytesWithOverhead() const override { return m_peakBytes; }
    size_t GetLiveAllocations() const override { return m_used.Count(); }
    size_t GetFreeBlocks() const override { return m_free.Count(); }
    size_t GetLargestFreeBlock(u32 mode) const override;
    size_t GetTotalAllocations() const override { return m_totalAllocations; }
    size_t GetAlignment() const override { return 1; }
    bool LockPool() override { return m_locked.Set(m_lock); }
    bool UnlockPool() override { return m_locked.Clear(m_lock); }
    bool IsPoolLocked() const override { return m_locked.Get(m_lock); }
    void SetQuiet(bool quiet) override;
    bool IsQuiet() const override { return m_quiet; }
    bool Owns(const void* p) const override { return m_base && uptr(p) >= m_base && uptr(p) < m_base + m_size; }
    void EnumerateRanges(RangeCallback cb, void* context) override { cb(context, this, m_base, m_base + m_size, false); }

    bool IsValid() const { return m_base != 0 || m_size == 0; }
    // Whether the region came from the system pool (and goes back there).
    bool TakesFromSystemPool() const { return m_fromSystemPool; }
    // Size of a live block, 0 when p is not one.
    size_t GetBlockSize(const void* p) const;
    // Free regions as (address, size) in list order.
    template <class F>
    void ForEachFreeRegion(F&& f) const {
        CHeapLockGuard guard(m_lock);
        for (u16 i = m_free.Head(); i != CRecordPool::kEndHead; i = m_free.At(i).next) f(m_free.At(i).address, m_free.At(i).size);
    }

private:
    mutable CHeapLock m_lock;
    CRecordPool m_used;
    CRecordPool m_free;
    const char* m_name;
    IAllocPool* m_parent;
    uptr m_base = 0;
    size_t m_size = 0;
    size_t m_bytesInUse = 0;
    size_t m_peakBytes = 0;
    size_t m_totalAllocations = 0;
    bool m_fromSystemPool;
    CPoolLockFlag m_locked;
    bool m_quiet = false;
};
