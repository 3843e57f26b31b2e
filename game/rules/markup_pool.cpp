/*
 * Slices one zeroed block into shares by advancing a used count, so a share's place depends on the
 * order of the Assign calls. The fit checks work from the same capacity table without needing a
 * pool, and explain a refusal through an optional message. The chord functions turn a chord's
 * compact offsets back into indices of the gem array.
 */
#include "game/rules/markup_pool.h"

#include "core/memory/mem.h"
#include "game/chart/xmk_file.h"
#include "game/track/track_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr u32 SumCapacities() {
    u32 n = 0;
    for (u32 c : CMarkupPool::kCapacities) n += c;
    return n;
}
static_assert(SumCapacities() == CMarkupPool::kBlockEntries, "the shares fill the block exactly");
}  // namespace

// The block is the pool's one allocation, from the engine's array allocator.
CMarkupPool::CMarkupPool(void* owner)
    : m_pOwner(owner), m_ppBlock(static_cast<void**>(Mem::AllocArray(kBlockBytes))) {
    if (m_ppBlock) std::memset(static_cast<void*>(m_ppBlock), 0, kBlockBytes);
}

CMarkupPool::~CMarkupPool() {
    if (m_ppBlock) Mem::FreeArray(m_ppBlock);
    m_ppBlock = nullptr;
    Reset();
}

void CMarkupPool::Reset() {
    for (SSlot& s : m_aSlots) s = SSlot();
    m_uSlots = kKinds;
    m_uUsed = 0;
}

// True means only that the kind exists, so the storage pointer has to be checked too. Assigning a
// kind again takes a further share; space comes back only with Reset.
bool CMarkupPool::Assign(i32 kind) {
    if (kind < 0 || kind >= i32(kKinds)) return false;
    SSlot& s = m_aSlots[kind];
    const u32 capacity = kCapacities[kind];
    s.m_iKind = kind;
    s.m_uCapacity = capacity;
    s.m_uCount = 0;
    if (kind == kNoStorageA || kind == kNoStorageB) {
        s.m_ppStorage = nullptr;
        return true;
    }
    if (m_ppBlock && m_uUsed + capacity <= kBlockEntries) {
        s.m_ppStorage = m_ppBlock + m_uUsed;
        m_uUsed += capacity;
    } else {
        s.m_ppStorage = nullptr;
    }
    return true;
}

const CMarkupPool::SSlot* CMarkupPool::GetSlot(i32 kind) const {
    return kind >= 0 && kind < i32(kKinds) ? &m_aSlots[kind] : nullptr;
}

CMarkupPool::SSlot* CMarkupPool::GetSlot(i32 kind) {
    return kind >= 0 && kind < i32(kKinds) ? &m_aSlots[kind] : nullptr;
}

// A count equal to the capacity fits; kinds 17 and 18 accept only a count of 0.
bool CMarkupPool::CheckFits(i32 kind, u32 count, CFixedString<128>* error) {
    char text[128];
    if (kind < 0 || kind >= i32(kKinds)) {
        std::snprintf(text, sizeof text, "chart element kind %d does not exist", kind);
    } else if (count > kCapacities[kind]) {
        std::snprintf(text, sizeof text, "chart holds %u elements of kind %d; at most %u fit", count, kind,
                      kCapacities[kind]);
    } else {
        return true;
    }
    if (error) error->Assign(text);
    return false;
}

u32 SChordRecord::GetGemCount() const {
    if (m_uFirst == kEmpty) return 0;
    // Offsets {2, 5, 255, ...} give 3: the loop passes 2 and 5 and stops at 255. Testing n first
    // keeps the index at 4 or below.
    u32 n = 1;
    while (n < kMaxGems && m_auOffsets[n - 1] != kNoGem) ++n;
    return n;
}

// Offsets count from the first gem, not from the gem before: first 100 with offsets {2, 5} gives
// 100, 102 and 105.
i32 GemIndexTable::Lookup(const SChordRecord& chord, u32 i) {
    if (chord.m_uFirst == SChordRecord::kEmpty || i >= SChordRecord::kMaxGems) return -1;
    if (i == 0) return chord.m_uFirst;
    const u8 offset = chord.m_auOffsets[i - 1];
    return offset == SChordRecord::kNoGem ? -1 : i32(chord.m_uFirst) + offset;
}

bool ChordHasSustainGem(const SChordRecord& chord, const BoundedArray<GemRecord>& gems) {
    const u32 n = chord.GetGemCount();
    for (u32 i = 0; i < n; ++i) {
        const i32 index = GemIndexTable::Lookup(chord, i);
        const GemRecord* g = index >= 0 ? gems.Get(u32(index)) : nullptr;
        if (g && g->IsSustain()) return true;
    }
    return false;
}

bool ChordTableLimits::CheckChart(u32 gems, u32 maxChordsInADifficulty, CFixedString<128>* error) {
    char text[128];
    if (gems > CMarkupPool::kCapacities[0]) {
        std::snprintf(text, sizeof text, "chart refused: %u gems, the gem table holds %u", gems,
                      CMarkupPool::kCapacities[0]);
    } else if (maxChordsInADifficulty > kChordsPerDifficulty) {
        std::snprintf(text, sizeof text, "chart refused: %u chords in one difficulty, the chord table holds %u",
                      maxChordsInADifficulty, kChordsPerDifficulty);
    } else {
        return true;
    }
    if (error) error->Assign(text);
    return false;
}

bool ChordTableLimits::CheckChartEvents(const SXmkHeaderBlock& chart, CFixedString<128>* error) {
    // Gem ids come in runs of 18 per difficulty; the extended ids are one more.
    constexpr u32 kBuckets = 5;
    u32 gems = 0;
    u32 chords[kBuckets] = {};
    f32 last[kBuckets] = {};
    // Without this, a first gem at time 0 would match the initial last time and its chord would go
    // uncounted.
    bool seen[kBuckets] = {};
    for (u32 i = 0; chart.m_pEvents && i < chart.EventCount(); ++i) {
        const SXmkEvent& e = chart.m_pEvents[i];
        const u32 id = e.Type();
        if (!IsRangeGem(id)) continue;
        ++gems;
        // Id 20 falls in bucket 1 (20 / 18); ids from 512 take bucket 4, and the clamp keeps lower
        // ids out of it.
        const u32 d = id >= 512 ? kBuckets - 1 : std::min(id / 18, kBuckets - 2);
        // Compared with the previous gem of the same difficulty, so gems of other difficulties in
        // between do not split a chord; times 1.0, 2.0, 1.0 count as three.
        if (!seen[d] || std::fabs(e.m_fStart - last[d]) > 0.00001f) ++chords[d];
        seen[d] = true;
        last[d] = e.m_fStart;
    }
    return CheckChart(gems, *std::max_element(chords, chords + kBuckets), error);
}
