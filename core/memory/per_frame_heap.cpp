/*
 * Serves blocks by moving a cursor through the current frame block and gives memory back only when
 * NextFrame returns to that block and resets its cursor. Each allocation has a 32-bit size word
 * just below it, which Realloc and GetBlockSize read back. Allocation and NextFrame change the
 * cursors and counters under the heap's lock, while the usage getters sum over all frame blocks
 * without taking it.
 */
#include "core/memory/per_frame_heap.h"

#include "core/memory/heap_util.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <cstring>
#include <new>

using HeapUtil::AlignDown;
using HeapUtil::AlignUp;

CPerFrameHeap::CPerFrameHeap(IAllocPool* parent, size_t frameSize, const char* name, u32 frameCount)
    : m_name(name) {
    if (!parent) parent = Mem::DefaultHeap();
    if (frameCount == 0) frameCount = 1;
    m_parent = parent;
    m_frameSize = frameSize;
    m_frameCount = frameCount;
    void* frames = parent->Alloc(sizeof(SFrameBlock) * frameCount, alignof(SFrameBlock), 0, 0, "");
    void* region = frameSize ? parent->Alloc(frameSize * frameCount, 16, 0, 0, "") : nullptr;
    // A frame size of 0 also ends here. The heap then keeps m_none as its current block, whose end
    // of 0 makes every request fail.
    if (!frames || !region) {
        if (frames) parent->Free(frames, 0, 0, "");
        if (region) parent->Free(region, 0, 0, "");
        m_frameCount = 0;
        m_frameSize = 0;
        return;
    }
    m_frames = static_cast<SFrameBlock*>(frames);
    m_base = uptr(region);
    m_end = m_base + frameSize * frameCount;
    for (u32 i = 0; i < frameCount; ++i) {
        SFrameBlock* f = new (&m_frames[i]) SFrameBlock{};
        f->start = m_base + i * frameSize;
        f->end = f->start + frameSize;
        f->cursor = f->start;
    }
    // Starts at the last block so that the NextFrame call below wraps round to block 0 and makes
    // it current.
    m_currentIndex = frameCount - 1;
    NextFrame();
}

CPerFrameHeap::~CPerFrameHeap() {
    if (m_base) m_parent->Free(reinterpret_cast<void*>(m_base), 0, 0, "");
    if (m_frames) m_parent->Free(m_frames, 0, 0, "");
}

void CPerFrameHeap::NextFrame() {
    CHeapLockGuard guard(m_lock);
    if (!m_frames) return;
    // Peaks are sampled only here, and must be taken before the next block's counters are cleared.
    m_peakUsed = std::max(m_peakUsed, GetUsedBytes());
    m_peakUsedWithOverhead = std::max(m_peakUsedWithOverhead, GetUsedBytesWithOverhead());
    m_currentIndex = (m_currentIndex + 1) % m_frameCount;
    m_current = &m_frames[m_currentIndex];
    // Moves the count into the running total before it is zeroed, so GetTotalAllocations neither
    // loses nor doubles it.
    m_retiredAllocations += m_current->allocations;
    m_current->requestedBytes = 0;
    m_current->allocations = 0;
    m_current->cursor = m_current->start;
}

[[gnu::always_inline, HEAP_SCALAR_COUNTERS]] inline void* CPerFrameHeap::AllocLocked(size_t size, size_t alignment) {
    // 0 becomes 4 and 24 becomes 32, since the mask below needs a power of two.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = HeapUtil::NormaliseAlignment(alignment, 4);
    SFrameBlock& f = *m_current;
    const uptr c = f.cursor;
    // The first multiple of the alignment at or above (c rounded up to 4) + 4,
    // in one step: for alignments of 4 and more both roundings are one.
    const size_t a = alignment < 4 ? 4 : alignment;
    // With the cursor at 4096 and an alignment of 16, this gives 4112: the size word goes to 4108,
    // and 100 bytes move the cursor to 4212. The next block at alignment 4 starts at 4216.
    const uptr p = (c + a + 3) & ~uptr(a - 1);
    // p + size < end, without overflow; the size word holds 32 bits.
    if (p >= f.end || size >= f.end - p || size > 0xFFFFFFFFu) return nullptr;
    HeapUtil::Store32(AlignDown(p, 4) - 4, u32(size));
    f.requestedBytes += size;
    ++f.allocations;
    f.cursor = p + size;
    return reinterpret_cast<void*>(p);
}

void* CPerFrameHeap::AllocShared(size_t size, size_t alignment) {
    CHeapLockGuard guard(m_lock);
    return AllocLocked(size, alignment);
}

[[HEAP_SCALAR_COUNTERS]] void* CPerFrameHeap::Alloc(size_t size, size_t alignment, u32, u32,
                                                                      const char*) {
    // If the lock is not had this way, AllocShared does the same work under the ordinary guard.
    if (!m_lock.TryLockOwned()) return AllocShared(size, alignment);
    void* p = AllocLocked(size, alignment);
    m_lock.UnlockOwned();
    return p;
}

void* CPerFrameHeap::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    if (!p) return Alloc(size, alignment, flags, site, siteText);
    if (!Owns(p)) return nullptr;
    const u32 old = HeapUtil::Load32(AlignDown(uptr(p), 4) - 4);
    // The size word keeps the old size, so growing back up to it later also stays in place.
    if (old >= size) return p;
    CHeapLockGuard guard(m_lock);
    // The copy goes into the current frame block and so lives as long as other new blocks there.
    // The old block's bytes stay used until its own frame block is emptied, and on failure p is
    // left untouched.
    void* n = AllocLocked(size, alignment);
    if (n) std::memcpy(n, p, old);
    return n;
}

size_t CPerFrameHeap::GetBlockSize(const void* p) const {
    // The first block starts at least 4 bytes above the base; for a lower address the size word
    // would be read from before the region.
    if (!Owns(p) || uptr(p) < m_base + 4) return 0;
    return HeapUtil::Load32(AlignDown(uptr(p), 4) - 4);
}

size_t CPerFrameHeap::GetUsedBytes() const {
    size_t n = 0;
    for (u32 i = 0; i < m_frameCount; ++i) n += m_frames[i].requestedBytes;
    return n;
}

size_t CPerFrameHeap::GetUsedBytesWithOverhead() const {
    size_t n = 0;
    for (u32 i = 0; i < m_frameCount; ++i) n += m_frames[i].cursor - m_frames[i].start;
    return n;
}

size_t CPerFrameHeap::GetTotalAllocations() const {
    size_t n = m_retiredAllocations;
    for (u32 i = 0; i < m_frameCount; ++i) n += m_frames[i].allocations;
    return n;
}

size_t CPerFrameHeap::GetLiveAllocations() const {
    size_t n = 0;
    for (u32 i = 0; i < m_frameCount; ++i) n += m_frames[i].allocations;
    return n;
}
