/*
 * Manages one region from a parent heap with a best-fit search, keeping all bookkeeping outside
 * the region in two record pools, one for used blocks and one for free regions. Alloc carves a
 * block out of a free region and records what is left on either side; Free merges the block with
 * the free regions touching it, so no two free regions are ever adjacent. Records are linked by
 * 16-bit index rather than pointer, because growing a pool moves them. Searches are linear and run
 * under the heap's lock.
 */
#include "core/memory/simple_heap.h"

#include "core/memory/heap_util.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {
void* AllocRecords(IAllocPool* heap, size_t bytes) {
    return heap ? heap->Alloc(bytes, 16, ALLOC_ARRAY, 0, nullptr) : Mem::AllocArray(bytes);
}
void FreeRecords(IAllocPool* heap, void* p) {
    if (!p) return;
    if (heap) heap->Free(p, ALLOC_ARRAY, 0, nullptr); else Mem::FreeArray(p);
}
}  // namespace

CRecordPool::~CRecordPool() {
    FreeRecords(m_heap, m_indices);
    FreeRecords(m_heap, m_records);
}

// Replaces both arrays, so references to records die here while indices stay valid. On failure the
// old arrays remain in use.
bool CRecordPool::Grow() {
    // Growing by half would leave a capacity of 1 at 1, hence the fixed start of 16; then come 24,
    // 36 and 54, up to kMaxRecords.
    u32 cap = m_capacity < 2 ? 16 : m_capacity + m_capacity / 2;
    cap = std::min(cap, kMaxRecords);
    if (cap <= m_capacity) return false;
    auto* idx = static_cast<u16*>(AllocRecords(m_heap, sizeof(u16) * cap));
    auto* rec = static_cast<SSimpleHeapRecord*>(AllocRecords(m_heap, sizeof(SSimpleHeapRecord) * cap));
    if (!idx || !rec) {
        FreeRecords(m_heap, idx);
        FreeRecords(m_heap, rec);
        return false;
    }
    for (u32 i = 0; i < cap; ++i) new (&rec[i]) SSimpleHeapRecord{};
    // Records in the list keep their indices.
    for (u16 i = m_head; i != kEndHead; i = m_records[i].next) rec[i] = m_records[i];
    for (u32 pos = 0; pos < m_count; ++pos) idx[pos] = m_indices[pos];
    for (u32 pos = m_count; pos < m_capacity; ++pos) {
        idx[pos] = m_indices[pos];
        rec[idx[pos]].index = idx[pos];
        rec[idx[pos]].inUse = 0;
    }
    for (u32 pos = m_capacity; pos < cap; ++pos) {
        idx[pos] = u16(pos);
        rec[pos].index = u16(pos);
        rec[pos].inUse = 0;
    }
    FreeRecords(m_heap, m_indices);
    FreeRecords(m_heap, m_records);
    m_indices = idx;
    m_records = rec;
    m_capacity = cap;
    return true;
}

// Appends a record at the tail of the list and returns its index, or kEndHead when the pool cannot
// grow. The two ends have different marks: kEndHead closes next links and kEndTail closes prev
// links.
u16 CRecordPool::Take(uptr address, size_t size) {
    if (m_count == m_capacity && !Grow()) return kEndHead;
    const u16 i = m_indices[m_count++];
    SSimpleHeapRecord& r = m_records[i];
    r.index = i;
    r.inUse = 1;
    r.address = address;
    r.size = size;
    r.next = kEndHead;
    r.prev = kEndTail;
    if (m_tail == kEndTail) {
        m_head = m_tail = i;
    } else {
        r.prev = m_tail;
        m_records[m_tail].next = i;
        m_tail = i;
    }
    return i;
}

void CRecordPool::Release(u16 i) {
    SSimpleHeapRecord& r = m_records[i];
    if (r.prev != kEndTail) m_records[r.prev].next = r.next; else m_head = r.next;
    if (r.next != kEndHead) m_records[r.next].prev = r.prev; else m_tail = r.prev;
    if (m_head == kEndHead) m_tail = kEndTail;
    r.next = kEndHead;
    r.prev = kEndTail;
    r.inUse = 0;
    // Only positions from m_count upwards are meaningful; those below may be stale. After taking
    // 0, 1 and 2 and releasing 0, position 2 holds 0 and is the next to be taken, while position 0
    // still says 0. That is why Grow follows the list to find the records in use.
    m_indices[--m_count] = i;
}

CSimpleHeap::CSimpleHeap(IAllocPool* parent, size_t size, const char* name, IAllocPool* recordHeap,
                         bool takeFromSystemPool)
    : m_used(recordHeap), m_free(recordHeap), m_name(name), m_parent(parent), m_fromSystemPool(takeFromSystemPool) {
    if (takeFromSystemPool || !m_parent) m_parent = Mem::DefaultHeap();
    if (size == 0) return;
    // Alignment 4 is enough, as Alloc pads from the actual address of each free region.
    void* region = m_parent->Alloc(size, 4, 0, 0, "");
    if (!region) return;
    if (m_free.Take(uptr(region), size) == CRecordPool::kEndHead) {
        m_parent->Free(region, 0, 0, "");
        return;
    }
    // Set only once the region has its record, so the destructor does not free a region already
    // given back above. Without a region the free list is empty and every Alloc fails.
    m_base = uptr(region);
    m_size = size;
}

CSimpleHeap::~CSimpleHeap() {
    if (m_base) m_parent->Free(reinterpret_cast<void*>(m_base), 0, 0, "");
}

void* CSimpleHeap::Alloc(size_t size, size_t alignment, u32, u32, const char*) {
    alignment = HeapUtil::NormaliseAlignment(alignment, 1);
    CHeapLockGuard guard(m_lock);
    u16 best = CRecordPool::kEndHead;
    size_t bestSize = 0;
    for (u16 i = m_free.Head(); i != CRecordPool::kEndHead; i = m_free.At(i).next) {
        const SSimpleHeapRecord& r = m_free.At(i);
        // The pad depends on where each region starts, so it is worked out per region. Among
        // regions that fit, the smallest wins, and the earlier in the list on a tie.
        const size_t pad = HeapUtil::AlignUp(r.address, alignment) - r.address;
        if (r.size >= size + pad && (best == CRecordPool::kEndHead || r.size < bestSize)) {
            best = i;
            bestSize = r.size;
        }
    }
    // A block needs a used record, and a pad may need a free one.
    if (best == CRecordPool::kEndHead || size == 0 || !m_used.CanTake() || !m_free.CanTake()) {
        // Reached for a size of 0 as well, so that also writes a dump unless the heap is quiet.
        if (!m_quiet) {
            char path[300];
            std::snprintf(path, sizeof path, "heap_dump_%s.csv", GetName());
            DumpToFile(path);
        }
        return nullptr;
    }
    SSimpleHeapRecord& r = m_free.At(best);
    const uptr a = r.address;
    const size_t s = r.size;
    // Example: 32 bytes at alignment 16 from a 100-byte region at 0x1004 give a pad of 12, a block
    // at 0x1010 and a remainder of 56 bytes at 0x1030. The pad becomes a free region of its own.
    const size_t pad = HeapUtil::AlignUp(a, alignment) - a;
    const uptr result = a + pad;
    const size_t taken = pad + size;
    const bool usedUp = s <= taken;
    if (!usedUp) {
        // Written before any Take, because a Take that grows the pool frees the array r refers to.
        r.address = a + taken;
        r.size = s - taken;
    }
    if (pad > 0) {
        // With nothing left behind the block, the region's own record is reused for the pad.
        if (usedUp) {
            r.address = a;
            r.size = pad;
        } else {
            m_free.Take(a, pad);
        }
    } else if (usedUp) {
        m_free.Release(best);
    }
    // The result is not checked here; the CanTake tests above have to come first.
    m_used.Take(result, size);
    ++m_totalAllocations;
    // Counts requested bytes only, as the pad remains free memory.
    m_bytesInUse += size;
    m_peakBytes = std::max(m_peakBytes, m_bytesInUse);
    return reinterpret_cast<void*>(result);
}

void CSimpleHeap::Free(void* p, u32, u32, const char*) {
    if (!p) return;
    CHeapLockGuard guard(m_lock);
    u16 found = CRecordPool::kEndHead;
    // Only the exact start of a used block matches; other addresses, and blocks already freed, are
    // ignored.
    for (u16 i = m_used.Head(); i != CRecordPool::kEndHead; i = m_used.At(i).next)
        if (m_used.At(i).address == uptr(p)) {
            found = i;
            break;
        }
    if (found == CRecordPool::kEndHead) return;
    uptr ea = m_used.At(found).address;
    size_t es = m_used.At(found).size;
    // Find the neighbours first, so that a full record pool never loses the block.
    u16 first = CRecordPool::kEndHead;
    u16 second = CRecordPool::kEndHead;
    // One pass is enough: records before the first neighbour were already found not to touch the
    // block, and a block has at most two free neighbours. Freeing the block from the example in
    // Alloc first grows the remainder to 88 bytes at 0x1010, then finds the 12-byte pad ending
    // there.
    for (u16 i = m_free.Head(); i != CRecordPool::kEndHead; i = m_free.At(i).next) {
        const SSimpleHeapRecord& r = m_free.At(i);
        const bool adjacent = first == CRecordPool::kEndHead
                                  ? (ea == r.address + r.size || ea + es == r.address)
                                  : (m_free.At(first).address == r.address + r.size ||
                                     m_free.At(first).address + m_free.At(first).size == r.address);
        if (!adjacent) continue;
        if (first == CRecordPool::kEndHead) {
            first = i;
            SSimpleHeapRecord& f = m_free.At(first);
            f.size += es;
            f.address = std::min(f.address, ea);
        } else {
            second = i;
            break;
        }
    }
    // Nothing has been changed yet at this point, so the block simply stays allocated.
    if (first == CRecordPool::kEndHead && !m_free.CanTake()) {
        return;  // no record for the region: keep the block rather than lose track of memory
    }
    m_used.Release(found);
    if (second != CRecordPool::kEndHead) {
        SSimpleHeapRecord& s2 = m_free.At(second);
        const SSimpleHeapRecord& f = m_free.At(first);
        // The block closed the gap between two free regions, so one record takes both and the
        // other is released: 12 and 88 bytes become 100 at 0x1004 again.
        s2.address = std::min(s2.address, f.address);
        s2.size += f.size;
        m_free.Release(first);
    } else if (first == CRecordPool::kEndHead) {
        m_free.Take(ea, es);
    }
    m_bytesInUse -= es;
}

size_t CSimpleHeap::GetBlockSize(const void* p) const {
    CHeapLockGuard guard(m_lock);
    for (u16 i = m_used.Head(); i != CRecordPool::kEndHead; i = m_used.At(i).next)
        if (m_used.At(i).address == uptr(p)) return m_used.At(i).size;
    return 0;
}

// Padding is not deducted: a 100-byte region at 0x1004 holds only 88 bytes at alignment 16.
size_t CSimpleHeap::GetLargestFreeBlock(u32) const {
    CHeapLockGuard guard(m_lock);
    size_t best = 0;
    for (u16 i = m_free.Head(); i != CRecordPool::kEndHead; i = m_free.At(i).next) best = std::max(best, m_free.At(i).size);
    return best;
}


void CSimpleHeap::SetQuiet(bool quiet) {
    // Alloc reads the flag under the same lock.
    CHeapLockGuard guard(m_lock);
    m_quiet = quiet;
}
