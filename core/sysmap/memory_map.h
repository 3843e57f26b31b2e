#pragma once
// The memory map: builds the named heaps a map file describes, registers them
// with the heap manager with their roles, advances them each frame, locks the
// lockable ones on request and releases them all at the end.
#include "core/containers/pod_array.h"
#include "core/memory/alloc_pool.h"
#include "core/memory/static_slot_heap.h"
#include "core/thread/lock.h"

// Sizes written with a unit: "16MB", "1.5kb", "1,024b". A text without a unit
// reads as 0; unitOut (when given) says whether a unit was found.
u32 ParseMemorySize(const char* text, bool* unitOut = nullptr);

enum EHeapKind : u32 {
    HEAP_KIND_HEAP = 0,
    HEAP_KIND_SIMPLE,
    HEAP_KIND_SLOT,
    HEAP_KIND_STATIC_SLOT,
    HEAP_KIND_PER_FRAME,
    HEAP_KIND_REDIRECT,
    HEAP_KIND_DUMMY,
    HEAP_KIND_UNKNOWN,  // made as a general heap of size 0
};

enum : u32 {
    HEAP_FLAG_DEFAULT = 0x1,
    HEAP_FLAG_SMALL = 0x2,
    HEAP_FLAG_GPU = 0x4,
    HEAP_FLAG_TRACK = 0x8,
    HEAP_FLAG_NO_CLEAR = 0x10,
    HEAP_FLAG_HI = 0x20,
    HEAP_FLAG_LOCKABLE = 0x40,
    HEAP_FLAG_AUDIO = 0x80,
    HEAP_FLAG_NO_VALIDATE = 0x100,
    HEAP_FLAG_VIRTUAL = 0x200,
    HEAP_FLAG_PROFILE_EXCLUDE = 0x400,
};

// One "Pool" of the file. Texts point into the parsed document.
struct SHeapDesc {
    static constexpr u32 kMaxRules = 5;
    const char* name = "";
    const char* parent = nullptr;
    u32 kind = HEAP_KIND_HEAP;
    u32 flags = 0;
    u32 physicalSize = 0;
    u32 size = 0;
    const char* bookKeepingPool = nullptr;  // SimpleHeap
    u32 pageSize = 0;                       // Slot
    u32 maxSlotSize = 0;                    // StaticSlot
    u32 slotPageSize = 0;
    u32 slotCapacity = 0;
    u32 slotInterval = 0;
    u32 fallbackCapacity = 0;
    u32 frames = 0;  // PerFrame
    SSlotSizeRule rules[kMaxRules] = {};
    u32 ruleCount = 0;
    const char* fallbackHeap = nullptr;
};

struct SMemoryMapEntry {
    IAllocPool* namesHeap = nullptr;
    IAllocPool* heap = nullptr;
    char* name = nullptr;
    u8 lockable = 0;
    u8 dummy = 0;  // refers to a heap the map did not make
};

// Start-up's XML files (the system maps, the render configuration) larger
// than this are refused unread.
constexpr u64 kMaxSystemFileBytes = 4ull << 20;
// A per-frame heap keeps at most this many frames.
constexpr u32 kMaxPerFrameFrames = 16;

class CMemoryMap {
public:
    // The heap serves the entry list and the name copies (null: the system pool).
    explicit CMemoryMap(IAllocPool* heap);
    ~CMemoryMap();
    CMemoryMap(const CMemoryMap&) = delete;
    CMemoryMap& operator=(const CMemoryMap&) = delete;

    // Reads a data path and builds its heaps in place of any earlier ones. A
    // missing, short or malformed file builds nothing.
    void Load(const char* path);
    // The same over a text in memory (parsed in place; terminated).
    void LoadText(char* text);
    void NextFrame();
    void SetPoolsLocked(bool lock);
    void Clear(bool keep);

    u32 GetCount() const { return m_entries.Count(); }
    const SMemoryMapEntry& GetEntry(u32 i) const { return m_entries[i]; }
    IAllocPool* Find(const char* name) const;
    i32 GetLockCounter() const { return m_iLockCounter; }
    // Pools read with a size but no unit (built with size 0) since construction.
    u32 GetUnitWarnings() const { return m_uUnitWarnings; }
    // Pools of the last build that could not be created, and what was wrong
    // with the first of them (pool "Frame" could not be created: "frames" is above 16).
    u32 GetFailedPools() const { return m_uFailedPools; }
    const char* GetFailure() const { return m_failure; }
    // Why the last Load read nothing (CStdioFile's error, or kTooLarge).
    u32 GetLoadError() const { return m_uLoadError; }
    static constexpr u32 kTooLarge = 100;

private:
    void Build(void* root);
    bool CreateHeap(IAllocPool* parent, const SHeapDesc& desc, IAllocPool* fallback, const char*& why);

    PodArray<SMemoryMapEntry> m_entries;
    IAllocPool* m_pHeap;
    CMutex m_lock;
    i32 m_iLockCounter = 1;
    u32 m_uUnitWarnings = 0;
    u32 m_uFailedPools = 0;
    u32 m_uLoadError = 0;
    char m_failure[160] = {};
};

// Fills the thread table from the thread map file.
class CThreadMapParser {
public:
    static void Load(const char* path);
    static void LoadText(char* text);
    // "Highest" 90 ... "Lowest" 10; anything else 50.
    static u32 PriorityFromName(const char* name);
    // Bits of the comma-separated core numbers; null text: every core.
    static u32 CoreMaskFromText(const char* text);
};
