/*
 * Exercises CHeap over byte regions, most of them supplied by the test, by checking returned
 * addresses, the free list and the counters after short sequences of calls. Expected addresses are
 * worked out from a 32-byte header in front of each block and from the alignment of the region.
 * FreeBlocks turns the heap's free list into a vector, so a test can compare the layout before and
 * after a call. Two randomised tests go further: one checks block contents, the other checks each
 * placement against LowestFit, a separate model of the search. Their generators have fixed seeds,
 * so a failing step comes up again on the next run. A region is declared before the heap built on
 * it, so the heap is destroyed first.
 */
#include "core/memory/heap.h"
#include "core/memory/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

// Backing memory for a heap under test. The 64-byte alignment makes offsets from Base()
// predictable: Base() + 32 is already a multiple of 16, so the first block needs no padding before
// its header.
struct Region {
    alignas(64) unsigned char bytes[8192];
    uptr Base() const { return uptr(bytes); }
};

// Copies the free list as (address, size) pairs, so the result stays usable after the heap
// changes. The address is where a header would go and the size includes that header's space: an
// empty 4096-byte heap gives one pair of Base() and 4096. Callers index the result from the lowest
// address up, so they depend on ForEachFreeBlock visiting in address order.
std::vector<std::pair<uptr, size_t>> FreeBlocks(const CHeap& h) {
    std::vector<std::pair<uptr, size_t>> v;
    h.ForEachFreeBlock([&](uptr a, size_t s) { v.emplace_back(a, s); });
    return v;
}

TEST(GeneralHeap, FirstAllocationSitsAfterItsHeaderAndSplitsTheRest) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    void* p = h.Alloc(100, 4, 0, 0, nullptr);
    EXPECT_EQ(uptr(p), r.Base() + 32);
    auto fb = FreeBlocks(h);
    ASSERT_EQ(fb.size(), 1u);
    // 32 bytes of header plus 100 of payload end at 132, a multiple of 4, so the remainder starts
    // there with no padding.
    EXPECT_EQ(fb[0].first, r.Base() + 132);
    EXPECT_EQ(fb[0].second, 4096u - 132u);
    EXPECT_EQ(h.GetUsedBytes(), 100u);
    EXPECT_EQ(h.GetUsedBytesWithOverhead(), 132u);
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
    EXPECT_EQ(h.GetFreeBlocks(), 1u);
}

TEST(GeneralHeap, FromTheTopTakesTheHighestAlignedPlace) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    void* p = h.Alloc(100, 4, ALLOC_TOP, 0, nullptr);
    // 4096 - 100 = 3996, rounded down to a multiple of 16, gives offset 3984. The request asked
    // for an alignment of 4, so this also pins 16 as the alignment in effect.
    EXPECT_EQ(uptr(p), (r.Base() + 3996) & ~uptr(15));
    auto fb = FreeBlocks(h);
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0].first, r.Base());
    // The header starts 32 bytes below the payload, at 3952, and the space under it stays one free
    // block. The few bytes above the payload do not show up as a free block.
    EXPECT_EQ(fb[0].second, uptr(p) - 32 - r.Base());
}

// Frees two adjacent blocks in both orders, so merging is tested with the following neighbour and
// with the preceding one. Payloads land at offsets 32, 176 and 416: b would start at 132 + 32 =
// 164, which rounds up to 176.
TEST(GeneralHeap, NeighboursMergeInEitherOrder) {
    for (int order = 0; order < 2; ++order) {
        Region r;
        CHeap h(r.bytes, 4096, "Test");
        void* a = h.Alloc(100, 4, 0, 0, nullptr);
        void* b = h.Alloc(200, 4, 0, 0, nullptr);
        void* c = h.Alloc(50, 4, 0, 0, nullptr);  // keeps b from touching the tail
        h.Free(order ? b : a, 0, 0, nullptr);
        h.Free(order ? a : b, 0, 0, nullptr);
        auto fb = FreeBlocks(h);
        ASSERT_EQ(fb.size(), 2u) << order;
        EXPECT_EQ(fb[0].first, r.Base());
        EXPECT_EQ(fb[0].first + fb[0].second, uptr(b) + 200);  // c's block absorbed its lead
        // This free has to join on both sides at once: the hole in front (0 to 376), c's own block
        // (376 to 468) and the tail (468 to 4096) become one.
        h.Free(c, 0, 0, nullptr);
        fb = FreeBlocks(h);
        ASSERT_EQ(fb.size(), 1u);
        EXPECT_EQ(fb[0].second, 4096u);
    }
}

TEST(GeneralHeap, ZeroBytesReturnsNullAndCountsNothing) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    EXPECT_EQ(h.Alloc(0, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(h.GetTotalAllocations(), 0u);
    EXPECT_EQ(h.GetFailedAllocations(), 0u);
}

// The high-water marks the pool interface reports stay after the blocks
// go, and a request no region could hold counts as a failure.
TEST(GeneralHeap, PeaksStayAfterFreesAndImpossibleRequestsCountAsFailures) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    void* a = h.Alloc(100, 4, 0, 0, nullptr);
    void* b = h.Alloc(200, 4, 0, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const size_t used = h.GetUsedBytes(), withOverhead = h.GetUsedBytesWithOverhead();
    EXPECT_EQ(used, 300u);
    h.Free(a, 0, 0, nullptr);
    h.Free(b, 0, 0, nullptr);
    // Smaller than the earlier total of 300 bytes, so the peaks must hold their old values and not
    // follow the current use.
    void* c = h.Alloc(40, 4, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(h.GetPeakUsedBytes(), used);
    EXPECT_EQ(h.GetPeakUsedBytesWithOverhead(), withOverhead);
    EXPECT_EQ(h.Alloc(size_t(1) << 40, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(h.GetFailedAllocations(), 1u);
    h.Free(c, 0, 0, nullptr);
}

TEST(GeneralHeap, ReallocNeverShrinksAndCopiesTheRequestedSize) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    auto* p = static_cast<unsigned char*>(h.Alloc(64, 4, 0, 0, nullptr));
    for (int i = 0; i < 64; ++i) p[i] = u8(i);
    // Shrinking returns the same block. The check of 64 bytes after the next grow shows that the
    // request for 10 did not cut down what is copied later.
    EXPECT_EQ(h.Realloc(p, 10, 4, 0, 0, nullptr), p);
    auto* q = static_cast<unsigned char*>(h.Realloc(p, 500, 4, 0, 0, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], u8(i));
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
    // 500 and not 564: the old block was released once its bytes had been moved.
    EXPECT_EQ(h.GetUsedBytes(), 500u);
    // A failed grow keeps the old block.
    EXPECT_EQ(h.Realloc(q, 100000, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(h.GetBlockSize(q), 500u);
}

TEST(GeneralHeap, DoubleFreeAndForeignBlocksAreIgnored) {
    Region r, r2;
    CHeap h(r.bytes, 4096, "A");
    CHeap other(r2.bytes, 4096, "B");
    void* a = h.Alloc(100, 4, 0, 0, nullptr);
    void* b = h.Alloc(100, 4, 0, 0, nullptr);
    void* f = other.Alloc(100, 4, 0, 0, nullptr);
    h.Free(a, 0, 0, nullptr);
    // Taken after the one valid free. The three calls that follow must leave the list exactly as
    // it is, and the live count at 1 for b.
    const auto before = FreeBlocks(h);
    h.Free(a, 0, 0, nullptr);
    h.Free(f, 0, 0, nullptr);
    h.Free(static_cast<char*>(b) + 16, 0, 0, nullptr);  // not a block start
    EXPECT_EQ(FreeBlocks(h), before);
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
    EXPECT_EQ(other.GetLiveAllocations(), 1u);
}

TEST(GeneralHeap, FillPatternCoversTheRegion) {
    CHeap h(Mem::DefaultHeap(), 256, "Filled", false, true);
    ASSERT_TRUE(h.IsInitialised());
    const auto* bytes = reinterpret_cast<const unsigned char*>(h.GetBase());
    const unsigned char pattern[4] = {0x0D, 0xF0, 0xAD, 0xBA};
    // Starts at 32 because the heap's first free header occupies the bytes before it. 32 is a
    // multiple of 4, so i % 4 gives the same phase whether counted from the base or from the end
    // of the header.
    for (size_t i = 32; i < 256; ++i) EXPECT_EQ(bytes[i], pattern[i % 4]) << i;
}

TEST(GeneralHeap, LargestFreeBlockByMode) {
    Region r;
    CHeap h(r.bytes, 4096, "Test");
    // The result is usable payload, not raw block size: 4096 - 32 = 4064. With a single free block
    // both modes agree.
    EXPECT_EQ(h.GetLargestFreeBlock(0), 4064u);
    EXPECT_EQ(h.GetLargestFreeBlock(1), 4064u);
    // 4064 is a multiple of 16, so rounding adds nothing and the request takes the whole region,
    // leaving nothing to report.
    void* p = h.Alloc(h.GetLargestFreeBlock(0), 16, 0, 0, nullptr);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(h.GetLargestFreeBlock(0), 0u);
}

int g_calls = 0;
// Counts its calls and returns false, after which the heap is expected to move on to the overflow
// heap without calling again. The counter is global because the callback is a plain function, so
// the test resets it first.
bool OnOutOfMemory(CHeap*, size_t) {
    ++g_calls;
    return false;
}

TEST(GeneralHeap, OutOfMemoryCallbackThenOverflowChain) {
    Region r, r2;
    g_calls = 0;
    CHeap small(r.bytes, 256, "Small", false, OnOutOfMemory);
    CHeap big(r2.bytes, 4096, "Big");
    small.SetOverflowHeap(&big);
    void* p = small.Alloc(1000, 4, 0, 0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(big.Owns(p));
    // The request counts as a failure of the small heap even though the overflow heap served it.
    EXPECT_EQ(small.GetFailedAllocations(), 1u);
    small.Free(p, 0, 0, nullptr);  // passes it on through the overflow link
    EXPECT_EQ(big.GetLiveAllocations(), 0u);
}

TEST(GeneralHeap, MarkersKeepTheNameAtTheBottom) {
    Region r;
    CHeap h(r.bytes, 4096, "Named");
    ASSERT_EQ(h.GetMarkerCount(), 1);
    EXPECT_STREQ(h.GetMarkerName(0), "Named");
    // The name already takes entry 0, so seven pushes would make eight entries. The count must
    // stop at kMaxMarkers, and the pop then takes one off that capped count.
    for (int i = 0; i < 7; ++i) h.PushMarker("m", nullptr, u32(i));
    EXPECT_EQ(h.GetMarkerCount(), CHeap::kMaxMarkers);
    h.PopMarker();
    EXPECT_EQ(h.GetMarkerCount(), CHeap::kMaxMarkers - 1);
}

// Fills each block with its own byte value and checks it before freeing, so overlapping blocks or
// a header written into a payload show up as a changed byte. About two steps in three allocate,
// which keeps the small region crowded.
TEST(GeneralHeap, RandomWorkloadKeepsBlocksIntactAndCoalescesBack) {
    static Region r;
    CHeap h(r.bytes, 8192, "Random");
    std::mt19937 rng(7);
    struct Live { unsigned char* p; size_t n; u8 v; };
    std::vector<Live> live;
    const size_t aligns[] = {4, 16, 32, 64};
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            size_t n = 1 + rng() % 300;
            size_t a = aligns[rng() % 4];
            u32 flags = (rng() % 4 == 0) ? u32(ALLOC_TOP) : 0u;
            auto* p = static_cast<unsigned char*>(h.Alloc(n, a, flags, 0, nullptr));
            // A full or fragmented region may refuse a request; that is expected here and the step
            // is skipped.
            if (!p) continue;
            ASSERT_EQ(uptr(p) % a, 0u);
            ASSERT_TRUE(h.Owns(p) && h.Owns(p + n - 1));
            u8 v = u8(rng());
            std::memset(p, v, n);
            live.push_back({p, n, v});
        } else {
            size_t i = rng() % live.size();
            for (size_t k = 0; k < live[i].n; ++k) ASSERT_EQ(live[i].p[k], live[i].v);
            h.Free(live[i].p, 0, 0, nullptr);
            live.erase(live.begin() + long(i));
        }
    }
    for (auto& l : live) {
        for (size_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.v);
        h.Free(l.p, 0, 0, nullptr);
    }
    // With the blocks gone, one free block of the full size proves that no bytes were lost to
    // padding or missed merges.
    auto fb = FreeBlocks(h);
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0].second, 8192u);
    EXPECT_EQ(h.GetUsedBytes(), 0u);
    EXPECT_EQ(h.GetUsedBytesWithOverhead(), 0u);
}

// A heap built again over the region of an earlier one, at the same place,
// finds that heap's headers still in the bytes: an aligned request that
// keeps its lead must not take an old free header for a listed neighbour.
TEST(GeneralHeap, AHeapRebuiltOverAnOldRegionIgnoresItsOldHeaders) {
    // Aligned to 256 so that offset 256 is itself a valid address for the 256-aligned request
    // below.
    struct alignas(256) Aligned {
        unsigned char bytes[4096];
    };
    static Aligned r;
    std::optional<CHeap> h;
    h.emplace(r.bytes, sizeof r.bytes, "Old");
    // Blocks at 0, 48, 96, 160, 224 and 272; those at 48 and 224 go free, so
    // the old list links them across used blocks.
    void* blocks[6];
    for (int i = 0; i < 6; ++i) blocks[i] = h->Alloc(i == 2 || i == 3 ? 32 : 16, 4, 0, 0, nullptr);
    // Pins the layout the test depends on: the fifth header at 224, its payload at 256.
    ASSERT_EQ(uptr(blocks[4]), uptr(r.bytes) + 224 + 32);
    h->Free(blocks[1], 0, 0, nullptr);
    h->Free(blocks[4], 0, 0, nullptr);
    h.reset();

    h.emplace(r.bytes, sizeof r.bytes, "New");
    // Its header goes where the old free block at 224 began; its lead stays free.
    auto* p = static_cast<unsigned char*>(h->Alloc(256, 256, 0, 0, nullptr));
    ASSERT_EQ(uptr(p), uptr(r.bytes) + 256);
    std::memset(p, 0x5A, 256);
    // Needs 32 + 208 = 240 bytes, more than the 224-byte lead, so it belongs after p. Had the lead
    // been merged with the stale 48-byte free block at 224, it would seem to hold 272 bytes and q
    // would run into p's header.
    auto* q = static_cast<unsigned char*>(h->Alloc(200, 16, 0, 0, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q + 200 + CHeap::kHeaderSize <= p || q >= p + 256) << "the blocks overlap";
    std::memset(q, 0xA5, 200);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(p[k], 0x5A) << k;
    h->Free(p, 0, 0, nullptr);
    h->Free(q, 0, 0, nullptr);
    EXPECT_EQ(h->GetLiveAllocations(), 0u);
    auto fb = FreeBlocks(*h);
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0].second, sizeof r.bytes);
}

}  // namespace

namespace {
// The lowest free block that a bottom-up request fits, as the free list
// shows it before the request: the placement every allocation must match.
uptr LowestFit(const std::vector<std::pair<uptr, size_t>>& free, size_t size, size_t alignment) {
    // The list is in address order, so the first block that fits is the lowest. The alignment must
    // be a power of two for the mask to work. Size alone does not decide: with b on a multiple of
    // 64, a size of 128 and an alignment of 64, d is b + 64 and the end b + 192, so a block of 160
    // bytes is passed over.
    for (const auto& [b, s] : free) {
        if (s < size) continue;
        const uptr d = (b + 32 + alignment - 1) & ~uptr(alignment - 1);
        if (((d + size + 3) & ~uptr(3)) - b <= s) return d;
    }
    // Zero compares equal to the null pointer Alloc returns when nothing fits, so the caller needs
    // no separate case for a full heap.
    return 0;
}
}  // namespace

// A region large enough for many buckets and groups of the free-list index,
// with holes of every size: each allocation must still take the first fit
// of the whole list, and the list must stay ordered and merged.
TEST(GeneralHeap, PlacementIsTheFirstFitOfTheWholeFreeList) {
    const size_t regionSize = 40u << 20;
    // The 16 spare bytes leave room to round the base up to a multiple of 16 without running past
    // the vector's storage.
    std::vector<unsigned char> region(regionSize + 16);
    void* base = reinterpret_cast<void*>((uptr(region.data()) + 15) & ~uptr(15));
    CHeap h(base, regionSize, "FirstFit");
    std::mt19937 rng(7);
    std::vector<void*> live;
    for (int step = 0; step < 6000; ++step) {
        const bool alloc = live.empty() || rng() % 100 < 55;
        if (alloc) {
            // Mostly small, sometimes very large, so holes form at every scale.
            const u32 band = rng() % 20;
            const size_t size = band == 0 ? 64 * 1024 + rng() % (512 * 1024) : band < 4 ? 1024 + rng() % 8192 : 1 + rng() % 600;
            const size_t alignment = (rng() % 8 == 0) ? 64 : 16;
            // Must be taken before the allocation, which changes the list the prediction is made
            // from.
            const auto before = FreeBlocks(h);
            // The heap rounds the size up to the alignment, so the model has to as well: 100 bytes
            // become 112 at an alignment of 16 and 128 at 64.
            const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
            const uptr expected = LowestFit(before, rounded, alignment);
            void* p = h.Alloc(size, alignment, 0, 0, nullptr);
            ASSERT_EQ(uptr(p), expected) << "step " << step << " size " << size;
            if (p) live.push_back(p);
        } else {
            const size_t i = rng() % live.size();
            h.Free(live[i], 0, 0, nullptr);
            // Order in live does not matter, so the last entry fills the gap instead of shifting
            // the rest.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 97 == 0) {
            const auto fb = FreeBlocks(h);
            ASSERT_EQ(fb.size(), h.GetFreeBlocks());
            for (size_t i = 1; i < fb.size(); ++i) {
                // Strictly less: if one block's end equalled the next one's start, the two would
                // be touching and should have been merged.
                ASSERT_LT(fb[i - 1].first + fb[i - 1].second, fb[i].first) << "unordered or unmerged at " << i;
            }
        }
    }
    for (void* p : live) h.Free(p, 0, 0, nullptr);
    const auto fb = FreeBlocks(h);
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0].second, regionSize);
}
