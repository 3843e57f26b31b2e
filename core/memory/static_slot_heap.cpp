#include "core/memory/static_slot_heap.h"

#include "core/memory/heap_util.h"
#include "core/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using HeapUtil::kNoOffset;
using HeapUtil::Load32;
using HeapUtil::Store32;

namespace {
SSlotChunkTrailer LoadTrailer(uptr at) {
    SSlotChunkTrailer t;
    std::memcpy(&t, reinterpret_cast<const void*>(at), sizeof t);
    return t;
}
void StoreTrailer(uptr at, const SSlotChunkTrailer& t) { std::memcpy(reinterpret_cast<void*>(at), &t, sizeof t); }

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
    if (!parent) parent = Mem::DefaultHeap();
    m_parent = parent;
    const char* n = name ? name : "";
    m_slotsName = FormatName(parent, n, "%s_Slots", 7);
    m_slots.emplace(parent, slotsCapacity, m_slotsName ? m_slotsName : "");
    m_slots->SetQuiet(true);

    if (m_step) {
        m_classCount = (maxSlotSize + m_step - 1) / m_step;
        m_roundedMax = m_classCount * m_step;
    }
    if (m_classCount) {
        const size_t bytes = sizeof(SSlotClass) * m_classCount;
        m_classTable = static_cast<SSlotClass*>(parent->Alloc(bytes, alignof(SSlotClass), ALLOC_ARRAY, 0, ""));
        if (!m_classTable) {
            m_classCount = 0;
            m_roundedMax = 0;
        } else {
            std::memset(static_cast<void*>(m_classTable), 0, bytes);
        }
    }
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
    if (fallbackCapacity) {
        m_fallbackName = FormatName(parent, n, "%s_Heap", 6);
        m_fallback.emplace(parent, fallbackCapacity, m_fallbackName ? m_fallbackName : "");
        m_fallback->SetQuiet(true);
    }
}

CStaticSlotHeap::~CStaticSlotHeap() {
    for (u32 i = 0; i < m_classCount; ++i) {
        for (uptr at = m_classTable[i].chunkList; at;) {
            const SSlotChunkTrailer t = LoadTrailer(at);
            const uptr base = m_slots->GetBase();
            m_slots->Free(reinterpret_cast<void*>(base + t.chunkStart), 0, 0, "");
            at = t.nextChunk == kNoOffset ? 0 : base + t.nextChunk;
        }
    }
    m_slots.reset();
    m_fallback.reset();
    if (m_slotsName) m_parent->Free(m_slotsName, ALLOC_ARRAY, 0, "");
    if (m_fallbackName) m_parent->Free(m_fallbackName, ALLOC_ARRAY, 0, "");
    if (m_classTable) m_parent->Free(m_classTable, ALLOC_ARRAY, 0, "");
}

size_t CStaticSlotHeap::SlotRequest(size_t size, size_t alignment) const {
    size_t s = std::max<size_t>(size, 4);
    if (alignment && m_step % alignment != 0) s += alignment - 1;
    return s;
}

void* CStaticSlotHeap::Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    alignment = alignment ? HeapUtil::NormaliseAlignment(alignment, 4) : 0;
    const size_t s = SlotRequest(size, alignment);
    if (s > m_roundedMax) return m_fallback ? m_fallback->Alloc(size, alignment, flags, site, siteText) : nullptr;
    CHeapLockGuard guard(m_lock);
    const u32 i = u32((s + m_step - 1) / m_step) - 1;
    const u32 slotSize = (i + 1) * m_step;
    SSlotClass& c = m_classTable[i];
    const uptr base = m_slots->GetBase();
    if (c.usedSlots == c.totalSlots) {
        const u32 nslots = c.chunkBytes / slotSize;
        void* mem = nslots ? m_slots->Alloc(size_t(c.chunkBytes) + kTrailerSize, m_step, 0, 0, "") : nullptr;
        if (mem) {
            const uptr start = uptr(mem);
            const uptr trailerAt = start + c.chunkBytes;
            // Highest slot first: each free slot points to the one below.
            for (u32 k = 0; k < nslots; ++k)
                Store32(start + uptr(k) * slotSize, k == 0 ? kNoOffset : u32(start + uptr(k - 1) * slotSize - base));
            SSlotChunkTrailer t{u32(start - base), u32(trailerAt - base), u32(start + uptr(nslots - 1) * slotSize - base),
                                c.chunkList ? u32(c.chunkList - base) : kNoOffset, 0};
            StoreTrailer(trailerAt, t);
            c.chunkList = trailerAt;
            c.totalSlots += nslots;
        }
    }
    for (uptr at = c.chunkList; at;) {
        SSlotChunkTrailer t = LoadTrailer(at);
        if (t.freeSlots != kNoOffset) {
            const uptr slot = base + t.freeSlots;
            t.freeSlots = Load32(slot);
            ++t.usedSlots;
            StoreTrailer(at, t);
            ++c.usedSlots;
            ++m_liveSlots;
            ++m_slotAllocations;
            m_slotBytes += slotSize;
            const size_t a = alignment ? alignment : 1;
            return reinterpret_cast<void*>(HeapUtil::AlignUp(slot, a));
        }
        at = t.nextChunk == kNoOffset ? 0 : base + t.nextChunk;
    }
    return nullptr;
}

bool CStaticSlotHeap::FindChunk(uptr a, u32& cls, uptr& trailer, SSlotChunkTrailer& t) const {
    if (!m_slots || !m_slots->Owns(reinterpret_cast<const void*>(a))) return false;
    const uptr base = m_slots->GetBase();
    for (u32 i = 0; i < m_classCount; ++i) {
        for (uptr at = m_classTable[i].chunkList; at;) {
            t = LoadTrailer(at);
            if (a >= base + t.chunkStart && a < base + t.chunkEnd) {
                cls = i;
                trailer = at;
                return true;
            }
            at = t.nextChunk == kNoOffset ? 0 : base + t.nextChunk;
        }
    }
    return false;
}

void CStaticSlotHeap::Free(void* p, u32 flags, u32 site, const char* siteText) {
    if (!p) return;
    if (m_fallback && m_fallback->Owns(p)) {
        m_fallback->Free(p, flags, site, siteText);
        return;
    }
    CHeapLockGuard guard(m_lock);
    u32 i;
    uptr at;
    SSlotChunkTrailer t;
    if (!FindChunk(uptr(p), i, at, t) || t.usedSlots == 0) return;
    SSlotClass& c = m_classTable[i];
    const u32 slotSize = (i + 1) * m_step;
    const uptr base = m_slots->GetBase();
    const uptr slot = uptr(p) - ((uptr(p) - (base + t.chunkStart)) % slotSize);
    Store32(slot, t.freeSlots);
    t.freeSlots = u32(slot - base);
    --t.usedSlots;
    StoreTrailer(at, t);
    --c.usedSlots;
    --m_liveSlots;
    m_slotBytes -= slotSize;
    const u32 perChunk = c.chunkBytes / slotSize;
    if (t.usedSlots == 0 && (perChunk * 3) / 2 < c.totalSlots - c.usedSlots) {
        // Unlink the surplus empty chunk and give it back.
        uptr prev = 0;
        for (uptr cur = c.chunkList; cur && cur != at;) {
            prev = cur;
            const SSlotChunkTrailer ct = LoadTrailer(cur);
            cur = ct.nextChunk == kNoOffset ? 0 : base + ct.nextChunk;
        }
        const uptr next = t.nextChunk == kNoOffset ? 0 : base + t.nextChunk;
        if (prev) {
            SSlotChunkTrailer pt = LoadTrailer(prev);
            pt.nextChunk = t.nextChunk;
            StoreTrailer(prev, pt);
        } else {
            c.chunkList = next;
        }
        c.totalSlots -= perChunk;
        m_slots->Free(reinterpret_cast<void*>(base + t.chunkStart), 0, 0, "");
    }
}

u32 CStaticSlotHeap::GetSlotSizeOf(const void* p) const {
    CHeapLockGuard guard(m_lock);
    u32 i;
    uptr at;
    SSlotChunkTrailer t;
    return FindChunk(uptr(p), i, at, t) ? (i + 1) * m_step : 0;
}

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

void* CStaticSlotHeap::Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) {
    if (!p) return Alloc(size, alignment, flags, site, siteText);
    const size_t s = SlotRequest(size, alignment ? HeapUtil::NormaliseAlignment(alignment, 4) : 0);
    const bool inFallback = m_fallback && m_fallback->Owns(p);
    if (inFallback && s > m_roundedMax) return m_fallback->Realloc(p, size, alignment, flags, site, siteText);
    // The block is the caller's until freed: only the class tables need the
    // lock, and each step below takes it.
    const size_t avail = GetBlockSize(p);
    if (avail == 0) return nullptr;
    void* n = Alloc(size, alignment, flags ? 1 : 0, site, siteText);
    if (!n) return nullptr;
    std::memcpy(n, p, std::min(size, avail));
    Free(p, 0, site, siteText);
    return n;
}

size_t CStaticSlotHeap::GetSize() const { return m_slots->GetSize() + (m_fallback ? m_fallback->GetSize() : 0); }
size_t CStaticSlotHeap::GetUsedBytes() const { return m_slotBytes + (m_fallback ? m_fallback->GetUsedBytes() : 0); }
size_t CStaticSlotHeap::GetUsedBytesWithOverhead() const {
    return m_slots->GetUsedBytesWithOverhead() + (m_fallback ? m_fallback->GetUsedBytesWithOverhead() : 0);
}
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

bool CStaticSlotHeap::Validate(u32 level) {
    return m_slots->Validate(level) && (!m_fallback || m_fallback->Validate(level));
}


bool CStaticSlotHeap::Owns(const void* p) const {
    return (m_slots && m_slots->Owns(p)) || (m_fallback && m_fallback->Owns(p));
}

void CStaticSlotHeap::EnumerateRanges(RangeCallback cb, void* context) {
    cb(context, this, m_slots->GetBase(), m_slots->GetBase() + m_slots->GetSize(), false);
    if (m_fallback) cb(context, this, m_fallback->GetBase(), m_fallback->GetBase() + m_fallback->GetSize(), false);
}
