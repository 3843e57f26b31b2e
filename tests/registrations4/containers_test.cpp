/*
 * Exercises the containers and small helpers that the play flow rules rely on: maps, a record
 * array, a growable array, one sorting pass and a locked lookup. Each test builds its own objects,
 * so the tests share no state. Refusals are checked together with what they must leave unchanged,
 * and ownership is checked by counting: pool nodes in use, tasks alive, references held.
 */
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "game/rules/play_flow_containers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PlayFlowContainers, AnUnsignedKeyGoesInOnceAndAnEmptyPoolRefuses) {
    CFixedBlockPool pool;
    // Two blocks of the map's node size: the pool sets the limit that the third distinct key
    // meets.
    ASSERT_TRUE(pool.Init(2, u32(HashMap<u32>::kNodeSize)));
    HashMap<u32> radio;
    ASSERT_TRUE(radio.Init(&pool, 7));
    EXPECT_TRUE(radio.Insert(42, 1));
    EXPECT_FALSE(radio.Insert(42, 2));
    EXPECT_EQ(radio.Count(), 1u);
    // The refused duplicate left the stored 1 alone; it did not overwrite it with 2.
    EXPECT_EQ(*radio.FindValue(42), 1u);
    EXPECT_TRUE(radio.Insert(43, 3));
    EXPECT_FALSE(radio.Insert(44, 4));  // the pool has no node left
    EXPECT_EQ(radio.Count(), 2u);
    EXPECT_EQ(pool.HighWater(), 2u);
    radio.Clear();
    EXPECT_EQ(pool.InUse(), 0u);
}

TEST(PlayFlowContainers, ATextKeyedMapKeepsItsOwnCopyOfEveryKey) {
    CHeapNodeAllocator nodes(CTextKeyMap<u32>::kNodeSize);
    CTextKeyMap<u32> states;
    EXPECT_FALSE(states.Insert("Song_Play", 1));  // no buckets yet
    ASSERT_TRUE(states.Init(4, &nodes));
    {
        std::string key = "Song_Play";
        EXPECT_TRUE(states.Insert(key.c_str(), 1));
        key.assign("Song_Over");  // the caller's text changes after the insert
        EXPECT_TRUE(states.Insert(key.c_str(), 2));
    }
    std::string scratch(64, 'z');  // reuses the freed text's memory, if anything
    ASSERT_NE(states.Find("Song_Play"), nullptr);
    EXPECT_EQ(*states.Find("Song_Play"), 1u);
    EXPECT_EQ(*states.Find("Song_Over"), 2u);
    EXPECT_EQ(states.Find("Song_Paused"), nullptr);
    EXPECT_FALSE(states.Insert("Song_Play", 9));
    EXPECT_FALSE(states.Insert(std::string(64, 'k').c_str(), 3));  // longer than a key may be
    EXPECT_EQ(states.Count(), 2u);
    // Clear drops the buckets too, so the map is back in its state before Init and refuses
    // inserts.
    states.Clear();
    EXPECT_EQ(states.BucketCount(), 0u);
    EXPECT_FALSE(states.Insert("Song_Play", 1));
}

// Counts its live instances in a counter owned by the test, which must outlive every task because
// the destructor writes to it.
struct CTask : CRefCounted {
    explicit CTask(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    ~CTask() override { --m_alive; }
    std::atomic<int>& m_alive;
};

struct STransfer {
    u32 index = 0;
    Pointer<CTask> task;
};

TEST(PlayFlowContainers, ErasingFromTheFrontMovesTheRestDownAndReleasesTheErased) {
    std::atomic<int> alive{0};
    STransfer transfers[32];
    u32 count = 0;
    for (u32 i = 0; i < 5; ++i) {
        transfers[count].index = i;
        transfers[count++].task = new CTask(alive);
    }
    // A raw pointer takes no reference, so the count of 1 checked after the move is the array's
    // alone.
    CTask* third = transfers[2].task.Get();
    ASSERT_EQ(alive.load(), 5);
    ASSERT_TRUE(EraseRecordRange(transfers, count, 0, 2));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(transfers[0].index, 2u);
    EXPECT_EQ(transfers[0].task.Get(), third);
    EXPECT_EQ(third->GetRefCount(), 1);
    EXPECT_EQ(alive.load(), 3);
    // A vacated slot must hold no reference, or a record past the count would keep a task alive.
    EXPECT_FALSE(transfers[3].task);
    // Start 2 plus 2 reaches 4, past the count of 3: the range is refused whole, not clipped.
    EXPECT_FALSE(EraseRecordRange(transfers, count, 2, 2));
    EXPECT_EQ(count, 3u);
}

TEST(PlayFlowContainers, AGrowableArrayGrowsBySixteenThenByHalf) {
    PodArray<u32> modes;
    modes.PushBack(1);
    EXPECT_EQ(modes.Capacity(), 16u);
    // With the first push these fifteen fill the sixteen slots exactly; the seventeenth element
    // forces the growth.
    for (u32 i = 1; i < 16; ++i) modes.PushBack(i);
    EXPECT_EQ(modes.Capacity(), 16u);
    modes.PushBack(16);
    EXPECT_EQ(modes.Capacity(), 32u);
    EXPECT_EQ(PodArray<u32>::GrowthFor(100), 150u);
}

struct SEntry {
    i32 score;
    i32 arrival;
};
struct CByScore {
    // Taken 30 against earlier 10 gives -20 and moves forward, a tie gives 0 and also moves, taken
    // 20 against 30 gives 10 and stops.
    i32 Compare(const SEntry& taken, const SEntry& earlier) { return earlier.score - taken.score; }
};

TEST(PlayFlowContainers, TheInsertionPassMovesAnElementPastEveryEarlierOneItDoesNotFollow) {
    CByScore order;
    const Delegate<i32(const SEntry&, const SEntry&)> compare(&order, &CByScore::Compare);
    std::vector<SEntry> entries{{10, 0}, {30, 1}, {20, 2}, {30, 3}};
    InsertionSortPass(entries.data(), entries.data() + entries.size(), compare);
    std::vector<i32> arrivals;
    for (const SEntry& e : entries) arrivals.push_back(e.arrival);
    // Higher scores first; an equal score moves in front of the earlier one.
    EXPECT_EQ(arrivals, (std::vector<i32>{3, 1, 2, 0}));
    SEntry one{5, 9};
    InsertionSortPass(&one, &one + 1, compare);
    EXPECT_EQ(one.arrival, 9);
}

TEST(PlayFlowContainers, ATelemetryItemAnswersNotFoundForAnIdItLacksAndLetsItsLockGo) {
    STelemetryIdFlags item;
    item.pairs[0] = {11, 1};
    item.pairs[1] = {12, 0};
    item.count = 2;
    u32 status = 99;
    u8 value = 5;
    EXPECT_EQ(item.Lookup(status, 13, value), u32(STelemetryIdFlags::kNotFound));
    EXPECT_EQ(status, u32(STelemetryIdFlags::kNotFound));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(item.Lookup(status, 11, value), u32(STelemetryIdFlags::kFound));
    EXPECT_EQ(value, 1);
    u32 otherStatus = 0;
    u8 otherValue = 9;
    // Were the item's lock still held after the lookups above, this thread would block and the
    // join would never return.
    std::thread other([&] { item.Lookup(otherStatus, 12, otherValue); });
    other.join();
    EXPECT_EQ(otherStatus, u32(STelemetryIdFlags::kFound));
    EXPECT_EQ(otherValue, 0);
}

}  // namespace
