#pragma once
// The chart element pool: one block, made once, shared out among twenty
// element kinds, so that reading a chart never allocates per element. Each
// kind's share holds element pointers; readers see a kind through a bounded
// array. Also the chord record and its accessors.
#include "core/base/types.h"
#include "core/string/string.h"

#include <cstring>
#include <type_traits>

struct SXmkHeaderBlock;

// A gem of a chart: its id first, then its flags, time and end time.
struct GemRecord {
    static constexpr u32 kSustainBit = 1u << 14;
    u32 m_uId = 0;
    u32 m_uFlags = 0;
    f32 m_fTime = 0.0f;  // seconds
    f32 m_fEnd = 0.0f;
    bool IsSustain() const { return (m_uFlags & kSustainBit) != 0; }
};

// Element pointers with a count and the capacity of their share; an element's
// first word holds its index.
template <typename T>
struct BoundedArray {
    static_assert(std::is_standard_layout_v<T> && sizeof(T) >= sizeof(u32), "an element starts with its index word");
    T** m_ppItems = nullptr;
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;

    // Stores the element at position count and writes count into its first
    // word; null (nothing stored) once the capacity is reached.
    T* Push(T* element) {
        if (!element || !m_ppItems || m_uCount >= m_uCapacity) return nullptr;
        m_ppItems[m_uCount] = element;
        std::memcpy(static_cast<void*>(element), &m_uCount, sizeof(u32));
        ++m_uCount;
        return element;
    }
    T* Get(u32 i) const { return i < m_uCount ? m_ppItems[i] : nullptr; }
    u32 Count() const { return m_uCount; }
};

class CMarkupPool {
public:
    static constexpr u32 kKinds = 20;
    // The block in entries (one element pointer each).
    static constexpr u32 kBlockEntries = 38975;
    static constexpr u32 kCapacities[kKinds] = {30000, 500, 1100, 500, 500, 25, 50, 50, 50, 500,
                                                5120,  50,  80,   50,  50,  250, 50, 0,  0,  50};
    // Kinds that only record their kind.
    static constexpr i32 kNoStorageA = 17;
    static constexpr i32 kNoStorageB = 18;
    static constexpr u32 kBlockBytes = kBlockEntries * sizeof(void*);

    struct SSlot {
        void** m_ppStorage = nullptr;
        u32 m_uCount = 0;
        u32 m_uCapacity = 0;  // entries
        i32 m_iKind = -1;
    };

    explicit CMarkupPool(void* owner);
    ~CMarkupPool();
    CMarkupPool(const CMarkupPool&) = delete;
    CMarkupPool& operator=(const CMarkupPool&) = delete;

    // Every slot back to kind -1 without storage; nothing is freed.
    void Reset();
    // Gives the kind its share when it still fits (else null storage); the
    // slot records capacity and kind in every case. False for a kind outside
    // 0-19.
    bool Assign(i32 kind);
    // Null for a kind outside 0-19.
    const SSlot* GetSlot(i32 kind) const;
    SSlot* GetSlot(i32 kind);
    // The kind's elements; an array without room when the kind has none.
    template <typename T>
    BoundedArray<T> GetArray(i32 kind) const {
        BoundedArray<T> a;
        const SSlot* s = GetSlot(kind);
        if (s && s->m_ppStorage) {
            a.m_ppItems = reinterpret_cast<T**>(s->m_ppStorage);
            a.m_uCapacity = s->m_uCapacity;
        }
        return a;
    }

    u32 GetEntriesUsed() const { return m_uUsed; }
    u32 GetSlotCount() const { return m_uSlots; }
    void* GetOwner() const { return m_pOwner; }
    const void* GetBlock() const { return m_ppBlock; }

    // Whether a chart of this many elements of a kind fits its share; the
    // message names the kind, the count and the limit otherwise.
    static bool CheckFits(i32 kind, u32 count, CFixedString<128>* error);

private:
    void* m_pOwner;
    u32 m_uUsed = 0;
    SSlot m_aSlots[kKinds];
    u32 m_uSlots = kKinds;
    void** m_ppBlock = nullptr;
};

// A chord: its first gem's index (0xFFFF: an empty chord) and the offsets of
// up to five more gems (255: none).
struct SChordRecord {
    static constexpr u16 kEmpty = 0xFFFF;
    static constexpr u8 kNoGem = 255;
    static constexpr u32 kMaxGems = 6;
    u16 m_uFirst = kEmpty;
    u8 m_auOffsets[5] = {kNoGem, kNoGem, kNoGem, kNoGem, kNoGem};

    // 0 for an empty chord, else 1-6: counting stops at the first 255.
    u32 GetGemCount() const;
};

namespace GemIndexTable {
// Gem i of the chord: the first index for i 0, else first + offset i; -1 for
// an offset of 255, an empty chord or i past 5.
i32 Lookup(const SChordRecord& chord, u32 i);
}  // namespace GemIndexTable

// Whether any gem of the chord is a sustain gem; gems outside the array do
// not count.
bool ChordHasSustainGem(const SChordRecord& chord, const BoundedArray<GemRecord>& gems);

// The limits of a gem stream's tables.
namespace ChordTableLimits {
constexpr u32 kChordsPerDifficulty = 7500;
// Whether a chart's gems and chords fit the tables; else the message says
// which count is too large.
bool CheckChart(u32 gems, u32 maxChordsInADifficulty, CFixedString<128>* error);
// The same for a loaded chart: its gem events, and per difficulty the chords
// they make (gems within 0.00001 s of the one before form one chord).
bool CheckChartEvents(const SXmkHeaderBlock& chart, CFixedString<128>* error);
}  // namespace ChordTableLimits
