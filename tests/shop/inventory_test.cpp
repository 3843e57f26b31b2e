// The inventory object over its real store (":memory:" with the five
// downloaded databases the test writes attached), the real event manager,
// registry, database feature, schedule and marketplace request queue,
// driven frame by frame.
#include "shop/inventory/inventory.h"

#include "shop/inventory/inventory_store.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"
#include "online/clients/config_listeners.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/shop_telemetry_bridge.h"
#include "tests/shop/shop_telemetry_fixture.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds nothing to the base class and only gives these tests their own suite name. The inventory
// object, Post, AttachNow, Settle and the recorded announcements are all inherited, and gtest
// builds a new fixture object for each test.
class InventoryTest : public CInventoryFixture {};

// Builds one row of an inventory page. The expiry goes in as milliseconds, while the table's
// ExpireTime column is later compared in seconds.
SInventoryPageRecord Record(u32 id, u32 quantity, i64 expireMs = 0) {
    SInventoryPageRecord r;
    r.m_uShopItemID = id;
    r.m_uQuantity = quantity;
    r.m_tExpireTime = CTimeValue::FromMs(expireMs);
    return r;
}

// A shop item of the given type (the menus' items are of these classes).
std::unique_ptr<CShopItemVantaPower> Power(i32 id, i32 quantity = 1, bool consumable = false) {
    // The type set here is only a default. Tests that need a booster or a highway overwrite
    // m_eShopItemType afterwards, so the C++ class and the item type can differ.
    auto p = std::make_unique<CShopItemVantaPower>();
    p->m_iShopItemId = id;
    p->m_iQuantity = quantity;
    p->m_bIsConsumable = consumable;
    // The value 7 comes back as the enabled entry's m_uRequest in TheEntryCarriesTheItemsFields,
    // so the two must change together.
    p->m_iDataAssetRevision = 7;
    p->m_eShopItemType = ESHOPITEM_VANTAPOWER;
    return p;
}

TEST_F(InventoryTest, ThePlayTokenValueIsRegisteredFromInitialiseToShutdown) {
    EXPECT_TRUE(inventory->IsPlayTokenValueRegistered());
    EXPECT_EQ(inventory->GetPlayTokens(), 0u);
    inventory->Shutdown();
    EXPECT_FALSE(inventory->IsPlayTokenValueRegistered());
    // Setting a count after Shutdown must be harmless: the getter goes on reading 0 rather than 4.
    inventory->SetPlayTokens(4);
    EXPECT_EQ(inventory->GetPlayTokens(), 0u) << "unregistered: the change is dropped";
}

// A page sets the marketplace's total and announces nothing; a product
// acquisition announces what was gained.
TEST_F(InventoryTest, PlayTokensFollowTheMarketplacesTotal) {
    // Attaching makes the inventory ready, and that decides how the gain further down is counted.
    // Without it the held tokens would be ignored, as the next test shows.
    AttachNow();
    inventory->SetPlayTokens(20);
    CEventData_InventoryPageReceived page;
    page.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
    // Item 1 is the play tokens. The record's 15 replaces the 20 held; it is not added to give 35.
    page.AddItem(Record(1, 15));
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    EXPECT_EQ(inventory->GetPlayTokens(), 15u);
    EXPECT_TRUE(acquired.empty());
    // The direct set and the page together account for one balance update, not two.
    EXPECT_EQ(balanceUpdates, 1u);

    // Lowers the held count so that the acquisition has a difference to report.
    inventory->SetPlayTokens(10);
    CRewardsProcessEventData_Items product;
    product.Items[0].ItemId = 1;
    // For play tokens this quantity is the new total, not the number gained.
    product.Items[0].Quantity = 15;
    product.ItemCount = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &product);
    EXPECT_EQ(inventory->GetPlayTokens(), 15u);
    ASSERT_EQ(acquired.size(), 1u);
    EXPECT_EQ(acquired[0].name, "STR_PLAY_TOKENS");
    EXPECT_EQ(acquired[0].description, "STR_PLAY_TOKENS");
    EXPECT_EQ(acquired[0].id, 1);
    EXPECT_EQ(acquired[0].quantity, 15u);
    // The gain is the new total less what was held: 15 - 10 = 5. The quantity field above carries
    // the total itself.
    EXPECT_EQ(acquired[0].amount, 5u);
    EXPECT_EQ(acquired[0].type, i32(ESHOPITEM_PLAYTOKENS_PACK));
    EXPECT_EQ(acquired[0].source, 3u);
    EXPECT_EQ(balanceUpdates, 2u);
    // Play tokens never reach the table.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory WHERE ItemId = 1"), std::vector<i64>{0});
}

TEST_F(InventoryTest, AnAcquisitionBeforeTheInventoryIsReadyCountsFromZero) {
    inventory->SetPlayTokens(10);
    // Guards the premise of the test. Nothing has been attached, so the 10 tokens held must not be
    // subtracted.
    ASSERT_FALSE(InventoryCache::IsInventoryReady());
    CRewardsProcessEventData_Items product;
    product.Items[0].ItemId = 1;
    product.Items[0].Quantity = 15;
    product.ItemCount = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &product);
    ASSERT_EQ(acquired.size(), 1u);
    // 15 - 0 = 15, where a ready inventory holding 10 would have announced 5.
    EXPECT_EQ(acquired[0].amount, 15u);
}

TEST_F(InventoryTest, CachingStartedDropsThePlayTokensToZero) {
    inventory->SetPlayTokens(12);
    // The event carries no data, so its handler has to work with a null pointer.
    Post("EVENT_INVENTORY_CACHING_STARTED", nullptr);
    EXPECT_EQ(inventory->GetPlayTokens(), 0u);
}

TEST_F(InventoryTest, ConsumingPlayTokensNeverGoesBelowZero) {
    // The first and last rows consume more than is held. With unsigned counts 2 - 3 would wrap to
    // a huge number, so the result has to stop at 0. The other two rows cover a plain subtraction
    // and an exact use-up.
    const struct {
        u32 held, consumed, left;
    } cases[] = {{2, 3, 0}, {5, 3, 2}, {3, 3, 0}, {0, 1, 0}};
    for (const auto& c : cases) {
        inventory->SetPlayTokens(c.held);
        // Taken after the set and inside the loop, because one inventory serves all the rows and
        // the counter keeps growing.
        const u32 before = balanceUpdates;
        SMarketplaceRequestItem consumed;
        consumed.m_uId = 1;
        consumed.m_uQuantity = c.consumed;
        inventory->ConsumePlayTokens(consumed);
        EXPECT_EQ(inventory->GetPlayTokens(), c.left) << c.held << " - " << c.consumed;
        // One update is expected for each consumption, even in the last row where the count stays
        // at 0.
        EXPECT_EQ(balanceUpdates, before + 1);
    }
}

TEST_F(InventoryTest, APartyPassIsWrittenAndAnnouncedWithItsExpiry) {
    // Milliseconds, and a whole number of seconds, so the division by 1000 below loses nothing:
    // the stored value is 1798938000.
    const i64 expiry = 1798934400000 + 3600000;
    CRewardsProcessEventData_Items product;
    product.Items[0].ItemId = 2;
    product.Items[0].Quantity = 1;
    product.Items[0].Time = expiry;
    product.ItemCount = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &product);
    ASSERT_EQ(acquired.size(), 1u);
    EXPECT_EQ(acquired[0].name, "STR_PARTY_PASS_NAME");
    EXPECT_EQ(acquired[0].description, "STR_PARTY_PASS_DESC");
    EXPECT_EQ(acquired[0].id, 2);
    // Unlike play tokens, a pass reports no gained amount although its quantity is 1.
    EXPECT_EQ(acquired[0].amount, 0u);
    EXPECT_EQ(acquired[0].type, i32(ESHOPITEM_PLAYPASS));
    EXPECT_EQ(acquired[0].expire, expiry);
    // The databases are attached only after the acquisition was posted and announced. The row must
    // still turn up, so the write has to wait for the store instead of being dropped.
    AttachNow();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Query("SELECT Quantity, ExpireTime FROM Inventory WHERE ItemId = 2"),
              (std::vector<i64>{1, expiry / 1000}));

    // A page (add flag 0) rewrites the row and announces nothing.
    acquired.clear();
    // The new expiry is 1000 seconds later than the first, so a row left unwritten would show up
    // in the query.
    CEventData_InventoryPageReceived page;
    page.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
    page.AddItem(Record(2, 1, expiry + 1000000));
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(acquired.empty());
    EXPECT_EQ(Query("SELECT ExpireTime FROM Inventory WHERE ItemId = 2"), std::vector<i64>{(expiry + 1000000) / 1000});
}

TEST_F(InventoryTest, EnablingReplacesThePlayersItemOfTheSameType) {
    auto power = Power(40);
    inventory->EnableItem(*power, 1, false);
    ASSERT_NE(inventory->FindEnabledItem(40, 1), nullptr);

    // Enabled for the same player as item 40, so the two compete for one place.
    CShopItemVantaPowerPack pack;  // a pack counts as a vanta power
    pack.m_eShopItemType = ESHOPITEM_VANTAPOWERPACK;
    inventory->EnableItem(pack, 1, false);
    EXPECT_EQ(inventory->FindEnabledItem(40, 1), nullptr) << "displaced";
    // Looked up as a vanta power, not as a pack: the lookup has to treat both types as one.
    const SEnabledItem* now = inventory->FindEnabledItemOfType(ESHOPITEM_VANTAPOWER, 1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_iItemId, pack.GetShopItemId());
    // The displaced entry went to the previously-enabled array and was
    // removed from it again: no older entry of that type and player stays.
    EXPECT_EQ(inventory->GetPreviouslyEnabledCount(), 0u);
    // Both enables are announced, the displacing one included.
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[1].player, 1);
}

TEST_F(InventoryTest, TheEntryCarriesTheItemsFields) {
    // Quantity 3 and player 2 differ from each other and from the defaults, so mixed-up fields
    // would be noticed.
    auto power = Power(41, 3, true);
    inventory->EnableItem(*power, 2, false);
    const SEnabledItem* e = inventory->FindEnabledItem(41, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_iPlayer, 2);
    EXPECT_EQ(e->m_uCount, 3u);
    EXPECT_EQ(e->m_iItemType, i32(ESHOPITEM_VANTAPOWER));
    EXPECT_TRUE(e->m_bHasCount);
    EXPECT_EQ(e->m_uRequest, 7u);
    EXPECT_TRUE(inventory->IsItemEnabled(*power, 2));
    EXPECT_FALSE(inventory->IsItemEnabled(*power, 1)) << "another player's";
    ASSERT_EQ(enabled.size(), 1u);
    // Compares addresses, not contents: listeners must be given the entry held by the inventory,
    // not a temporary copy of it.
    EXPECT_EQ(enabled[0].item, e) << "the announcement points at the kept entry";

    // Enables the same item for the same player again, this time with the last argument true,
    // which leaves m_bHasCount clear. The entry is looked up afresh because the old pointer may no
    // longer be the current one.
    inventory->EnableItem(*power, 2, true);
    e = inventory->FindEnabledItem(41, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->m_bHasCount) << "left clear by the caller";
}

TEST_F(InventoryTest, ANinthItemIsAnnouncedButNotKept) {
    std::vector<std::unique_ptr<CShopItemVantaPower>> items;
    for (i32 i = 0; i < 9; ++i) {
        // Item 100 + i goes to player i, so items 100 to 107 fill the eight places and item 108
        // for player 8 finds none.
        items.push_back(Power(100 + i));
        items.back()->m_eShopItemType = EShopItem(ESHOPITEM_HIGHWAY);
        // Eight different players' highways: nothing displaces anything.
        inventory->EnableItem(*items.back(), i, false);
    }
    EXPECT_EQ(inventory->GetEnabledCount(), 8u);
    EXPECT_EQ(enabled.size(), 9u);
    EXPECT_EQ(inventory->FindEnabledItem(108, 8), nullptr);
    // Read after EnableItem has returned, so the entry given out for an item that was not kept
    // must outlive that call.
    ASSERT_NE(enabled[8].item, nullptr);
    EXPECT_EQ(enabled[8].item->m_iItemId, 108) << "the announcement still names it";
    EXPECT_NE(inventory->FindEnabledItem(107, 7), nullptr);
}

TEST_F(InventoryTest, FindItemOfTypeFallsBackToThePreviouslyEnabledOne) {
    auto booster = Power(50);
    booster->m_eShopItemType = EShopItem(ESHOPITEM_BOOSTER);
    inventory->EnableItem(*booster, 0, false);
    // Disabling takes the entry out of the enabled array but keeps it as the previously enabled
    // one for this type and player.
    inventory->DisableItemType(ESHOPITEM_BOOSTER, 0);
    EXPECT_EQ(inventory->FindEnabledItemOfType(ESHOPITEM_BOOSTER, 0), nullptr);
    const SEnabledItem* found = inventory->FindItemOfType(ESHOPITEM_BOOSTER, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_iItemId, 50);
    // The fallback matches the player too: player 0's old booster is not offered to player 1.
    EXPECT_EQ(inventory->FindItemOfType(ESHOPITEM_BOOSTER, 1), nullptr);
}

TEST_F(InventoryTest, AnAcquisitionRefreshesTheEnabledQuantity) {
    auto power = Power(60, 1, true);
    inventory->EnableItem(*power, 0, false);
    // The event's quantity is the new total, so the entry goes from 1 to 9, not to 10.
    CEventDataInventoryItemAcquired a;
    a.m_iItemId = 60;
    a.m_uQuantity = 9;
    Post("EVENT_INVENTORY_ITEM_ACQUIRED", &a);
    EXPECT_EQ(inventory->FindEnabledItem(60, 0)->m_uCount, 9u);
    // Another class on the same event is ignored.
    CEventDataPlayer wrong(0, nullptr);
    // The handler has to check the class of the event data before reading it, or it would take
    // player data for an item id and quantity.
    Post("EVENT_INVENTORY_ITEM_ACQUIRED", &wrong);
    EXPECT_EQ(inventory->FindEnabledItem(60, 0)->m_uCount, 9u);
}

TEST_F(InventoryTest, ADeactivatedPlayerLosesOnlyTheirVantaPower) {
    auto power = Power(70);
    auto booster = Power(71);
    booster->m_eShopItemType = EShopItem(ESHOPITEM_BOOSTER);
    inventory->EnableItem(*power, 1, false);
    inventory->EnableItem(*booster, 1, false);
    // The same item is enabled for a second player, so removing it by item id alone would wrongly
    // clear player 2's entry as well.
    inventory->EnableItem(*power, 2, false);
    CEventDataPlayer player(1, nullptr);
    Post("EVENT_PLAYER_DEACTIVATED", &player);
    EXPECT_EQ(inventory->FindEnabledItem(70, 1), nullptr);
    EXPECT_NE(inventory->FindEnabledItem(71, 1), nullptr);
    EXPECT_NE(inventory->FindEnabledItem(70, 2), nullptr);
    EXPECT_NE(inventory->FindItemOfType(ESHOPITEM_VANTAPOWER, 1), nullptr) << "kept as previously enabled";

    // Player 7 has nothing enabled here. The event must pass without touching another player's
    // entries.
    CEventDataPlayer outside(7, nullptr);
    Post("EVENT_PLAYER_DEACTIVATED", &outside);
    EXPECT_NE(inventory->FindEnabledItem(70, 2), nullptr);

    // This clears both arrays, including player 1's vanta power that the deactivation had moved to
    // the previously enabled ones.
    Post("EVENT_FE_ENTERED", nullptr);
    EXPECT_EQ(inventory->GetEnabledCount(), 0u);
    EXPECT_EQ(inventory->GetPreviouslyEnabledCount(), 0u);
}

TEST_F(InventoryTest, ConsumingAnItemLowersTheEnabledAndStoredQuantities) {
    CEventData_InventoryPageReceived page;
    page.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
    page.AddItem(Record(80, 2));
    // A row that already holds 0, to check that consuming it leaves the stored quantity at 0.
    page.AddItem(Record(81, 0));
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    AttachNow();
    ASSERT_TRUE(Settle());
    auto power = Power(80, 2, true);
    inventory->EnableItem(*power, 0, false);

    inventory->ConsumeItem(80);
    EXPECT_EQ(inventory->FindEnabledItem(80, 0)->m_uCount, 1u);
    inventory->ConsumeItem(81);  // not enabled: the table still hears of it
    // With the call above this makes three consumptions of two units: 2, 1, 0, and then 0 again.
    // Both the enabled count and the stored quantity have to stop there.
    inventory->ConsumeItem(80);
    inventory->ConsumeItem(80);
    EXPECT_EQ(inventory->FindEnabledItem(80, 0)->m_uCount, 0u);
    ASSERT_TRUE(Settle());
    // Consumptions reach the table through a queue, so the rows are read only once it has drained.
    ASSERT_TRUE(RunUntil([&] { return inventory->GetConsumeQueueLength() == 0; }));
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 80"), std::vector<i64>{0}) << "never below 0";
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 81"), std::vector<i64>{0});
}

TEST_F(InventoryTest, AFinishedPurchaseFetchesTheBoughtItemAgain) {
    CQbtvMarketPlaceRequestQueue queue;
    inventory->SetRequestQueue(&queue);
    SMarketplaceRequestItem bought;
    bought.m_uId = 9001;  // the SKU
    bought.m_uQuantity = 1;
    // An item id of -1 means there is nothing to fetch, so no request may be queued.
    inventory->OnPurchaseFinished(&bought, 1, -1);
    EXPECT_EQ(queue.GetCount(), 0u);
    inventory->OnPurchaseFinished(&bought, 1, 345);
    ASSERT_EQ(queue.GetCount(), 1u);
    auto* request = dynamic_cast<CMarketplaceInventoryItemsRequest*>(queue.GetRequest(0));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetIdCount(), 1u);
    // The request asks for item 345, the last argument, and not for the SKU 9001 in the bought
    // record.
    EXPECT_EQ(request->GetId(0), 345u);
    // The queue is a local of this test while the inventory belongs to the fixture, so the pointer
    // is taken back before the queue is destroyed.
    inventory->SetRequestQueue(nullptr);
}

TEST_F(InventoryTest, ThePlayPassRefreshQueuesTheItemQueryForThePass) {
    CQbtvMarketPlaceRequestQueue queue;
    inventory->SetRequestQueue(&queue);
    // The pass reads its time from the fixture's counter, which lets the test move the clock
    // without waiting.
    inventory->GetPlayPass().SetTickSource(&ticks);
    // Moves the clock on by 301000 ticks, enough for the refresh to be due in the next frame.
    ticks.ticks += 301 * 1000;
    Frame();
    ASSERT_EQ(queue.GetCount(), 1u);
    auto* request = dynamic_cast<CMarketplaceInventoryItemsRequest*>(queue.GetRequest(0));
    ASSERT_NE(request, nullptr);
    // Item 2 is the same id that the party pass test acquires.
    EXPECT_EQ(request->GetId(0), 2u);
    EXPECT_EQ(request->GetResultLimit(), 1u);
    inventory->SetRequestQueue(nullptr);
}

TEST_F(InventoryTest, GuitarModifierSettingsFollowTheAnnouncements) {
    CEventDataGuitarModifierChanged changed;
    changed.m_auModifiers[0] = 3;
    changed.m_auModifiers[2] = 5;
    Post("EVENT_GUITAR_MODIFIER_CHANGED", &changed);
    const SGuitarModifierSettings* s = inventory->GetGuitarModifierSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_auValues[0], 3u);
    EXPECT_EQ(s->m_auValues[2], 5u);
    // Index 1 is not set above, so it is compared with the event's own default instead of a fixed
    // number.
    EXPECT_EQ(s->m_auValues[1], changed.m_auModifiers[1]);
}

TEST_F(InventoryTest, ReadyOnceTheShopDatabasesAreAttached) {
    EXPECT_FALSE(inventory->IsReady());
    EXPECT_FALSE(InventoryCache::IsInventoryReady());
    AttachNow();
    EXPECT_TRUE(inventory->IsReady());
    EXPECT_TRUE(InventoryCache::IsInventoryReady());
    // The published pointer is this very object, which is why a state set through it reaches the
    // store in the next test.
    EXPECT_EQ(InventoryCache::GetInventory(), inventory.get());
}

// State 3, which the return to the channel guide sets through the published
// inventory, announces the inventory again once the connection is idle and
// goes back to running. A table reset that was due when it was set still
// happens after the announcement: the rows a new download brings are not
// written over the old ones.
TEST_F(InventoryTest, StateThreeAnnouncesTheInventoryAgainAndKeepsAReset) {
    // Counts the announcements. The handler needs the four-argument shape of an event delegate but
    // uses none of the values.
    struct SUpdates {
        u32 count = 0;
        void On(u32, u32, u32, uptr) { ++count; }
    } updates;
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(&updates, &SUpdates::On));
    AttachNow();
    Own({{300, 2}});
    CInventoryStore& store = inventory->GetStore();
    // Taken after attaching and seeding, so announcements made during the setup do not count.
    const u32 before = updates.count;
    InventoryCache::GetInventory()->SetState(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE);
    EXPECT_EQ(store.GetState(), u32(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE));
    ASSERT_TRUE(RunUntil([&] { return updates.count == before + 1; }));
    EXPECT_EQ(store.GetState(), u32(CInventoryStore::STATE_RUN));
    EXPECT_EQ(Quantity(300), 2) << "a plain refresh keeps the rows";

    // A caching start in the run state has made a reset due.
    store.OnCachingStarted(0, 0, 0, 0);
    ASSERT_EQ(store.GetState(), u32(CInventoryStore::STATE_RESET));
    // Setting the state overwrites the pending STATE_RESET, so the store has to remember the reset
    // separately, as the next check shows.
    InventoryCache::GetInventory()->SetState(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE);
    EXPECT_EQ(store.GetDeferredReset(), CInventoryStore::kDeferredReset);
    ASSERT_TRUE(RunUntil([&] { return updates.count == before + 2; }));
    ASSERT_TRUE(RunUntil([&] { return store.GetState() == CInventoryStore::STATE_RESET; }))
        << "the reset comes after the announcement";
    ASSERT_TRUE(Settle());
    // Item 300 is gone, which proves that the deferred reset really ran and was not just a change
    // of state.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory"), std::vector<i64>{0});
    // The delegate holds the address of a local, so it must be removed before that local goes out
    // of scope.
    events.Unsubscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(&updates, &SUpdates::On));
}

// With the telemetry layer installed, the play-token count and the play
// pass's end time are the directory's providers of the primary user's
// "SESSION_GAME", from the inventory's start (and the pass's begin) to its
// shutdown.
class InventoryTelemetryTest : public ShopTelemetryTest {
protected:
    void SetUp() override {
        // The event manager is one instance shared by the whole process and may already be running
        // from an earlier test, so it is initialised only when needed, and before the base set-up.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        ShopTelemetryTest::SetUp();
    }
    // Hides the base function of the same name and fixes its session argument, so the tests look
    // in the group the inventory registers under.
    static std::string Group() { return ShopTelemetryTest::Group(CInventory::kSessionName); }

public:
    // Public because TEST_F bodies live in a derived class, and C++ does not let that class form a
    // pointer to a protected member named through its base.
    u32 User() { return 7; }
};

TEST_F(InventoryTelemetryTest, ThePlayTokensAndThePassEndTimeAreTheDirectorysProviders) {
    TelemetryDirectory* directory = TelemetryDirectory::Find();
    const char* tokens = "TELEMETRY_MARKETPLACE_PLAY_TOKENS";
    const char* endTime = "TELEMETRY_MARKETPLACE_PLAYPASS_END_TIME";
    // Created here and not by the fixture, so the test can look at the directory before Initialise
    // and after destruction.
    auto inventory = std::make_unique<CInventory>();
    EXPECT_EQ(directory->GetProvider(tokens, Group().c_str()), nullptr) << "not before Initialise";
    ASSERT_TRUE(inventory->Initialise());
    EXPECT_NE(directory->GetProvider(tokens, Group().c_str()), nullptr);
    inventory->SetPlayTokens(6);
    EXPECT_EQ(inventory->GetPlayTokens(), 6u);

    EXPECT_EQ(directory->GetProvider(endTime, Group().c_str()), nullptr) << "not before the pass begins";
    // The cast gives the object the same class as the member pointer, since inside a TEST_F body
    // this has the generated derived type.
    inventory->GetPlayPass().SetUserSource(CPlayPass::UserSource(static_cast<InventoryTelemetryTest*>(this), &InventoryTelemetryTest::User));
    // The first update with a user source begins the pass, and that registers the end-time
    // provider.
    inventory->Update(0.016f);
    EXPECT_NE(directory->GetProvider(endTime, Group().c_str()), nullptr);

    // Destroys the inventory without calling Shutdown first, so destruction alone has to withdraw
    // both providers.
    inventory.reset();
    EXPECT_EQ(directory->GetProvider(tokens, Group().c_str()), nullptr) << "left with the inventory";
    EXPECT_EQ(directory->GetProvider(endTime, Group().c_str()), nullptr);
}
}  // namespace
