// The reward notifications the game UI keeps for the screens that announce
// them: the real event manager, real payloads posted as the online service
// posts them, and the collector inside a real game UI container.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "ui/frontend/game_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks how reward events that arrive one after another are folded into a single record per kind.
// Post sets the simulated time, posts the event and dispatches it at once, so the result can be
// read from slot 0 straight afterwards. A new arrival is combined with the record still in slot 0:
// amounts are summed, lists are joined with the newest entries first, and standings take the
// newest value. Once a reader empties the slot, the next arrival is stored on its own. Time comes
// from globals read by a plain function, and SetUp resets them for each test.
i64 g_nowMs = 0;
// Set to false, it makes TestClock report that no time is available.
bool g_clockWorks = true;
// Success is told by the return value. On failure the caller's value is left untouched, so the
// caller has to supply a stamp of its own.
bool TestClock(CTimeValue& now) {
    if (!g_clockWorks) return false;
    now = CTimeValue::FromMs(g_nowMs);
    return true;
}

class RewardNotificationCollectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        // Starts above 0 because a stamp of 0 marks an empty slot.
        g_nowMs = 1000;
        g_clockWorks = true;
        CRewardNotificationCollector::SetClock(&TestClock);
        ui = std::make_unique<CGameUI>();
    }
    void TearDown() override {
        // The container goes first, so the collector no longer listens when the remaining events
        // are dispatched.
        ui.reset();
        EventManager::Instance().Dispatch();
        // The clock setting is static and would otherwise carry TestClock over into later tests.
        CRewardNotificationCollector::SetClock(nullptr);
    }
    // Delivery finishes before this returns, so a payload on the caller's stack lives long enough.
    // A null payload is sent as an event with no argument at all.
    void Post(const char* name, IObject* payload, i64 atMs) {
        g_nowMs = atMs;
        EventManager::Instance().Post(CEventName(name),
                                      payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
        EventManager::Instance().Dispatch();
    }
    CRewardNotificationCollector& rewards() { return ui->GetRewardNotifications(); }

    template <class Q>
    static void ExpectOnlySlotZeroUsed(const Q& queue) {
        // Starts at slot 1 and says nothing about slot 0, which each test checks for itself.
        for (u32 s = 1; s < Q::kSlots; ++s) EXPECT_TRUE(queue.IsEmpty(s)) << "slot " << s;
    }

    std::unique_ptr<CGameUI> ui;
};

// The issued amount is the part that gets summed, while the total is a running balance of which
// the newest counts.
CRewardsProcessEventData_Coins Coins(i32 issued, i32 total) {
    CRewardsProcessEventData_Coins c;
    c.AmountIssued = issued;
    c.Total = total;
    return c;
}

// Marks both percentages as present; a test that needs one missing clears its flag afterwards.
CRewardsProcessEventData_XP XP(u32 increment, u32 level, f32 before, f32 after) {
    CRewardsProcessEventData_XP x;
    x.XPIncrement = increment;
    x.Level = level;
    x.PercentBeforeEvent = before;
    x.HavePercentBeforeEvent = true;
    x.PercentAfterEvent = after;
    x.HavePercentAfterEvent = true;
    return x;
}

// An item of a VIP pack, or (T = SIssuedItem) of a product.
template <class T = SRewardItem>
T Item(i32 id) {
    // Everything but the id keeps its default, so names are empty and values 0 until an inventory
    // event fills them in.
    T item;
    item.ItemId = id;
    return item;
}

TEST_F(RewardNotificationCollectorTest, StartsWithNineEmptySlotsPerKindAndNoFirstValues) {
    auto& r = rewards();
    EXPECT_EQ(r.Coins().GetSlotCount(), 9u);
    for (u32 s = 0; s < 9; ++s) {
        EXPECT_TRUE(r.Coins().IsEmpty(s));
        EXPECT_TRUE(r.Products().IsEmpty(s));
        EXPECT_TRUE(r.VIPPacks().IsEmpty(s));
    }
    // -1 stands for no level seen yet, which keeps it apart from any real level.
    EXPECT_EQ(r.GetFirstLevel(), -1);
    EXPECT_TRUE(r.IsFirstXP());
    EXPECT_TRUE(r.IsFirstVIPStatus());
}

TEST_F(RewardNotificationCollectorTest, TwoCoinNotificationsLeaveOneSummedRecordStampedAtTheSecond) {
    auto first = Coins(100, 600);
    auto second = Coins(25, 625);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &first, 5000);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &second, 7000);
    const auto& q = rewards().Coins();
    EXPECT_EQ(q.At(0).time.GetMs(), 7000);
    // 100 + 25 are added up, but the total is the second one's 625 and not 600 + 625.
    EXPECT_EQ(q.At(0).payload.AmountIssued, 125);
    EXPECT_EQ(q.At(0).payload.Total, 625);
    ExpectOnlySlotZeroUsed(q);
}

TEST_F(RewardNotificationCollectorTest, ExperienceAddsIncrementsAndSpansFromTheFirstStartToTheLastEnd) {
    auto first = XP(100, 7, 0.25f, 0.5f);
    auto second = XP(50, 8, 0.5f, 0.75f);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &first, 2000);
    EXPECT_EQ(rewards().GetFirstLevel(), 7);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &second, 3000);
    const auto& p = rewards().Experience().At(0).payload;
    EXPECT_EQ(p.XPIncrement, 150u);
    // The merged span runs from the first start, 0.25, to the last end, 0.75, so a screen can show
    // both gains as one.
    EXPECT_FLOAT_EQ(p.PercentBeforeEvent, 0.25f);
    EXPECT_TRUE(p.HavePercentBeforeEvent);
    EXPECT_FLOAT_EQ(p.PercentAfterEvent, 0.75f);
    EXPECT_EQ(p.Level, 8u);
    EXPECT_EQ(rewards().GetFirstLevel(), 7) << "the first level is that of the first notification";
    EXPECT_FALSE(rewards().IsFirstXP());
}

TEST_F(RewardNotificationCollectorTest, ExperienceWithoutAStartingPercentKeepsTheNewOne) {
    auto first = XP(10, 1, 0.1f, 0.2f);
    // The field still holds 0.1, but with the flag cleared it must not be used, so the merged
    // record starts at the second one's 0.2.
    first.HavePercentBeforeEvent = false;
    auto second = XP(10, 1, 0.2f, 0.3f);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &first, 2000);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &second, 3000);
    EXPECT_FLOAT_EQ(rewards().Experience().At(0).payload.PercentBeforeEvent, 0.2f);
}

TEST_F(RewardNotificationCollectorTest, VIPStatusAddsGrantsKeepsNewestTotalAndTheFirstTotal) {
    CRewardsProcessEventData_VIPStatus a, b;
    a.GrantedStatus = 3;
    a.TotalStatus = 13;
    b.GrantedStatus = 4;
    b.TotalStatus = 17;
    Post("EVENT_VIP_STATUS_UPDATED", &a, 2000);
    Post("EVENT_VIP_STATUS_UPDATED", &b, 2500);
    const auto& rec = rewards().VIPStatus().At(0);
    // Grants add up, 3 + 4, while the total is the latest, 17. The first total, 13, is kept
    // separately from the merged record.
    EXPECT_EQ(rec.payload.GrantedStatus, 7u);
    EXPECT_EQ(rec.payload.TotalStatus, 17u);
    EXPECT_STREQ(rec.payload.m_szName.c_str(), "VIPStatusGranted");
    EXPECT_EQ(rewards().GetFirstTotalStatus(), 13u);
    EXPECT_FALSE(rewards().IsFirstVIPStatus());
}

TEST_F(RewardNotificationCollectorTest, CurrencyAddsLikeAmountsAndAppendsNewOnesUpToFour) {
    CRewardsProcessEventData_Currency older, newer;
    older.Amounts[0] = {1, 10};
    older.Amounts[1] = {2, 20};
    older.Amounts[2] = {3, 30};
    older.AmountCount = 3;
    newer.Amounts[0] = {2, 5};
    newer.Amounts[1] = {4, 40};
    newer.Amounts[2] = {5, 50};
    newer.AmountCount = 3;
    Post("EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE", &older, 2000);
    Post("EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE", &newer, 3000);
    const auto& p = rewards().Currency().At(0).payload;
    ASSERT_EQ(p.AmountCount, 4u);
    struct {
        u32 currency;
        i32 amount;
    } const expected[] = {{2, 25}, {4, 40}, {5, 50}, {1, 10}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(p.Amounts[i].Currency, expected[i].currency) << i;
        EXPECT_EQ(p.Amounts[i].Amount, expected[i].amount) << i;
    }
}

TEST_F(RewardNotificationCollectorTest, ArenaResultAddsTokensAndKeepsTheNewestStanding) {
    CRewardsProcessEventData_RivalsArenaMatchResult a, b;
    a.TokensAwarded = 5;
    a.RivalRank = 40;
    a.WinStreak = 1;
    b.TokensAwarded = 6;
    b.RivalRank = 35;
    b.WinStreak = 2;
    Post("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", &a, 2000);
    Post("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", &b, 3000);
    const auto& p = rewards().RivalsArenaMatchResult().At(0).payload;
    // Only the tokens are summed, 5 + 6; rank and streak describe a standing, so the second
    // result's values replace the first's.
    EXPECT_EQ(p.TokensAwarded, 11u);
    EXPECT_EQ(p.RivalRank, 35u);
    EXPECT_EQ(p.WinStreak, 2u);
}

TEST_F(RewardNotificationCollectorTest, SeasonEndReplacesThePreviousOne) {
    CRewardsProcessEventData_RivalsSeasonEnd a, b;
    a.Message = "SeasonOne";
    a.SeasonIDForNewSeason = 1;
    a.TokenTotalForNewSeason = 9;
    b.Message = "SeasonTwo";
    b.SeasonIDForNewSeason = 2;
    // The second total is lower than the first, so a sum of 13 or a maximum of 9 would both be
    // caught.
    b.TokenTotalForNewSeason = 4;
    Post("EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END", &a, 2000);
    Post("EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END", &b, 3000);
    const auto& rec = rewards().RivalsSeasonEnd().At(0);
    EXPECT_STREQ(rec.payload.Message.c_str(), "SeasonTwo");
    EXPECT_EQ(rec.payload.SeasonIDForNewSeason, 2u);
    EXPECT_EQ(rec.payload.TokenTotalForNewSeason, 4u);
    EXPECT_EQ(rec.time.GetMs(), 3000);
}

TEST_F(RewardNotificationCollectorTest, ProductsAppendTheOlderItemsUpToSixtyFour) {
    // The item arrays are large, so these payloads are kept on the heap rather than on the stack.
    auto older = std::make_unique<CRewardsProcessEventData_Items>();
    auto newer = std::make_unique<CRewardsProcessEventData_Items>();
    for (u32 i = 0; i < 40; ++i) older->Items[older->ItemCount++] = Item<SIssuedItem>(i32(100 + i));
    for (u32 i = 0; i < 30; ++i) newer->Items[newer->ItemCount++] = Item<SIssuedItem>(i32(200 + i));
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", older.get(), 2000);
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", newer.get(), 3000);
    const auto& p = rewards().Products().At(0).payload;
    // The 30 newer items fill places 0 to 29 and leave room for 34 of the 40 older ones. Those are
    // ids 100 to 133, and 134 to 139 are dropped.
    ASSERT_EQ(p.ItemCount, 64u);
    EXPECT_EQ(p.Items[0].ItemId, 200);
    EXPECT_EQ(p.Items[29].ItemId, 229);
    EXPECT_EQ(p.Items[30].ItemId, 100);
    EXPECT_EQ(p.Items[63].ItemId, 133) << "older items beyond the bound are dropped";
}

TEST_F(RewardNotificationCollectorTest, VIPPacksAppendItemsAndBothValueListsUpToTheirBounds) {
    auto older = std::make_unique<CRewardsProcessEventData_VIPPackOpened>();
    auto newer = std::make_unique<CRewardsProcessEventData_VIPPackOpened>();
    for (u32 i = 0; i < 20; ++i) older->Items[older->ItemCount++] = Item(i32(100 + i));
    for (u32 i = 0; i < 20; ++i) newer->Items[newer->ItemCount++] = Item(i32(200 + i));
    for (u32 i = 0; i < 20; ++i) older->ValuesA[older->ValueCountA++] = 1000 + i;
    for (u32 i = 0; i < 20; ++i) newer->ValuesA[newer->ValueCountA++] = 2000 + i;
    for (u32 i = 0; i < 5; ++i) older->ValuesB[older->ValueCountB++] = 10 + i;
    for (u32 i = 0; i < 5; ++i) newer->ValuesB[newer->ValueCountB++] = 20 + i;
    Post("EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", older.get(), 2000);
    Post("EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", newer.get(), 3000);
    const auto& p = rewards().VIPPacks().At(0).payload;
    // 20 newer items leave 12 places for older ones, ids 100 to 111. The first value list has the
    // same bound and splits the same way.
    ASSERT_EQ(p.ItemCount, 32u);
    EXPECT_EQ(p.Items[19].ItemId, 219);
    EXPECT_EQ(p.Items[20].ItemId, 100);
    EXPECT_EQ(p.Items[31].ItemId, 111);
    ASSERT_EQ(p.ValueCountA, 32u);
    EXPECT_EQ(p.ValuesA[20], 1000u);
    // The second value list is bounded at 8: five newer values, then 10, 11 and 12 from the older
    // record, while 13 and 14 are dropped.
    ASSERT_EQ(p.ValueCountB, 8u);
    EXPECT_EQ(p.ValuesB[4], 24u);
    EXPECT_EQ(p.ValuesB[5], 10u);
    EXPECT_EQ(p.ValuesB[7], 12u);
}

TEST_F(RewardNotificationCollectorTest, AnOverlongListFromAPosterIsCutToItsBound) {
    auto pack = std::make_unique<CRewardsProcessEventData_Items>();
    for (u32 i = 0; i < 64; ++i) pack->Items[pack->ItemCount++] = Item<SIssuedItem>(i32(i));
    // The count now claims far more entries than the array holds. It has to be cut before anything
    // loops over it, or the copy would read past the 64th item. As this is the first arrival, the
    // cut must also happen when nothing is merged.
    pack->ItemCount = 500;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", pack.get(), 2000);
    EXPECT_EQ(rewards().Products().At(0).payload.ItemCount, 64u);
}

TEST_F(RewardNotificationCollectorTest, AfterAReaderEmptiesSlotZeroTheNextIsStoredWithoutMerging) {
    auto first = Coins(100, 100);
    auto second = Coins(30, 130);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &first, 2000);
    // Emptying slot 0 is how a reader marks the record as announced.
    rewards().Coins().Empty(0);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &second, 3000);
    const auto& q = rewards().Coins();
    // Stays at 30; merging with the announced record would give 130 and announce the first 100
    // twice.
    EXPECT_EQ(q.At(0).payload.AmountIssued, 30);
    EXPECT_EQ(q.At(0).time.GetMs(), 3000);
    ExpectOnlySlotZeroUsed(q);
}

TEST_F(RewardNotificationCollectorTest, HoweverManyArriveSlotsOneToEightStayEmpty) {
    for (i32 i = 0; i < 30; ++i) {
        auto c = Coins(1, i);
        auto x = XP(1, 2, 0.0f, 0.1f);
        Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &c, 2000 + i);
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &x, 2000 + i);
        // The emptying follows the post of the same round, so it happens after rounds 0, 7, 14, 21
        // and 28. Round 29 alone is left in the coin slot.
        if (i % 7 == 0) rewards().Coins().Empty(0);
    }
    ExpectOnlySlotZeroUsed(rewards().Coins());
    ExpectOnlySlotZeroUsed(rewards().Experience());
    // The experience slot is never emptied, so all 30 increments of 1 add up in it.
    EXPECT_EQ(rewards().Experience().At(0).payload.XPIncrement, 30u);
    EXPECT_EQ(rewards().Coins().At(0).payload.AmountIssued, 1) << "only the one after the last emptying at 28";
}

// A payload of another class, or none, leaves every queue as it was.
TEST_F(RewardNotificationCollectorTest, WrongOrMissingPayloadsAreIgnored) {
    auto coins = Coins(5, 5);
    CRewardsProcessEventData_VIPStatus status;
    status.GrantedStatus = 1;
    const char* const kEvents[] = {
        "EVENT_REWARD_NOTIFICATION_COINS_UPDATE",           "EVENT_REWARD_NOTIFICATION_XP_UPDATE",
        "EVENT_VIP_STATUS_UPDATED",                         "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL",
        "EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED",       "EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE",
        "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END",     "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT",
        "EVENT_INVENTORY_ITEM_ACQUIRED",
    };
    for (const char* name : kEvents) {
        // Coins are the wrong class for every event here but the coin one, which is given a VIP
        // status instead.
        IObject* wrong = std::string(name) == "EVENT_REWARD_NOTIFICATION_COINS_UPDATE" ? static_cast<IObject*>(&status)
                                                                                       : &coins;
        Post(name, wrong, 2000);
        Post(name, nullptr, 2000);
    }
    auto& r = rewards();
    EXPECT_TRUE(r.Coins().IsEmpty(0));
    EXPECT_TRUE(r.Experience().IsEmpty(0));
    EXPECT_TRUE(r.VIPStatus().IsEmpty(0));
    EXPECT_TRUE(r.VIPPacks().IsEmpty(0));
    EXPECT_TRUE(r.Products().IsEmpty(0));
    EXPECT_TRUE(r.Currency().IsEmpty(0));
    EXPECT_TRUE(r.RivalsSeasonEnd().IsEmpty(0));
    EXPECT_TRUE(r.RivalsArenaMatchResult().IsEmpty(0));
    // The remembered first values must stay unset too, since a rejected payload is not a first
    // notification.
    EXPECT_EQ(r.GetFirstLevel(), -1);
    EXPECT_TRUE(r.IsFirstVIPStatus());
}

// The inventory's item details reach the records that hold its id, and
// only those of its category's kind.
TEST_F(RewardNotificationCollectorTest, AcquiredItemsCompleteOnlyTheRecordsOfTheirKind) {
    // Category 4 completes the pack entry, while 3 and 0 complete the product entry.
    struct SCase {
        i32 category;
        bool packCompleted;
        bool productCompleted;
    } const kCases[] = {{4, true, false}, {3, false, true}, {0, false, true}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.category);
        // The collector lives through all the cases, so without clearing, the records of one round
        // would be merged into the next.
        rewards().VIPPacks().Clear();
        rewards().Products().Clear();
        auto pack = std::make_unique<CRewardsProcessEventData_VIPPackOpened>();
        // Id 77 is put in both the pack and the product, so the category alone decides which of
        // them is completed. Ids 78 and 79 are there to show that neighbours stay as they were.
        pack->Items[pack->ItemCount++] = Item(77);
        pack->Items[pack->ItemCount++] = Item(78);
        auto product = std::make_unique<CRewardsProcessEventData_Items>();
        product->Items[product->ItemCount++] = Item<SIssuedItem>(77);
        product->Items[product->ItemCount++] = Item<SIssuedItem>(79);
        Post("EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", pack.get(), 2000);
        Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get(), 2000);

        CEventDataInventoryItemAcquired acquired;
        acquired.m_iItemId = 77;
        acquired.m_iItemType = c.category;
        acquired.m_szName = "Golden Pick";
        acquired.m_szDescription = "A pick of gold";
        acquired.m_uQuantity = 0x11;
        acquired.m_uAmountAcquired = 2;
        Post("EVENT_INVENTORY_ITEM_ACQUIRED", &acquired, 2500);

        const auto& packItems = rewards().VIPPacks().At(0).payload.Items;
        const auto& stored = rewards().Products().At(0).payload;
        EXPECT_EQ(std::string(packItems[0].Name.c_str()), c.packCompleted ? "Golden Pick" : "");
        // A product's metadata goes to the enhanced entry at the item's place.
        EXPECT_EQ(stored.EnhancedItemCount, c.productCompleted ? 1u : 0u);
        if (c.productCompleted) {
            EXPECT_EQ(stored.EnhancedItems[0].ItemId, 77);
            EXPECT_STREQ(stored.EnhancedItems[0].Name.c_str(), "Golden Pick");
            EXPECT_STREQ(stored.EnhancedItems[0].Description.c_str(), "A pick of gold");
            // The item's own entry also takes two numbers: the quantity first, then the amount
            // acquired.
            EXPECT_EQ(stored.Items[0].Values[0], 0x11u);
            EXPECT_EQ(stored.Items[0].Values[1], 2u);
        }
        EXPECT_STREQ(packItems[1].Name.c_str(), "") << "an entry of another id is untouched";
        EXPECT_EQ(stored.Items[1].Values[0], 0u);
        // The item event came at 2500, yet the pack keeps the stamp of its own arrival.
        EXPECT_EQ(rewards().VIPPacks().At(0).time.GetMs(), 2000) << "completing is no new notification";
    }
}

// Without a time source the stamp would be 0, which reads as an empty slot:
// the record would be merged away by the next arrival.
TEST_F(RewardNotificationCollectorTest, ARecordStampedWithoutATimeSourceIsNotLost) {
    g_clockWorks = false;
    auto first = Coins(10, 10);
    auto second = Coins(5, 15);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &first, 0);
    // The record needs a stamp other than 0 even though the clock failed, or the slot would look
    // free.
    EXPECT_FALSE(rewards().Coins().IsEmpty(0));
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &second, 0);
    // 10 + 5 shows that the second arrival found the first and merged with it; a lost record would
    // leave 5.
    EXPECT_EQ(rewards().Coins().At(0).payload.AmountIssued, 15);
}

TEST_F(RewardNotificationCollectorTest, AGoneCollectorNoLongerListens) {
    ui.reset();
    auto coins = Coins(1, 1);
    // Posted while no collector exists, so nobody takes it.
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins, 2000);
    ui = std::make_unique<CGameUI>();
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins, 3000);
    // The new collector has seen just the second post. A result of 2 would mean that the earlier
    // one had been kept somewhere and counted.
    EXPECT_EQ(rewards().Coins().At(0).payload.AmountIssued, 1);
}

}  // namespace
