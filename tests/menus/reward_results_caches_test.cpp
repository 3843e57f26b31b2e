// The results screens' reads of the reward stores: the entries since the last
// read folded into one result, a second read a miss reported through the
// real telemetry directory.
#include "tests/telemetry/telemetry_fixture.h"

#include "game/payload/ui_payloads.h"
#include "telemetry/features/reward_results_telemetry.h"
#include "ui/frontend/reward_results_caches.h"

#include <string>

namespace {

// Sink 5 is the event-log dispatcher's.
constexpr u32 kEventLogSink = 5;

class RewardResultsCachesTest : public TelemetryTest {
protected:
    // The base fixture comes first because the rest builds on it. The session then routes the
    // reward cache event to the event log, the sink Reported() collects from; without that
    // destination nothing would arrive there.
    void SetUp() override {
        TelemetryTest::SetUp();
        CRewardResultsTelemetry::Install(true);
        Apply("<Telemetry><Session Name=\"TELEMETRY_REWARD_CACHE\"><Element Name=\"CTelemetryEvent_RewardCache\">"
              "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>");
    }
    // Reverse of SetUp: the reward telemetry is taken out while the base fixture is still up.
    void TearDown() override {
        CRewardResultsTelemetry::Install(false);
        TelemetryTest::TearDown();
    }
    // The descriptions of the empty-store events posted since the last call.
    std::vector<std::string> Reported() {
        PodArray<IObject*> out;
        directory->Collect(kEventLogSink, out);
        std::vector<std::string> texts;
        for (IObject* o : out) {
            auto* event = dynamic_cast<CTelemetryEvent_RewardCache*>(o);
            // The cast gives null for events of other types, which are passed over.
            if (!event) continue;
            EXPECT_TRUE(event->m_bCacheEmpty);
            texts.push_back(event->m_szDescription.c_str());
        }
        // Acknowledging after the texts were copied makes the next call start from the events
        // posted later. Without it an old miss would be reported twice.
        directory->Acknowledge(kEventLogSink);
        return texts;
    }
};

// One answer with a single addition and no multipliers, enough to see how lists are joined.
CRewardsProcessEventData_Coins Coins(u32 issued, u32 total, const char* addition, f32 value) {
    CRewardsProcessEventData_Coins c;
    c.AmountIssued = issued;
    c.Total = total;
    c.DetailsOfAdditions[0].Name.Assign(addition);
    c.DetailsOfAdditions[0].Value = value;
    c.AdditionCount = 1;
    return c;
}

TEST_F(RewardResultsCachesTest, TwoCoinResultsReadAsTheirSumThenTheStoreIsAMiss) {
    CRewardCoinsResultStore store;
    // The later one first in the array: the order of arrival decides.
    ASSERT_TRUE(store.Add(Coins(30, 130, "Streak", 30.0f), CTimeValue::FromMs(20000)));
    ASSERT_TRUE(store.Add(Coins(20, 100, "Stars", 20.0f), CTimeValue::FromMs(10000)));
    CRewardsProcessEventData_Coins out;
    bool miss = false;
    // The return value is the joined amount, 30 + 20. Total is not summed: 130 comes from the
    // answer at 20000, not 230.
    EXPECT_EQ(CRewardResultsCoinsCache::Read(store, out, miss), 50u);
    EXPECT_FALSE(miss);
    EXPECT_EQ(out.AmountIssued, 50u);
    EXPECT_EQ(out.Total, 130u);  // the latest answer's own
    ASSERT_EQ(out.AdditionCount, 2u);
    // Additions follow the age of their answers, newest first, so "Streak" from 20000 precedes
    // "Stars" from 10000.
    EXPECT_EQ(std::string(out.DetailsOfAdditions[0].Name.c_str()), "Streak");
    EXPECT_EQ(std::string(out.DetailsOfAdditions[1].Name.c_str()), "Stars");
    EXPECT_TRUE(Reported().empty());
    // Entries stay; only their times are cleared.
    EXPECT_EQ(store.count, 2u);
    // A time of 0 marks an entry as already read. That is why the next read is a miss although
    // count is still 2.
    EXPECT_EQ(store.entries[0].time.GetMs(), 0);

    CRewardsProcessEventData_Coins untouched;
    // A marker value: on a miss the output must be left as the caller had it.
    untouched.AmountIssued = 77;
    EXPECT_EQ(CRewardResultsCoinsCache::Read(store, untouched, miss), 0u);
    EXPECT_TRUE(miss);
    EXPECT_EQ(untouched.AmountIssued, 77u);
    EXPECT_EQ(Reported(), std::vector<std::string>{"CRewardResultsCoinsCache"});
}

TEST_F(RewardResultsCachesTest, EachReaderNamesItselfWhenItsStoreIsEmpty) {
    CRewardItemsResultStore items;
    CRewardXPResultStore xp;
    CRewardsProcessEventData_Items itemsOut;
    CRewardsProcessEventData_XP xpOut;
    bool miss = false;
    EXPECT_EQ(CRewardResultsItemsCache::Read(items, itemsOut, miss), 0u);
    EXPECT_TRUE(miss);
    // Reset, so that the second reader has to set the flag itself.
    miss = false;
    EXPECT_EQ(CRewardResultsXPCache::Read(xp, xpOut, miss), 0u);
    EXPECT_TRUE(miss);
    EXPECT_TRUE(xp.readOnce);
    // One event per reader, in the order of the reads, each with the reader's own name as its
    // description.
    EXPECT_EQ(Reported(), (std::vector<std::string>{"CRewardResultsItemsCache", "CRewardResultsXPCache"}));
}

TEST_F(RewardResultsCachesTest, AnOlderXPEntryPassesItsLevelProgressIntoTheResult) {
    struct Case {
        const char* what;
        bool olderFirst;
    };
    // Both orders in the array must give the same result, since the times decide which entry is
    // the older.
    for (const Case c : {Case{"older entry first", true}, Case{"newer entry first", false}}) {
        CRewardXPResultStore store;
        CRewardsProcessEventData_XP older, newer;
        older.XPIncrement = 100;
        // Only the older entry carries a percentage and only the newer one a level. The result
        // takes 0.25 from the first and 7 from the second, and the increments add up to 140.
        older.PercentBeforeEvent = 0.25f;
        older.HavePercentBeforeEvent = true;
        newer.XPIncrement = 40;
        newer.Level = 7;
        if (c.olderFirst) {
            store.Add(older, CTimeValue::FromMs(1000));
            store.Add(newer, CTimeValue::FromMs(2000));
        } else {
            store.Add(newer, CTimeValue::FromMs(2000));
            store.Add(older, CTimeValue::FromMs(1000));
        }
        CRewardsProcessEventData_XP out;
        // Starts as true, so a successful read has to clear it.
        bool miss = true;
        EXPECT_EQ(CRewardResultsXPCache::Read(store, out, miss), 140u) << c.what;
        EXPECT_FALSE(miss) << c.what;
        EXPECT_TRUE(out.HavePercentBeforeEvent) << c.what;
        EXPECT_FLOAT_EQ(out.PercentBeforeEvent, 0.25f) << c.what;
        EXPECT_EQ(out.Level, 7u) << c.what;
    }
    EXPECT_TRUE(Reported().empty());
}

TEST_F(RewardResultsCachesTest, ItemListsLongerThanSixtyFourInTotalAreCut) {
    using I = CRewardsProcessEventData_Items;
    CRewardItemsResultStore store;
    for (u32 e = 0; e < 3; ++e) {
        I items;
        // The id tells where an item came from: 203 is item 3 of the third answer.
        for (u32 i = 0; i < 30; ++i) items.Items[i].ItemId = i32(e * 100 + i);
        items.ItemCount = 30;
        store.Add(items, CTimeValue::FromMs(1000 * (e + 1)));
    }
    I out;
    bool miss = true;
    // 90 items are offered and 64 fit: 30 of the third answer, 30 of the second, then 4 of the
    // first. The last place, index 63, thus holds id 3.
    EXPECT_EQ(CRewardResultsItemsCache::Read(store, out, miss), 64u);
    EXPECT_FALSE(miss);
    ASSERT_EQ(out.ItemCount, I::kMaxItems);
    // The latest answer's items come first.
    EXPECT_EQ(out.Items[0].ItemId, 200);
    EXPECT_EQ(out.Items[63].ItemId, 3);
    // Entries that arrive after a read are read on their own.
    I later;
    later.Items[0].ItemId = 999;
    later.ItemCount = 1;
    // Emptied by hand, as a read leaves the count alone; the new answer then takes the first entry
    // again.
    store.count = 0;
    store.Add(later, CTimeValue::FromMs(9000));
    // The output still holds 64 items from the first read. A result of 1 shows that it is
    // replaced, not added to.
    EXPECT_EQ(CRewardResultsItemsCache::Read(store, out, miss), 1u);
    EXPECT_EQ(out.Items[0].ItemId, 999);
}

TEST_F(RewardResultsCachesTest, AFullStoreRefusesAnEleventhAnswer) {
    CRewardCoinsResultStore store;
    for (u32 i = 0; i < CRewardCoinsResultStore::kEntries; ++i)
        EXPECT_TRUE(store.Add(Coins(1, 1, "x", 1.0f), CTimeValue::FromMs(100 + i)));
    // Refused although it is later than the ten stored; a full store does not give up an old entry
    // for a new one.
    EXPECT_FALSE(store.Add(Coins(1, 1, "x", 1.0f), CTimeValue::FromMs(500)));
    CRewardsProcessEventData_Coins out;
    bool miss = true;
    // Ten answers of 1 each, so the refused one left no trace in the sum.
    EXPECT_EQ(CRewardResultsCoinsCache::Read(store, out, miss), 10u);
}

}  // namespace
