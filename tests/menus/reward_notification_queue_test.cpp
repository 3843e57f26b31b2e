// The choice of slot for a new reward notification by the slots' times, and
// what is stored there.
#include "ui/frontend/reward_notification_collector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CoinsQueue = CRewardNotificationQueue<CRewardsProcessEventData_Coins>;
using CoinsSearch = CRewardNotificationSearch<CRewardsProcessEventData_Coins>;
using XPQueue = CRewardNotificationQueue<CRewardsProcessEventData_XP>;
using XPSearch = CRewardNotificationSearch<CRewardsProcessEventData_XP>;

// The search lives only inside this helper, so whatever the tests read back afterwards comes from
// the queue itself. The result is passed on from ReplaceByTime: 1 when a used slot was replaced, 0
// when none was.
u32 StoreCoins(CoinsQueue& queue, u32 mode, i64 atMs, u32 issued) {
    CoinsSearch search(mode);
    CRewardsProcessEventData_Coins coins;
    coins.AmountIssued = issued;
    coins.Total = issued * 10;
    search.Record().AssignCoinsPayload(coins, CTimeValue::FromMs(atMs));
    return queue.ReplaceByTime(search);
}

TEST(RewardNotificationQueue, EarliestModeFillsEmptySlotsInOrderThenReplacesTheOldest) {
    CoinsQueue queue;
    ASSERT_EQ(queue.GetSlotCount(), 9u);
    for (u32 i = 0; i < 9; ++i) {
        // Times rise with the index, 1000 to 1008, so notification i has to land in slot i. A 0
        // here means that an empty slot was taken even though earlier slots already held older
        // times.
        EXPECT_EQ(StoreCoins(queue, CoinsSearch::kEarliest, 1000 + i, i + 1), 0u) << "notification " << i;
        EXPECT_EQ(queue.At(i).time.GetMs(), i64(1000 + i));
        EXPECT_EQ(queue.At(i).payload.AmountIssued, i + 1);
    }
    // All nine slots are in use now and slot 0, at 1000, is the earliest. Its 1 issued is added to
    // the new 100, hence the 101 below.
    EXPECT_EQ(StoreCoins(queue, CoinsSearch::kEarliest, 2000, 100), 1u);
    EXPECT_EQ(queue.At(0).time.GetMs(), 2000);
    // The replaced notification is folded into the new one.
    EXPECT_EQ(queue.At(0).payload.AmountIssued, 101u);
    EXPECT_EQ(queue.At(1).time.GetMs(), 1001);
    // Next the oldest is slot 1.
    EXPECT_EQ(StoreCoins(queue, CoinsSearch::kEarliest, 2001, 5), 1u);
    EXPECT_EQ(queue.At(1).time.GetMs(), 2001);
    EXPECT_EQ(queue.At(9).time.GetMs(), 0);  // past the owners' size: never used
}

// A search made without a mode argument looks for the latest time. Once slot 0 holds a time it is
// preferred to the empty slots, the opposite of the earliest mode, which fills empty slots first.
TEST(RewardNotificationQueue, LatestModeKeepsUpdatingTheNewestSlot) {
    XPQueue queue;
    const u32 results[] = {0, 1, 1, 1};
    for (u32 i = 0; i < 4; ++i) {
        XPSearch search;
        search.Record().time = CTimeValue::FromMs(500 + i);
        search.Record().payload.XPIncrement = 10;
        EXPECT_EQ(queue.ReplaceByTime(search), results[i]) << "notification " << i;
        // The chosen pointer leads into the queue's own slot, not to the search's record.
        EXPECT_EQ(search.GetChosen(), &queue.At(0));
    }
    EXPECT_EQ(queue.At(0).time.GetMs(), 503);
    // Four increments of 10 folded into one slot, while its time moves on to the last one, 503.
    EXPECT_EQ(queue.At(0).payload.XPIncrement, 40u);
    for (u32 s = 1; s < queue.GetSlotCount(); ++s) EXPECT_TRUE(queue.IsEmpty(s)) << "slot " << s;
}

TEST(RewardNotificationQueue, EqualTimesChooseTheLowerSlot) {
    struct Case {
        const char* what;
        u32 mode;
        i64 times[3];
        // Index of the slot to be chosen, not the result of ReplaceByTime, which is 1 in each
        // case.
        u32 expected;
    };
    // A later slot wins only if its time is strictly better: in {5, 9, 9} slot 1 beats 5, and the
    // equal 9 in slot 2 does not displace it.
    const Case cases[] = {
        {"latest of two equal", CoinsSearch::kLatest, {5, 9, 9}, 1},
        {"earliest of two equal", CoinsSearch::kEarliest, {9, 3, 3}, 1},
        {"all equal, latest", CoinsSearch::kLatest, {7, 7, 7}, 0},
        {"all equal, earliest", CoinsSearch::kEarliest, {7, 7, 7}, 0},
        {"an unknown mode keeps the first", 2, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        CoinsQueue queue;
        // Three slots, each given a nonzero time, leave no empty slot that could be taken instead.
        queue.SetSlotCount(3);
        for (u32 i = 0; i < 3; ++i) queue.At(i).time = CTimeValue::FromMs(c.times[i]);
        CoinsSearch search(c.mode);
        search.Record().time = CTimeValue::FromMs(100);
        EXPECT_EQ(queue.ReplaceByTime(search), 1u) << c.what;
        EXPECT_EQ(search.GetChosen(), &queue.At(c.expected)) << c.what;
        // The search remembers the time the slot had before the replacement, for example 9, while
        // the slot itself already reads 100.
        EXPECT_EQ(search.GetChosenTime(), c.times[c.expected]) << c.what;
        EXPECT_EQ(queue.At(c.expected).time.GetMs(), 100) << c.what;
    }
}

TEST(RewardNotificationQueue, AQueueWithoutSlotsStoresNothing) {
    CoinsQueue queue;
    queue.SetSlotCount(0);
    // The 0 is the same answer as for filling an empty slot, so it can't tell the two apart. The
    // loop therefore looks at the slots, up to the full capacity since the slot count is 0.
    EXPECT_EQ(StoreCoins(queue, CoinsSearch::kEarliest, 10, 1), 0u);
    for (u32 s = 0; s < CoinsQueue::kCapacity; ++s) EXPECT_TRUE(queue.IsEmpty(s));
}

TEST(RewardNotificationQueue, FullCoinListsAreCopiedWhole) {
    using C = CRewardsProcessEventData_Coins;
    C coins;
    coins.AmountIssued = 3;
    coins.Total = 4;
    for (u32 i = 0; i < C::kMaxDetails; ++i) {
        // Names of the full 31 characters, to see every one copied.
        coins.DetailsOfAdditions[i].Name.Format("addition-%02u-abcdefghijklmnopqrs", i);
        // A different value per index, so that entries copied to the wrong place would show.
        coins.DetailsOfAdditions[i].Value = f32(i);
        coins.DetailsOfMultipliers[i].Name.Format("multiplier-%02u", i);
        coins.DetailsOfMultipliers[i].Value = 1.5f;
    }
    coins.AdditionCount = C::kMaxDetails;
    coins.MultiplierCount = 200;  // a poster's count past the list
    CoinsQueue queue;
    CoinsSearch search;
    search.Record().AssignCoinsPayload(coins, CTimeValue::FromMs(42));
    ASSERT_EQ(queue.ReplaceByTime(search), 0u);
    const auto& stored = queue.At(0);
    EXPECT_EQ(stored.time.GetMs(), 42);
    EXPECT_EQ(stored.payload.AmountIssued, 3u);
    EXPECT_EQ(stored.payload.Total, 4u);
    ASSERT_EQ(stored.payload.AdditionCount, C::kMaxDetails);
    // The count of 200 is cut to the list's size before it is stored; the loop below and any other
    // reader can use it as a bound.
    ASSERT_EQ(stored.payload.MultiplierCount, C::kMaxDetails);
    for (u32 i = 0; i < C::kMaxDetails; ++i) {
        // Wrapped in std::string to compare the characters; EXPECT_EQ on two c_str() results would
        // compare addresses.
        EXPECT_EQ(std::string(stored.payload.DetailsOfAdditions[i].Name.c_str()),
                  std::string(coins.DetailsOfAdditions[i].Name.c_str()));
        // 9 letters and dash of "addition-", 2 digits, a dash and 19 letters make 31. A name cut
        // by one character would fail here.
        EXPECT_EQ(stored.payload.DetailsOfAdditions[i].Name.Length(), 31u);
        EXPECT_EQ(stored.payload.DetailsOfAdditions[i].Value, f32(i));
        EXPECT_EQ(std::string(stored.payload.DetailsOfMultipliers[i].Name.c_str()),
                  std::string(coins.DetailsOfMultipliers[i].Name.c_str()));
    }
}

}  // namespace
