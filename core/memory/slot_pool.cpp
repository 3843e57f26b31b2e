#include "core/memory/slot_pool.h"


#include "core/memory/heap_util.h"
#include "core/memory/mem.h"
#include "core/platformhooks/stdio_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using HeapUtil::Load32;
using HeapUtil::Store32;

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

CSlotPool::CSlotPool(IAllocPool* parent, size_t totalSize, const char* name, size_t pageSize) : m_name(name) {
    std::fill(std::begin(m_classes), std::end(m_classes), kNone);
    if (!parent) parent = Mem::DefaultHeap();
    m_parent = parent;
    m_pageSize = std::min<size_t>(pageSize & ~size_t(15), 256 * 1024);
    m_pageDiv.Set(u32(m_pageSize));
    for (u32 c = 2; c <= kMaxClass; ++c) {
        m_classDiv[c].Set(c);
        if (m_pageSize > kTrailerSize) m_slotsPerPage[c] = u16((m_pageSize - kTrailerSize) / c);
    }
    totalSize = std::min<size_t>(totalSize, 0xFFFFFFF0u);
    if (totalSize == 0) return;
    // 16-aligned, so that 16-aligned classes give 16-aligned slots.
    void* region = parent->Alloc(totalSize, 16, 0, 0, "");
    if (!region) return;
    m_base = uptr(region);
    m_totalSize = totalSize;
    m_pageCount = m_pageSize > kTrailerSize ? totalSize / m_pageSize : 0;
    u32 prev = kNone;
    for (size_t i = m_pageCount; i-- > 0;) {
        SSlotPageTrailer* t = Trailer(u32(i));
        *t = SSlotPageTrailer{kNone, prev, kNone, 0, 0};
        prev = TrailerOff(u32(i));
    }
    m_freePageHead = prev;
    m_freePages = m_pageCount;
}

CSlotPool::~CSlotPool() {
    if (m_base) m_parent->Free(reinterpret_cast<void*>(m_base), 0, 0, "");
}

inline void CSlotPool::UpdateOverhead() {
    const size_t pagesInUse = m_pageCount - m_freePages;
    m_bytesWithOverhead = m_bytesInUse + kTrailerSize * pagesInUse;
    m_peakBytes = std::max(m_peakBytes, m_bytesInUse);
    m_peakPageBytes = std::max(m_peakPageBytes, m_pageSize * pagesInUse);
}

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

[[gnu::always_inline]] inline void* CSlotPool::AllocLocked(size_t size, size_t alignment) {
    if (m_locked.GetLocked()) {
        ++m_lockedRequests;
        ++m_failedRequests;
    }
    alignment = HeapUtil::NormaliseAlignment(alignment, 4);
    size_t c = (size + alignment - 1) & ~(alignment - 1);
    if (((c & 0xFFFF) & ~size_t(3)) < 4) c = 4;
    if (c > kMaxClass || m_slotsPerPage[c] == 0) return nullptr;
    const u32 cls = u32(c);
    if (m_classes[cls] == kNone) {
        if (m_freePageHead == kNone) return nullptr;
        const u32 off = m_freePageHead;
        SSlotPageTrailer* t = TrailerAt(off);
        m_freePageHead = t->next;
        --m_freePages;
        const u32 pageStart = u32(off + kTrailerSize - m_pageSize);
        const u32 slots = m_slotsPerPage[cls];
        t->prev = t->next = off;
        t->slotSize = u16(c);
        t->freeSlots = u16(slots);
        t->firstFree = pageStart;
        uptr at = m_base + pageStart;
        for (u32 k = 0; k + 1 < slots; ++k, at += c) Store32(at, u32(at - m_base + c));
        Store32(at, kNone);
        m_classes[cls] = off;
    }
    const u32 off = m_classes[cls];
    SSlotPageTrailer* t = TrailerAt(off);
    const u32 slot = t->firstFree;
    t->firstFree = Load32(m_base + slot);
    if (--t->freeSlots == 0) {
        t->firstFree = kNone;
        RemoveFromClass(cls, off);
    }
    ++m_totalAllocations;
    ++m_liveSlots;
    m_bytesInUse += c;
    UpdateOverhead();
    return reinterpret_cast<void*>(m_base + slot);
}

void* CSlotPool::Alloc(size_t size, size_t alignment, u32, u32, const char*) {
    CHeapLockGuard guard(m_lock);
    return AllocLocked(size, alignment);
}

[[gnu::always_inline]] inline void CSlotPool::FreeLocked(void* p) {
    const uptr a = uptr(p);
    if (!CSlotPool::Owns(p) || m_pageSize <= kTrailerSize) return;
    const u32 page = m_pageDiv.Div(u32(a - m_base));
    if (page >= m_pageCount) return;
    const u32 off = TrailerOff(page);
    SSlotPageTrailer* t = TrailerAt(off);
    const u32 c = t->slotSize;
    if (c < 2 || c > kMaxClass) return;  // a free page
    const u32 inPage = u32(a - m_base - size_t(page) * m_pageSize);
    const u32 slots = m_slotsPerPage[c];
    const u32 index = m_classDiv[c].Div(inPage);
    // Addresses that are not slot starts are not ours to free.
    if (index * c != inPage || index >= slots || t->freeSlots >= slots) return;
    Store32(a, t->firstFree);
    t->firstFree = u32(a - m_base);
    if (t->freeSlots == 0) {
        u32& head = m_classes[c];
        if (head == kNone) {
            t->prev = t->next = off;
            head = off;
        } else {
            SSlotPageTrailer* h = TrailerAt(head);
            t->next = head;
            t->prev = h->prev;
            TrailerAt(h->prev)->next = off;
            h->prev = off;
        }
    }
    if (++t->freeSlots == slots) {
        RemoveFromClass(c, off);
        t->slotSize = 0;
        t->freeSlots = 0;
        t->firstFree = kNone;
        t->next = m_freePageHead;
        m_freePageHead = off;
        ++m_freePages;
    }
    --m_liveSlots;
    m_bytesInUse -= c;
    // Nothing here can raise a peak.
    m_bytesWithOverhead = m_bytesInUse + kTrailerSize * (m_pageCount - m_freePages);
}

void CSlotPool::Free(void* p, u32, u32, const char*) {
    if (!p) return;
    CHeapLockGuard guard(m_lock);
    FreeLocked(p);
}

u32 CSlotPool::SlotSizeLocked(const void* p) const {
    if (!Owns(p) || m_pageSize <= kTrailerSize) return 0;
    const u32 page = m_pageDiv.Div(u32(uptr(p) - m_base));
    if (page >= m_pageCount) return 0;
    return Trailer(page)->slotSize;
}

u32 CSlotPool::GetSlotSize(const void* p) const {
    CHeapLockGuard guard(m_lock);
    return SlotSizeLocked(p);
}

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
        size_t len = std::min<size_t>(size_t(n), sizeof line - 1);
        file.Write(line, len);
    };
    auto fmt = [](size_t v) { return FormatByteSize(u32(v)); };
    const int total = int(m_totalSize);
    put(std::snprintf(line, sizeof line, "\n"));
    put(std::snprintf(line, sizeof line, "Heap %s capacity:,,,,,,%s (%d bytes in total)\n", GetName(),
                      fmt(m_totalSize).c_str(), total));
    put(std::snprintf(line, sizeof line, "Total number of successful allocations made:,,,,,,%d\n", int(m_totalAllocations)));
    put(std::snprintf(line, sizeof line, "Number of failed allocation requests made:,,,,,,%d\n", int(m_failedRequests)));
    put(std::snprintf(line, sizeof line, "Number of locked allocation requests made:,,,,,,%d\n", int(m_lockedRequests)));
    put(std::snprintf(line, sizeof line, "Current live allocations:,,,,,,%d\n", int(m_liveSlots)));
    put(std::snprintf(line, sizeof line, "Current number of free chunks:,,,,,,%d of %dKb (%d Kb)\n", int(m_freePages),
                      int(m_pageSize / 1024), int(m_pageSize * m_freePages / 1024)));
    put(std::snprintf(line, sizeof line, "Current memory allocation:,,,,,,%s (%d bytes in total)\n",
                      fmt(m_bytesInUse).c_str(), int(m_bytesInUse)));
    put(std::snprintf(line, sizeof line,
                      "Current memory allocation (including internal overhead):,,,,,,%s (%d bytes in total)\n",
                      fmt(m_bytesWithOverhead).c_str(), int(m_bytesWithOverhead)));
    put(std::snprintf(line, sizeof line, "Peak memory allocation:,,,,,,%s (%d bytes in total)\n",
                      fmt(m_peakBytes).c_str(), int(m_peakBytes)));
    put(std::snprintf(line, sizeof line, "Peak chunks used (including all overhead):,,,,,,%s (%d bytes in total)\n\n",
                      fmt(m_peakPageBytes).c_str(), int(m_peakPageBytes)));
    put(std::snprintf(line, sizeof line,
                      "Chunk Index, Slot Size, Used Slots, Total Slots, Used Bytes, Free Bytes, Overhead\n"));
    for (u32 i = 0; i < m_pageCount; ++i) {
        const SSlotPageTrailer* t = Trailer(i);
        if (t->slotSize == 0) {
            const int u = int(u16((m_pageSize - kTrailerSize) & ~size_t(3)));
            put(std::snprintf(line, sizeof line, "%d,%d,0,1,0,%d,%d\n", int(i), u, u, int(m_pageSize) - u));
        } else {
            const int c = t->slotSize;
            const int tot = int((m_pageSize - kTrailerSize) / size_t(c));
            const int used = tot - t->freeSlots;
            put(std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d\n", int(i), c, used, tot, used * c,
                              int(t->freeSlots) * c, int(m_pageSize) - tot * c));
        }
    }
    file.Close();
}

