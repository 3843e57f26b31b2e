// The scheduled asset records, the ring of thirty and its list operations.
#include "game/rules/scheduled_content.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Replaces the clock behind ScheduleTimeSource, so no result here depends on when the test runs.
i64 FixedNow() { return 777; }

// Passes one id as both platform id and item id, and null for key and counter, so the record gets
// a path but no live content handle.
void Fill(CScheduledContentRecord& r, u32 platformId, i64 end) {
    r.Init(1, CTimeValue::FromMs(0), CTimeValue::FromMs(end), platformId, platformId, "T", 1, 2, "", 3, 4, nullptr,
           nullptr, false);
}

class ScheduledAssetList : public ::testing::Test {
protected:
    void SetUp() override { ScheduleTimeSource::Set(&FixedNow); }
    // The time source is shared by the whole program, so it is put back to null for the next test.
    void TearDown() override { ScheduleTimeSource::Set(nullptr); }
    std::unique_ptr<CScheduleRing> ring = std::make_unique<CScheduleRing>();
};

TEST_F(ScheduledAssetList, InitSlotsGivesThirtyFreshRecords) {
    // Slot 3 and the start index are changed first, so that InitSlots has old values to undo; a
    // slot it left alone would fail the loop below.
    Fill(ring->m_aSlots[3], 5, 10);
    ring->m_aSlots[3].m_eTimelineState = 6;
    ring->m_aSlots[3].m_bLocalFallbackAllowed = 0;
    ring->m_uStart = 9;
    ring->InitSlots();
    EXPECT_EQ(ring->m_uCount, 30u);
    EXPECT_EQ(ring->m_uStart, 0u);
    for (const CScheduledContentRecord& r : ring->m_aSlots) {
        EXPECT_EQ(r.m_uKind, 1u);
        EXPECT_EQ(r.m_szAssetPath.Length(), 0u);
        EXPECT_EQ(r.m_eTimelineState, 0);
        EXPECT_EQ(r.m_bLocalFallbackAllowed, 1);
        EXPECT_EQ(r.m_uItemId, 0u);
        EXPECT_FALSE(r.m_hContent.IsLive());
    }
}

TEST_F(ScheduledAssetList, InitFillsTheRecordFromAnItem) {
    CScheduledContentRecord r;
    const u8 key[16] = {9}, counter[16] = {8};
    // The platform id (321) comes before the item id (12) in the arguments. Both are plain
    // numbers, so different values are used here to show a swap.
    EXPECT_TRUE(r.Init(1, CTimeValue::FromMs(100), CTimeValue::FromMs(199), 321, 12,
                       "a title longer than thirty-one characters", 5, 6, "", 7, 8, key, counter, true));
    EXPECT_EQ(r.m_uItemId, 12u);
    EXPECT_EQ(r.m_uPlatformItemId, 321u);
    // The title given has 41 characters and is cut to 31.
    EXPECT_EQ(r.m_szTitle.Length(), 31u);
    // File name and key name are both built from the platform id 321, not from the item id 12.
    EXPECT_STREQ(r.m_szAssetFileName.c_str(), "321.far");
    EXPECT_STREQ(r.m_szKeyName.c_str(), "a321");
    EXPECT_EQ(r.m_bLocalOnly, 1);
    EXPECT_TRUE(r.m_hContent.IsLive());
    CScheduledContentRecord named;
    // A key name that is given is kept and goes into the asset path; only an empty one is replaced
    // by "a" and the platform id.
    named.Init(1, CTimeValue(), CTimeValue(), 4, 4, "", 0, 0, "given", 0, 1, key, nullptr, false);
    EXPECT_STREQ(named.m_szKeyName.c_str(), "given");
    EXPECT_NE(std::string(named.m_szAssetPath.c_str()).find("?keyname=given"), std::string::npos);
    EXPECT_FALSE(named.m_hContent.IsLive()) << "a handle only with both key and counter";
}

TEST_F(ScheduledAssetList, ExpiryClearsOnlyLiveUntouchedRecordsPastTheirEnd) {
    const struct {
        bool path;
        i32 state;
        i64 now;
        bool cleared;
    } cases[] = {
        {true, 0, 1000, false},  // at its end
        {true, 0, 1001, true},
        {false, 0, 5000, false},
        {true, 1, 5000, false},
        {true, 4, 5000, false},
        {true, 8, 5000, false},
    };
    for (const auto& c : cases) {
        CScheduledContentRecord r;
        Fill(r, 5, 1000);
        if (!c.path) r.m_szAssetPath.Assign("");
        r.m_eTimelineState = c.state;
        EXPECT_EQ(ExpireScheduledAsset(CTimeValue::FromMs(c.now), r), c.cleared) << c.state << " " << c.now;
        // A cleared record gets the item id with all bits set. Fill gave it 5, so the id alone
        // tells whether it was cleared.
        EXPECT_EQ(r.m_uItemId == ~u32(0), c.cleared);
    }
}

TEST_F(ScheduledAssetList, TheRingIsVisitedFromItsStartIndexRoundToIt) {
    // From 5 the visit takes 5 to 29 as its first 25 steps, then 0 to 4 as the last five.
    ring->m_uStart = 5;
    std::vector<u32> order;
    ring->ForEachInRingOrder([&](u32 i, CScheduledContentRecord&) { order.push_back(i); });
    ASSERT_EQ(order.size(), 30u);
    EXPECT_EQ(order[0], 5u);
    EXPECT_EQ(order[24], 29u);
    EXPECT_EQ(order[25], 0u);
    EXPECT_EQ(order[29], 4u);
    ring->ClearScheduledAssets();
    order.clear();
    ring->ForEachInRingOrder([&](u32 i, CScheduledContentRecord&) { order.push_back(i); });
    EXPECT_TRUE(order.empty()) << "an emptied ring is not visited";
}

TEST_F(ScheduledAssetList, NextAvailableFillsTheFirstFreeSlotFromTheStartAndKeepsTheSlotsTimelineState) {
    for (CScheduledContentRecord& r : ring->m_aSlots) Fill(r, 1, 10);
    CScheduledContentRecord record;
    Fill(record, 99, 10);
    EXPECT_EQ(ring->NextAvailable(4, record), -1) << "every slot has a path";
    // An empty path marks a slot as free. Searching from 4 meets slot 5 before slot 2, although 2
    // has the lower index.
    ring->m_aSlots[5].m_szAssetPath.Assign("");
    ring->m_aSlots[2].m_szAssetPath.Assign("");
    ring->m_aSlots[5].m_eTimelineState = 2;
    ring->m_aSlots[5].m_bLocalFallbackAllowed = 0;
    // The incoming record carries state 7, so a plain copy over the slot would show up as 7
    // instead of 2.
    record.m_eTimelineState = 7;
    EXPECT_EQ(ring->NextAvailable(4, record), 5);
    EXPECT_EQ(ring->m_aSlots[5].m_uPlatformItemId, 99u);
    EXPECT_EQ(ring->m_aSlots[5].m_eTimelineState, 2) << "the timeline's state of the slot stays";
    EXPECT_EQ(ring->m_aSlots[5].m_bLocalFallbackAllowed, 0);
    // The call before gave slot 5 a path, so the search now runs past 29 and finds slot 2.
    EXPECT_EQ(ring->NextAvailable(4, record), 2) << "wrapping round";
}

TEST_F(ScheduledAssetList, CancellingTheLoadsResetsTheTimelineStateAndClearingReleasesTheHandles) {
    // With both key and counter the record holds a live handle, which the reference table counts
    // under the platform id 4242.
    const u8 key[16] = {3}, counter[16] = {4};
    ring->m_aSlots[0].Init(1, CTimeValue(), CTimeValue(), 4242, 1, "", 0, 0, "", 0, 1, key, counter, false);
    ring->m_aSlots[0].m_eTimelineState = 5;
    ring->CancelScheduledAssetLoads();
    EXPECT_EQ(ring->m_aSlots[0].m_eTimelineState, 0);
    // Cancelling resets the state but keeps the handle; only clearing brings the count back to 0.
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(0, 4242), 1);
    ring->ClearScheduledAssets();
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(0, 4242), 0);
    EXPECT_EQ(ring->m_uCount, 0u);
}

}  // namespace
