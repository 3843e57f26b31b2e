// The reward pack queries over the shop's real inventory, with the reward
// tables written by the test into its downloaded Definitions and Premium
// databases: one query at a time in the order asked, each answered by its
// own event, the pack of the highest id, empty item lists, and a failed
// query holding the queue.
#include "progression/rewards/reward_pack_queries.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace RewardPackQueries;

// Fixture shared by the tests below. SetUp writes the reward tables and subscribes two recorders.
// Each test then builds a queue with Make, and answers are gathered in arrival order in packs and
// itemLists. Waiting on the size of those vectors is how a test knows that its queries are done.
class RewardPackQueriesTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // The rows are chosen so that a wrong join shows. Day three has two packs, inserted with
        // 31 before 30, so taking the last inserted row would give 30 where id order gives 31.
        // Pack 13 has no item rows, and pack 30 has none either though it shares its day with pack
        // 31.
        databases.Sql(IChannelDatabaseFeature::DEFINITIONS,
                      "CREATE TABLE GameRewardPack(Id INTEGER, Name TEXT, XpIncrement INTEGER, Coins INTEGER, "
                      "ProductRewardMode INTEGER);"
                      "CREATE TABLE GameRewardPackItem(Id INTEGER, RewardPackId INTEGER, ProductId INTEGER, "
                      "ItemType INTEGER, ItemId INTEGER, ItemCount INTEGER);"
                      "CREATE TABLE DailyAward(Day INTEGER, Coins INTEGER, RewardpackId INTEGER);"
                      "CREATE TABLE EntitlementForLevel(Level INTEGER, EntitlementId INTEGER, RewardpackId INTEGER);"
                      "INSERT INTO GameRewardPack VALUES(10, 'Gold', 500, 50, 1), (11, 'Silver', 300, 30, 1), "
                      "(12, 'Bronze', 100, 10, 0), (13, 'Taking part', 10, 1, 2), (30, 'Day three A', 1, 2, 0), "
                      "(31, 'Day three B', 3, 4, 0), (40, 'Level five', 7, 8, 1);"
                      "INSERT INTO GameRewardPackItem VALUES(100, 10, 900, 3, 7000, 2), (101, 10, 901, 4, 7001, 1), "
                      "(110, 11, 902, 3, 7002, 5), (120, 12, 903, 1, 7003, 1), (121, 12, 904, 1, 7004, 1), "
                      "(122, 12, 905, 2, 7005, 9), (310, 31, 906, 5, 7006, 3), (400, 40, 907, 6, 7007, 4);"
                      "INSERT INTO DailyAward VALUES(3, 25, 31), (3, 20, 30), (4, 0, 99);"
                      "INSERT INTO EntitlementForLevel VALUES(5, 55, 40);");
        // Binding 5 repeats show 77, type 0 and position 2 of binding 1 but at tier 1 with pack
        // 11. A query that ignored the tier would add item 110 to the items 100 and 101 of pack
        // 10.
        databases.Sql(IChannelDatabaseFeature::PREMIUM,
                      "CREATE TABLE GamePremiumShowRewardBinding(Id INTEGER, RewardType INTEGER, FinishPosition "
                      "INTEGER, RewardPackId INTEGER, Tier INTEGER, RewardOrder INTEGER, PremiumShowId INTEGER);"
                      "INSERT INTO GamePremiumShowRewardBinding VALUES(1, 0, 2, 10, 0, 1, 77), (2, 0, 1, 11, 0, 2, 77), "
                      "(3, 0, 0, 12, 0, 3, 77), (4, 1, 0, 13, 0, 4, 77), (5, 0, 2, 11, 1, 1, 77);");
        // A fatal failure in AttachNow returns from SetUp here, before the recorders are
        // subscribed. Googletest then skips the test body but still runs TearDown.
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        EventManager& events = EventManager::Instance();
        events.Subscribe(kPackResultEvent, EventDelegate(this, &RewardPackQueriesTest::OnPack));
        events.Subscribe(kItemResultEvent, EventDelegate(this, &RewardPackQueriesTest::OnItems));
    }
    void TearDown() override {
        // The queue goes first, while the base fixture is still up. Left to the member destructor,
        // it would outlive CInventoryFixture::TearDown.
        queue.reset();
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kPackResultEvent, EventDelegate(this, &RewardPackQueriesTest::OnPack));
        events.Unsubscribe(kItemResultEvent, EventDelegate(this, &RewardPackQueriesTest::OnItems));
        CInventoryFixture::TearDown();
    }
    // Stores a copy of the pack, so tests can read it after the event is over. A payload of
    // another kind gives null and is skipped.
    void OnPack(u32, u32 kind, u32, uptr value) {
        if (const auto* p = PayloadAs<CEventDataRewardPackResult>(kind, value)) packs.push_back(p->m_tPack);
    }
    void OnItems(u32, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CEventDataRewardPackItemResult>(kind, value);
        if (!p) return;
        // The list is added before its items are copied, so an answer without items still counts
        // as one entry. Tests that wait for a number of answers depend on this.
        itemLists.emplace_back();
        for (const SRewardPackItem& item : p->m_aItems) itemLists.back().push_back(item);
        // One query at a time: none other is live when an answer arrives.
        if (queue && queue->IsPackQueryLive()) ++overlaps;
    }
    // Kept out of SetUp so that a test can change the tables before the queue exists, as the
    // failed query test does.
    void Make() { queue = std::make_unique<CRewardPackQueryQueue>(); }

    std::unique_ptr<CRewardPackQueryQueue> queue;
    std::vector<SRewardPack> packs;
    std::vector<std::vector<SRewardPackItem>> itemLists;
    // Number of item answers that arrived while a pack query was live.
    u32 overlaps = 0;
};

TEST_F(RewardPackQueriesTest, FourPremiumShowItemRequestsRunOneAfterAnotherEachAnsweredByItsOwnEvent) {
    Make();
    EXPECT_EQ(IRewardPackQueries::Get(), queue.get()) << "the front end reaches the queue";
    EXPECT_EQ(queue->GetPendingCapacity(), 8u);
    // As the premium-show results panel asks.
    IRewardPackQueries::Get()->RequestPremiumShowPackItems(77, 0, 2, 0);
    EXPECT_TRUE(queue->IsItemQueryLive()) << "an empty queue starts at once";
    queue->RequestPremiumShowPackItems(77, 0, 1, 0);
    queue->RequestPremiumShowPackItems(77, 0, 0, 0);
    queue->RequestPremiumShowPackItems(77, 0, 0, 1);
    // The running query counts as pending too: an entry leaves the list when a result event
    // arrives, not when its query starts.
    EXPECT_EQ(queue->GetPendingCount(), 4u);
    ASSERT_TRUE(RunUntil([&] { return itemLists.size() == 4; }));
    EXPECT_EQ(queue->GetPendingCount(), 0u);
    EXPECT_FALSE(queue->IsItemQueryLive());

    // Traced through the tables: position 2 gives binding 1 and pack 10, position 1 gives binding
    // 2 and pack 11, position 0 gives binding 3 and pack 12. The last request, with reward type 1,
    // gives binding 4 and pack 13, which has no items.
    const std::vector<std::vector<i32>> expectedIds = {{100, 101}, {110}, {120, 121, 122}, {}};
    for (u32 i = 0; i < 4; ++i) {
        std::vector<i32> ids;
        for (const SRewardPackItem& item : itemLists[i]) ids.push_back(item.m_iID);
        EXPECT_EQ(ids, expectedIds[i]) << "answer " << i;
    }
    EXPECT_TRUE(itemLists[3].empty()) << "a binding with no pack items answers with an empty list";

    // Item 101, the second of pack 10. Each item carries its whole pack, and the pack carries the
    // binding row that led to it.
    const SRewardPackItem& item = itemLists[0][1];
    EXPECT_EQ(item.m_iRewardPackID, 10);
    EXPECT_EQ(item.m_iProductID, 901);
    EXPECT_EQ(item.m_iItemType, 4);
    EXPECT_EQ(item.m_iItemID, 7001);
    EXPECT_EQ(item.m_iItemCount, 1);
    EXPECT_EQ(item.m_tPack.m_iPackID, 10);
    EXPECT_STREQ(item.m_tPack.m_szName.c_str(), "Gold");
    EXPECT_EQ(item.m_tPack.m_iXpIncrement, 500);
    EXPECT_EQ(item.m_tPack.m_iCoins, 50);
    EXPECT_EQ(item.m_tPack.m_iProductRewardMode, 1);
    const SPremiumShowRewardBinding& b = item.m_tPack.m_tPremiumShow;
    EXPECT_EQ(b.m_iID, 1);
    EXPECT_EQ(b.m_iRewardType, 0);
    EXPECT_EQ(b.m_iFinishPosition, 2);
    EXPECT_EQ(b.m_iRewardPackID, 10);
    EXPECT_EQ(b.m_iTier, 0);
    EXPECT_EQ(b.m_iRewardOrder, 1);
    EXPECT_EQ(b.m_iPremiumShowID, 77);
    EXPECT_EQ(item.m_tPack.m_tDailyAward.m_iDay, -1) << "the other bindings stay unset";
    EXPECT_EQ(item.m_tPack.m_tLevelEntitlement.m_iLevel, -1);
    // Item queries answer through the item event alone.
    EXPECT_TRUE(packs.empty());
    EXPECT_EQ(overlaps, 0u);
}

TEST_F(RewardPackQueriesTest, APackQueryAnswersWithTheLastPackInPackIdOrderAndItsBinding) {
    Make();
    struct SCase {
        const char* what;
        CRewardPackQueryQueue::SEntry entry;
        i32 pack;
        const char* name;
    };
    CRewardPackQueryQueue::SEntry premium;
    premium.m_iKind = kPremiumShowPack;
    premium.m_iPremiumShowID = 77;
    premium.m_iTier = 0;
    premium.m_iFinishPosition = 1;
    premium.m_iRewardType = 0;
    CRewardPackQueryQueue::SEntry daily;
    daily.m_iKind = kDailyAwardPack;
    daily.m_iDay = 3;
    CRewardPackQueryQueue::SEntry level;
    level.m_iKind = kLevelPack;
    level.m_iLevel = 5;
    CRewardPackQueryQueue::SEntry none;
    none.m_iKind = kLevelPack;
    none.m_iLevel = 6;
    // Answers come back in the order of this table, so packs[i] is checked against cases[i].
    const SCase cases[] = {
        {"premium-show place", premium, 11, "Silver"},
        {"two packs for day three", daily, 31, "Day three B"},
        {"level five", level, 40, "Level five"},
        {"no pack for level six", none, -1, ""},
    };
    for (const SCase& c : cases) ASSERT_TRUE(queue->Enqueue(c.entry)) << c.what;
    ASSERT_TRUE(RunUntil([&] { return packs.size() == 4; }));
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(packs[i].m_iPackID, cases[i].pack);
        EXPECT_STREQ(packs[i].m_szName.c_str(), cases[i].name);
    }
    EXPECT_EQ(packs[0].m_tPremiumShow.m_iID, 2);
    EXPECT_EQ(packs[0].m_tPremiumShow.m_iRewardOrder, 2);
    EXPECT_EQ(packs[0].m_tDailyAward.m_iRewardPackID, -1);
    EXPECT_EQ(packs[1].m_tDailyAward.m_iDay, 3);
    // 25 comes from the DailyAward row of pack 31. The row of pack 30 has 20, and the Coins of
    // pack 31 itself are 4, so a mixed-up row or column would show here.
    EXPECT_EQ(packs[1].m_tDailyAward.m_iCoins, 25);
    EXPECT_EQ(packs[1].m_tDailyAward.m_iRewardPackID, 31);
    EXPECT_EQ(packs[1].m_tPremiumShow.m_iPremiumShowID, -1);
    EXPECT_EQ(packs[1].m_iXpIncrement, 3);
    EXPECT_EQ(packs[2].m_tLevelEntitlement.m_iLevel, 5);
    EXPECT_EQ(packs[2].m_tLevelEntitlement.m_iEntitlementID, 55);
    EXPECT_EQ(packs[2].m_tLevelEntitlement.m_iRewardPackID, 40);
    // The level five answer just before had an XpIncrement of 7, so -1 also shows that nothing
    // carries over from one answer to the next.
    EXPECT_EQ(packs[3].m_iXpIncrement, -1) << "a fresh record when nothing matched";
    EXPECT_EQ(packs[3].m_tLevelEntitlement.m_iLevel, -1);
    EXPECT_TRUE(itemLists.empty());
}

TEST_F(RewardPackQueriesTest, DailyAndLevelItemQueriesCarryTheirBinding) {
    Make();
    CRewardPackQueryQueue::SEntry daily;
    daily.m_iKind = kDailyAwardItems;
    daily.m_iDay = 3;
    CRewardPackQueryQueue::SEntry level;
    level.m_iKind = kLevelItems;
    level.m_iLevel = 5;
    ASSERT_TRUE(queue->Enqueue(daily));
    ASSERT_TRUE(queue->Enqueue(level));
    CRewardPackQueryQueue::SEntry bad;
    bad.m_iKind = 8;
    EXPECT_FALSE(queue->Enqueue(bad)) << "no query of that kind";
    // The refused entry was not added; the two good ones still wait.
    EXPECT_EQ(queue->GetPendingCount(), 2u);
    ASSERT_TRUE(RunUntil([&] { return itemLists.size() == 2; }));
    ASSERT_EQ(itemLists[0].size(), 1u) << "pack 30 of the same day has no items";
    EXPECT_EQ(itemLists[0][0].m_iID, 310);
    EXPECT_EQ(itemLists[0][0].m_tPack.m_tDailyAward.m_iDay, 3);
    EXPECT_EQ(itemLists[0][0].m_tPack.m_tDailyAward.m_iCoins, 25);
    ASSERT_EQ(itemLists[1].size(), 1u);
    EXPECT_EQ(itemLists[1][0].m_iItemCount, 4);
    EXPECT_EQ(itemLists[1][0].m_tPack.m_tLevelEntitlement.m_iEntitlementID, 55);
    // Tier 0 is a real tier in the tables, so an unset binding is told apart by -1.
    EXPECT_EQ(itemLists[1][0].m_tPack.m_tPremiumShow.m_iTier, -1);
}

// A failed query posts nothing: what waits behind it waits until another
// result event comes.
TEST_F(RewardPackQueriesTest, AFailedQueryPostsNothingAndHoldsTheQueueUntilTheNextResult) {
    // Only the level query reads this table, so the premium-show request queued behind it can
    // still succeed.
    WriteShopDatabase(IChannelDatabaseFeature::DEFINITIONS, "DROP TABLE EntitlementForLevel;");
    Make();
    CRewardPackQueryQueue::SEntry level;
    level.m_iKind = kLevelItems;
    level.m_iLevel = 5;
    ASSERT_TRUE(queue->Enqueue(level));
    queue->RequestPremiumShowPackItems(77, 0, 1, 0);
    // No event will come from the failed query, so the wait is on its live flag instead of on
    // itemLists.
    ASSERT_TRUE(RunUntil([&] { return !queue->IsItemQueryLive(); }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(itemLists.empty());
    EXPECT_EQ(queue->GetPendingCount(), 2u) << "the failed query stays at the head";

    // A pack result, though both entries are item queries: either result event drops the head and
    // starts the next entry. The count falls from 2 to 1 during the Post, and the remaining
    // request then runs and returns item 110 of pack 11.
    CEventDataRewardPackResult other;
    Post(kPackResultEvent, &other);
    EXPECT_EQ(queue->GetPendingCount(), 1u);
    ASSERT_TRUE(RunUntil([&] { return itemLists.size() == 1; }));
    ASSERT_EQ(itemLists[0].size(), 1u);
    EXPECT_EQ(itemLists[0][0].m_iID, 110);
    EXPECT_EQ(queue->GetPendingCount(), 0u);
}

TEST_F(RewardPackQueriesTest, AQueueGoneWhileItsQueryRunsAnswersNothing) {
    Make();
    queue->RequestPremiumShowPackItems(77, 0, 0, 0);
    ASSERT_TRUE(queue->IsItemQueryLive());
    // Destroys the queue with its query still running. This also clears the pointer that
    // IRewardPackQueries::Get returns.
    queue.reset();
    EXPECT_EQ(IRewardPackQueries::Get(), nullptr);
    ASSERT_TRUE(Settle());
    // Extra frames give a late answer time to turn up. The recorders are still subscribed, so it
    // would land in itemLists.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(itemLists.empty());
}

TEST_F(RewardPackQueriesTest, ThePendingListGrowsPastItsFirstCapacity) {
    Make();
    // No frame runs inside the loop, so no entry leaves and the ninth request finds all 8 slots
    // full.
    for (i32 i = 0; i < 9; ++i) queue->RequestPremiumShowPackItems(77, 0, i % 3, 0);
    EXPECT_EQ(queue->GetPendingCount(), 9u);
    // Half of 8 is 4, so the minimum step of 16 applies: 8 + 16 = 24.
    EXPECT_EQ(queue->GetPendingCapacity(), 24u) << "grown by max(n/2, 16)";
    // Index 8 asked for position 8 % 3 = 2, so the entry that caused the growth was stored intact.
    EXPECT_EQ(queue->GetPending(8).m_iFinishPosition, 2);
    ASSERT_TRUE(RunUntil([&] { return itemLists.size() == 9; }));
    // Index 3 asks for position 0, as index 0 did, and gets the three items of pack 12. Equal
    // requests are not merged; each has its own answer.
    EXPECT_EQ(itemLists[3].size(), 3u) << "the fourth asked for place 0 again";
}

}  // namespace
