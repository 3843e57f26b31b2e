/*
 * Hands out C-library blocks and keeps a map from each live pointer to its requested size, which
 * the live count, byte total and ownership check read. Alloc, Realloc and Free therefore have to
 * keep that map in step with the heap. Tests set failAfter and scribbleOnFree directly and read
 * the counters back.
 */
#pragma once
// A real heap for the container tests: C-library blocks, counted, with an
// optional limit so allocation failure can be provoked.
#include "core/memory/alloc_pool.h"

#include <cstdlib>
#include <cstring>
#include <map>

class CountingPool : public IAllocPool {
public:
    void* Alloc(size_t size, size_t alignment, u32 flags, u32, const char*) override {
        lastAlignment = alignment;
        lastFlags = flags;
        // With failAfter at 2, two calls go through and count it down to 0; from then on each call
        // fails until a test sets it again. A negative value skips both checks.
        if (failAfter == 0) return nullptr;
        if (failAfter > 0) --failAfter;
        void* p = nullptr;
        // A request for 0 bytes asks for 1, so it still gets a pointer of its own; the map records
        // the 0.
        if (posix_memalign(&p, 16, size ? size : 1) != 0) return nullptr;
        blocks[p] = size;
        ++allocs;
        return p;
    }
    void Free(void* p, u32, u32, const char*) override {
        if (!p) return;
        // Freed bytes overwritten, so a read after the free shows without a sanitizer.
        auto b = blocks.find(p);
        if (scribbleOnFree && b != blocks.end()) std::memset(p, 0xDD, b->second);
        blocks.erase(p);
        ++frees;
        std::free(p);
    }
    void* Realloc(void* p, size_t size, size_t, u32, u32, const char*) override {
        void* q = std::realloc(p, size);
        if (q) {
            // Erase comes before insert because realloc may return the same address, and the other
            // order would then drop the live entry.
            blocks.erase(p);
            blocks[q] = size;
        }
        return q;
    }
    const char* GetName() const override { return "counting"; }
    u32 GetTypeTag() const override { return 0; }
    size_t GetSize() const override { return 0; }
    uptr GetBase() const override { return 0; }
    size_t GetUsedBytes() const override {
        size_t n = 0;
        for (auto& b : blocks) n += b.second;
        return n;
    }
    size_t GetUsedBytesWithOverhead() const override { return GetUsedBytes(); }
    size_t GetPeakUsedBytes() const override { return 0; }
    size_t GetPeakUsedBytesWithOverhead() const override { return 0; }
    size_t GetLiveAllocations() const override { return blocks.size(); }
    size_t GetAlignment() const override { return 16; }
    bool LockPool() override { return true; }
    bool UnlockPool() override { return true; }
    bool IsPoolLocked() const override { return false; }
    bool Owns(const void* p) const override { return blocks.count(const_cast<void*>(p)) != 0; }
    void EnumerateRanges(RangeCallback, void*) override {}

    std::map<void*, size_t> blocks;
    int failAfter = -1;  // -1: never fail
    bool scribbleOnFree = false;
    size_t allocs = 0, frees = 0, lastAlignment = 0;
    u32 lastFlags = 0;
};
