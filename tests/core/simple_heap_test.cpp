/*
 * Checks the simple heap's address arithmetic: which region a block is cut from, what stays free,
 * how freed neighbours join and who gets the region back. Most tests build the heap over a parent
 * that hands out a chosen address, so the expected values can be worked out on paper. Pointers
 * from such a heap have no memory of their own behind them and must not be written through. Free
 * regions are compared as a list, so their order counts too.
 */
#include "core/memory/mem.h"
#include "core/memory/simple_heap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hands out one fixed address: the simple heap never touches its region, so
// any address will do to check its arithmetic.
class CFixedRegion : public IAllocPool {
public:
    explicit CFixedRegion(uptr at) : m_at(at) {}
    // Ignores the size and alignment asked for, so aligned results in the tests come from the
    // heap's own padding.
    void* Alloc(size_t, size_t, u32, u32, const char*) override { return reinterpret_cast<void*>(m_at); }
    void Free(void* p, u32, u32, const char*) override { freed = uptr(p); }
    void* Realloc(void*, size_t, size_t, u32, u32, const char*) override { return nullptr; }
    const char* GetName() const override { return "Fixed"; }
    u32 GetTypeTag() const override { return 0; }
    size_t GetSize() const override { return 0; }
    uptr GetBase() const override { return m_at; }
    size_t GetUsedBytes() const override { return 0; }
    size_t GetUsedBytesWithOverhead() const override { return 0; }
    size_t GetPeakUsedBytes() const override { return 0; }
    size_t GetPeakUsedBytesWithOverhead() const override { return 0; }
    size_t GetLiveAllocations() const override { return 0; }
    size_t GetAlignment() const override { return 1; }
    bool LockPool() override { return true; }
    bool UnlockPool() override { return true; }
    bool IsPoolLocked() const override { return false; }
    bool Owns(const void*) const override { return false; }
    void EnumerateRanges(RangeCallback, void*) override {}
    // Last address given to Free; 0 until then.
    uptr freed = 0;

private:
    uptr m_at;
};

using Regions = std::vector<std::pair<uptr, size_t>>;
Regions FreeRegions(const CSimpleHeap& h) {
    Regions v;
    h.ForEachFreeRegion([&](uptr a, size_t s) { v.emplace_back(a, s); });
    return v;
}

TEST(SimpleHeap, BestFitFromAnAlignedBase) {
    CFixedRegion parent(0x1000);
    CSimpleHeap h(&parent, 1000, "Simple", nullptr, false);
    EXPECT_EQ(uptr(h.Alloc(100, 64, 0, 0, nullptr)), 0x1000u);
    EXPECT_EQ(FreeRegions(h), (Regions{{0x1064, 900}}));
}

TEST(SimpleHeap, PaddingStaysFreeAsItsOwnRegion) {
    CFixedRegion parent(0x1010);
    CSimpleHeap h(&parent, 1000, "Simple", nullptr, false);
    EXPECT_EQ(uptr(h.Alloc(100, 64, 0, 0, nullptr)), 0x1040u);
    // 0x1010 rounds up to 0x1040 for 64-byte alignment, leaving 48 bytes in front. The block ends
    // at 0x10A4, and 1000 - 48 - 100 = 852 bytes follow. The list isn't in address order.
    EXPECT_EQ(FreeRegions(h), (Regions{{0x10A4, 852}, {0x1010, 48}}));
    EXPECT_EQ(h.GetFreeBlocks(), 2u);
}

TEST(SimpleHeap, FreeBetweenTwoRegionsJoinsAllThree) {
    CFixedRegion parent(0x1000);
    CSimpleHeap h(&parent, 300, "Simple", nullptr, false);
    void* a = h.Alloc(100, 1, 0, 0, nullptr);
    void* b = h.Alloc(100, 1, 0, 0, nullptr);
    void* c = h.Alloc(100, 1, 0, 0, nullptr);  // uses the region up: its record goes
    EXPECT_EQ(h.GetFreeBlocks(), 0u);
    h.Free(a, 0, 0, nullptr);
    h.Free(c, 0, 0, nullptr);
    EXPECT_EQ(h.GetFreeBlocks(), 2u);
    // b has a free region on both sides, so two records must become one.
    h.Free(b, 0, 0, nullptr);
    EXPECT_EQ(h.GetFreeBlocks(), 1u);
    EXPECT_EQ(FreeRegions(h), (Regions{{0x1000, 300}}));
    EXPECT_EQ(h.GetUsedBytes(), 0u);
    EXPECT_EQ(h.GetPeakUsedBytes(), 300u);
}

TEST(SimpleHeap, ChoosesTheSmallestFittingRegion) {
    CFixedRegion parent(0x1000);
    CSimpleHeap h(&parent, 1000, "Simple", nullptr, false);
    void* a = h.Alloc(200, 1, 0, 0, nullptr);
    void* keep1 = h.Alloc(10, 1, 0, 0, nullptr);
    void* b = h.Alloc(50, 1, 0, 0, nullptr);
    void* keep2 = h.Alloc(10, 1, 0, 0, nullptr);
    h.Free(a, 0, 0, nullptr);
    h.Free(b, 0, 0, nullptr);
    // The free sizes are 200, 50 and 730, kept apart by keep1 and keep2. The 50 is the smallest
    // that holds 40, though the 200 comes first by address.
    EXPECT_EQ(h.Alloc(40, 1, 0, 0, nullptr), b);
    (void)keep1;
    (void)keep2;
}

TEST(SimpleHeap, ReallocReturnsItsArgumentAndUnknownFreesAreIgnored) {
    CFixedRegion parent(0x1000);
    CSimpleHeap h(&parent, 1000, "Simple", nullptr, false);
    void* a = h.Alloc(10, 1, 0, 0, nullptr);
    EXPECT_EQ(h.Realloc(a, 500, 1, 0, 0, nullptr), a);
    // 0x1001 lies inside a's block but isn't its start, so the call must leave the live count at
    // 1.
    h.Free(reinterpret_cast<void*>(0x1001), 0, 0, nullptr);
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
    EXPECT_EQ(h.Alloc(2000, 1, 0, 0, nullptr), nullptr);
}

TEST(SimpleHeap, RecordPoolsGrowAndKeepEveryRecord) {
    CFixedRegion parent(0x100000);
    CSimpleHeap h(&parent, 100000, "Simple", nullptr, false);
    std::vector<void*> v;
    for (int i = 0; i < 200; ++i) v.push_back(h.Alloc(10, 1, 0, 0, nullptr));
    EXPECT_EQ(h.GetLiveAllocations(), 200u);
    for (size_t i = 0; i < v.size(); i += 2) h.Free(v[i], 0, 0, nullptr);
    // A live block separates each freed one from the next, so none of the 100 join; the unused
    // 98000-byte tail is the 101st.
    EXPECT_EQ(h.GetFreeBlocks(), 101u);
    for (size_t i = 1; i < v.size(); i += 2) h.Free(v[i], 0, 0, nullptr);
    EXPECT_EQ(FreeRegions(h), (Regions{{0x100000, 100000}}));
    EXPECT_EQ(h.GetLiveAllocations(), 0u);
}

TEST(SimpleHeap, ReturnsItsRegionToTheParent) {
    CFixedRegion parent(0x2000);
    {
        // The inner scope ends the heap's life before the check, since its destructor returns the
        // region.
        CSimpleHeap h(&parent, 64, "Simple", nullptr, false);
        EXPECT_FALSE(h.TakesFromSystemPool());
    }
    EXPECT_EQ(parent.freed, 0x2000u);
}

TEST(SimpleHeap, TakesItsRegionFromTheSystemPoolWhenAsked) {
    CFixedRegion parent(0x2000);
    void* region = nullptr;
    {
        CSimpleHeap h(&parent, 64, "Simple", nullptr, true);
        EXPECT_TRUE(h.TakesFromSystemPool());
        region = reinterpret_cast<void*>(h.GetBase());
        EXPECT_TRUE(Mem::DefaultHeap()->Owns(region));
    }
    // The address is only looked up, never read, so it can still be used after the heap is gone.
    EXPECT_FALSE(Mem::DefaultHeap()->Owns(region));
    EXPECT_EQ(parent.freed, 0u);
}

}  // namespace
