/*
 * Serves small requests as fixed-size slots cut from chunks and passes requests above the rounded
 * maximum to an optional second heap. A request is padded by SlotRequest and mapped to a class,
 * where AllocSlot pops a slot from the newest chunk that has one free and AddChunk supplies a
 * chunk when the class is full. Free works backwards: LocateChunk turns the address into a chunk,
 * the slot rejoins that chunk's free list, and a surplus empty chunk goes back to the slots heap.
 * Slot allocation and freeing hold m_lock; calls into the fallback heap are made without it.
 */
#include "core/memory/static_slot_heap.h"

#include "core/memory/heap_util.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

using HeapUtil::kNoOffset;
using HeapUtil::Load32;
using HeapUtil::Store32;

namespace {
// Copied rather than cast: the trailer sits at chunk start plus chunkBytes, and a rule may set
// chunkBytes to a figure that leaves it unaligned.
SSlotChunkTrailer LoadTrailer(uptr at) {
    SSlotChunkTrailer t;
    std::memcpy(&t, reinterpret_cast<const void*>(at), sizeof t);
    return t;
}
void StoreTrailer(uptr at, const SSlotChunkTrailer& t) { std::memcpy(reinterpret_cast<void*>(at), &t, sizeof t); }
// One field in place. The hot paths change single fields this way: a whole
// trailer copied back after one field changed on the stack makes the CPU wait
// for that narrow store before it can read the wide copy.
constexpr size_t kFreeField = offsetof(SSlotChunkTrailer, freeSlots);
constexpr size_t kNextField = offsetof(SSlotChunkTrailer, nextChunk);
constexpr size_t kUsedField = offsetof(SSlotChunkTrailer, usedSlots);

// extra is the suffix length plus the terminator: 7 for "_Slots", 6 for "_Heap". A failed
// allocation gives null, for which the constructor substitutes an empty name. The destructor frees
// the string.
char* FormatName(IAllocPool* parent, const char* name, const char* fmt, size_t extra) {
    const size_t len = std::strlen(name) + extra;
    auto* s = static_cast<char*>(parent->Alloc(len, 4, ALLOC_ARRAY, 0, ""));
    if (s) std::snprintf(s, len, fmt, name);
    return s;
}
}  // namespace

CStaticSlotHeap::CStaticSlotHeap(IAllocPool* parent, u32 slotInterval, u32 maxSlotSize, u32 defaultChunkBytes,
                                 size_t slotsCapacity, size_t fallbackCapacity, const char* name,
                                 const SSlotSizeRule* rules, u32 ruleCount)
    : m_step(slotInterval), m_name(name) {
    // Settled before the first allocation, since the names, tables and both inner heaps all use
    // it.
    if (!parent) parent = Mem::DefaultHeap();
    m_parent = parent;
    const char* n = name ? name : "";
    m_slotsName = FormatName(parent, n, "%s_Slots", 7);
    m_slots.emplace(parent, slotsCapacity, m_slotsName ? m_slotsName : "");
    m_slots->SetQuiet(true);
    m_slotsBase = m_slots->GetBase();
    m_slotsSize = m_slots->GetSize();

    if (m_step) {
        // Rounded up so that the last class holds maxSlotSize: interval 16 and maximum 100 give 7
        // classes and a rounded maximum of 112. With interval 0 both stay 0, and every request
        // then counts as too large for a slot.
        m_classCount = (maxSlotSize + m_step - 1) / m_step;
        m_roundedMax = m_classCount * m_step;
    }
    if (m_classCount) {
        const size_t bytes = sizeof(SSlotClass) * m_classCount;
        m_classTable = static_cast<SSlotClass*>(parent->Alloc(bytes, alignof(SSlotClass), ALLOC_ARRAY, 0, ""));
        // Without a table there are no classes, and the zero maximum sends every request to the
        // fallback heap.
        if (!m_classTable) {
            m_classCount = 0;
            m_roundedMax = 0;
        } else {
            std::memset(static_cast<void*>(m_classTable), 0, bytes);
        }
    }
    // Picks each class's chunk size. An EQUALS rule wins at once, even over a bound rule already
    // chosen; among the bound rules the smallest that admits the class wins, and the first of two
    // equal ones. For a 32-byte class, rules "up to 64" and "up to 48" yield the second. With no
    // match the default stands.
    for (u32 i = 0; i < m_classCount; ++i) {
        u32 chunk = defaultChunkBytes;
        if (rules && ruleCount) {
            const u32 bound = (i + 1) * m_step;
            u32 best = m_roundedMax;
            const SSlotSizeRule* choice = nullptr;
            for (u32 r = 0; r < ruleCount; ++r) {
                const SSlotSizeRule& rule = rules[r];
                if (rule.mode == SLOT_RULE_EQUALS) {
                    if (rule.slotSize == bound) {
                        choice = &rule;
                        break;
                    }
                } else if ((rule.mode == SLOT_RULE_LESS_THAN_OR_EQUAL && bound <= rule.slotSize && rule.slotSize < best) ||
                           (rule.mode == SLOT_RULE_LESS_THAN && bound < rule.slotSize && rule.slotSize < best)) {
                    choice = &rule;
                    best = rule.slotSize;
                }
            }
            if (choice) chunk = choice->pageSize;
        }
        m_classTable[i].chunkBytes = chunk;
    }
    m_stepDiv.Set(m_step);
    if (m_classCount) {
        m_classInfo = static_cast<SClassInfo*>(
            parent->Alloc(sizeof(SClassInfo) * m_classCount, alignof(SClassInfo), ALLOC_ARRAY, 0, ""));
        // Both tables exist or neither does: code that passes the m_roundedMax test indexes them
        // without a null check.
        if (!m_classInfo) {
            parent->Free(m_classTable, ALLOC_ARRAY, 0, "");
            m_classTable = nullptr;
            m_classCount = 0;
            m_roundedMax = 0;
        }
    }
    u32 smallestChunk = 0;
    for (u32 i = 0; i < m_classCount; ++i) {
        const u32 slotSize = (i + 1) * m_step;
        // Classes whose chunk cannot hold even one slot are left out, as AddChunk never builds a
        // chunk for them.
        if (m_classTable[i].chunkBytes >= slotSize && (!smallestChunk || m_classTable[i].chunkBytes < smallestChunk))
            smallestChunk = m_classTable[i].chunkBytes;
        // The parent returns raw memory, so each entry is constructed in place before its divisor
        // is set.
        new (&m_classInfo[i]) SClassInfo{};
        m_classInfo[i].slot.Set(slotSize);
        m_classInfo[i].slotsPerChunk = m_classTable[i].chunkBytes / slotSize;
    }
    // The granule map, when it costs at most 1/32 of the slots heap.
    if (smallestChunk && m_slotsSize) {
        // The floor of the base-2 logarithm: a smallest chunk of 6000 gives shift 12, a granule of
        // 4096 bytes. Rounding down matters, because a granule larger than a chunk could contain
        // two chunk starts and has room to record only one.
        const u32 shift = 31 - u32(__builtin_clz(smallestChunk));
        // Rounded up to cover a partial last granule: 10000 bytes at shift 12 need 3 entries.
        const size_t count = ((m_slotsSize - 1) >> shift) + 1;
        // An entry is two 12-byte references, 24 bytes, so the map needs granules of at least 768
        // bytes, in practice 1024. Otherwise m_granules stays null and LocateChunk searches the
        // sorted array.
        if ((size_t(1) << shift) >= 32 * sizeof(SGranule)) {
            m_granules = static_cast<SGranule*>(
                parent->Alloc(sizeof(SGranule) * count, alignof(SGranule), ALLOC_ARRAY, 0, ""));
            if (m_granules) {
                std::memset(static_cast<void*>(m_granules), 0, sizeof(SGranule) * count);
                m_granuleShift = shift;
            }
        }
    }
    if (fallbackCapacity) {
        m_fallbackName = FormatName(parent, n, "%s_Heap", 6);
        m_fallback.emplace(parent, fallbackCapacity, m_fallbackName ? m_fallbackName : "");
        m_fallback->SetQuiet(true);
        m_fallbackBase = m_fallback->GetBase();
        // A size of 0 makes the range test in Free fail for every address.
        m_fallbackSize = m_fallback->GetBase() ? m_fallback->GetSize() : 0;
    }
}

CStaticSlotHeap::~CStaticSlotHeap() {
    for (u32 i = 0; i < m_classCount; ++i) {
        for (uptr at = m_classTable[i].chunkList; at;) {
            // The trailer lies inside the block about to be freed, so the link to the next chunk
            // is taken out first.
            const SSlotChunkTrailer t = LoadTrailer(at);
            const uptr base = m_slots->GetBase();
            m_slots->Free(reinterpret_cast<void*>(base + t.chunkStart), 0, 0, "");
            at = t.nextChunk == kNoOffset ? 0 : base + t.nextChunk;
        }
    }
    // The inner heaps go before their name strings, whose pointers they were given.
    m_slots.reset();
    m_fallback.reset();
    if (m_slotsName) m_parent->Free(m_slotsName, ALLOC_ARRAY, 0, "");
    if (m_fallbackName) m_parent->Free(m_fallbackName, ALLOC_ARRAY, 0, "");
    if (m_classTable) m_parent->Free(m_classTable, ALLOC_ARRAY, 0, "");
    if (m_classInfo) m_parent->Free(m_classInfo, ALLOC_ARRAY, 0, "");
    if (m_chunks) m_parent->Free(m_chunks, ALLOC_ARRAY, 0, "");
    if (m_granules) m_parent->Free(m_granules, ALLOC_ARRAY, 0, "");
}

// Records or clears one chunk in every granule it touches. With 4096-byte granules, a chunk from
// 6000 to trailer 14192 touches granules 1 to 3: it starts partway into granule 1, so it goes in
// "starts" there, and in "cover" for 2 and 3. Clearing wipes an entry only if it still names this
// chunk.
void CStaticSlotHeap::MarkGranules(const SChunkRef& ref, bool set) {
    if (!m_granules) return;
    const SChunkRef none{};
    const u32 first = ref.start >> m_granuleShift;
    // The trailer offset is one past the last slot byte; without the -1, a chunk ending on a
    // granule boundary would claim the next granule.
    const u32 last = (ref.trailer - 1) >> m_granuleShift;
    for (u32 g = first; g <= last; ++g) {
        const bool covers = (size_t(g) << m_granuleShift) >= ref.start;
        SChunkRef& e = covers ? m_granules[g].cover : m_granules[g].starts;
        if (set)
            e = ref;
        else if (e.start == ref.start)
            e = none;
    }
}

// Inserts a chunk while keeping m_chunks sorted by start, which the binary searches depend on. If
// the array cannot grow it returns false with the old array intact, and AddChunk gives the memory
// back.
bool CStaticSlotHeap::AddChunkRef(u32 start, u32 trailer, u32 cls) {
    if (m_chunkCount == m_chunkCapacity) {
        const u32 cap = m_chunkCapacity ? m_chunkCapacity * 2 : 64;
        auto* grown = static_cast<SChunkRef*>(m_parent->Alloc(sizeof(SChunkRef) * cap, alignof(SChunkRef), ALLOC_ARRAY, 0, ""));
        if (!grown) return false;
        if (m_chunkCount) std::memcpy(grown, m_chunks, sizeof(SChunkRef) * m_chunkCount);
        if (m_chunks) m_parent->Free(m_chunks, ALLOC_ARRAY, 0, "");
        m_chunks = grown;
        m_chunkCapacity = cap;
    }
    u32 at = u32(std::upper_bound(m_chunks, m_chunks + m_chunkCount, start,
                                  [](u32 v, const SChunkRef& r) { return v < r.start; }) - m_chunks);
    // The source and target ranges overlap, hence memmove. The capacity check above guarantees
    // room for one more entry.
    std::memmove(m_chunks + at + 1, m_chunks + at, sizeof(SChunkRef) * (m_chunkCount - at));
    m_chunks[at] = SChunkRef{start, trailer, cls};
    ++m_chunkCount;
    MarkGranules(m_chunks[at], true);
    return true;
}

void CStaticSlotHeap::RemoveChunkRef(u32 start) {
    SChunkRef* end = m_chunks + m_chunkCount;
    SChunkRef* r = std::lower_bound(m_chunks, end, start, [](const SChunkRef& x, u32 v) { return x.start < v; });
    if (r == end || r->start != start) return;
    // Done before the shift below, since r points into the array and would then refer to the
    // following chunk.
    MarkGranules(*r, false);
    std::memmove(r, r + 1, sizeof(SChunkRef) * size_t(end - r - 1));
    --m_chunkCount;
}

// Turns a request into the slot bytes it needs. The minimum of 4 leaves room for the 32-bit link a
// free slot stores in itself. Slots lie at multiples of the interval, so padding is added only
// when the interval is not a multiple of the alignment: 20 bytes at alignment 64 with interval 16
// become 83, enough to move the address up by as much as 63.
size_t CStaticSlotHeap::SlotRequest(size_t size, size_t alignment) const {
    size_t s = std::max<size_t>(size, 4);
    // Alignments reach here as powers of two (or 0).
    if (alignment && (m_step & (alignment - 1)) != 0) s += alignment - 1;
    return s;
}

// Adds one chunk to class i, with its trailer behind the slot bytes. On failure the class is left
// unchanged, and AllocSlot finds no free slot and returns null.
void CStaticSlotHeap::AddChunk(u32 i) {
    SSlotClass& c = m_classTable[i];
    const u32 slotSize = (i + 1) * m_step;
    const uptr base = m_slotsBase;
    {
        const u32 nslots = m_classInfo[i].slotsPerChunk;
        void* mem = nslots ? m_slots->Alloc(size_t(c.chunkBytes) + kTrailerSize, m_step, 0, 0, "") : nullptr;
        // The chunk is indexed before it joins the class list: a listed chunk missing from the
        // index could never be found by Free.
        if (mem && !AddChunkRef(u32(uptr(mem) - base), u32(uptr(mem) + c.chunkBytes - base), i)) {
            m_slots->Free(mem, 0, 0, "");
            mem = nullptr;
        }
        if (mem) {
            const uptr start = uptr(mem);
            const uptr trailerAt = start + c.chunkBytes;
            // Highest slot first: each free slot points to the one below.
            Store32(start, kNoOffset);
            // Three 32-byte slots at offsets 0, 32 and 64 are linked 64 to 32 to 0 to none, and
            // the trailer's free list starts at 64.
            for (u32 k = 1; k < nslots; ++k) Store32(start + uptr(k) * slotSize, u32(start + uptr(k - 1) * slotSize - base));
            SSlotChunkTrailer t{u32(start - base), u32(trailerAt - base), u32(start + uptr(nslots - 1) * slotSize - base),
                                c.chunkList ? u32(c.chunkList - base) : kNoOffset, 0};
            StoreTrailer(trailerAt, t);
            c.chunkList = trailerAt;
            c.totalSlots += nslots;
        }
    }
}

// Takes one slot; the caller holds m_lock and has checked that s is no more than m_roundedMax.
[[gnu::always_inline, HEAP_SCALAR_COUNTERS]] inline void* CStaticSlotHeap::AllocSlot(size_t s, size_t alignment) {
    // Rounds up to a class index: with interval 16, s = 16 gives class 0 and s = 17 gives class 1.
    const u32 i = m_stepDiv.Div(u32(s + m_step - 1)) - 1;
    const u32 slotSize = (i + 1) * m_step;
    SSlotClass& c = m_classTable[i];
    const uptr base = m_slotsBase;
    // Equal counts mean no chunk of the class has a free slot; a class without chunks matches too,
    // as 0 equals 0.
    if (c.usedSlots == c.totalSlots) AddChunk(i);
    for (uptr at = c.chunkList; at;) {
        const u32 firstFree = Load32(at + kFreeField);
        if (firstFree != kNoOffset) {
            const uptr slot = base + firstFree;
            // The slot's first word holds the offset of the next free slot, so it is read before
            // the caller can overwrite it.
            Store32(at + kFreeField, Load32(slot));
            Store32(at + kUsedField, Load32(at + kUsedField) + 1);
            ++c.usedSlots;
            ++m_liveSlots;
            ++m_slotAllocations;
            // Counts the whole slot, not the size asked for; Free subtracts the same figure.
            m_slotBytes += slotSize;
            const size_t a = alignment ? alignment : 1;
            // The address may lie past the slot's start after alignment; Free and GetBlockSize
            // recover the start with a remainder.
            return reinterpret_cast<void*>(HeapUtil::AlignUp(slot, a));
        }
        const u32 next = Load32(at + kNextField);
        at = next == kNoOffset ? 0 : base + next;
    }
    return nullptr;
}

[[HEAP_SCALAR_COUNTERS]] void* CStaticSlotHeap::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    // Nonzero only for an alignment that is not a power of two; 0 passes through unchanged.
    if (alignment & (alignment - 1)) alignment = HeapUtil::NormaliseAlignment(alignment, 4);
    const size_t s = SlotRequest(size, alignment);
    // The padded size decides, so a small request with a large alignment can also go to the
    // fallback heap, which receives the original size.
    if (s > m_roundedMax) return m_fallback ? m_fallback->Alloc(size, alignment, flags, site, siteText) : nullptr;
    if (m_lock.TryLockOwned()) {
        void* p = AllocSlot(s, alignment);
        m_lock.UnlockOwned();
        return p;
    }
    CHeapLockGuard guard(m_lock);
    return AllocSlot(s, alignment);
}

// Returns the chunk whose slot bytes contain a, or null for an address outside the region, in a
// trailer or between chunks. The caller holds m_lock, and the result is good only until the index
// next changes.
const CStaticSlotHeap::SChunkRef* CStaticSlotHeap::LocateChunk(uptr a) const {
    if (!m_chunkCount || a < m_slotsBase || a - m_slotsBase >= m_slotsSize) return nullptr;
    const u32 off = u32(a - m_slotsBase);
    if (m_granules) {
        const SGranule& g = m_granules[off >> m_granuleShift];
        // Within a granule, an address at or above the start of the chunk beginning there can only
        // be in that chunk; a lower one can only be in the covering chunk. An empty entry has
        // trailer 0 and fails the range test below.
        const SChunkRef* r = g.starts.trailer && off >= g.starts.start ? &g.starts : &g.cover;
        return off >= r->start && off < r->trailer ? r : nullptr;
    }
    // The last chunk starting at or below the address, by a search whose
    // steps are conditional moves: frees come in no order a branch could
    // learn.
    const SChunkRef* r = m_chunks;
    // The wanted entry stays within the n entries from r: five entries shrink to 3, 2 and 1.
    for (u32 n = m_chunkCount; n > 1;) {
        const u32 half = n / 2;
        r = r[half].start <= off ? r + half : r;
        n -= half;
    }
    return off >= r->start && off < r->trailer ? r : nullptr;
}

bool CStaticSlotHeap::FindChunk(uptr a, u32& cls, uptr& trailer, SSlotChunkTrailer& t) const {
    const SChunkRef* r = LocateChunk(a);
    if (!r) return false;
    cls = r->cls;
    trailer = m_slotsBase + r->trailer;
    t = LoadTrailer(trailer);
    return true;
}

[[HEAP_SCALAR_COUNTERS]] void CStaticSlotHeap::Free(void* p, u32 flags, u32 site, const char* siteText) {
    if (!p) return;
    // One unsigned comparison tests both ends: an address below the base wraps to a huge value.
    if (uptr(p) - m_fallbackBase < m_fallbackSize) {
        m_fallback->Free(p, flags, site, siteText);
        return;
    }
    CHeapLockGuard guard(m_lock);
    const SChunkRef* r = LocateChunk(uptr(p));
    if (!r) return;
    const uptr base = m_slotsBase;
    const uptr at = base + r->trailer;
    const u32 used = Load32(at + kUsedField);
    // An address in a chunk with no used slots is ignored, which keeps the counters from wrapping
    // below zero.
    if (used == 0) return;
    const u32 i = r->cls;
    // Copied out because RemoveChunkRef clears or shifts the entry r points to.
    const u32 chunkStart = r->start;
    SSlotClass& c = m_classTable[i];
    const u32 slotSize = (i + 1) * m_step;
    // Returns to the slot's start when alignment moved the address: 200 bytes into a chunk of
    // 96-byte slots, the remainder is 8 and the slot starts at 192.
    const uptr slot = uptr(p) - m_classInfo[i].slot.Mod(u32(uptr(p) - (base + chunkStart)));
    // The old head goes into the slot before the slot becomes the head; the other way round the
    // rest of the list would be lost.
    Store32(slot, Load32(at + kFreeField));
    Store32(at + kFreeField, u32(slot - base));
    Store32(at + kUsedField, used - 1);
    --c.usedSlots;
    --m_liveSlots;
    m_slotBytes -= slotSize;
    const u32 perChunk = m_classInfo[i].slotsPerChunk;
    // An empty chunk goes back only when the class has more than one and a half chunks of free
    // slots. With 8 slots per chunk that takes 13 free, so at least 5 must be in other chunks, and
    // a class hovering around a chunk boundary does not build and free one over and over.
    if (used == 1 && (perChunk * 3) / 2 < c.totalSlots - c.usedSlots) {
        // Unlink the surplus empty chunk and give it back.
        uptr prev = 0;
        // The list is singly linked, so the predecessor has to be found by walking from the newest
        // chunk.
        for (uptr cur = c.chunkList; cur && cur != at;) {
            prev = cur;
            const u32 n = Load32(cur + kNextField);
            cur = n == kNoOffset ? 0 : base + n;
        }
        const u32 nextOff = Load32(at + kNextField);
        if (prev)
            Store32(prev + kNextField, nextOff);
        else
            c.chunkList = nextOff == kNoOffset ? 0 : base + nextOff;
        c.totalSlots -= perChunk;
        RemoveChunkRef(chunkStart);
        m_slots->Free(reinterpret_cast<void*>(base + chunkStart), 0, 0, "");
    }
}

u32 CStaticSlotHeap::GetSlotSizeOf(const void* p) const {
    CHeapLockGuard guard(m_lock);
    u32 i;
    uptr at;
    SSlotChunkTrailer t;
    return FindChunk(uptr(p), i, at, t) ? (i + 1) * m_step : 0;
}

// Measured from p, not from the slot's start: 8 bytes into a 96-byte slot, 88 remain.
size_t CStaticSlotHeap::GetBlockSize(const void* p) const {
    if (m_fallback && m_fallback->Owns(p)) return m_fallback->GetBlockSize(p);
    CHeapLockGuard guard(m_lock);
    u32 i;
    uptr at;
    SSlotChunkTrailer t;
    if (!FindChunk(uptr(p), i, at, t)) return 0;
    const u32 slotSize = (i + 1) * m_step;
    const uptr start = m_slots->GetBase() + t.chunkStart;
    const uptr slot = uptr(p) - ((uptr(p) - start) % slotSize);
    return slot + slotSize - uptr(p);
}

// Resizes within the fallback heap when the block is there and the new size still belongs there.
// Every other case allocates, copies and frees, even when the new size falls in the same class.
void* CStaticSlotHeap::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    if (!p) return Alloc(size, alignment, flags, site, siteText);
    const size_t s = SlotRequest(size, alignment ? HeapUtil::NormaliseAlignment(alignment, 4) : 0);
    const bool inFallback = m_fallback && m_fallback->Owns(p);
    if (inFallback && s > m_roundedMax) return m_fallback->Realloc(p, size, alignment, flags, site, siteText);
    // The block is the caller's until freed: only the class tables need the
    // lock, and each step below takes it.
    const size_t avail = GetBlockSize(p);
    // Zero means that neither a slot nor the fallback heap holds p, so nothing is allocated or
    // freed.
    if (avail == 0) return nullptr;
    void* n = Alloc(size, alignment, flags ? 1 : 0, site, siteText);
    // The old block is still intact and stays with the caller.
    if (!n) return nullptr;
    std::memcpy(n, p, std::min(size, avail));
    Free(p, 0, site, siteText);
    return n;
}

size_t CStaticSlotHeap::GetSize() const { return m_slots->GetSize() + (m_fallback ? m_fallback->GetSize() : 0); }
// Used bytes count occupied slots at full size; the figure with overhead below comes from the
// slots heap, which sees whole chunks, free slots and trailers included.
size_t CStaticSlotHeap::GetUsedBytes() const { return m_slotBytes + (m_fallback ? m_fallback->GetUsedBytes() : 0); }
size_t CStaticSlotHeap::GetUsedBytesWithOverhead() const {
    return m_slots->GetUsedBytesWithOverhead() + (m_fallback ? m_fallback->GetUsedBytesWithOverhead() : 0);
}
// The two inner peaks may have come at different moments, so their sum can exceed what was ever in
// use at once.
size_t CStaticSlotHeap::GetPeakUsedBytes() const {
    return m_slots->GetPeakUsedBytes() + (m_fallback ? m_fallback->GetPeakUsedBytes() : 0);
}
size_t CStaticSlotHeap::GetPeakUsedBytesWithOverhead() const {
    return m_slots->GetPeakUsedBytesWithOverhead() + (m_fallback ? m_fallback->GetPeakUsedBytesWithOverhead() : 0);
}
size_t CStaticSlotHeap::GetLiveAllocations() const {
    return m_liveSlots + (m_fallback ? m_fallback->GetLiveAllocations() : 0);
}
size_t CStaticSlotHeap::GetTotalAllocations() const {
    return m_slotAllocations + (m_fallback ? m_fallback->GetTotalAllocations() : 0);
}

// Checks the two inner heaps; the free lists and the chunk index are not walked.
bool CStaticSlotHeap::Validate(u32 level) {
    return m_slots->Validate(level) && (!m_fallback || m_fallback->Validate(level));
}


bool CStaticSlotHeap::Owns(const void* p) const {
    return (m_slots && m_slots->Owns(p)) || (m_fallback && m_fallback->Owns(p));
}

// GetBase reports the fallback heap alone, so this is where a caller learns of both regions.
void CStaticSlotHeap::EnumerateRanges(RangeCallback cb, void* context) {
    cb(context, this, m_slots->GetBase(), m_slots->GetBase() + m_slots->GetSize(), false);
    if (m_fallback) cb(context, this, m_fallback->GetBase(), m_fallback->GetBase() + m_fallback->GetSize(), false);
}
