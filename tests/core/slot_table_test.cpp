/*
 * Checks a growable table whose used slots are linked into a chain in append order and whose
 * unused slots sit in a free list. One helper compares the whole layout after appending, growing
 * and clearing. It expects record i to hold 100 + i, so a test that calls it has to append values
 * in that sequence.
 */
#include "core/containers/slot_table.h"

#include "tests/core/test_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Table = SlotTable<u32>;

// The chain runs through the slots in append order; every position past the
// count names a free slot that knows its position.
void ExpectLayout(const Table& t, u32 count, u32 capacity) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on.
    ASSERT_EQ(t.Count(), count);
    ASSERT_EQ(t.Capacity(), capacity);
    EXPECT_EQ(t.Head(), count ? 0 : Table::kChainEnd);
    EXPECT_EQ(t.Tail(), count ? i32(count - 1) : Table::kNoTail);
    for (u32 i = 0; i < count; ++i) {
        const Table::SSlot& s = t.Slot(i);
        EXPECT_EQ(s.inUse, 1u) << i;
        EXPECT_EQ(s.record, 100 + i) << i;
        EXPECT_EQ(s.previous, i32(i) - 1) << i;
        EXPECT_EQ(s.next, i + 1 < count ? i32(i + 1) : Table::kChainEnd) << i;
    }
    for (u32 p = count; p < capacity; ++p) {
        EXPECT_EQ(t.FreeIndex(p), p);
        EXPECT_EQ(t.Slot(p).inUse, 0u) << p;
        EXPECT_EQ(t.Slot(p).freePosition, p) << p;
    }
    std::vector<u32> walked;
    for (u32 v : t) walked.push_back(v);
    ASSERT_EQ(walked.size(), count);
    for (u32 i = 0; i < count; ++i) EXPECT_EQ(walked[i], 100 + i);
}

TEST(SlotTable, AFreshTableHasNoSlotsAndAnEmptyChain) {
    Table t;
    ExpectLayout(t, 0, 0);
    EXPECT_TRUE(t.begin() == t.end());
}

TEST(SlotTable, AppendsGrowBy16ThenByHalfKeepingTheChain) {
    struct SCase {
        u32 count;
        // Past the first 16, a full table adds half its capacity: 24, 36, 54, 81. The cases build
        // on one table, so their counts must rise.
        u32 capacity;
    } cases[] = {{1, 16}, {16, 16}, {17, 24}, {24, 24}, {25, 36}, {37, 54}, {55, 81}};
    Table t;
    u32 appended = 0;
    for (const SCase& c : cases) {
        while (appended < c.count) ASSERT_TRUE(t.Append(100 + appended++));
        SCOPED_TRACE(c.count);
        ExpectLayout(t, c.count, c.capacity);
        EXPECT_EQ(t[c.count - 1], 100 + c.count - 1);
    }
}

TEST(SlotTable, GrowingToNoMoreThanTheCapacityChangesNothing) {
    Table t;
    for (u32 i = 0; i < 3; ++i) t.Append(100 + i);
    EXPECT_TRUE(t.Grow(10));
    ExpectLayout(t, 3, 16);
    // An explicit growth takes the number as asked: 20, not the 24 that growing by half would
    // give.
    EXPECT_TRUE(t.Grow(20));
    ExpectLayout(t, 3, 20);
}

TEST(SlotTable, ClearEmptiesTheChainAndKeepsTheSlots) {
    Table t;
    for (u32 i = 0; i < 20; ++i) t.Append(100 + i);
    t.Clear();
    ExpectLayout(t, 0, 24);
    // The clear put the free list back in order, so the next record lands in slot 0 again.
    t.Append(100);
    ExpectLayout(t, 1, 24);
}

TEST(SlotTable, ARecordOfTheTableAppendedToItsEndIsCopiedAlsoWhenTheTableGrows) {
    // The table grows at 16 and 24 records; at 5 it has room.
    const struct {
        u32 held;
        u32 copied;
    } cases[] = {{16, 0}, {24, 23}, {5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Declared before the table and so destroyed after it, which lets the table give its
        // memory back.
        CountingPool pool;
        pool.scribbleOnFree = true;
        Table t(&pool);
        for (u32 i = 0; i < c.held; ++i) ASSERT_TRUE(t.Append(100 + i));
        // The argument may refer to a record in the very block that growth replaces, so its value
        // has to be taken before that block is released.
        ASSERT_TRUE(t.Append(t[c.copied]));
        ASSERT_EQ(t.Count(), c.held + 1);
        EXPECT_EQ(t[c.held], 100 + c.copied);
        EXPECT_EQ(t[c.copied], 100 + c.copied);
    }
}

}  // namespace
