/*
 * Serves variable-sized blocks from one contiguous region, with a header directly in front of each
 * block handed out. Free blocks form a doubly linked list in address order, while used blocks form
 * an unordered list. Alloc goes through BlockSearch, which takes a fitting free block off the
 * list, splits it and returns usable remainders through InsertFree; Free recovers the header from
 * the address and InsertFree merges the block with its free neighbours. An optional index of
 * largest sizes per address range speeds up searches from the bottom and must change together with
 * the free list. Without the index, plain list walks do the same work.
 */
#include "core/memory/heap.h"

#include "core/memory/heap_util.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using HeapUtil::AlignDown;
using HeapUtil::AlignUp;

namespace {
// Three characters fill the low 24 bits and the flag byte the top 8: 'T', 'D', 'G' with flag 3
// gives 0x03474454. Comparisons of the kind mask the flag off with kTagMask.
constexpr u32 Tag3(char a, char b, char c, u8 flag) {
    return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(flag) << 24);
}
constexpr u32 kTagMask = 0x00FFFFFFu;
// FRE marks a free block, TDG one in use, and INV a place where no valid header stands: an
// absorbed lead or a used header whose block was freed from an earlier start.
constexpr u32 kFre = Tag3('F', 'R', 'E', 0);
constexpr u32 kTdg = Tag3('T', 'D', 'G', 0);
constexpr u32 kInv = Tag3('I', 'N', 'V', 0);
// Offsets are 32-bit, so one region holds at most this many bytes.
constexpr size_t kMaxRegion = 0xFFFFFFF0u;

// Divides rather than masks, so a need not be a power of two; 20 with a = 16 gives 32, and a of 0
// or 1 leaves v as it is.
size_t RoundUpTo(size_t v, size_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }
}  // namespace

// Runs on memory the caller keeps: m_parent is not set, so Release does not free it. Bytes skipped
// to reach a multiple of 4 come off the size, so base 0x1003 with 100 bytes becomes 0x1004 with
// 99.
CHeap::CHeap(void* base, size_t size, const char* name, bool fill, HeapOutOfMemoryFn oom)
    : m_name(name), m_oom(oom) {
    uptr b = uptr(base);
    uptr aligned = AlignUp(b, 4);
    if (base && size > aligned - b) {
        m_base = aligned;
        m_size = std::min(size - (aligned - b), kMaxRegion);
    }
    Init(fill);
}

// Takes the region from a parent pool and records that parent so that Release can give it back.
// The system pool steps in when asked for or when parent is null. A failed region request returns
// before Init, leaving no marker and no index.
CHeap::CHeap(IAllocPool* parent, size_t size, const char* name, bool takeFromSystemPool, bool fill,
             HeapOutOfMemoryFn oom)
    : m_name(name), m_oom(oom) {
    if (takeFromSystemPool || !parent) parent = Mem::DefaultHeap();
    size = std::min(size, kMaxRegion);
    if (size > 0) {
        void* region = parent->Alloc(size, 4, 0, 0, "");
        if (!region) return;  // not initialised: the caller sees IsInitialised() false
        m_parent = parent;
        m_base = uptr(region);
        m_size = size;
    }
    Init(fill);
}

void CHeap::Init(bool fill) {
    // Filling comes first, because the free header written below lies inside the same bytes.
    if (fill && m_size >= 4) {
        size_t n = m_size < 8 ? 4 : AlignDown(m_size, 4);
        for (size_t i = 0; i < n; i += 4) HeapUtil::Store32(m_base + i, kFillPattern);
    }
    m_freeBlocks = 0;
    m_topMarker = -1;
    // The region starts as a single free block at offset 0. One too small for a header gets no
    // free block, so its allocations fail although the heap counts as initialised. A failed
    // IndexBuild is tolerated: searches then walk the list.
    if (m_size >= kHeaderSize) {
        WriteFreeHeader(m_base, m_size, 0);
        m_freeHead = m_freeTail = 0;
        m_freeBlocks = 1;
        if (IndexBuild()) IndexAdded(0, u32(m_size));
    }
    PushMarker(m_name, nullptr, 0);
    m_initialised = true;
}

CHeap::~CHeap() { Release(); }

// Blocks still in use become invalid here, since nothing checks for them. The m_initialised test
// makes a second call harmless, which matters because the destructor calls this too.
void CHeap::Release() {
    if (!m_initialised) return;
    PopMarker();
    if (m_parent && m_base) m_parent->Free(reinterpret_cast<void*>(m_base), 0, 0, "");
    m_parent = nullptr;
    m_base = 0;
    m_size = 0;
    m_freeHead = m_freeTail = m_usedHead = kNone;
    m_freeBlocks = 0;
    m_initialised = false;
    IndexFree();
}

// Each bucket covers 1 << kBucketShift bytes of offsets and records its first free block and its
// largest free size; groups of kFan buckets and supers of kFan groups repeat the maximum. Needs
// m_size above 0, or m_size - 1 would wrap. All four arrays share one allocation starting at
// m_bucketFirst, which is why IndexFree frees that pointer alone.
bool CHeap::IndexBuild() {
    m_bucketCount = u32(((m_size - 1) >> kBucketShift) + 1);
    m_groupCount = (m_bucketCount + kFan - 1) / kFan;
    m_superCount = (m_groupCount + kFan - 1) / kFan;
    const size_t words = size_t(m_bucketCount) * 2 + m_groupCount + m_superCount;
    // Not through the allocator: the index must not live in a heap, this one
    // least of all.
    auto* mem = static_cast<u32*>(std::malloc(words * sizeof(u32)));
    if (!mem) {
        m_bucketCount = m_groupCount = m_superCount = 0;
        return false;
    }
    m_bucketFirst = mem;
    m_bucketMax = mem + m_bucketCount;
    m_groupMax = m_bucketMax + m_bucketCount;
    m_superMax = m_groupMax + m_groupCount;
    std::fill(m_bucketFirst, m_bucketFirst + m_bucketCount, kNone);
    std::fill(m_bucketMax, mem + words, 0u);
    return true;
}

void CHeap::IndexFree() {
    std::free(m_bucketFirst);
    m_bucketFirst = m_bucketMax = m_groupMax = m_superMax = nullptr;
    m_bucketCount = m_groupCount = m_superCount = 0;
}

void CHeap::IndexRaise(u32 b, u32 size) {
    if (m_bucketMax[b] < size) m_bucketMax[b] = size;
    const u32 g = b / kFan;
    if (m_groupMax[g] < size) m_groupMax[g] = size;
    if (m_superMax[g / kFan] < size) m_superMax[g / kFan] = size;
}

// Expects the block to be in the free list already. Keeping the lowest offset as the bucket's
// first lets a walk along the list from there meet every free block that starts in the bucket.
void CHeap::IndexAdded(u32 off, u32 size) {
    if (!m_bucketMax) return;
    const u32 b = off >> kBucketShift;
    if (m_bucketFirst[b] == kNone || off < m_bucketFirst[b]) m_bucketFirst[b] = off;
    IndexRaise(b, size);
}

// The successor is passed in because UnlinkFree has already cleared the block's own links. The
// list is in address order, so that successor is the bucket's new first block if it starts in the
// same bucket; otherwise the bucket is empty.
void CHeap::IndexRemoved(u32 off, u32 size, u32 next) {
    if (!m_bucketMax) return;
    const u32 b = off >> kBucketShift;
    if (m_bucketFirst[b] == off) m_bucketFirst[b] = (next != kNone && (next >> kBucketShift) == b) ? next : kNone;
    if (size >= m_bucketMax[b]) IndexLower(b, m_bucketMax[b]);
}

// Recomputes the bucket's maximum from the list, then climbs only while the old maximum may have
// come from below. If sizes 64 and 64 share a bucket and one goes, the maximum stays 64 and the
// upper levels need no work.
void CHeap::IndexLower(u32 b, u32 oldMax) {
    u32 m = 0;
    for (u32 o = m_bucketFirst[b]; o != kNone && (o >> kBucketShift) == b; o = Hdr(o)->next)
        m = std::max(m, Hdr(o)->blockSize);
    m_bucketMax[b] = m;
    if (m >= oldMax) return;
    const u32 g = b / kFan;
    if (m_groupMax[g] != oldMax) return;
    const u32 oldGroup = m_groupMax[g];
    const u32 lo = g * kFan, hi = std::min(lo + kFan, m_bucketCount);
    m_groupMax[g] = *std::max_element(m_bucketMax + lo, m_bucketMax + hi);
    const u32 sg = g / kFan;
    if (m_groupMax[g] >= oldGroup || m_superMax[sg] != oldGroup) return;
    const u32 glo = sg * kFan, ghi = std::min(glo + kFan, m_groupCount);
    m_superMax[sg] = *std::max_element(m_groupMax + glo, m_groupMax + ghi);
}

// Finds the first bucket at or after b whose largest free block has at least need bytes, or kNone.
// A super or group whose maximum is too small is skipped whole by jumping to the first bucket of
// the next one.
u32 CHeap::IndexNextBucket(u32 b, u32 need) const {
    while (b < m_bucketCount) {
        const u32 g = b / kFan;
        if (m_superMax[g / kFan] < need) {
            b = (g / kFan + 1) * kFan * kFan;
        } else if (m_groupMax[g] < need) {
            b = (g + 1) * kFan;
        } else {
            if (m_bucketMax[b] >= need) return b;
            ++b;
        }
    }
    return kNone;
}

// Buckets and the blocks in them are visited in rising address order, so this picks the same block
// as the plain walk from m_freeHead. A large enough block can still fail once alignment padding is
// added, hence the search goes on after a bucket that looked promising. d is written only on
// success.
u32 CHeap::IndexFirstFit(size_t size, size_t A, uptr& d) const {
    // A block smaller than the request plus a header can never fit.
    if (size + kHeaderSize > 0xFFFFFFFFu) return kNone;
    const u32 need = u32(size + kHeaderSize);
    for (u32 b = IndexNextBucket(0, need); b != kNone; b = IndexNextBucket(b + 1, need)) {
        for (u32 o = m_bucketFirst[b]; o != kNone && (o >> kBucketShift) == b; o = Hdr(o)->next) {
            const SHeapBlockHeader* h = Hdr(o);
            const uptr B = m_base + o;
            const size_t s = h->blockSize;
            if (s < need) continue;
            const uptr cand = AlignUp(B + kHeaderSize, A);
            if (AlignDown(cand + size + 3, 4) - B <= s) {
                d = cand;
                return o;
            }
        }
    }
    return kNone;
}

// Finds the list position for a block not yet linked: a later free block in its own bucket, else
// the first one of the next bucket that has any. A need of 1 matches every bucket holding a free
// block.
u32 CHeap::IndexSuccessor(u32 off) const {
    const u32 b = off >> kBucketShift;
    for (u32 o = m_bucketFirst[b]; o != kNone && (o >> kBucketShift) == b; o = Hdr(o)->next)
        if (o > off) return o;
    const u32 nb = IndexNextBucket(b + 1, 1);
    return nb == kNone ? kNone : m_bucketFirst[nb];
}

// Stores the heap's address as two 32-bit halves, so a header needs only 4-byte alignment. The
// mark tells this heap's headers from those of another heap.
void CHeap::WriteOwner(SHeapBlockHeader* h) const {
    u64 o = u64(uptr(this));
    h->ownerLo = u32(o);
    h->ownerHi = u32(o >> 32);
}

bool CHeap::IsOwner(const SHeapBlockHeader* h) const {
    return (u64(h->ownerLo) | (u64(h->ownerHi) << 32)) == u64(uptr(this));
}

// Only writes the header; the block becomes allocatable when InsertFree links it. A free block's
// header sits at its start, so blockStart equals its own offset.
void CHeap::WriteFreeHeader(uptr at, size_t size, u8 flagByte) {
    auto* h = reinterpret_cast<SHeapBlockHeader*>(at);
    h->tag = kFre | (u32(flagByte) << 24);
    h->requested = 0;
    h->blockSize = u32(size);
    h->blockStart = Off(at);
    WriteOwner(h);
    h->next = h->prev = kNone;
}

// Decides whether a remainder is worth its own free block; if not, it stays attached to the block
// in use. The length test for the top case keeps start + len - 16 from falling below start.
bool CHeap::MinimalFits(uptr start, size_t len, bool fromTop) const {
    // Room for a 16-byte block at alignment 16 with its own header.
    if (!fromTop) {
        uptr need = AlignUp(start + kHeaderSize, 16) + 16 - start;
        return need <= len;
    }
    if (len < 16 + kHeaderSize) return false;
    uptr d = AlignDown(start + len - 16, 16);
    if (d < start + kHeaderSize) return false;
    return AlignDown(d - kHeaderSize, 4) >= start;
}

// The index is told last, because IndexLower walks the list and must no longer meet this block.
// The successor is saved first, as the links are cleared before that call.
void CHeap::UnlinkFree(u32 off) {
    SHeapBlockHeader* h = Hdr(off);
    const u32 next = h->next;
    if (h->prev != kNone) Hdr(h->prev)->next = h->next; else m_freeHead = h->next;
    if (h->next != kNone) Hdr(h->next)->prev = h->prev; else m_freeTail = h->prev;
    h->next = h->prev = kNone;
    --m_freeBlocks;
    IndexRemoved(off, h->blockSize, next);
}

void CHeap::UnlinkUsed(u32 off) {
    SHeapBlockHeader* h = Hdr(off);
    if (h->prev != kNone) Hdr(h->prev)->next = h->next; else m_usedHead = h->next;
    if (h->next != kNone) Hdr(h->next)->prev = h->prev;
    h->next = h->prev = kNone;
}

// Expects a header from WriteFreeHeader, or one with the same fields, at off. Links the block in
// address order, which the index and the merging both rely on, and then joins it to touching free
// neighbours, so no two adjacent free blocks stay apart.
void CHeap::InsertFree(u32 off) {
    SHeapBlockHeader* h = Hdr(off);
    h->next = h->prev = kNone;
    if (m_freeHead == kNone) {
        m_freeHead = m_freeTail = off;
        ++m_freeBlocks;
        IndexAdded(off, h->blockSize);
        return;
    }
    // The free block right after this one in memory is its list successor;
    // only when that block is in use is the list walked.
    u32 after = kNone;
    const size_t end = size_t(h->blockStart) + h->blockSize;
    // The neighbour's header is read only if it lies wholly inside the region.
    if (end + kHeaderSize <= m_size) {
        const SHeapBlockHeader* n = Hdr(u32(end));
        // A header merged away keeps its tag but has no links: only a block
        // the list points at counts.
        if ((n->tag & kTagMask) == kFre && n->blockStart == end && IsOwner(n)) {
            const bool listed = n->prev == kNone ? m_freeHead == end
                                                 : (n->prev < end && Hdr(n->prev)->next == end);
            if (listed) after = u32(end);
        }
    }
    if (after == kNone && m_bucketMax) {
        after = IndexSuccessor(off);
    } else if (after == kNone) {
        after = m_freeHead;
        while (after != kNone && after < off) after = Hdr(after)->next;
    }
    u32 before = after == kNone ? m_freeTail : Hdr(after)->prev;
    h->next = after;
    h->prev = before;
    if (before != kNone) Hdr(before)->next = off; else m_freeHead = off;
    if (after != kNone) Hdr(after)->prev = off; else m_freeTail = off;
    ++m_freeBlocks;
    IndexAdded(off, h->blockSize);
    // Merge with the next block, then into the previous one.
    if (after != kNone && h->blockStart + h->blockSize == Hdr(after)->blockStart) {
        // With free blocks at 0 (64 bytes) and 192 (64 bytes), inserting 64 with 128 bytes first
        // grows it to 192 bytes, then grows block 0 to 256, and only block 0 stays listed.
        const u32 grown = h->blockSize + Hdr(after)->blockSize;
        UnlinkFree(after);
        h->blockSize = grown;
        if (m_bucketMax) IndexGrew(off, grown);
    }
    if (before != kNone && Hdr(before)->blockStart + Hdr(before)->blockSize == h->blockStart) {
        const u32 grown = Hdr(before)->blockSize + h->blockSize;
        UnlinkFree(off);
        Hdr(before)->blockSize = grown;
        if (m_bucketMax) IndexGrew(before, grown);
    }
}

// Rounds the size up to a multiple of the alignment, so 20 bytes at 16 become 32. On failure the
// handler is asked again and again as long as it returns true, so it must return false once it can
// release nothing more. It runs outside BlockSearch's lock scope.
void* CHeap::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    alignment = HeapUtil::NormaliseAlignment(alignment, 4);
    size = RoundUpTo(size, alignment);
    if (void* p = BlockSearch(size, alignment, flags)) return p;
    while (m_oom) {
        if (m_oom(this, size)) {
            if (void* p = BlockSearch(size, alignment, flags)) return p;
            continue;
        }
        if (!m_quiet) DumpToFile("memdump.csv");
        break;
    }
    for (IAllocPool* o = m_overflow; o;) {
        // Overflow heaps of this class are searched directly, so their own handlers and dumps do
        // not run. A pool of another kind gets the whole request and its answer is final.
        if (auto* h = dynamic_cast<CHeap*>(o)) {
            if (void* p = h->BlockSearch(size, alignment, flags)) return p;
            o = h->m_overflow;
        } else {
            return o->Alloc(size, alignment, flags, site, siteText);
        }
    }
    return nullptr;
}

// Places a block at the lowest fitting address or, with ALLOC_TOP, at the end of the highest
// fitting free block. Null for size 0 or when nothing fits. The kMaxRegion test also keeps the
// 32-bit size fields from truncating.
void* CHeap::BlockSearch(size_t size, size_t alignment, u32 flags) {
    if (size == 0) return nullptr;
    CHeapLockGuard guard(m_lock);
    if (size > kMaxRegion) {
        ++m_failedAllocations;
        return nullptr;
    }
    const size_t A = std::max(alignment, kMinAlignment);
    const bool fromTop = (flags & ALLOC_TOP) != 0;
    u32 found = kNone;
    uptr d = 0;
    if (!fromTop && m_bucketMax) found = IndexFirstFit(size, A, d);
    else for (u32 o = fromTop ? m_freeTail : m_freeHead; o != kNone; o = fromTop ? Hdr(o)->prev : Hdr(o)->next) {
        const SHeapBlockHeader* h = Hdr(o);
        const uptr B = m_base + h->blockStart;
        const size_t s = h->blockSize;
        if (s < size) continue;
        if (!fromTop) {
            // If B plus the header comes to 0x1028 and A is 16, d is 0x1030, leaving a lead of 8
            // bytes; a size of 40 then ends the block at 0x1058.
            uptr cand = AlignUp(B + kHeaderSize, A);
            if (AlignDown(cand + size + 3, 4) - B <= s) {
                found = o;
                d = cand;
                break;
            }
        } else {
            if (B + s - size < B + kHeaderSize) continue;
            uptr cand = AlignDown(B + s - size, A);
            if (cand >= B + kHeaderSize && AlignDown(cand - kHeaderSize, 4) >= B) {
                found = o;
                d = cand;
                break;
            }
        }
    }
    if (found == kNone) {
        ++m_failedAllocations;
        return nullptr;
    }
    const uptr B = m_base + Hdr(found)->blockStart;
    size_t blockSize = Hdr(found)->blockSize;
    // The whole block leaves the list before it is cut, so the list never holds a block
    // overlapping its own remainders. Start and size are read beforehand.
    UnlinkFree(found);

    // Split a usable tail off.
    const uptr e = AlignDown(d + size + 3, 4);
    const size_t tail = B + blockSize - e;
    if (tail > 0 && MinimalFits(e, tail, fromTop)) {
        blockSize -= tail;
        WriteFreeHeader(e, tail, 0);
        InsertFree(Off(e));
    }
    // Keep a usable lead as a free block, else absorb it.
    const uptr hdrAt = d - kHeaderSize;
    const size_t lead = hdrAt - B;
    uptr blockStart = B;
    const bool keepLead = lead > 0 && MinimalFits(B, lead, fromTop);
    if (keepLead) {
        blockStart = hdrAt;
        blockSize -= lead;
    } else if (lead > 0) {
        // A lead shorter than a header makes this write run into the place of the used header, so
        // it has to come before that header is filled in. The used header's blockStart then points
        // back to B, which lets Free recover the lead.
        auto* inv = reinterpret_cast<SHeapBlockHeader*>(B);
        std::memset(inv, 0, sizeof *inv);
        inv->tag = kInv;
        WriteOwner(inv);
    }
    auto* h = reinterpret_cast<SHeapBlockHeader*>(hdrAt);
    // Flag bit 0 means in use and bit 1 marks an array allocation.
    h->tag = kTdg | (u32(0x1 | ((flags & ALLOC_ARRAY) ? 0x2 : 0)) << 24);
    h->requested = u32(size);
    h->blockSize = u32(blockSize);
    h->blockStart = Off(blockStart);
    WriteOwner(h);
    h->prev = kNone;
    h->next = m_usedHead;
    if (m_usedHead != kNone) Hdr(m_usedHead)->prev = Off(hdrAt);
    m_usedHead = Off(hdrAt);
    // Only now is the lead freed: its insertion reads the header right after
    // it, which is this block's and until now held whatever the bytes were.
    if (keepLead) {
        WriteFreeHeader(B, lead, 0);
        InsertFree(Off(B));
    }

    ++m_totalAllocations;
    ++m_liveAllocations;
    // Requested bytes count the rounded size, block bytes the whole block with its header,
    // absorbed lead and unsplit tail. Free subtracts the same two values from the header.
    m_requestedBytes += size;
    m_blockBytes += blockSize;
    m_peakRequested = std::max(m_peakRequested, m_requestedBytes);
    m_peakBlock = std::max(m_peakBlock, m_blockBytes);
    return reinterpret_cast<void*>(d);
}

// Returns null unless p is in range, a multiple of 16 and preceded by an in-use header of this
// heap. Freeing changes the tag, so a block already freed is turned away. Callers hold the lock.
const SHeapBlockHeader* CHeap::UsedHeaderOf(const void* p) const {
    const uptr a = uptr(p);
    if (!m_base || a < m_base + kHeaderSize || a >= m_base + m_size || (a & 15) != 0) return nullptr;
    const auto* h = reinterpret_cast<const SHeapBlockHeader*>(a - kHeaderSize);
    if ((h->tag & kTagMask) != kTdg || !IsOwner(h) || !((h->tag >> 24) & 1)) return nullptr;
    return h;
}

void CHeap::Free(void* p, u32 flags, u32 site, const char* siteText) {
    if (!p) return;
    if (!Owns(p)) {
        // Only an overflow link leads a foreign block here.
        if (m_overflow) m_overflow->Free(p, flags, site, siteText);
        return;
    }
    CHeapLockGuard guard(m_lock);
    const SHeapBlockHeader* ch = UsedHeaderOf(p);
    if (!ch) return;  // double free or not a block of ours
    const u32 off = Off(uptr(ch));
    auto* h = Hdr(off);
    UnlinkUsed(off);
    // The array bit survives in the free header, while the in-use bit is dropped.
    const u8 freeFlag = u8(((h->tag >> 24) & 0x2));
    h->tag = kFre | (u32(freeFlag) << 24);
    --m_liveAllocations;
    m_requestedBytes -= h->requested;
    m_blockBytes -= h->blockSize;
    h->requested = 0;
    u32 start = h->blockStart;
    // Start and size are copied out because the header may be wiped just below. That wipe must
    // precede the new free header: with start 0 and the old header at 8, the two overlap.
    const u32 size = h->blockSize;
    if (start != off) {
        // The lead was absorbed: the free header moves to the block start.
        std::memset(h, 0, sizeof *h);
        h->tag = kInv;
        WriteOwner(h);
        WriteFreeHeader(m_base + start, size, freeFlag);
    }
    InsertFree(start);
}

// Null p acts as Alloc, and an address without a used header here yields null. A block already
// large enough is returned unchanged, without giving back its tail: 20 bytes stored as 32 can
// become 30 in place. If growing fails, the old block stays valid.
void* CHeap::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    if (!p) return Alloc(size, alignment, flags, site, siteText);
    size_t old;
    {
        // The lock covers just the header read, since Alloc and Free below take it themselves.
        CHeapLockGuard guard(m_lock);
        const SHeapBlockHeader* h = UsedHeaderOf(p);
        if (!h) return nullptr;
        old = h->requested;
    }
    if (old >= size) return p;
    void* n = Alloc(size, alignment, flags ? 1 : 0, site, siteText);
    if (!n) return nullptr;
    std::memcpy(n, p, old);
    Free(p, 0, site, siteText);
    return n;
}

// Gives the size after Alloc's rounding, not the full block with its header; 0 for an address that
// is not a block in use.
size_t CHeap::GetBlockSize(const void* p) const {
    CHeapLockGuard guard(m_lock);
    const SHeapBlockHeader* h = UsedHeaderOf(p);
    return h ? h->requested : 0;
}

// Measures what a request aligned to 16 could get from each free block, after header and padding,
// placed at the top for mode 1 and at the bottom otherwise. The best value is rounded down, so 100
// is reported as 96.
size_t CHeap::GetLargestFreeBlock(u32 mode) const {
    CHeapLockGuard guard(m_lock);
    size_t best = 0;
    for (u32 o = m_freeHead; o != kNone; o = Hdr(o)->next) {
        const uptr B = m_base + Hdr(o)->blockStart;
        const size_t s = Hdr(o)->blockSize;
        size_t usable;
        if (mode == 1) {
            const uptr end = B + s;
            const size_t cut = kHeaderSize + (end - AlignDown(end, 16));
            usable = s > cut ? s - cut : 0;
        } else {
            const size_t cut = AlignUp(B + kHeaderSize, 16) - B;
            usable = s > cut ? s - cut : 0;
        }
        best = std::max(best, usable);
    }
    return AlignDown(best, 16);
}

// Texts are copied and cut to the marker's buffers, so the caller's strings need not outlive the
// call; null is stored as empty text.
void CHeap::PushMarker(const char* name, const char* description, u32 value) {
    CHeapLockGuard guard(m_lock);
    // The stack is full: the heap's own name stays at the bottom and later
    // markers are not recorded.
    if (m_topMarker + 1 >= kMaxMarkers) return;
    SMarker& m = m_markers[++m_topMarker];
    m.index = m_topMarker;
    std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
    std::snprintf(m.description, sizeof m.description, "%s", description ? description : "");
    m.value = value;
}

void CHeap::PopMarker() {
    CHeapLockGuard guard(m_lock);
    if (m_topMarker >= 0) --m_topMarker;
}

void CHeap::ReportStatistics() { CHeapLockGuard guard(m_lock); }
void CHeap::WalkAllocations() { CHeapLockGuard guard(m_lock); }


// A range test alone: headers and free memory count as owned too, and the end address does not.
// Free uses it to choose between this heap and the overflow pool.
bool CHeap::Owns(const void* p) const {
    const uptr a = uptr(p);
    return m_base && a >= m_base && a < m_base + m_size;
}

// Reports a single range whose high end is exclusive, and does so even when the heap is empty. The
// callback runs without the heap's lock.
void CHeap::EnumerateRanges(RangeCallback cb, void* context) {
    cb(context, this, m_base, m_base + m_size, false);
}
