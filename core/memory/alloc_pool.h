#pragma once
// The heap interface every allocator of the engine implements.
// Sizes and addresses are pointer-wide.
#include "core/base/types.h"

class IAllocPool;

// Called once per address range a heap owns.
using RangeCallback = void (*)(void* context, IAllocPool* heap, uptr low, uptr high, bool ownsTest);

// Allocation flags.
enum : u32 {
    ALLOC_ARRAY = 1,   // operator new[]
    ALLOC_TOP = 2,     // place at the top of the chosen free block
    ALLOC_HIGH = 4,    // route to the high-memory heap where one is set
};

class IAllocPool {
public:
    virtual ~IAllocPool() = default;
    virtual void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) = 0;
    virtual void Free(void* p, u32 flags, u32 site, const char* siteText) = 0;
    virtual void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) = 0;
    virtual void NextFrame() {}
    virtual const char* GetName() const = 0;
    virtual u32 GetTypeTag() const = 0;
    virtual size_t GetSize() const = 0;
    virtual uptr GetBase() const = 0;
    virtual size_t GetUsedBytes() const = 0;
    virtual size_t GetUsedBytesWithOverhead() const = 0;
    virtual size_t GetPeakUsedBytes() const = 0;
    virtual size_t GetPeakUsedBytesWithOverhead() const = 0;
    virtual size_t GetLiveAllocations() const = 0;
    virtual size_t GetFreeBlocks() const { return 0; }
    virtual size_t GetLargestFreeBlock(u32 /*mode*/) const { return 0; }
    virtual size_t GetTotalAllocations() const { return 0; }
    virtual size_t GetAlignment() const = 0;
    virtual bool Validate(u32 /*level*/) { return true; }
    virtual void PushMarker(const char* /*name*/, const char* /*description*/, u32 /*value*/) {}
    virtual void PopMarker() {}
    virtual void ReportStatistics() {}
    virtual void WalkAllocations() {}
    virtual void DumpToFile(const char* /*path*/) {}
    virtual bool LockPool() = 0;    // true when the flag was clear
    virtual bool UnlockPool() = 0;  // true when the flag was set
    virtual bool IsPoolLocked() const = 0;
    virtual void SetQuiet(bool /*quiet*/) {}
    virtual bool IsQuiet() const { return false; }
    virtual bool Owns(const void* p) const = 0;
    virtual void EnumerateRanges(RangeCallback cb, void* context) = 0;
};
