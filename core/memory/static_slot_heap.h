#pragma once
// Static slot heap: sizes grouped into classes one slot interval apart up to a
// maximum; each class takes its slots from chunks of an inner general heap
// ("<name>_Slots"); larger requests go to an optional second inner heap
// ("<name>_Heap").
#include "core/memory/alloc_pool.h"
#include "core/memory/heap.h"
#include "core/memory/heap_lock.h"
#include "core/memory/heap_util.h"

#include <optional>

// How a rule of the memory map picks the chunk size of a class.
enum : u32 { SLOT_RULE_LESS_THAN = 0, SLOT_RULE_LESS_THAN_OR_EQUAL = 1, SLOT_RULE_EQUALS = 2 };

struct SSlotSizeRule {
    u32 slotSize;
    u32 pageSize;
    u32 mode;
};

// Placed right after the chunk bytes of each chunk. Addresses are 32-bit
// offsets from the slots heap's base (none: 0xFFFFFFFF), so the trailer keeps
// its 20 bytes on 64-bit; it is read and written with unaligned-safe copies.
struct SSlotChunkTrailer {
    u32 chunkStart;
    u32 chunkEnd;   // the trailer's own offset
    u32 freeSlots;  // first free slot
    u32 nextChunk;  // next (older) chunk's trailer
    u32 usedSlots;
};
static_assert(sizeof(SSlotChunkTrailer) == 20);

struct SSlotClass {
    uptr chunkList;  // trailer address of the newest chunk, 0 when none
    u32 usedSlots;
    u32 totalSlots;
    u32 chunkBytes;
};

class CStaticSlotHeap : public IAllocPool {
public:
    static constexpr size_t kTrailerSize = sizeof(SSlotChunkTrailer);

    CStaticSlotHeap(IAllocPool* parent, u32 slotInterval, u32 maxSlotSize, u32 defaultChunkBytes, size_t slotsCapacity,
                    size_t fallbackCapacity, const char* name, const SSlotSizeRule* rules, u32 ruleCount);
    ~CStaticSlotHeap() override;
    CStaticSlotHeap(const CStaticSlotHeap&) = delete;
    CStaticSlotHeap& operator=(const CStaticSlotHeap&) = delete;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    const char* GetName() const override { return m_name ? m_name : ""; }
    u32 GetTypeTag() const override { return FourCC("STSP"); }
    size_t GetSize() const override;
    uptr GetBase() const override { return m_fallback ? m_fallback->GetBase() : 0; }
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    size_t GetFreeBlocks() const override { return m_fallback ? m_fallback->GetFreeBlocks() : 0; }
    size_t GetTotalAllocations() const override;
    size_t GetAlignment() const override { return m_step; }
    bool Validate(u32 level) override;
    void PushMarker(const char* n, const char* d, u32 v) override { if (m_fallback) m_fallback->PushMarker(n, d, v); }
    void PopMarker() override { if (m_fallback) m_fallback->PopMarker(); }
    void ReportStatistics() override { if (m_fallback) m_fallback->ReportStatistics(); }
    void WalkAllocations() override { if (m_fallback) m_fallback->WalkAllocations(); }
    void DumpToFile(const char* path) override { if (m_fallback) m_fallback->DumpToFile(path); }
    bool LockPool() override { return m_locked.Set(m_lock); }
    bool UnlockPool() override { return m_locked.Clear(m_lock); }
    bool IsPoolLocked() const override { return m_locked.Get(m_lock); }
    void SetQuiet(bool quiet) override { m_quiet = quiet; }
    bool IsQuiet() const override { return m_quiet; }
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

    bool IsValid() const { return m_slots.has_value() && m_slots->IsInitialised(); }
    u32 GetClassCount() const { return m_classCount; }
    u32 GetRoundedMax() const { return m_roundedMax; }
    const SSlotClass& GetClass(u32 i) const { return m_classTable[i]; }
    // Slot size of the class holding p, 0 when p is not in a slot.
    u32 GetSlotSizeOf(const void* p) const;
    // Bytes from p to the end of its slot, or the fallback block's size.
    size_t GetBlockSize(const void* p) const;
    const CHeap* GetSlotsHeap() const { return m_slots ? &*m_slots : nullptr; }
    const CHeap* GetFallbackHeap() const { return m_fallback ? &*m_fallback : nullptr; }
    size_t GetLiveSlots() const { return m_liveSlots; }

private:
    // Every live chunk by start offset, so that a free finds its chunk by
    // binary search instead of walking every class's chunks.
    struct SChunkRef {
        u32 start;    // chunk start, offset from the slots heap's base
        u32 trailer;  // trailer offset
        u32 cls;
    };
    // Where the chunk size allows, the slots heap's region in granules of a
    // power of two no larger than any chunk: a granule meets at most the
    // chunk covering its first byte and one chunk starting inside it, so a
    // free finds its chunk in one look.
    struct SGranule {
        SChunkRef cover;   // trailer 0: none
        SChunkRef starts;  // trailer 0: none
    };
    // What a class's figures need most, kept apart from the class table.
    struct SClassInfo {
        HeapUtil::SFastDiv slot;  // by the slot size
        u32 slotsPerChunk;
    };

    size_t SlotRequest(size_t size, size_t alignment) const;
    const SChunkRef* LocateChunk(uptr a) const;
    bool FindChunk(uptr a, u32& cls, uptr& trailer, SSlotChunkTrailer& t) const;
    bool AddChunkRef(u32 start, u32 trailer, u32 cls);
    void RemoveChunkRef(u32 start);
    void MarkGranules(const SChunkRef& ref, bool set);
    void* AllocSlot(size_t s, size_t alignment);
    void AddChunk(u32 cls);

    mutable CHeapLock m_lock;
    u32 m_step = 0;
    u32 m_classCount = 0;
    u32 m_roundedMax = 0;
    SSlotClass* m_classTable = nullptr;
    SClassInfo* m_classInfo = nullptr;
    HeapUtil::SFastDiv m_stepDiv;
    SChunkRef* m_chunks = nullptr;
    SGranule* m_granules = nullptr;
    u32 m_granuleShift = 0;
    uptr m_slotsBase = 0;  // the slots heap's region, fixed once built
    size_t m_slotsSize = 0;
    uptr m_fallbackBase = 0;  // the fallback heap's region; empty without one
    size_t m_fallbackSize = 0;
    u32 m_chunkCount = 0;
    u32 m_chunkCapacity = 0;
    std::optional<CHeap> m_fallback;
    char* m_fallbackName = nullptr;
    std::optional<CHeap> m_slots;
    char* m_slotsName = nullptr;
    IAllocPool* m_parent = nullptr;
    const char* m_name = nullptr;
    CPoolLockFlag m_locked;
    bool m_quiet = false;
    size_t m_liveSlots = 0;
    size_t m_slotBytes = 0;
    size_t m_slotAllocations = 0;
};
