#pragma once
// The system pool: blocks from the C library, each recorded for the
// ownership test and the statistics. Its records never come from the
// allocator stack, so recording a block cannot re-enter the allocator.
#include "core/memory/alloc_pool.h"
#include "core/thread/lock.h"

#include <cstdlib>
#include <functional>
#include <map>

class CSystemPool : public IAllocPool {
public:
    // Cost of a record, counted in the overhead figures.
    static constexpr size_t kRecordOverhead = 24;

    CSystemPool() = default;
    ~CSystemPool() override;

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    const char* GetName() const override { return "System Pool"; }
    u32 GetTypeTag() const override { return FourCC("SYSP"); }
    size_t GetSize() const override;
    uptr GetBase() const override { return 0; }
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    size_t GetAlignment() const override { return 16; }
    bool LockPool() override;
    bool UnlockPool() override;
    bool IsPoolLocked() const override;
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

    // Drops every record (process exit). The pool keeps working afterwards,
    // without records.
    void ReleaseRecords();

private:
    template <class T>
    struct SMallocAllocator {
        using value_type = T;
        SMallocAllocator() = default;
        template <class U>
        SMallocAllocator(const SMallocAllocator<U>&) {}
        T* allocate(size_t n) {
            void* p = std::malloc(n * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t) { std::free(p); }
        template <class U>
        bool operator==(const SMallocAllocator<U>&) const { return true; }
    };
    using RecordMap = std::map<uptr, size_t, std::less<uptr>, SMallocAllocator<std::pair<const uptr, size_t>>>;

    bool Record(void* p, size_t size);
    bool Forget(uptr key, size_t* sizeOut);

    mutable CMutex m_lock;
    u32 m_bLocked = 0;
    RecordMap m_records;
    bool m_bTracking = true;
    size_t m_uUsed = 0;
    size_t m_uLive = 0;
    size_t m_uPeak = 0;
    size_t m_uPeakWithOverhead = 0;
};

// A named heap of the memory map that hands everything to the system pool.
class CRedirectPool : public IAllocPool {
public:
    static constexpr size_t kNameCapacity = 128;  // at most 127 characters kept

    explicit CRedirectPool(const char* name);

    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void Free(void* p, u32 flags, u32 site, const char* siteText) override;
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override;
    void NextFrame() override {}
    const char* GetName() const override { return m_szName; }
    u32 GetTypeTag() const override;
    size_t GetSize() const override;
    uptr GetBase() const override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetPeakUsedBytes() const override;
    size_t GetPeakUsedBytesWithOverhead() const override;
    size_t GetLiveAllocations() const override;
    size_t GetFreeBlocks() const override;
    size_t GetLargestFreeBlock(u32 mode) const override;
    size_t GetTotalAllocations() const override;
    size_t GetAlignment() const override;
    bool Validate(u32 level) override;
    void PushMarker(const char* name, const char* description, u32 value) override;
    void PopMarker() override;
    void ReportStatistics() override;
    void WalkAllocations() override;
    void DumpToFile(const char* path) override;
    bool LockPool() override;
    bool UnlockPool() override;
    bool IsPoolLocked() const override;
    void SetQuiet(bool quiet) override;
    bool IsQuiet() const override;
    bool Owns(const void* p) const override;
    void EnumerateRanges(RangeCallback cb, void* context) override;

private:
    char m_szName[kNameCapacity] = {};
};
