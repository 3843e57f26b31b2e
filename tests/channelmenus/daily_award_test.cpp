// The daily award's model over the real inventory: the "DailyAward" table,
// the reward packs and the shop rows of the first items read by SQLite on
// the inventory's worker, then the reward and inventory notifications that
// mark what the player has received.
#include "core/event/event_manager.h"
#include "game/payload/content_location.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/stored_statements.h"
#include "tests/channelmenus/daily_award_fixture.h"
#include "ui/frontend/daily_award.h"
#include "ui/frontend/reward_results_caches.h"
#include "ui/menus/online_connection_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Joins the test base with the award world. Start-up may fail half way, and TearDown still runs
// then, so StopAwards has to cope with a world that never started.
class DailyAwardCache : public ::testing::Test, public CDailyAwardWorld {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartAwards()); }
    void TearDown() override { StopAwards(); }
};

TEST_F(DailyAwardCache, FiveDaysAreReadWithTheirPacksBeforeTheCoins) {
    Awards(kFiveDays);
    // Pack 10 is read as item 1 and then item 77, and each row goes in front of what is there.
    // Starting from the coins this gives coins, then 1 before coins, then 77 before 1, as expected
    // below.
    PackItem(10, 0, 1, 3);
    PackItem(10, 7, 77, 1);
    PackItem(30, 5, 900, 2);
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_TRUE(cache->IsTableLoaded());
    EXPECT_EQ(cache->GetAwardCount(), 5u);
    const SDailyAward first = Award(1);
    EXPECT_EQ(first.m_uDay, 1u);
    EXPECT_EQ(first.m_uRewardpackId, 10u);
    EXPECT_EQ(Items(first), (std::vector<std::string>{"7:77:1", "0:1:3", "-2:-1:100"}))
        << "pack items in reverse row order, the coins last";
    EXPECT_EQ(first.m_tItems.m_aItems[0].m_iProductId, 500);
    EXPECT_EQ(Items(Award(2)), (std::vector<std::string>{"-2:-1:150"})) << "a day without pack items";
    EXPECT_EQ(Items(Award(3)), (std::vector<std::string>{"5:900:2", "-2:-1:200"}));
    EXPECT_FALSE(first.m_tItems.m_aItems[0].m_bResolved) << "neither a highway nor a player card";
    SDailyAward untouched;
    // 99 marks the caller's award, to show that a refused day, 0 or one past the fifth, writes
    // nothing to it.
    untouched.m_uDay = 99;
    EXPECT_FALSE(cache->GetAward(0, untouched));
    EXPECT_FALSE(cache->GetAward(6, untouched));
    EXPECT_EQ(untouched.m_uDay, 99u) << "out is left alone";
    EXPECT_FALSE(cache->HasNewAward()) << "nothing received yet";
}

// One state of the table and what the cache makes of it. The count of rows held and the loaded
// flag are separate, as four rows are held but do not make a loaded table.
struct SRowCase {
    const char* name;
    std::vector<SRow> rows;
    // Must not be null, since the test looks at its first character; an empty text means no extra
    // statement.
    const char* extraSql;  // rows of the wrong types
    bool dropTable;
    u32 count;
    bool loaded;
};

class DailyAwardRows : public DailyAwardCache, public ::testing::WithParamInterface<SRowCase> {};

TEST_P(DailyAwardRows, OnlyFiveRowsLoadTheTable) {
    const SRowCase& c = GetParam();
    // The table was created at start-up, so its absence has to be made here. That case has no
    // rows, as inserting into the dropped table would fail.
    if (c.dropTable) databases.Sql(IChannelDatabaseFeature::SHOP, "DROP TABLE DailyAward;");
    Awards(c.rows);
    if (*c.extraSql) databases.Sql(IChannelDatabaseFeature::SHOP, c.extraSql);
    PackItem(1, 5, 11, 1);
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(cache->IsTableLoaded(), c.loaded);
    EXPECT_EQ(cache->GetAwardCount(), c.count);
    SDailyAward out;
    // The loaded flag decides, not the row: with four rows day 1 is held but still refused.
    EXPECT_EQ(cache->GetAward(1, out), c.loaded);
    if (c.loaded) {
        EXPECT_EQ(Award(4).m_uDay, 4u) << "the rows in table order";
    }
    if (c.count > 0) {
        EXPECT_EQ(cache->GetResolvingDay(), c.count) << "the days held are still walked";
    }
    if (*c.extraSql) {
        // The odd row is the fifth in the table and so is day 5 by its position, even though its
        // own day reads as 0. Its pack also reads as 0, which no pack item uses, leaving only
        // coins of 0.
        const SDailyAward odd = Award(5);
        EXPECT_EQ(odd.m_uDay, 0u);
        EXPECT_EQ(odd.m_uRewardpackId, 0u);
        EXPECT_EQ(Items(odd), (std::vector<std::string>{"-2:-1:0"})) << "read as zeroes, nothing else taken";
    }
    EXPECT_FALSE(cache->HasNewAward());
    // Coins updates do not depend on the table, so this must work for the missing and the short
    // table too. The event carries no payload.
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    EXPECT_TRUE(cache->HasNewAward()) << "the notification flags still answer";
}

// The case name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores. Seven rows check the upper limit of 5, four rows the lower one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DailyAwardRows,
    ::testing::Values(
        SRowCase{"SevenRows", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, "", false,
                 5, true},
        SRowCase{"FourRows", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, "", false, 4, false},
        SRowCase{"ATextAndANullRowCountAsRows", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}},
                 "INSERT INTO DailyAward VALUES('five', 'lots', NULL);", false, 5, true},
        SRowCase{"NoTable", {}, "", true, 0, false}),
    [](const ::testing::TestParamInfo<SRowCase>& info) { return std::string(info.param.name); });

TEST_F(DailyAwardCache, ATenItemPackKeepsItsFirstSevenRowsAndTheCoins) {
    Awards(kFiveDays);
    // The list holds eight items and the coins take one place, so rows 101 to 107 fit and 108 to
    // 110 are dropped. Each count equals the item's number, and the kept rows come out reversed,
    // 107 first.
    for (int i = 1; i <= 10; ++i) PackItem(40, 5, 100 + i, i);
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(Items(Award(4)), (std::vector<std::string>{"5:107:7", "5:106:6", "5:105:5", "5:104:4", "5:103:3",
                                                         "5:102:2", "5:101:1", "-2:-1:250"}));
}

TEST_F(DailyAwardCache, TheFirstItemOfADayTakesItsShopImageAndName) {
    Awards(kFiveDays);
    databases.AddItem("PlayerCard", 31, "Neon Card", "A card");
    databases.AddItem("Highway", 61, "Lava Road", "A highway");
    // The card's row is inserted second, so it ends up in front of the highway and is the one
    // looked up. In pack 50 the highway stands alone and is first itself.
    PackItem(20, 3, 61, 1);  // a highway, then the player card read last
    PackItem(20, 2, 31, 1);
    PackItem(50, 3, 61, 1);
    PackItem(10, 2, 999, 1);  // a card the shop does not have
    ASSERT_NO_FATAL_FAILURE(Load());

    const CRewardPackItem card = Award(2).m_tItems.m_aItems[0];
    ASSERT_EQ(card.m_iItemType, 2);
    EXPECT_TRUE(card.m_bResolved);
    EXPECT_STREQ(card.m_szCountText.c_str(), "Neon Card");
    // The expected image is composed with the same content helpers, from the item id 31 and the
    // image revision 43 that the fixture's player card query returns. The highway further down
    // uses id 61 and revision 42.
    CFixedString<32> key;
    ContentKeyName::Make(key, 4, 31);
    CFixedString<260> location;
    ContentLocation::Build(location, 13, 31, 0, key, 43);
    EXPECT_EQ(std::string(card.m_szImage.c_str()), "img://" + std::string(location.c_str()));
    EXPECT_NE(std::string(card.m_szImage.c_str()).find(key.c_str()), std::string::npos);
    EXPECT_EQ(card.m_tContent.GetKind(), 4u);
    EXPECT_EQ(card.m_tContent.GetIndex(), 31);
    EXPECT_FALSE(Award(2).m_tItems.m_aItems[1].m_bResolved) << "only the first item is looked up";

    const CRewardPackItem road = Award(5).m_tItems.m_aItems[0];
    EXPECT_TRUE(road.m_bResolved);
    EXPECT_STREQ(road.m_szCountText.c_str(), "Lava Road");
    ContentKeyName::Make(key, 2, 61);
    ContentLocation::Build(location, 7, 61, 0, key, 42);
    EXPECT_EQ(std::string(road.m_szImage.c_str()), "img://" + std::string(location.c_str()));

    const CRewardPackItem missing = Award(1).m_tItems.m_aItems[0];
    EXPECT_FALSE(missing.m_bResolved) << "no shop row";
    // An item without a shop row keeps its count as its text and has no image, so the display
    // still has something to show.
    EXPECT_STREQ(missing.m_szCountText.c_str(), "1");
    EXPECT_STREQ(missing.m_szImage.c_str(), "");
}

TEST_F(DailyAwardCache, OfflineOrWithoutAReadyInventoryNothingIsAsked) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    link.online = false;
    // Made directly and not through Load, so no stored queries are installed. The test therefore
    // looks at the states and the table, not at packs.
    cache = std::make_unique<CDailyAwardCache>();
    for (int i = 0; i < 50; ++i) {
        cache->Update();
        Frame();
    }
    // Fifty frames offline leave the cache in its first state with nothing asked, so it can begin
    // as soon as the connection is back.
    EXPECT_EQ(cache->GetState(), u32(CDailyAwardCache::kReadTable));
    EXPECT_FALSE(cache->IsRequestPending());
    link.online = true;
    InventoryCache::SetInventory(nullptr);
    for (int i = 0; i < 10; ++i) cache->Update();
    EXPECT_EQ(cache->GetState(), u32(CDailyAwardCache::kReadTable)) << "no published inventory";
    // Published again before the cache goes on, from the same inventory the fixture still owns.
    InventoryCache::SetInventory(inventory.get());
    cache->Update();
    EXPECT_TRUE(cache->IsRequestPending());
    // The state moves on when the request is sent, not when the rows arrive. So kReadPack with a
    // request pending still means waiting for the table, and further updates must not send the
    // pack request yet.
    EXPECT_EQ(cache->GetState(), u32(CDailyAwardCache::kReadPack));
    for (int i = 0; i < 5; ++i) cache->Update();
    EXPECT_EQ(cache->GetState(), u32(CDailyAwardCache::kReadPack)) << "held while the request is pending";
    EXPECT_TRUE(RunUntil([&] {
        cache->Update();
        return cache->IsDone();
    }));
    EXPECT_TRUE(cache->IsTableLoaded());
}

TEST_F(DailyAwardCache, AcquisitionsMatchTodaysItemsOnce) {
    Awards(kFiveDays);
    PackItem(20, 5, 700, 1);
    PackItem(20, 5, 700, 1);
    PackItem(20, 0, 1, 4);
    PackItem(30, 6, 800, 1);
    ASSERT_NO_FATAL_FAILURE(Load());
    // Pack 30 has a single item 800 and it is acquired twice. The first acquisition claims it; the
    // second finds no unmatched item and must not replace the name.
    DailyAward(3);
    Acquire(800, 6, 1, "First");
    Acquire(800, 6, 1, "Second");
    EXPECT_STREQ(Award(3).m_tItems.m_aItems[0].m_szAcquisitionName.c_str(), "First") << "matched once";
    DailyAward(2);
    EXPECT_EQ(cache->GetCurrentDay(), 2u);
    // Day 3's item stays matched, but day 2 is today now and has received nothing, so there is no
    // new award.
    EXPECT_FALSE(cache->HasNewAward());

    // Two equal items and three acquisitions with quantities 1, 2 and 3. The quantities show which
    // went where: 1 to the first item, 2 to the second, and 3 to none.
    Acquire(700, 5, 1, "Vanta Pack");
    Acquire(700, 5, 2, "Vanta Pack");
    Acquire(700, 5, 3, "Vanta Pack");
    const SDailyAward day = Award(2);
    ASSERT_EQ(Items(day), (std::vector<std::string>{"0:1:4", "5:700:1", "5:700:1", "-2:-1:150"}));
    EXPECT_TRUE(day.m_tItems.m_aItems[1].IsMatched());
    EXPECT_TRUE(day.m_tItems.m_aItems[2].IsMatched());
    EXPECT_EQ(day.m_tItems.m_aItems[1].m_aiAcquisitionBlock[2], 1) << "the first acquisition's quantity";
    EXPECT_EQ(day.m_tItems.m_aItems[2].m_aiAcquisitionBlock[2], 2) << "the second found the next unmatched item";
    EXPECT_STREQ(day.m_tItems.m_aItems[1].m_szAcquisitionName.c_str(), "Vanta Pack");
    EXPECT_FALSE(day.m_tItems.m_aItems[0].IsMatched());
    // The two acquisitions on day 3 and the three on day 2 are all recorded, including those that
    // matched nothing.
    EXPECT_EQ(cache->GetAcquisitionCount(), 5u);
    EXPECT_TRUE(cache->HasNewAward()) << "one of today's items was received";
    SDailyAward other = Award(1);
    for (u32 i = 0; i < other.m_tItems.m_uCount; ++i) EXPECT_FALSE(other.m_tItems.m_aItems[i].IsMatched());
}

TEST_F(DailyAwardCache, PlayTokensSetTheBonusThatTodaysTokenItemsUseUp) {
    Awards(kFiveDays);
    PackItem(10, 0, 1, 3);
    ASSERT_NO_FATAL_FAILURE(Load());
    // Recorded before the day is known, applied when it comes.
    Acquire(1, 0, 5, "Play Tokens");
    EXPECT_TRUE(cache->ArePlayTokensSeen());
    EXPECT_EQ(cache->GetPlayTokenBonus(), 5u);
    EXPECT_TRUE(cache->HasNewAward());
    // The bonus stays at the 5 of the first acquisition; adding or replacing would give 14 or 9.
    Acquire(1, 0, 9, "Play Tokens");
    EXPECT_EQ(cache->GetPendingQuantity(), 5u) << "only the first play-token acquisition sets it";
    DailyAward(1);
    // Day 1 asks for three tokens, and 5 - 3 = 2 remain. The acquisition came before the day was
    // known, so setting the day has to go through the recorded ones.
    EXPECT_EQ(cache->GetPendingQuantity(), 2u) << "day 1's three tokens matched";
    EXPECT_TRUE(Award(1).m_tItems.m_aItems[0].IsMatched());
}

TEST_F(DailyAwardCache, NotificationsOfOtherClassesAndTheWelcomeScreensEnd) {
    Awards(kFiveDays);
    PackItem(10, 5, 70, 1);
    ASSERT_NO_FATAL_FAILURE(Load());
    // A payload of an unrelated class under the right event names: the handlers must check the
    // class before reading any field, and record nothing.
    CEventDataPlayer wrong;
    Post("EVENT_INVENTORY_ITEM_ACQUIRED", &wrong);
    Post("EVENT_REWARD_NOTIFICATION_DAILY_AWARD", &wrong);
    EXPECT_EQ(cache->GetAcquisitionCount(), 0u);
    EXPECT_EQ(cache->GetCurrentDay(), 0u);

    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    // The second update is posted to show that telemetry is sent once, not per event.
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    EXPECT_TRUE(cache->IsCoinsUpdateSeen());
    EXPECT_TRUE(cache->HasNewAward());
    EXPECT_EQ(telemetry.posts, (std::vector<std::string>{
                                   "CTelemetryEvent_RewardCache/TELEMETRY_REWARD_CACHE/CRewardResultsCoinsCache"}))
        << "the first coins update only";

    // Leaving the welcome screens clears both the received flags and the table, so day 1 is
    // refused again below.
    Post("EVENT_QBTV_WELCOME_EXITED", nullptr);
    EXPECT_FALSE(cache->IsCoinsUpdateSeen());
    EXPECT_FALSE(cache->IsTableLoaded());
    EXPECT_FALSE(cache->HasNewAward());
    SDailyAward out;
    EXPECT_FALSE(cache->GetAward(1, out));
    // No longer listening; and a done cache never loads again.
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", nullptr);
    Acquire(70, 5, 1);
    DailyAward(1);
    EXPECT_FALSE(cache->IsCoinsUpdateSeen());
    EXPECT_EQ(cache->GetAcquisitionCount(), 0u);
    EXPECT_EQ(cache->GetCurrentDay(), 0u);
    // The cleared table must not start a new read: the cache stays done, and an update sends no
    // request.
    for (int i = 0; i < 5; ++i) cache->Update();
    EXPECT_TRUE(cache->IsDone());
    EXPECT_FALSE(cache->IsRequestPending());
}

TEST_F(DailyAwardCache, TheThirtyThirdAcquisitionIsNotRecorded) {
    Awards(kFiveDays);
    ASSERT_NO_FATAL_FAILURE(Load());
    // The ids 1000 to 1032 are all different and match no award item, so only the limit on
    // recorded acquisitions can hold the count back.
    for (int i = 0; i < 33; ++i) Acquire(1000 + i, 5, 1);
    EXPECT_EQ(cache->GetAcquisitionCount(), CDailyAwardCache::kMaxAcquisitions);
}

TEST(RewardItemList, PushAndInsertKeepEightAndTheirOrder) {
    SRewardItemList list;
    CRewardPackItem item;
    // Seven items leave one free place. Position 9 is then refused for lying past the end, not for
    // lack of room, and the insert at 2 moves ids 2 to 6 up by one and fills the eighth place.
    for (i32 i = 0; i < 7; ++i) {
        item.m_iItemId = i;
        ASSERT_TRUE(list.PushBack(item));
    }
    item.m_iItemId = 100;
    EXPECT_FALSE(list.InsertAt(9, item)) << "past the end";
    EXPECT_TRUE(list.InsertAt(2, item));
    EXPECT_EQ(list.m_uCount, 8u);
    std::vector<i32> ids;
    for (u32 i = 0; i < list.m_uCount; ++i) ids.push_back(list.m_aItems[i].m_iItemId);
    EXPECT_EQ(ids, (std::vector<i32>{0, 1, 100, 2, 3, 4, 5, 6}));
    // With the list full, both ways of adding are refused and the count stays at 8, so nothing is
    // pushed out to make room.
    EXPECT_FALSE(list.PushBack(item));
    EXPECT_FALSE(list.InsertAt(0, item));
    EXPECT_EQ(list.m_uCount, 8u);
}

}  // namespace
