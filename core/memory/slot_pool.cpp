/*
 * Hands out small fixed-size slots from one region taken from a parent heap, with each page given
 * over to a single slot size while in use. The locked path rounds a request up to a class, takes
 * the first free slot of that class's first listed page, and sets up a page when the class has
 * none. With thread caches enabled, suitable requests and frees go through per-thread lists that
 * exchange batches with the pages. Cached slots count as used in the page and pool totals, so the
 * statistics subtract them again. Functions ending in Locked expect the caller to hold m_lock. A
 * small static table keeps retired pools reachable so their blocks can still be freed.
 */
#include "core/memory/slot_pool.h"


#include "core/memory/heap_util.h"
#include "core/memory/mem.h"
#include "core/platformhooks/stdio_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using HeapUtil::Load32;
using HeapUtil::Store32;

// Splits the count by 1024 at each step: 1049700 gives 1MB, then 1025 % 1024 = 1KB, then 100
// bytes. The largest u32 is 4095MB and a remainder, so the int casts cannot overflow.
std::string FormatByteSize(u32 n) {
    char buf[256];
    if (n >= 1048576u)
        std::snprintf(buf, sizeof buf, "%dMB %dKB %d bytes", int(n / 1048576u), int((n / 1024u) % 1024u), int(n % 1024u));
    else if (n >= 1024u)
        std::snprintf(buf, sizeof buf, "%dKB %d bytes", int(n / 1024u), int(n % 1024u));
    else
        std::snprintf(buf, sizeof buf, "%d bytes", int(n));
    return buf;
}

std::atomic<CSlotPool*> CSlotPool::s_retired[kMaxRetired];
std::atomic<u32> CSlotPool::s_retiredCount{0};

// Claims the first empty table entry. When every entry is taken it returns false and the table
// does not hold the pool, so the caller still has to deal with it.
bool CSlotPool::Retire(CSlotPool* pool) {
    for (auto& r : s_retired) {
        // Reset on every pass, because a failed exchange writes the entry's current value into it
        // and the next comparison must be against null.
        CSlotPool* expected = nullptr;
        if (r.compare_exchange_strong(expected, pool, std::memory_order_acq_rel)) {
            s_retiredCount.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
    }
    return false;
}

CSlotPool* CSlotPool::RetiredOwner(const void* p) {
    if (!HasRetired()) return nullptr;
    for (auto& r : s_retired)
        if (CSlotPool* pool = r.load(std::memory_order_acquire); pool && pool->Owns(p)) return pool;
    return nullptr;
}

// Matches on the sizes originally asked for, since the constructor may reduce them: a page size of
// 1000 is stored as 992 and would not compare equal. The pool comes back with its live blocks,
// counters and caches as they were; only the name changes.
CSlotPool* CSlotPool::TakeRetired(size_t totalSize, size_t pageSize, const char* name) {
    for (auto& r : s_retired) {
        CSlotPool* pool = r.load(std::memory_order_acquire);
        if (!pool || pool->m_requestedSize != totalSize || pool->m_requestedPage != pageSize) continue;
        // The exchange decides which thread gets the pool. Losing it means the entry has changed
        // since it was read, so the search moves on to the next one.
        if (!r.compare_exchange_strong(pool, nullptr, std::memory_order_acq_rel)) continue;
        s_retiredCount.fetch_sub(1, std::memory_order_acq_rel);
        std::snprintf(pool->m_name, kNameCapacity, "%s", name ? name : "");
        return pool;
    }
    return nullptr;
}

CSlotPool::CSlotPool(IAllocPool* parent, size_t totalSize, const char* name, size_t pageSize)
    : m_requestedSize(totalSize), m_requestedPage(pageSize) {
    std::snprintf(m_name, kNameCapacity, "%s", name ? name : "");
    std::fill(std::begin(m_classes), std::end(m_classes), kNone);
    std::fill(std::begin(m_emptyPage), std::end(m_emptyPage), kNone);
    if (!parent) parent = Mem::DefaultHeap();
    m_parent = parent;
    // With pages of at most 262144 bytes, the smallest class handed out, 4, gives (262144 - 16) /
    // 4 = 65532 slots, which still fits the u16 counts.
    m_pageSize = std::min<size_t>(pageSize & ~size_t(15), 256 * 1024);
    m_pageDiv.Set(u32(m_pageSize));
    for (u32 c = 2; c <= kMaxClass; ++c) {
        m_classDiv[c].Set(c);
        // A page no larger than its trailer leaves all counts at 0, and the allocation paths turn
        // that into null.
        if (m_pageSize > kTrailerSize) m_slotsPerPage[c] = u16((m_pageSize - kTrailerSize) / c);
    }
    // Positions in the region are kept as u32 offsets. This cap keeps every real offset below
    // kNone, which marks the end of a list.
    totalSize = std::min<size_t>(totalSize, 0xFFFFFFF0u);
    if (totalSize == 0) return;
    // 16-aligned, so that 16-aligned classes give 16-aligned slots.
    void* region = parent->Alloc(totalSize, 16, 0, 0, "");
    // Without a region the base and page count stay 0: IsValid is false, thread caches cannot be
    // enabled, and allocations return null because there is no page to take.
    if (!region) return;
    m_base = uptr(region);
    m_totalSize = totalSize;
    m_pageCount = m_pageSize > kTrailerSize ? totalSize / m_pageSize : 0;
    // Asks for at least one byte, since calloc may return null for zero and that would look like a
    // failure here. The zero fill means no page has a cacheable class yet.
    m_pageClass = static_cast<u8*>(std::calloc(m_pageCount ? m_pageCount : 1, 1));
    if (!m_pageClass) {
        // Clearing the base after giving the region back keeps the destructor from freeing it a
        // second time.
        parent->Free(region, 0, 0, "");
        m_base = 0;
        m_totalSize = 0;
        m_pageCount = 0;
        return;
    }
    // Pages are set up when first taken: building the pool touches none.
    m_freshPage = 0;
    // Pages not yet set up count as free, as do given-back pages and those a class keeps empty.
    m_freePages = m_pageCount;
}

// Cached slots lie inside the region, so they go with it and need no flush. The parent must still
// be alive here, because the region is returned to it.
CSlotPool::~CSlotPool() {
    RetireRecords();  // no thread's exit reaches this pool any more
    if (m_base) m_parent->Free(reinterpret_cast<void*>(m_base), 0, 0, "");
    std::free(m_pageClass);
    if (SThreadCache* c = m_pCaches.load(std::memory_order_acquire)) {
        for (u32 i = 0; i < kSlots; ++i) c[i].~SThreadCache();
        std::free(c);
    }
}

// Builds the whole array before publishing it with one exchange, so a thread that loads the
// pointer sees initialised caches. If two threads race, the loser destroys its own array. On
// failure to allocate, the pool simply goes on without caches.
void CSlotPool::EnableThreadCaches() {
    if (m_pCaches.load(std::memory_order_acquire) || !m_base) return;
    // Outside every heap, like the general heap's index.
    void* mem = std::aligned_alloc(64, sizeof(SThreadCache) * kSlots);
    if (!mem) return;
    auto* c = static_cast<SThreadCache*>(mem);
    for (u32 i = 0; i < kSlots; ++i) {
        new (&c[i]) SThreadCache();
        for (u32 k = 0; k < kCachedClasses; ++k) {
            c[i].head[k] = nullptr;
            c[i].count[k].store(0, std::memory_order_relaxed);
        }
        c[i].allocations.store(0, std::memory_order_relaxed);
    }
    SThreadCache* expected = nullptr;
    if (!m_pCaches.compare_exchange_strong(expected, c, std::memory_order_acq_rel)) {
        for (u32 i = 0; i < kSlots; ++i) c[i].~SThreadCache();
        std::free(c);
    }
}

// Sums what the threads hold back from the pool's totals. Index k stands for class (k + 1) * 16,
// so 5 slots at k = 2 add 5 * 48 = 240 bytes. Callers hold the lock, which keeps refills and
// flushes from moving slots meanwhile, but cached requests and frees can still change the counts.
CSlotPool::SCacheFold CSlotPool::FoldCaches() const {
    SCacheFold f;
    const SThreadCache* caches = m_pCaches.load(std::memory_order_acquire);
    if (!caches) return f;
    const u32 n = SlotsInUse();
    for (u32 i = 0; i < n; ++i) {
        const SThreadCache& c = caches[i];
        for (u32 k = 0; k < kCachedClasses; ++k) {
            const u32 m = c.count[k].load(std::memory_order_relaxed);
            f.slots += m;
            f.bytes += size_t(m) * (k + 1) * 16;
        }
        f.allocations += c.allocations.load(std::memory_order_relaxed);
    }
    return f;
}

size_t CSlotPool::GetUsedBytes() const {
    CHeapLockGuard guard(m_lock);
    return m_bytesInUse - FoldCaches().bytes;
}
size_t CSlotPool::GetUsedBytesWithOverhead() const {
    CHeapLockGuard guard(m_lock);
    return m_bytesWithOverhead - FoldCaches().bytes;
}
// A request served from a cache does not update m_peakBytes, so the current figure is compared as
// well.
size_t CSlotPool::GetPeakUsedBytes() const {
    CHeapLockGuard guard(m_lock);
    return std::max(m_peakBytes, m_bytesInUse - FoldCaches().bytes);
}
size_t CSlotPool::GetPeakUsedBytesWithOverhead() const {
    CHeapLockGuard guard(m_lock);
    return m_peakPageBytes;
}
size_t CSlotPool::GetLiveAllocations() const {
    CHeapLockGuard guard(m_lock);
    return m_liveSlots - FoldCaches().slots;
}
size_t CSlotPool::GetFreeBlocks() const {
    CHeapLockGuard guard(m_lock);
    return m_freePages;
}
// Each successful request is counted in one place: the pool's counter on the locked path, or the
// thread's own counter when its cache or a refill served it.
size_t CSlotPool::GetTotalAllocations() const {
    CHeapLockGuard guard(m_lock);
    return m_totalAllocations + size_t(FoldCaches().allocations);
}

inline void CSlotPool::UpdateOverhead() {
    const size_t pagesInUse = m_pageCount - m_freePages;
    m_bytesWithOverhead = m_bytesInUse + kTrailerSize * pagesInUse;
    m_peakBytes = std::max(m_peakBytes, m_bytesInUse);
    m_peakPageBytes = std::max(m_peakPageBytes, m_pageSize * pagesInUse);
}

// The overhead figure stored here still includes cached bytes; GetUsedBytesWithOverhead and
// DumpToFile subtract them when they read it.
void CSlotPool::NotePeakLocked(size_t extra) {
    // Cached slots are free to their threads: only what is handed out counts.
    const size_t pagesInUse = m_pageCount - m_freePages;
    m_bytesWithOverhead = m_bytesInUse + kTrailerSize * pagesInUse;
    m_peakBytes = std::max(m_peakBytes, m_bytesInUse - FoldCaches().bytes + extra);
    m_peakPageBytes = std::max(m_peakPageBytes, m_pageSize * pagesInUse);
}

// The class list is a ring of trailer offsets, so a page that is its own next is the last one, and
// removing it empties the class. The page must be in the list. m_emptyPage is left alone, so a
// caller removing a kept page clears that entry itself.
void CSlotPool::RemoveFromClass(u32 cls, u32 off) {
    SSlotPageTrailer* t = TrailerAt(off);
    if (t->next == off) {
        m_classes[cls] = kNone;
    } else {
        TrailerAt(t->prev)->next = t->next;
        TrailerAt(t->next)->prev = t->prev;
        if (m_classes[cls] == off) m_classes[cls] = t->next;
    }
    t->prev = t->next = kNone;
}

// Returns the trailer offset of a page set up for cls, or kNone when no page is left. Call it only
// when the class list is empty: the new page becomes a ring of one and replaces the head.
u32 CSlotPool::TakePageLocked(u32 cls) {
    u32 off = kNone;
    if (m_freePageHead != kNone) {
        off = m_freePageHead;
        m_freePageHead = TrailerAt(off)->next;
    } else if (m_freshPage < m_pageCount) {
        off = TrailerOff(m_freshPage++);
    } else {
        // Last resort: another class's kept empty page.
        for (u32 c = 2; c <= kMaxClass && off == kNone; ++c) {
            if (m_emptyPage[c] == kNone) continue;
            off = m_emptyPage[c];
            m_emptyPage[c] = kNone;
            // A kept empty page is still linked in its old class, so it must leave that ring
            // before its links and slot size are rewritten.
            RemoveFromClass(c, off);
        }
        if (off == kNone) return kNone;
    }
    // Right for all three sources, since each of them was counted in m_freePages.
    --m_freePages;
    SSlotPageTrailer* t = TrailerAt(off);
    // For 4096-byte pages, page 1 has its trailer at 8176, and 8176 + 16 - 4096 gives its start,
    // 4096.
    const u32 pageStart = u32(off + kTrailerSize - m_pageSize);
    const u32 slots = m_slotsPerPage[cls];
    t->prev = t->next = off;
    t->slotSize = u16(cls);
    t->freeSlots = u16(slots);
    t->firstFree = pageStart;
    // Class 48 is stored as 3 and class 20 as 0. Zero makes FreeCached decline, so such slots are
    // freed under the lock.
    m_pageClass[pageStart / m_pageSize] = u8(cls % 16 == 0 ? cls / 16 : 0);
    uptr at = m_base + pageStart;
    // Threads the free list through the slots: the first 4 bytes of each hold the offset of the
    // next. With class 48 and a page at 4096, the slot at 4096 stores 4144, and the last slot
    // stores kNone.
    for (u32 k = 0; k + 1 < slots; ++k, at += cls) Store32(at, u32(at - m_base + cls));
    Store32(at, kNone);
    m_classes[cls] = off;
    return off;
}

[[gnu::always_inline]] inline void* CSlotPool::AllocLocked(size_t size, size_t alignment) {
    if (m_locked.GetLocked()) {
        ++m_lockedRequests;
        ++m_failedRequests;
    }
    alignment = HeapUtil::NormaliseAlignment(alignment, 4);
    // Rounds up to a multiple of the alignment: 20 bytes at alignment 16 become (20 + 15) & ~15 =
    // 32, and that value is itself the class.
    size_t c = (size + alignment - 1) & ~(alignment - 1);
    if (((c & 0xFFFF) & ~size_t(3)) < 4) c = 4;
    if (c > kMaxClass || m_slotsPerPage[c] == 0) return nullptr;
    const u32 cls = u32(c);
    if (m_classes[cls] == kNone && TakePageLocked(cls) == kNone) return nullptr;
    // Pages in a class list have at least one free slot, so the head page can serve the request
    // without a search.
    const u32 off = m_classes[cls];
    SSlotPageTrailer* t = TrailerAt(off);
    if (off == m_emptyPage[cls]) {
        m_emptyPage[cls] = kNone;  // in use again
        --m_freePages;
    }
    const u32 slot = t->firstFree;
    t->firstFree = Load32(m_base + slot);
    // A full page leaves the list to keep that rule; FreeLocked links it again when one of its
    // slots comes back.
    if (--t->freeSlots == 0) {
        t->firstFree = kNone;
        RemoveFromClass(cls, off);
    }
    ++m_totalAllocations;
    ++m_liveSlots;
    m_bytesInUse += c;
    // Slots in the threads' caches are in the byte count but free: with
    // caches the peak is taken without them (the locked path is rare then).
    if (m_pCaches.load(std::memory_order_relaxed)) [[unlikely]]
        NotePeakLocked(0);
    else
        UpdateOverhead();
    return reinterpret_cast<void*>(m_base + slot);
}

// Expects the thread's list for k to be empty, because the list is overwritten. A null return
// makes Alloc try the locked path.
void* CSlotPool::RefillAndTake(SThreadCache& cache, u32 k) {
    const u32 cls = (k + 1) * 16;
    CHeapLockGuard guard(m_lock);
    if (m_locked.GetLocked()) ++m_lockedRequests;
    if (m_slotsPerPage[cls] == 0) return nullptr;
    if (m_classes[cls] == kNone && TakePageLocked(cls) == kNone) {
        ++m_failedRequests;
        return nullptr;
    }
    // From the class's first page only: a refill never opens a page that a
    // single request would not have opened.
    const u32 off = m_classes[cls];
    SSlotPageTrailer* t = TrailerAt(off);
    if (off == m_emptyPage[cls]) {
        m_emptyPage[cls] = kNone;
        --m_freePages;
    }
    // A page with only 5 free slots gives 5: one is handed out and 4 are cached.
    const u32 n = std::min<u32>(kCacheBatch, t->freeSlots);
    void* list = nullptr;
    // Changes the link format as slots move: pages link by 32-bit offset, caches by full pointer.
    // The offset must be read before the pointer overwrites it.
    for (u32 i = 0; i < n; ++i) {
        const uptr slot = m_base + t->firstFree;
        t->firstFree = Load32(slot);
        *reinterpret_cast<void**>(slot) = list;
        list = reinterpret_cast<void*>(slot);
    }
    t->freeSlots = u16(t->freeSlots - n);
    if (t->freeSlots == 0) {
        t->firstFree = kNone;
        RemoveFromClass(cls, off);
    }
    // The whole batch counts as used. For 32 slots of class 32 that is 1024 bytes; the fold takes
    // off the 31 cached ones, 992, leaving the 32 handed out.
    m_liveSlots += n;
    m_bytesInUse += size_t(n) * cls;
    // The last slot taken is the one handed out; the rest are cached.
    void* p = list;
    cache.head[k] = *reinterpret_cast<void**>(p);
    cache.count[k].store(n - 1, std::memory_order_relaxed);
    // A separate load and store is enough, since no other thread writes this counter.
    cache.allocations.store(cache.allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    NotePeakLocked(0);
    return p;
}

// Returns up to n slots, the most recently cached first, stopping early when the list runs out;
// ~0u therefore empties it.
void CSlotPool::FlushLocked(SThreadCache& cache, u32 k, u32 n) {
    u32 count = cache.count[k].load(std::memory_order_relaxed);
    for (; n > 0 && cache.head[k]; --n, --count) {
        void* p = cache.head[k];
        // The next pointer has to be read before FreeLocked, which writes a page link over the
        // start of the slot.
        cache.head[k] = *static_cast<void**>(p);
        FreeLocked(p);
    }
    cache.count[k].store(count, std::memory_order_relaxed);
}

// Gives back everything the ending thread had cached, so those slots can be used by others and
// their pages can become empty again.
void CSlotPool::OnThreadExit(u32 slot) {
    SThreadCache* caches = m_pCaches.load(std::memory_order_acquire);
    if (!caches) return;
    CHeapLockGuard guard(m_lock);
    for (u32 k = 0; k < kCachedClasses; ++k) FlushLocked(caches[slot], k, ~0u);
}

void* CSlotPool::Alloc(size_t size, size_t alignment, u32, u32, const char*) {
    // 16-aligned requests (operator new's) only: their class is the size
    // rounded to 16 either way.
    if (alignment > 8 && alignment <= 16)
        if (void* p = AllocCached(size)) return p;
    CHeapLockGuard guard(m_lock);
    return AllocLocked(size, alignment);
}

// FreeCached calls this once a list passes kCacheLimit: the 65th slot triggers it and 33 stay,
// which leaves room for further frees before the next flush.
void CSlotPool::FlushSome(SThreadCache& cache, u32 k) {
    CHeapLockGuard guard(m_lock);
    FlushLocked(cache, k, kCacheBatch);
}

// Pushes the slot on the front of its page's free list, so it is the next one taken from that
// page. Addresses that fail the checks are ignored without any report.
[[gnu::always_inline]] inline void CSlotPool::FreeLocked(void* p) {
    const uptr a = uptr(p);
    if (!CSlotPool::Owns(p) || m_pageSize <= kTrailerSize) return;
    const u32 page = m_pageDiv.Div(u32(a - m_base));
    if (page >= m_freshPage) return;  // never set up: nothing of ours
    const u32 off = TrailerOff(page);
    SSlotPageTrailer* t = TrailerAt(off);
    const u32 c = t->slotSize;
    if (c < 2 || c > kMaxClass) return;  // a free page
    const u32 inPage = u32(a - m_base - size_t(page) * m_pageSize);
    const u32 slots = m_slotsPerPage[c];
    // In a page of class 48, an address 100 bytes in gives index 2, and 2 * 48 = 96 differs from
    // 100, so it is not a slot start.
    const u32 index = m_classDiv[c].Div(inPage);
    // Addresses that are not slot starts are not ours to free.
    if (index * c != inPage || index >= slots || t->freeSlots >= slots) return;
    Store32(a, t->firstFree);
    t->firstFree = u32(a - m_base);
    // The page was full and thus unlisted. It goes in just before the head, at the end of the
    // ring, so allocation carries on from the current head page.
    if (t->freeSlots == 0) {
        u32& head = m_classes[c];
        if (head == kNone) {
            t->prev = t->next = off;
            head = off;
        } else {
            SSlotPageTrailer* h = TrailerAt(head);
            t->next = head;
            t->prev = h->prev;
            // The old last page must be linked before h->prev is overwritten, as that is the only
            // way to reach it here.
            TrailerAt(h->prev)->next = off;
            h->prev = off;
        }
    }
    if (++t->freeSlots == slots) {
        ++m_freePages;
        if (m_emptyPage[c] == kNone) {
            // Kept for the class: a lone alloc and free does not give the
            // page back and set it up again.
            m_emptyPage[c] = off;
        } else {
            // The class already keeps one empty page, so this one goes to the shared free list.
            // Slot size 0 marks it as having no class, which makes later frees into it stop at the
            // class check.
            RemoveFromClass(c, off);
            m_pageClass[page] = 0;
            t->slotSize = 0;
            t->freeSlots = 0;
            t->firstFree = kNone;
            t->next = m_freePageHead;
            m_freePageHead = off;
        }
    }
    --m_liveSlots;
    m_bytesInUse -= c;
    // Nothing here can raise a peak.
    m_bytesWithOverhead = m_bytesInUse + kTrailerSize * (m_pageCount - m_freePages);
}

void CSlotPool::Free(void* p, u32, u32, const char*) {
    if (!p || FreeCached(p)) return;
    CHeapLockGuard guard(m_lock);
    FreeLocked(p);
}

// Pages from m_freshPage on have no written trailer, so they must not be read. A page kept empty
// by its class still reports that class's size.
u32 CSlotPool::SlotSizeLocked(const void* p) const {
    if (!Owns(p) || m_pageSize <= kTrailerSize) return 0;
    const u32 page = m_pageDiv.Div(u32(uptr(p) - m_base));
    if (page >= m_pageCount || page >= m_freshPage) return 0;
    return Trailer(page)->slotSize;
}

u32 CSlotPool::GetSlotSize(const void* p) const {
    CHeapLockGuard guard(m_lock);
    return SlotSizeLocked(p);
}

// Moves to a new slot even when the old one would do. The requested size is not recorded, so the
// smaller of the two slot sizes is copied: going from class 16 to class 100 copies 16 bytes. If no
// slot can be had, null is returned and the old block stays valid.
void* CSlotPool::Realloc(void* p, size_t size, size_t alignment, u32, u32, const char*) {
    CHeapLockGuard guard(m_lock);
    if (!p) return AllocLocked(size, alignment);
    const u32 old = SlotSizeLocked(p);
    if (old == 0) return nullptr;
    void* n = AllocLocked(size, alignment);
    if (!n) return nullptr;
    const u32 c = SlotSizeLocked(n);
    std::memcpy(n, p, std::min(old, c));
    FreeLocked(p);
    return n;
}

void CSlotPool::ReportStatistics() {
    CHeapLockGuard guard(m_lock);
    // The figures are formatted for a report sink this platform lacks.
    (void)FormatByteSize(u32(m_totalSize));
    (void)FormatByteSize(u32(m_bytesInUse));
}

// Holds the lock through all the writing so that the page rows agree with one another; threads
// needing the locked path wait meanwhile. Paths are cut to 259 characters, and nothing is written
// if the file cannot be opened.
void CSlotPool::DumpToFile(const char* path) {
    CHeapLockGuard guard(m_lock);
    char fixed[260];
    std::snprintf(fixed, sizeof fixed, "%s", path ? path : "");
    for (char* c = fixed; *c; ++c)
        if (*c == '\\') *c = '/';
    CStdioFile file;
    if (!file.Open(fixed, 1)) return;
    char line[512];
    auto put = [&](int n) {
        if (n < 0) return;
        // snprintf returns the length the full text would have had, so it is capped at what the
        // buffer really holds.
        size_t len = std::min<size_t>(size_t(n), sizeof line - 1);
        file.Write(line, len);
    };
    auto fmt = [](size_t v) { return FormatByteSize(u32(v)); };
    const int total = int(m_totalSize);
    // Cached slots are free to their threads.
    const SCacheFold cached = FoldCaches();
    const size_t allocations = m_totalAllocations + size_t(cached.allocations);
    const size_t live = m_liveSlots - cached.slots;
    const size_t bytes = m_bytesInUse - cached.bytes;
    const size_t withOverhead = m_bytesWithOverhead - cached.bytes;
    const size_t peak = std::max(m_peakBytes, bytes);
    put(std::snprintf(line, sizeof line, "\n"));
    put(std::snprintf(line, sizeof line, "Heap %s capacity:,,,,,,%s (%d bytes in total)\n", GetName(),
                      fmt(m_totalSize).c_str(), total));
    put(std::snprintf(line, sizeof line, "Total number of successful allocations made:,,,,,,%d\n", int(allocations)));
    put(std::snprintf(line, sizeof line, "Number of failed allocation requests made:,,,,,,%d\n", int(m_failedRequests)));
    put(std::snprintf(line, sizeof line, "Number of locked allocation requests made:,,,,,,%d\n", int(m_lockedRequests)));
    put(std::snprintf(line, sizeof line, "Current live allocations:,,,,,,%d\n", int(live)));
    put(std::snprintf(line, sizeof line, "Current number of free chunks:,,,,,,%d of %dKb (%d Kb)\n", int(m_freePages),
                      int(m_pageSize / 1024), int(m_pageSize * m_freePages / 1024)));
    put(std::snprintf(line, sizeof line, "Current memory allocation:,,,,,,%s (%d bytes in total)\n",
                      fmt(bytes).c_str(), int(bytes)));
    put(std::snprintf(line, sizeof line,
                      "Current memory allocation (including internal overhead):,,,,,,%s (%d bytes in total)\n",
                      fmt(withOverhead).c_str(), int(withOverhead)));
    put(std::snprintf(line, sizeof line, "Peak memory allocation:,,,,,,%s (%d bytes in total)\n",
                      fmt(peak).c_str(), int(peak)));
    put(std::snprintf(line, sizeof line, "Peak chunks used (including all overhead):,,,,,,%s (%d bytes in total)\n\n",
                      fmt(m_peakPageBytes).c_str(), int(m_peakPageBytes)));
    put(std::snprintf(line, sizeof line,
                      "Chunk Index, Slot Size, Used Slots, Total Slots, Used Bytes, Free Bytes, Overhead\n"));
    for (u32 i = 0; i < m_pageCount; ++i) {
        const SSlotPageTrailer* t = Trailer(i);
        // The fresh-page test comes first because the trailer of such a page holds no meaningful
        // values yet.
        if (i >= m_freshPage || t->slotSize == 0) {
            const int u = int(u16((m_pageSize - kTrailerSize) & ~size_t(3)));
            put(std::snprintf(line, sizeof line, "%d,%d,0,1,0,%d,%d\n", int(i), u, u, int(m_pageSize) - u));
        } else {
            const int c = t->slotSize;
            const int tot = int((m_pageSize - kTrailerSize) / size_t(c));
            // Slots in thread caches count as used here, since a trailer knows nothing of them, so
            // the rows can add up to more than the live total above.
            const int used = tot - t->freeSlots;
            // The last column is the trailer plus the unusable tail: class 32 in a 4096-byte page
            // has 127 slots, and 4096 - 4064 leaves 32.
            put(std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d\n", int(i), c, used, tot, used * c,
                              int(t->freeSlots) * c, int(m_pageSize) - tot * c));
        }
    }
    file.Close();
}

