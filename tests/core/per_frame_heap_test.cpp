/*
 * Pins down the memory layout and lifetime of the per-frame heap, which hands out blocks by moving
 * a cursor through the current frame and empties a frame when the ring returns to it.
 */
#include "core/memory/mem.h"
#include "core/memory/per_frame_heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PerFrameHeap, BumpsWithASizeWordBeforeEachBlock) {
    CPerFrameHeap h(Mem::DefaultHeap(), 256, "Frame", 1);
    const uptr start = h.GetFrame(0).start;
    ASSERT_EQ(start % 16, 0u);
    void* a = h.Alloc(10, 4, 0, 0, nullptr);
    // The first four bytes hold the block's size, so the block starts at 4 and its 10 bytes end at
    // 14.
    EXPECT_EQ(uptr(a), start + 4);
    EXPECT_EQ(h.GetFrame(0).cursor, start + 14);
    void* b = h.Alloc(8, 4, 0, 0, nullptr);
    // The next size word is aligned up to 16, which puts the block at 20.
    EXPECT_EQ(uptr(b), start + 20);
    u32 word;
    std::memcpy(&word, reinterpret_cast<void*>(start + 16), 4);
    EXPECT_EQ(word, 8u);
    EXPECT_EQ(h.GetUsedBytes(), 18u);
    // The 6 is 2 bytes of padding, from 14 to 16, plus the second size word.
    EXPECT_EQ(h.GetUsedBytesWithOverhead(), 18u + 4u + 6u);
    EXPECT_EQ(h.GetLiveAllocations(), 2u);
}

TEST(PerFrameHeap, ARequestEndingExactlyAtTheFrameEndIsRefused) {
    CPerFrameHeap h(Mem::DefaultHeap(), 256, "Frame", 1);
    // 4 + 252 = 256 reaches the end of the frame and is refused; 251 ends one byte earlier and
    // fits.
    EXPECT_EQ(h.Alloc(252, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(h.GetLiveAllocations(), 0u);
    EXPECT_NE(h.Alloc(251, 4, 0, 0, nullptr), nullptr);
}

TEST(PerFrameHeap, BlocksLiveUntilTheRingComesRound) {
    CPerFrameHeap h(Mem::DefaultHeap(), 256, "Ring", 3);
    auto* p = static_cast<char*>(h.Alloc(16, 4, 0, 0, nullptr));
    std::strcpy(p, "frame zero");
    for (int f = 1; f <= 2; ++f) {
        h.NextFrame();
        auto* q = static_cast<char*>(h.Alloc(16, 4, 0, 0, nullptr));
        std::memset(q, 'x', 16);
        EXPECT_STREQ(p, "frame zero") << f;
    }
    h.NextFrame();  // back to the first block: it is emptied
    auto* again = static_cast<char*>(h.Alloc(16, 4, 0, 0, nullptr));
    EXPECT_EQ(again, p);
    std::memset(again, 'y', 16);
    EXPECT_NE(p[0], 'f');
    // Three frames of 16 bytes were live together at most.
    EXPECT_EQ(h.GetPeakUsedBytes(), 48u);
}

TEST(PerFrameHeap, ReallocAndFree) {
    CPerFrameHeap h(Mem::DefaultHeap(), 256, "Frame", 2);
    auto* p = static_cast<char*>(h.Alloc(20, 4, 0, 0, nullptr));
    std::memcpy(p, "0123456789abcdefghi", 20);
    // Shrinking keeps the block and its recorded size of 20. That is why the later move copies the
    // whole string, with its terminator, and not 12 bytes of it.
    EXPECT_EQ(h.Realloc(p, 12, 4, 0, 0, nullptr), p);
    h.Free(p, 0, 0, nullptr);
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
    EXPECT_EQ(h.GetUsedBytes(), 20u);
    auto* q = static_cast<char*>(h.Realloc(p, 40, 16, 0, 0, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(uptr(q) % 16, 0u);
    EXPECT_STREQ(q, "0123456789abcdefghi");
    // More than a whole frame holds, so it fails with null.
    EXPECT_EQ(h.Realloc(q, 1000, 4, 0, 0, nullptr), nullptr);
}

TEST(PerFrameHeap, ZeroFramesStillGiveOneBlock) {
    CPerFrameHeap h(Mem::DefaultHeap(), 128, "Zero", 0);
    EXPECT_EQ(h.GetFrameCount(), 1u);
    EXPECT_NE(h.Alloc(8, 4, 0, 0, nullptr), nullptr);
}

}  // namespace
