/*
 * Routes allocations and frees among the registered heaps and keeps the tables that routing needs.
 * Alloc picks a heap by flag, size and alignment and then by the calling thread's stack; Free
 * works back from the address, first asking the small slot pool and then a published range lookup.
 * Changes to the registry run under m_lock and end in RebuildLookup, which fills the unpublished
 * one of two copies and swaps it in. Free reads the published copy without that lock, so the
 * naming of a copy by its readers and the rebuild's wait for them must be changed together.
 * Destroy deletes the heaps still registered, but not the system pool.
 */
#include "core/memory/heap_manager.h"

#include "core/memory/allocator_stack.h"
#include "core/memory/heap.h"
#include "core/memory/heap_util.h"
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"
#include "core/memory/simple_heap.h"
#include "core/memory/slot_pool.h"
#include "core/memory/static_slot_heap.h"
#include "core/memory/system_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <thread>

HeapManager* HeapManager::s_pInstance = nullptr;
std::atomic<u64> HeapManager::s_uSerial{0};

// One cache per thread, shared by successive managers; the serial in it tells whose record it
// holds.
HeapManager::SThreadCache& HeapManager::ThreadCache() {
    static thread_local SThreadCache s_cache;
    return s_cache;
}

Delegate<IAllocPool*()>& HeapManager::GpuHeapResolver() {
    static Delegate<IAllocPool*()> s_resolver;
    return s_resolver;
}

HeapManager* HeapManager::Create() {
    if (s_pInstance) return s_pInstance;
    // The memory comes straight from the C library, so creating the manager does not depend on the
    // allocator stack it is about to join. Destroy must therefore pair an explicit destructor call
    // with std::free, not delete.
    void* mem = nullptr;
    // Its free-path reader slots are cache-line aligned.
    if (posix_memalign(&mem, alignof(HeapManager), sizeof(HeapManager)) != 0) mem = nullptr;
    if (!mem) return nullptr;
    s_pInstance = new (mem) HeapManager();
    return s_pInstance;
}

void HeapManager::Destroy() {
    HeapManager* m = s_pInstance;
    if (!m) return;
    // s_pInstance stays set until the destructor has finished, so Instance() still answers while
    // the remaining heaps are being deleted.
    m->~HeapManager();
    std::free(m);
    s_pInstance = nullptr;
}

HeapManager::HeapManager() {
    // Numbers start at 1, so a fresh thread cache with serial 0 matches no manager.
    m_uSerial = s_uSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    m_pDefaultHeap = Mem::DefaultHeap();
    GpuHeapResolver() = Delegate<IAllocPool*()>(this, &HeapManager::GetThreadGpuHeap);
    {
        CScopedLock guard(m_lock);
        AddHeapLocked(Mem::DefaultHeap());
    }
    AllocatorStack& stack = AllocatorStack::Get();
    // The manager joins the stack only when at most one entry is there. Otherwise m_bOnStack stays
    // false, the destructor pops nothing, and SetSmallHeap leaves operator new's direct route off.
    if (stack.GetCount() <= 1) {
        SAllocatorEntry entry;
        entry.m_alloc = SAllocatorEntry::AllocFn(this, &HeapManager::Alloc);
        entry.m_realloc = SAllocatorEntry::ReallocFn(this, &HeapManager::Realloc);
        entry.m_free = SAllocatorEntry::FreeFn(this, &HeapManager::Free);
        m_bOnStack = stack.Push(entry);
    }
}

HeapManager::~HeapManager() {
    RetireRecords();
    m_lock.Lock();
    if (m_pDefaultHeap == Mem::DefaultHeap()) m_pDefaultHeap = nullptr;
    // The system pool must leave the registry before the loop below, which deletes whatever it
    // finds there.
    RemoveHeap(Mem::DefaultHeap());
    // Heaps still registered are the manager's to destroy. Each is taken off
    // the registry first so that frees during its destruction still route.
    while (m_uHeapCount > 0) {
        IAllocPool* h = m_apHeaps[m_uHeapCount - 1];
        RemoveHeap(h);
        delete h;
    }
    // Only the entry this manager pushed: another one on top is not ours.
    if (m_bOnStack) AllocatorStack::Get().Pop();
    m_lock.Unlock();
    m_uRangeCount.store(0, std::memory_order_release);
    m_pLookup.store(nullptr, std::memory_order_release);
    // The resolver outlives the manager and holds a pointer to it. It is cleared only if it is
    // still bound to this one.
    if (GpuHeapResolver().GetObject() == this) GpuHeapResolver().Reset();
}

void HeapManager::OnRange(void* self, IAllocPool* heap, uptr low, uptr high, bool ownsTest) {
    static_cast<HeapManager*>(self)->AddRange(heap, low, high, ownsTest);
}

// The caller holds m_lock and has made sure there is room in m_apHeaps. EnumerateRanges calls back
// through OnRange into AddRange, which locks m_lock again, so the mutex has to allow re-entry by
// the same thread.
void HeapManager::AddHeapLocked(IAllocPool* heap) {
    m_apHeaps[m_uHeapCount++] = heap;
    heap->EnumerateRanges(&HeapManager::OnRange, this);
    SortRanges();
}

bool HeapManager::AddHeap(IAllocPool* heap) {
    if (!heap) return false;
    CScopedLock guard(m_lock);
    if (m_uHeapCount >= kMaxHeaps) return false;
    AddHeapLocked(heap);
    return true;
}

// The new range goes to the end of the table, behind the sorted ones. AddHeapLocked sorts once all
// of a heap's ranges are in; a range added directly keeps its last place until the next sort.
void HeapManager::AddRange(IAllocPool* heap, uptr low, uptr high, bool ownsTest) {
    CScopedLock guard(m_lock);
    const u32 n = m_uRangeCount.load(std::memory_order_relaxed);
    if (n >= kMaxRanges) return;
    m_aRanges[n] = SHeapRange{heap, low, high, u8(ownsTest ? 1 : 0)};
    m_uRangeCount.store(n + 1, std::memory_order_release);
    RebuildLookup();
}

// Runs under m_lock. Take range 0 as [100, 200) and range 1 as [0, 400): the bounds become 0, 100,
// 200, 400, and the three intervals get first = 1, 0, 1. An address in the inner range thus finds
// range 0, although range 1 holds it too.
void HeapManager::RebuildLookup() {
    const u32 n = m_uRangeCount.load(std::memory_order_relaxed);
    const SRangeLookup* current = m_pLookup.load(std::memory_order_relaxed);
    SRangeLookup& l = current == &m_aLookups[0] ? m_aLookups[1] : m_aLookups[0];
    // Two rebuilds in a row come back to the copy a free may still be in.
    WaitForLookupReaders(l);
    l.boundCount = 0;
    l.ownsCount = 0;
    for (u32 i = 0; i < n; ++i) {
        const SHeapRange& r = m_aRanges[i];
        // The heap is copied at the range's table index, so the u8 indices in first and owns lead
        // to it even after m_aRanges has been reordered. kMaxRanges must stay below kNoRange
        // (0xFF) for those indices to fit.
        l.heaps[i] = r.heap;
        if (r.ownsTest) {
            l.owns[l.ownsCount++] = u8(i);
        } else if (r.low < r.high) {
            l.bounds[l.boundCount++] = r.low;
            l.bounds[l.boundCount++] = r.high;
        }
    }
    std::sort(l.bounds, l.bounds + l.boundCount);
    // Ranges that touch or share an end give equal bounds. Dropping the duplicates leaves no empty
    // intervals, and each remaining interval lies either wholly inside a range or wholly outside
    // it.
    l.boundCount = u32(std::unique(l.bounds, l.bounds + l.boundCount) - l.bounds);
    // The scan stops at the first match, so table order decides between overlapping ranges. An
    // interval in a gap between ranges keeps kNoRange.
    for (u32 k = 0; k + 1 < l.boundCount; ++k) {
        l.first[k] = SRangeLookup::kNoRange;
        for (u32 i = 0; i < n; ++i) {
            const SHeapRange& r = m_aRanges[i];
            if (!r.ownsTest && r.low <= l.bounds[k] && l.bounds[k + 1] <= r.high) {
                l.first[k] = u8(i);
                break;
            }
        }
    }
    // Publishing comes last, when the copy is complete. The sequentially consistent order matters
    // together with BeginLookupRead: either the reader sees the new pointer and tries again, or a
    // later rebuild sees the reader's name and waits.
    m_pLookup.store(&l, std::memory_order_seq_cst);
}

// Names the copy first and then checks that it is still published. Without the second load, a
// rebuild could have looked for readers just before the name was written and be filling that copy
// already. Gives null once the destructor has withdrawn the lookup.
const HeapManager::SRangeLookup* HeapManager::BeginLookupRead(i32 slot) {
    const SRangeLookup* l = m_pLookup.load(std::memory_order_seq_cst);
    while (l) {
        if (slot != kNoSlot)
            m_aLookupReaders[slot].lookup.store(l, std::memory_order_seq_cst);
        else
            m_aSharedLookupReaders[l - m_aLookups].fetch_add(1, std::memory_order_seq_cst);
        // Still the published copy once named: no rebuild can start on it.
        const SRangeLookup* now = m_pLookup.load(std::memory_order_seq_cst);
        if (now == l) return l;
        EndLookupRead(slot, l);
        l = now;
    }
    return nullptr;
}

void HeapManager::EndLookupRead(i32 slot, const SRangeLookup* l) {
    if (!l) return;
    if (slot != kNoSlot)
        m_aLookupReaders[slot].lookup.store(nullptr, std::memory_order_release);
    else
        m_aSharedLookupReaders[l - m_aLookups].fetch_sub(1, std::memory_order_release);
}

// Must not be called for the published copy, since new readers could go on naming it. The caller
// holds m_lock while waiting, so nothing a reader does between BeginLookupRead and EndLookupRead
// may need that lock.
void HeapManager::WaitForLookupReaders(const SRangeLookup& l) {
    // Every slot, not only those claimed so far: a thread claiming one now
    // can only name the published copy, which is not this one.
    for (const SLookupReader& r : m_aLookupReaders)
        while (r.lookup.load(std::memory_order_seq_cst) == &l) std::this_thread::yield();
    while (m_aSharedLookupReaders[&l - m_aLookups].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// A name left in the slot would keep a later rebuild waiting for a thread that is gone.
void HeapManager::OnThreadExit(u32 slot) { m_aLookupReaders[slot].lookup.store(nullptr, std::memory_order_release); }

void HeapManager::SortRanges() {
    const u32 n = m_uRangeCount.load(std::memory_order_relaxed);
    // Most specific first; the whole-address-space owns test comes last.
    std::stable_sort(m_aRanges, m_aRanges + n,
                     [](const SHeapRange& a, const SHeapRange& b) { return a.high - a.low < b.high - b.low; });
    RebuildLookup();
}

// Only takes the heap out of the tables; deleting it stays with the caller. Both arrays are closed
// up in order, so the ranges remain sorted and need only a rebuild. An unknown heap changes
// neither table.
void HeapManager::RemoveHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    for (u32 i = 0; i < m_uHeapCount; ++i) {
        if (m_apHeaps[i] != heap) continue;
        std::memmove(&m_apHeaps[i], &m_apHeaps[i + 1], sizeof(IAllocPool*) * (m_uHeapCount - i - 1));
        --m_uHeapCount;
        break;
    }
    u32 n = m_uRangeCount.load(std::memory_order_relaxed);
    u32 out = 0;
    for (u32 i = 0; i < n; ++i)
        if (m_aRanges[i].heap != heap) m_aRanges[out++] = m_aRanges[i];
    m_uRangeCount.store(out, std::memory_order_release);
    RebuildLookup();
}

// With equal names, the heap registered earliest is found.
IAllocPool* HeapManager::FindHeap(const char* name) {
    if (!name) return nullptr;
    CScopedLock guard(m_lock);
    for (u32 i = 0; i < m_uHeapCount; ++i)
        if (std::strcmp(m_apHeaps[i]->GetName(), name) == 0) return m_apHeaps[i];
    return nullptr;
}

// Returns the previous heap so that the caller can put it back. The heap is not registered here;
// that is AddHeap's work. With null, an allocation that reaches the default heap fails.
IAllocPool* HeapManager::SetDefaultHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    IAllocPool* old = m_pDefaultHeap;
    m_pDefaultHeap = heap;
    return old;
}

IAllocPool* HeapManager::SetSmallHeap(IAllocPool* heap, u32 threshold) {
    CScopedLock guard(m_lock);
    // The direct route and m_pSmallSlots are switched off before the heap and threshold change,
    // and switched on again at the end. In between, requests take the general paths and are not
    // matched with a half-changed setting.
    AllocatorStack::SetSmallRoute(nullptr, 0);
    m_pSmallSlots.store(nullptr, std::memory_order_release);  // Free stops asking the old one first
    IAllocPool* old = m_pSmallHeap.exchange(heap, std::memory_order_acq_rel);
    m_uSmallThreshold.store(threshold, std::memory_order_relaxed);
    // Only a slot pool's region is one range of its own blocks alone.
    const bool isSlots = heap && heap->GetTypeTag() == FourCC("SLOT");
    // A slot pool of size 0 still serves as the small heap, but through the virtual Alloc and the
    // range lookup rather than the cached paths.
    CSlotPool* slots = isSlots && heap->GetSize() != 0 ? static_cast<CSlotPool*>(heap) : nullptr;
    // Every thread's small requests land here: each gets a cache of its own.
    if (isSlots) static_cast<CSlotPool*>(heap)->EnableThreadCaches();
    m_pSmallSlots.store(slots, std::memory_order_release);
    // Operator new's 16-aligned requests take the pool's cached path
    // straight away, as Alloc and Free would route them.
    AllocatorStack::SetSmallRoute(m_bOnStack ? slots : nullptr, threshold);
    return old;
}

IAllocPool* HeapManager::SetHiHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    IAllocPool* old = m_pHiHeap;
    m_pHiHeap = heap;
    return old;
}

IAllocPool* HeapManager::SetDefaultGpuHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    IAllocPool* old = m_pDefaultGpuHeap;
    m_pDefaultGpuHeap = heap;
    return old;
}

// The caller holds m_lock. Records below count may be inactive, because count does not shrink when
// a thread leaves its record.
SThreadHeapStack* HeapManager::FindRecord(SStackTable& t, ThreadId id) {
    const u32 n = t.count.load(std::memory_order_relaxed);
    for (u32 i = 0; i < n; ++i)
        if (t.records[i].active && t.records[i].thread == id) return &t.records[i];
    return nullptr;
}

SThreadHeapStack* HeapManager::Push(SStackTable& t, IAllocPool* heap) {
    const ThreadId id = Thread::GetCurrentId();
    SThreadHeapStack* r = FindRecord(t, id);
    if (!r) {
        for (u32 i = 0; i < kMaxThreads; ++i) {
            if (t.records[i].active) continue;
            r = &t.records[i];
            r->active = 1;
            r->thread = id;
            r->top = -1;
            r->overflow = 0;
            // count is a high-water mark: reusing a record in the middle leaves it alone, and
            // taking a new one at the end raises it.
            if (i >= t.count.load(std::memory_order_relaxed)) t.count.store(i + 1, std::memory_order_release);
            break;
        }
        if (!r) return nullptr;  // a 17th thread keeps the default heap
    }
    // Eight heaps fit, with top at 7. A ninth push only raises overflow, so the eighth heap stays
    // in use; the next pop lowers overflow again and the one after it removes the eighth heap.
    if (r->top + 1 >= SThreadHeapStack::kDepth) {
        ++r->overflow;
        return r;
    }
    r->heaps[++r->top] = heap;
    return r;
}

IAllocPool* HeapManager::Pop(SStackTable& t) {
    SThreadHeapStack* r = FindRecord(t, Thread::GetCurrentId());
    if (!r) return nullptr;
    if (r->overflow) {
        --r->overflow;
        return nullptr;
    }
    IAllocPool* h = r->top >= 0 ? r->heaps[r->top] : nullptr;
    // Popping the last heap gives the record up, and another thread's Push may claim it. A thread
    // holding heaps keeps the same record, which is what lets its cached pointer stay valid.
    if (r->top <= 0) {
        r->top = -1;
        r->active = 0;
    } else {
        --r->top;
    }
    return h;
}

void HeapManager::PushThreadHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    if (SThreadHeapStack* r = Push(m_threadStacks, heap)) ThreadCache() = SThreadCache{m_uSerial, r};
}

IAllocPool* HeapManager::PopThreadHeap() {
    CScopedLock guard(m_lock);
    IAllocPool* h = Pop(m_threadStacks);
    SThreadCache& c = ThreadCache();
    // The cache must be dropped with the record, or Alloc would read the stack of the next thread
    // to claim it. The serial is compared first, so a record pointer from an earlier manager is
    // not followed.
    if (c.serial == m_uSerial && c.record && !c.record->active) c = SThreadCache{};
    return h;
}

IAllocPool* HeapManager::Top(SStackTable& t) {
    SThreadHeapStack* r = FindRecord(t, Thread::GetCurrentId());
    return (r && r->top >= 0) ? r->heaps[r->top] : nullptr;
}

IAllocPool* HeapManager::GetThreadHeap() {
    CScopedLock guard(m_lock);
    IAllocPool* h = Top(m_threadStacks);
    return h ? h : m_pDefaultHeap;
}

// GPU heaps have a table of their own, so pushes here do not affect where Alloc goes. There is no
// thread cache either; each lookup takes the lock.
void HeapManager::PushThreadGpuHeap(IAllocPool* heap) {
    CScopedLock guard(m_lock);
    Push(m_gpuStacks, heap);
}

IAllocPool* HeapManager::PopThreadGpuHeap() {
    CScopedLock guard(m_lock);
    return Pop(m_gpuStacks);
}

IAllocPool* HeapManager::GetThreadGpuHeap() {
    CScopedLock guard(m_lock);
    if (IAllocPool* h = Top(m_gpuStacks)) return h;
    // A thread without a pushed GPU heap gets the first registered heap with this name, or null if
    // there is none.
    for (u32 i = 0; i < m_uHeapCount; ++i)
        if (std::strcmp(m_apHeaps[i]->GetName(), "GPUHEAP") == 0) return m_apHeaps[i];
    return nullptr;
}

// With a threshold of 32, a 32-byte request aligned to 16 goes to the slot pool, the same size
// aligned to 8 to the small heap's general Alloc, and 33 bytes to the thread's heap. A small heap
// that fails falls through to the thread's heap. A high heap that fails does not: its null is
// returned.
void* HeapManager::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    IAllocPool* heap = nullptr;
    CSlotPool* slots = nullptr;
    IAllocPool* small = nullptr;
    const u32 threshold = m_uSmallThreshold.load(std::memory_order_relaxed);
    if ((flags & ALLOC_HIGH) && m_pHiHeap) {
        heap = m_pHiHeap;
    } else if (size <= threshold && alignment > 8 && alignment <= kSmallAlignment &&
               (slots = m_pSmallSlots.load(std::memory_order_acquire))) {
        // Operator new's requests: the slot pool's cached path, inline.
        if (void* p = slots->AllocCached(size)) return p;
        if (void* p = slots->Alloc(size, alignment, flags, site, siteText)) return p;
    } else if (size <= threshold && alignment <= kSmallAlignment &&
               (small = m_pSmallHeap.load(std::memory_order_acquire))) {
        // Operator new asks for 16: the small heap's 16-byte classes serve it.
        if (void* p = small->Alloc(size, alignment, flags, site, siteText)) return p;
    }
    if (!heap) {
        // The thread's own record, read without the lock: nobody else
        // changes it while it is active. No record: the default heap.
        const SThreadCache& c = ThreadCache();
        const SThreadHeapStack* r = c.serial == m_uSerial ? c.record : nullptr;
        // A null heap on top of the stack counts as none, so the default heap serves the request,
        // as in GetThreadHeap.
        heap = r && r->top >= 0 ? r->heaps[r->top] : nullptr;
        if (!heap) heap = m_pDefaultHeap;
    }
    if (!heap) return nullptr;
    return heap->Alloc(size, alignment, flags, site, siteText);
}

void HeapManager::Free(void* p, u32 flags, u32 site, const char* siteText) {
    if (!p) return;
    CSlotPool* slots = m_pSmallSlots.load(std::memory_order_acquire);
    // The qualified call skips virtual dispatch on this frequent path. FreeCached may decline a
    // block, and the pool's full Free then takes it.
    if (slots && slots->CSlotPool::Owns(p)) [[likely]] {
        if (!slots->FreeCached(p)) slots->Free(p, flags, site, siteText);
        return;
    }
    const i32 slot = ThreadSlot();
    const SRangeLookup* l = BeginLookupRead(slot);
    IAllocPool* heap = l ? ResolveFree(*l, p) : nullptr;
    // The read ends before the heap's own Free runs, so a rebuild waits for the lookup but not for
    // the heap's work.
    EndLookupRead(slot, l);
    // No heap of ours: the system pool frees a foreign block as it is.
    (heap ? heap : Mem::DefaultHeap())->Free(p, flags, site, siteText);
}

// The first range in table order that holds the address: the first bounded
// one comes from the lookup, and only the owns-test ranges before it are
// asked.
IAllocPool* HeapManager::ResolveFree(const SRangeLookup& l, const void* p) {
    const uptr a = uptr(p);
    u32 bounded = SRangeLookup::kNoRange;
    const uptr* end = l.bounds + l.boundCount;
    // upper_bound gives the first bound above the address, so the interval starts one before it.
    // With bounds 0, 100, 200, 400, address 150 yields 200 at index 2, hence first[1]. Below the
    // first bound or from the last one upwards there is no interval.
    const uptr* it = std::upper_bound(l.bounds, end, a);
    if (it != l.bounds && it != end) bounded = l.first[(it - l.bounds) - 1];
    // If no bounded range was found, bounded is 0xFF, above every table index, so all owns tests
    // are asked.
    for (u32 k = 0; k < l.ownsCount && l.owns[k] < bounded; ++k) {
        IAllocPool* heap = l.heaps[l.owns[k]];
        if (heap && heap->Owns(p)) return heap;
    }
    return bounded != SRangeLookup::kNoRange ? l.heaps[bounded] : nullptr;
}

// The type tag decides the static_cast, so a heap class must return one of these tags only if it
// really is the class cast to here.
size_t HeapManager::BlockSizeOf(IAllocPool* owner, void* p) {
    const u32 tag = owner->GetTypeTag();
    if (tag == FourCC("HEAP")) return static_cast<CHeap*>(owner)->GetBlockSize(p);
    if (tag == FourCC("SLOT")) return static_cast<CSlotPool*>(owner)->GetSlotSize(p);
    if (tag == FourCC("STSP")) return static_cast<CStaticSlotHeap*>(owner)->GetBlockSize(p);
    if (tag == FourCC("SIHP")) return static_cast<CSimpleHeap*>(owner)->GetBlockSize(p);
    if (tag == FourCC("PFMP")) return static_cast<CPerFrameHeap*>(owner)->GetBlockSize(p);
    // System pool (and its redirects): blocks of the C library.
    if (tag == FourCC("SYSP")) return static_cast<CSystemPool*>(Mem::DefaultHeap())->GetBlockSize(p);
    return 0;
}

void* HeapManager::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    if (!p) return Alloc(size, alignment, flags, site, siteText);
    IAllocPool* owner = nullptr;
    {
        CScopedLock guard(m_lock);
        if (m_uHeapCount == 0) return nullptr;
        for (u32 i = 0; i < m_uHeapCount; ++i) {
            IAllocPool* h = m_apHeaps[i];
            // The system pool last: a heap's region is one of its blocks, so
            // the region's first byte would look like the system pool's.
            if (h == Mem::DefaultHeap()) continue;
            // Heaps may be nested, and then the outer one owns the address as well. The smallest
            // wins: for a 1 MB heap inside a 16 MB one, the block belongs to the 1 MB heap.
            if (h->Owns(p) && (!owner || h->GetSize() < owner->GetSize())) owner = h;
        }
    }
    if (!owner) owner = CSlotPool::RetiredOwner(p);
    if (!owner) owner = Mem::DefaultHeap();  // blocks of no heap are the system pool's
    const u32 tag = owner->GetTypeTag();
    if (tag == FourCC("HEAP")) return owner->Realloc(p, size, alignment, flags, site, siteText);
    const size_t old = BlockSizeOf(owner, p);
    // A slot's size is fixed, so a request that still fits keeps its block: growing from 20 to 30
    // bytes in a 32-byte slot returns the same pointer.
    if (tag == FourCC("SLOT") && size <= old) return p;
    if (old == 0) return nullptr;  // a kind that cannot tell: keep the block
    // The new block is routed like any other request and may come from a different heap than the
    // old one. If this fails, null is returned and the old block remains valid with its contents.
    void* n = Alloc(size, alignment, flags, site, siteText);
    if (!n) return nullptr;
    // Copies no more than both blocks hold: 24 bytes when growing from 24 to 100, and 40 when
    // shrinking from 64 to 40.
    std::memcpy(n, p, std::min(old, size));
    Free(p, 0, site, siteText);
    return n;
}
