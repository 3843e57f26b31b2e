/*
 * Drives a small-object pool through allocation, release, reallocation and its statistics; each
 * pool test builds its own pool on the default heap. Pages are 4096 bytes except in the dump test,
 * and a page serves slots of one size until it is empty. The expected numbers rest on 16 bytes of
 * overhead per page, so 16-byte slots come 255 to a page. The dump test also sets the documents
 * path, which outlives the pool, and resets it at its end.
 */
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"
#include "core/string/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SlotPool, RequestsRoundUpToTheirClass) {
    CSlotPool pool(Mem::DefaultHeap(), 4 * 4096, "Slots", 4096);
    // The size is rounded up to the alignment: 17 at 16 becomes 32, 6 at 4 becomes 8. A request
    // for 0 bytes still gets a real slot of 4 bytes.
    struct Case { size_t size, align; u32 cls; } cases[] = {{1, 1, 4}, {6, 4, 8}, {0, 4, 4}, {17, 16, 32}, {128, 4, 128}};
    for (const auto& c : cases) {
        void* p = pool.Alloc(c.size, c.align, 0, 0, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pool.GetSlotSize(p), c.cls) << c.size;
        pool.Free(p, 0, 0, nullptr);
    }
    // 128 is the largest slot size; one byte more is refused although pages are free.
    EXPECT_EQ(pool.Alloc(129, 4, 0, 0, nullptr), nullptr);
}

TEST(SlotPool, PagesHoldTheirSlotCountAndComeBackWhenEmpty) {
    CSlotPool pool(Mem::DefaultHeap(), 3 * 4096, "Slots", 4096);
    ASSERT_EQ(pool.GetPageCount(), 3u);
    std::vector<void*> v;
    // 255 slots of 16 bytes are 4080 bytes and, with the overhead, fill the first page exactly, so
    // two of the three pages stay free. The next allocation has to open a second one.
    for (int i = 0; i < 255; ++i) v.push_back(pool.Alloc(16, 16, 0, 0, nullptr));
    EXPECT_EQ(pool.GetFreeBlocks(), 2u);
    for (size_t i = 1; i < v.size(); ++i) EXPECT_EQ(uptr(v[i]), uptr(v[i - 1]) + 16);
    void* next = pool.Alloc(16, 16, 0, 0, nullptr);
    EXPECT_EQ(pool.GetFreeBlocks(), 1u);
    // Overhead counts for the pages in use: 4096 slot bytes plus 2 * 16 make 4128. The peak
    // further down is counted in whole pages instead.
    EXPECT_EQ(pool.GetUsedBytesWithOverhead(), 256u * 16 + 2 * 16);
    pool.Free(next, 0, 0, nullptr);
    for (void* p : v) pool.Free(p, 0, 0, nullptr);
    EXPECT_EQ(pool.GetFreeBlocks(), 3u);
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
    EXPECT_EQ(pool.GetPeakUsedBytesWithOverhead(), 2u * 4096);
    // A freed page serves another class.
    void* big = pool.Alloc(100, 4, 0, 0, nullptr);
    EXPECT_EQ(pool.GetSlotSize(big), 100u);
}

TEST(SlotPool, LockedRequestsAreServedAndCounted) {
    CSlotPool pool(Mem::DefaultHeap(), 4096, "Slots", 4096);
    EXPECT_TRUE(pool.LockPool());
    EXPECT_FALSE(pool.LockPool());
    // A lock does not refuse the request: it is served, and it shows up in both the locked and the
    // failed counter.
    EXPECT_NE(pool.Alloc(8, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(pool.GetLockedRequests(), 1u);
    EXPECT_EQ(pool.GetFailedRequests(), 1u);
    EXPECT_TRUE(pool.UnlockPool());
    EXPECT_FALSE(pool.UnlockPool());
}

TEST(SlotPool, ReallocMovesAndCopiesTheSmallerSlot) {
    CSlotPool pool(Mem::DefaultHeap(), 4 * 4096, "Slots", 4096);
    auto* p = static_cast<unsigned char*>(pool.Alloc(32, 4, 0, 0, nullptr));
    for (int i = 0; i < 32; ++i) p[i] = u8(i + 1);
    auto* q = static_cast<unsigned char*>(pool.Realloc(p, 64, 4, 0, 0, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pool.GetSlotSize(q), 64u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(q[i], u8(i + 1));
    // The move gave the old slot back, or two allocations would be live.
    EXPECT_EQ(pool.GetLiveAllocations(), 1u);
}

TEST(SlotPool, DoubleFreeDoesNotCorruptThePage) {
    CSlotPool pool(Mem::DefaultHeap(), 4096, "Slots", 4096);
    void* a = pool.Alloc(16, 4, 0, 0, nullptr);
    pool.Free(a, 0, 0, nullptr);
    pool.Free(a, 0, 0, nullptr);  // the page went back already
    EXPECT_EQ(pool.GetFreeBlocks(), 1u);
    // The second free must not count down again from zero.
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
}

// A free of an address inside a slot (not its start) is ignored: the slot
// stays the caller's, and no later allocation is handed a piece of it.
TEST(SlotPool, FreeInsideASlotIsIgnored) {
    CSlotPool pool(Mem::DefaultHeap(), 4096, "Slots", 4096);
    auto* a = static_cast<u8*>(pool.Alloc(16, 4, 0, 0, nullptr));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0xAB, 16);
    pool.Free(a + 4, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 1u);
    for (int i = 0; i < 8; ++i) {
        auto* b = static_cast<u8*>(pool.Alloc(16, 4, 0, 0, nullptr));
        ASSERT_NE(b, nullptr);
        // Two 16-byte ranges are apart when one ends before the other starts. Had a + 4 entered
        // the free list, a later b would start there and overlap a.
        EXPECT_TRUE(b + 16 <= a || b >= a + 16) << i;
        std::memset(b, 0, 16);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], 0xAB) << i;
}

TEST(FormatByteSize, Units) {
    // 1536 is 1024 + 512. 3145733 is 3 * 1048576 + 5, and its KB part is printed although it is
    // zero.
    EXPECT_EQ(FormatByteSize(1536), "1KB 512 bytes");
    EXPECT_EQ(FormatByteSize(3145733), "3MB 0KB 5 bytes");
    EXPECT_EQ(FormatByteSize(100), "100 bytes");
}

TEST(SlotPool, DumpWritesTheStatisticsCsv) {
    const auto dir = std::filesystem::temp_directory_path() / ("slotdump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "dumps");
    Platform::SetDocumentsPath(dir.c_str());
    // 2148 bytes hold two pages of 1024; the last 100 bytes make no page but still count in the
    // reported capacity.
    CSlotPool pool(Mem::DefaultHeap(), 2 * 1024 + 100, "Tiny", 1024);
    void* a = pool.Alloc(16, 4, 0, 0, nullptr);
    void* b = pool.Alloc(16, 4, 0, 0, nullptr);
    pool.Free(b, 0, 0, nullptr);
    (void)a;
    pool.DumpToFile("Dumps\\Tiny.csv");  // a data path: lower-cased, in the documents directory
    const std::string text = ReadAll((dir / "dumps" / "tiny.csv").string());
    // The first row is a page of 63 slots, 63 * 16 + 16 = 1024, with one used and 62 * 16 = 992
    // bytes free. The unused page reads as one free slot of 1008 bytes. The peak of 32 bytes dates
    // from when a and b were both live.
    const std::string expected =
        "\n"
        "Heap Tiny capacity:,,,,,,2KB 100 bytes (2148 bytes in total)\n"
        "Total number of successful allocations made:,,,,,,2\n"
        "Number of failed allocation requests made:,,,,,,0\n"
        "Number of locked allocation requests made:,,,,,,0\n"
        "Current live allocations:,,,,,,1\n"
        "Current number of free chunks:,,,,,,1 of 1Kb (1 Kb)\n"
        "Current memory allocation:,,,,,,16 bytes (16 bytes in total)\n"
        "Current memory allocation (including internal overhead):,,,,,,32 bytes (32 bytes in total)\n"
        "Peak memory allocation:,,,,,,32 bytes (32 bytes in total)\n"
        "Peak chunks used (including all overhead):,,,,,,1KB 0 bytes (1024 bytes in total)\n\n"
        "Chunk Index, Slot Size, Used Slots, Total Slots, Used Bytes, Free Bytes, Overhead\n"
        "0,16,1,63,16,992,16\n"
        "1,1008,0,1,0,1008,16\n";
    // EXPECT rather than ASSERT, so that a mismatch does not skip the cleanup below.
    EXPECT_EQ(text, expected);
    Platform::SetDocumentsPath(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
