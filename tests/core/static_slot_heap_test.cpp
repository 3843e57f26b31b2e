/*
 * Exercises a heap that serves small requests from slots in evenly stepped size classes and hands
 * larger ones to a fallback heap. The constructor gets the step, the largest slot request, the
 * default chunk size, the sizes of the slots and fallback heaps, a name and optional rules for
 * chunk sizes. The tests follow requests to their class, chunks between a class and the slots
 * heap, and contents across a realloc.
 */
#include "core/memory/mem.h"
#include "core/memory/static_slot_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(StaticSlotHeap, ClassesAndFallback) {
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 100, 4096, 64 * 1024, 16 * 1024, "Stat", nullptr, 0);
    // 100 is raised to the next multiple of 16, which is 112 and makes 112 / 16 = 7 classes. A
    // request of 113 is thus the first to leave the slots.
    EXPECT_EQ(h.GetClassCount(), 7u);
    EXPECT_EQ(h.GetRoundedMax(), 112u);
    EXPECT_STREQ(h.GetSlotsHeap()->GetName(), "Stat_Slots");
    EXPECT_STREQ(h.GetFallbackHeap()->GetName(), "Stat_Heap");
    void* p = h.Alloc(17, 4, 0, 0, nullptr);
    EXPECT_EQ(h.GetSlotSizeOf(p), 32u);
    void* big = h.Alloc(113, 4, 0, 0, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(h.GetFallbackHeap()->Owns(big));
    EXPECT_EQ(h.GetLiveAllocations(), 2u);
    h.Free(big, 0, 0, nullptr);
    h.Free(p, 0, 0, nullptr);
    EXPECT_EQ(h.GetLiveAllocations(), 0u);
    // With 0 bytes for the fallback there is nowhere to send a large request, so it fails.
    CStaticSlotHeap none(Mem::DefaultHeap(), 16, 100, 4096, 64 * 1024, 0, "NoFallback", nullptr, 0);
    EXPECT_EQ(none.Alloc(113, 4, 0, 0, nullptr), nullptr);
}

TEST(StaticSlotHeap, AlignmentWidensTheRequestOnlyWhenTheStepIsNotAMultiple) {
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 128, 4096, 64 * 1024, 0, "Align", nullptr, 0);
    void* a = h.Alloc(16, 8, 0, 0, nullptr);
    EXPECT_EQ(h.GetSlotSizeOf(a), 16u);
    // Steps of 16 do not guarantee an alignment of 32, so the slot needs spare room to move the
    // address up. b may then lie inside its slot, and the size lookup and the free must still find
    // it.
    void* b = h.Alloc(1, 32, 0, 0, nullptr);  // 4 + 31 = 35 -> 48-byte slots
    EXPECT_EQ(h.GetSlotSizeOf(b), 48u);
    EXPECT_EQ(uptr(b) % 32, 0u);
    h.Free(b, 0, 0, nullptr);
    h.Free(a, 0, 0, nullptr);
}

TEST(StaticSlotHeap, RulesChooseChunkBytes) {
    const SSlotSizeRule rules[] = {{64, 4096, SLOT_RULE_LESS_THAN}, {64, 8192, SLOT_RULE_LESS_THAN_OR_EQUAL}};
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 128, 1024, 64 * 1024, 0, "Rules", rules, 2);
    // Classes 16, 32 and 48 match both rules and take the first one's 4096. 64 matches the second
    // alone, and 80 to 128 keep the default of 1024.
    const u32 expected[] = {4096, 4096, 4096, 8192, 1024, 1024, 1024, 1024};
    ASSERT_EQ(h.GetClassCount(), 8u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(h.GetClass(i).chunkBytes, expected[i]) << i;

    // Class 16 matches both rules here, and the exact one wins though it comes later. 32 is not
    // less than 32, so it keeps the default.
    const SSlotSizeRule eq[] = {{32, 4096, SLOT_RULE_LESS_THAN}, {16, 2048, SLOT_RULE_EQUALS}};
    CStaticSlotHeap e(Mem::DefaultHeap(), 16, 64, 1024, 64 * 1024, 0, "Eq", eq, 2);
    EXPECT_EQ(e.GetClass(0).chunkBytes, 2048u);
    EXPECT_EQ(e.GetClass(1).chunkBytes, 1024u);
}

TEST(StaticSlotHeap, EmptyChunksGoBackOnlyWhenSurplus) {
    const u32 n = 4;
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 16, 16 * n, 64 * 1024, 0, "Chunks", nullptr, 0);
    std::vector<void*> slots;
    // Chunks of 64 bytes hold 4 slots, so 12 allocations take 3 chunks.
    for (u32 i = 0; i < 3 * n; ++i) slots.push_back(h.Alloc(16, 4, 0, 0, nullptr));
    EXPECT_EQ(h.GetClass(0).totalSlots, 3 * n);
    EXPECT_EQ(h.GetSlotsHeap()->GetLiveAllocations(), 3u);
    // slots[0..n) fill the oldest chunk and stay; empty the second chunk.
    for (u32 i = n; i < 2 * n; ++i) h.Free(slots[i], 0, 0, nullptr);
    // The emptied chunk stays as a reserve while it holds the only free slots. Once the third
    // chunk is empty as well, one of the two goes back.
    EXPECT_EQ(h.GetClass(0).totalSlots, 3 * n);
    for (u32 i = 2 * n; i < 3 * n; ++i) h.Free(slots[i], 0, 0, nullptr);
    EXPECT_EQ(h.GetClass(0).totalSlots, 2 * n);
    EXPECT_EQ(h.GetSlotsHeap()->GetLiveAllocations(), 2u);
    for (u32 i = 0; i < n; ++i) h.Free(slots[i], 0, 0, nullptr);
    EXPECT_EQ(h.GetLiveSlots(), 0u);
}

TEST(StaticSlotHeap, LastSlotOfTheOnlyChunkKeepsTheChunk) {
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 64, 256, 64 * 1024, 0, "Keep", nullptr, 0);
    void* p = h.Alloc(10, 4, 0, 0, nullptr);
    h.Free(p, 0, 0, nullptr);
    // 256 / 16 slots, all free: the chunk is kept for the next request.
    EXPECT_EQ(h.GetClass(0).totalSlots, 16u);
    EXPECT_EQ(h.GetSlotsHeap()->GetLiveAllocations(), 1u);
    // The highest slot is handed out first.
    void* q = h.Alloc(10, 4, 0, 0, nullptr);
    void* r = h.Alloc(10, 4, 0, 0, nullptr);
    EXPECT_EQ(uptr(q), uptr(r) + 16);
}

TEST(StaticSlotHeap, ReallocBetweenSlotsAndFallback) {
    CStaticSlotHeap h(Mem::DefaultHeap(), 16, 64, 1024, 64 * 1024, 16 * 1024, "Re", nullptr, 0);
    auto* p = static_cast<char*>(h.Alloc(20, 4, 0, 0, nullptr));
    std::strcpy(p, "nineteen characters");
    auto* big = static_cast<char*>(h.Realloc(p, 500, 4, 0, 0, nullptr));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(h.GetFallbackHeap()->Owns(big));
    EXPECT_STREQ(big, "nineteen characters");
    auto* back = static_cast<char*>(h.Realloc(big, 30, 4, 0, 0, nullptr));
    EXPECT_EQ(h.GetSlotSizeOf(back), 32u);
    // The 19 characters and their zero make 20 bytes, which fit in the 30 asked for, so nothing
    // may be lost on the way back.
    EXPECT_EQ(std::memcmp(back, "nineteen characters", 20), 0);
    EXPECT_EQ(h.GetLiveAllocations(), 1u);
}

}  // namespace
