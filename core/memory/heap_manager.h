#pragma once
// The registry of named heaps and, once created, the router of every
// allocation: each thread allocates from the top of its own heap stack (or
// the default heap), and every free finds its heap by address.
#include "core/base/delegate.h"
#include "core/memory/alloc_pool.h"
#include "core/memory/thread_records.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <atomic>

class CSlotPool;

struct SThreadHeapStack {
    static constexpr int kDepth = 8;
    u32 active = 0;
    ThreadId thread = 0;
    i32 top = -1;
    // Pushes refused on a full stack; their pops give null, so pushes and
    // pops stay paired.
    u32 overflow = 0;
    IAllocPool* heaps[kDepth] = {};
};

struct SHeapRange {
    IAllocPool* heap = nullptr;
    uptr low = 0;
    uptr high = 0;
    u8 ownsTest = 0;
};

class HeapManager : private CThreadRecordOwner {
public:
    static constexpr u32 kMaxHeaps = 64;
    static constexpr u32 kMaxThreads = 16;
    static constexpr u32 kMaxRanges = 80;
    static constexpr u32 kDefaultSmallThreshold = 32;
    // Requests aligned to at most this go to the small heap (by size).
    static constexpr size_t kSmallAlignment = 16;

    static HeapManager* Create();
    static void Destroy();
    static HeapManager* Instance() { return s_pInstance; }
    // Bound by the manager to its GetThreadGpuHeap while it exists.
    static Delegate<IAllocPool*()>& GpuHeapResolver();

    // False when the registry is full (the heap is not registered).
    bool AddHeap(IAllocPool* heap);
    void AddRange(IAllocPool* heap, uptr low, uptr high, bool ownsTest);
    void RemoveHeap(IAllocPool* heap);
    IAllocPool* FindHeap(const char* name);
    u32 GetHeapCount() const { return m_uHeapCount; }
    IAllocPool* GetHeap(u32 i) const { return m_apHeaps[i]; }
    u32 GetRangeCount() const { return m_uRangeCount.load(std::memory_order_acquire); }
    const SHeapRange& GetRange(u32 i) const { return m_aRanges[i]; }

    IAllocPool* SetDefaultHeap(IAllocPool* heap);
    IAllocPool* SetSmallHeap(IAllocPool* heap, u32 threshold);
    IAllocPool* SetHiHeap(IAllocPool* heap);
    IAllocPool* SetDefaultGpuHeap(IAllocPool* heap);
    IAllocPool* GetDefaultHeap() const { return m_pDefaultHeap; }
    IAllocPool* GetSmallHeap() const { return m_pSmallHeap.load(std::memory_order_acquire); }
    u32 GetSmallThreshold() const { return m_uSmallThreshold.load(std::memory_order_relaxed); }
    IAllocPool* GetHiHeap() const { return m_pHiHeap; }
    IAllocPool* GetDefaultGpuHeap() const { return m_pDefaultGpuHeap; }

    void PushThreadHeap(IAllocPool* heap);
    IAllocPool* PopThreadHeap();
    IAllocPool* GetThreadHeap();
    void PushThreadGpuHeap(IAllocPool* heap);
    IAllocPool* PopThreadGpuHeap();
    IAllocPool* GetThreadGpuHeap();

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText);
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText);
    void Free(void* p, u32 flags, u32 site, const char* siteText);

    // Bytes a block handed out by the owner can hold, 0 when unknown.
    static size_t BlockSizeOf(IAllocPool* owner, void* p);

private:
    HeapManager();
    ~HeapManager();
    HeapManager(const HeapManager&) = delete;
    HeapManager& operator=(const HeapManager&) = delete;

    struct SStackTable {
        std::atomic<u32> count{0};
        SThreadHeapStack records[kMaxThreads];
    };
    static void OnRange(void* self, IAllocPool* heap, uptr low, uptr high, bool ownsTest);
    void AddHeapLocked(IAllocPool* heap);
    void SortRanges();
    // The calling thread's record in the thread heap stacks, cached by the
    // thread itself: only the owning thread changes its record, so the
    // allocation path reads it without the lock.
    struct SThreadCache {
        u64 serial = 0;
        SThreadHeapStack* record = nullptr;
    };
    static SThreadCache& ThreadCache();
    static SThreadHeapStack* Push(SStackTable& t, IAllocPool* heap);
    static IAllocPool* Pop(SStackTable& t);
    static SThreadHeapStack* FindRecord(SStackTable& t, ThreadId id);
    // The calling thread's top heap, null when it has none.
    static IAllocPool* Top(SStackTable& t);

    // The range table resolved by address: the bounds of every range cut the
    // address space into intervals, each knowing the first bounded range (in
    // table order) that holds it, so that a free is one binary search plus
    // the owns tests of the ranges that come before that one. Rebuilt under
    // the lock whenever the table changes, into the copy nobody reads: frees
    // read it without the lock, on any thread, while heaps come and go on
    // another. It keeps its own copy of each range's heap, since the table
    // itself is sorted and compacted in place.
    struct SRangeLookup {
        static constexpr u8 kNoRange = 0xFF;
        u32 boundCount = 0;
        u32 ownsCount = 0;
        uptr bounds[kMaxRanges * 2];
        u8 first[kMaxRanges * 2];  // per interval [bounds[i], bounds[i + 1])
        u8 owns[kMaxRanges];       // ranges with the owns test, in table order
        IAllocPool* heaps[kMaxRanges];
    };
    void RebuildLookup();
    // The heap whose range holds a block being freed, null for none.
    static IAllocPool* ResolveFree(const SRangeLookup& l, const void* p);
    // A free names the copy it reads, in its thread's slot (or, without a
    // slot, in that copy's shared count), and a rebuild waits until nobody
    // names the copy it is about to write.
    const SRangeLookup* BeginLookupRead(i32 slot);
    void EndLookupRead(i32 slot, const SRangeLookup* l);
    void WaitForLookupReaders(const SRangeLookup& l);
    void OnThreadExit(u32 slot) override;

    static HeapManager* s_pInstance;
    // Each manager's number, so that a thread's cached record of an earlier
    // manager is never taken for one of this manager.
    static std::atomic<u64> s_uSerial;
    u64 m_uSerial = 0;
    // This manager is the allocator stack's top entry.
    bool m_bOnStack = false;

    CMutex m_lock;
    std::atomic<IAllocPool*> m_pSmallHeap{nullptr};
    // The small heap when it is a slot pool, asked first by Free: most
    // blocks are its. One word, read once: a thread allocating while another
    // changes the small heap sees the old pool or the new one (or none),
    // never the region of one with the pointer of the other.
    std::atomic<CSlotPool*> m_pSmallSlots{nullptr};
    IAllocPool* m_pHiHeap = nullptr;
    IAllocPool* m_apHeaps[kMaxHeaps] = {};
    u32 m_uHeapCount = 0;
    SStackTable m_threadStacks;
    SStackTable m_gpuStacks;
    IAllocPool* m_pDefaultHeap = nullptr;
    IAllocPool* m_pDefaultGpuHeap = nullptr;
    std::atomic<u32> m_uSmallThreshold{kDefaultSmallThreshold};
    SHeapRange m_aRanges[kMaxRanges];
    std::atomic<u32> m_uRangeCount{0};
    SRangeLookup m_aLookups[2];
    std::atomic<const SRangeLookup*> m_pLookup{nullptr};
    struct alignas(64) SLookupReader {
        std::atomic<const SRangeLookup*> lookup{nullptr};
    };
    SLookupReader m_aLookupReaders[kSlots];
    std::atomic<u32> m_aSharedLookupReaders[2] = {};
};

// Pushes a heap on the calling thread's stack for the scope.
class CScopedThreadHeap {
public:
    explicit CScopedThreadHeap(IAllocPool* heap) : m_bPushed(heap && HeapManager::Instance()) {
        if (m_bPushed) HeapManager::Instance()->PushThreadHeap(heap);
    }
    ~CScopedThreadHeap() {
        if (m_bPushed && HeapManager::Instance()) HeapManager::Instance()->PopThreadHeap();
    }
    CScopedThreadHeap(const CScopedThreadHeap&) = delete;
    CScopedThreadHeap& operator=(const CScopedThreadHeap&) = delete;

private:
    bool m_bPushed;
};
