// The store product synchroniser over the shop's inventory: the shop tables
// in the downloaded shop database, the queries through its request table, the real
// user-profile registry, the shop's commerce feature and the platform's
// store stand-in that the commerce feature hands the products to.
#include "online/clients/store_product_sync.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/rules/inventory.h"
#include "online/users/user_profile_registry.h"
#include "platform/store/store.h"
#include "shop/shop_features.h"
#include "tests/storage/log_capture.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr u32 kNoUser = 0xFFFFFFFFu;
// At file scope because the synchroniser is given a plain function to ask for the primary user,
// and such a function can't reach the fixture. SetUp assigns it anew, so a value changed by one
// test does not reach the next.
u32 g_uPrimaryUser = kNoUser;
u32 PrimaryUser() { return g_uPrimaryUser; }

class StoreProductSyncTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal assertion in the base only leaves the base's SetUp, so without this check the
        // rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        PlatformStore::StandIn().TakeRequests();
        UserProfileRegistry::Set(&profiles);
        profiles.Initialise(nullptr);  // the device's own profile signs in
        PodArray<u32> handles;
        profiles.GetActiveUsers(handles);
        ASSERT_EQ(handles.Count(), 1u);
        user = handles[0];
        g_uPrimaryUser = user;
        InventorySynchronise::SetPrimaryUserQuery(&PrimaryUser);

        Shop("CREATE TABLE VantaCashPack(ShopItemId INTEGER, IosProductId TEXT, IosFirstPartySkuId INTEGER);"
             "CREATE TABLE SeasonPass(ShopItemId INTEGER, IosProductId TEXT, IosFirstPartySkuId INTEGER);"
             "CREATE TABLE VoucherPack(ShopItemId INTEGER, IosProductId TEXT, IosFirstPartySkuId INTEGER);");
        AttachNow();

        commerce = new CCommerce();
        commerce->Initialise(nullptr);
        // RegisterFeature takes the address of an interface pointer. A CCommerce** does not
        // convert to IRegistered**, so the pointer is converted into a variable of its own first.
        IRegistered* c = commerce;
        ASSERT_EQ(registry.RegisterFeature(InventorySynchronise::kCommerceKey, &c), 1u);
        sync = new InventorySynchronise();
        IRegistered* s = sync;
        ASSERT_EQ(registry.RegisterFeature(InventorySynchronise::kKey, &s), 1u);
        sync->Initialise(nullptr);
    }
    // The synchroniser stops first and the database work is settled while the inventory is still
    // set; only then are the shared pointers cleared. One test has already called Shutdown itself,
    // so Shutdown must bear a second call.
    void TearDown() override {
        sync->Shutdown();
        EXPECT_TRUE(Settle());
        InventoryCache::SetInventory(nullptr);
        InventorySynchronise::SetPrimaryUserQuery(nullptr);
        profiles.Shutdown();
        // Events still queued are delivered here, before the profile registry is unset, and not in
        // the next test, which shares the event manager.
        events.Dispatch();
        UserProfileRegistry::Set(nullptr);
        PlatformStore::StandIn().TakeRequests();
        CInventoryFixture::TearDown();
    }
    void Shop(const std::string& sql) { WriteShopDatabase(IChannelDatabaseFeature::SHOP, sql); }
    // Rows of a shop table: ids "<prefix>.<n>", SKUs base + n.
    void AddRows(const char* table, const char* prefix, u32 count, u32 base, u32 firstItem = 0) {
        // One transaction around the inserts spares the database a commit for each of up to 300
        // rows.
        std::string sql = "BEGIN;";
        for (u32 i = 0; i < count; ++i) {
            char row[160];
            // With prefix "cash", base 1000 and firstItem 0, row 1 becomes item 1, id "cash.001"
            // and SKU 1001. The three digits keep the ids in numeric order when they are sorted as
            // text, up to row 999.
            std::snprintf(row, sizeof row, "INSERT INTO %s VALUES(%u,'%s.%03u',%u);", table, firstItem + i, prefix, i,
                          base + i);
            sql += row;
        }
        Shop(sql + "COMMIT;");
    }
    // Posting only queues the event; the dispatch right after it means that the listeners have run
    // by the time this returns.
    void Post(const char* name) {
        events.Post(CEventName(name), SEventArg());
        events.Dispatch();
    }
    // The inventory has arrived: the next update arms the synchroniser.
    void InventoryArrives() {
        Post("EVENT_ALL_INVENTORY_PAGES_RECEIVED");
        sync->Update(0.016f);
        ASSERT_EQ(sync->GetState(), InventorySynchronise::kArmed);
    }
    // A pass over rows of the cash table, stopped while its first page is
    // still being read.
    void StartFirstPage(u32 rows) {
        AddRows("VantaCashPack", "cash", rows, 1000);
        InventoryArrives();
        sync->RequestSynchronise();
        // No Settle follows, so the query has no answer yet and the caller finds the page still
        // pending.
        sync->Update(0.016f);
        ASSERT_TRUE(sync->IsPageQueryPending());
    }
    // Updates, each followed by the database's answers, until the pass has
    // ended (at most a bound of frames).
    void RunPass() {
        for (int frame = 0; frame < 40; ++frame) {
            sync->Update(0.016f);
            EXPECT_TRUE(Settle());
            // Being armed is not enough to tell that a pass has ended: the synchroniser is armed
            // before a pass too, while the request still waits to be taken up.
            if (sync->GetState() == InventorySynchronise::kArmed && !sync->IsPageQueryPending() &&
                !sync->IsSynchroniseRequested())
                return;
        }
        ADD_FAILURE() << "the pass did not end";
    }
    using Requests = std::vector<std::vector<std::string>>;
    static std::vector<u32> PageSizes(const Requests& requests) {
        std::vector<u32> sizes;
        for (const auto& r : requests) sizes.push_back(u32(r.size()));
        return sizes;
    }
    // A set drops repeated ids, so a size equal to the number of rows, with page sizes adding up
    // to the same number, proves that no product was sent twice.
    static std::set<std::string> Ids(const Requests& requests) {
        std::set<std::string> ids;
        for (const auto& r : requests)
            for (const std::string& id : r) ids.insert(id);
        return ids;
    }

    EventManager& events = EventManager::Instance();
    CUserProfileRegistry profiles{{}, &EventManager::Instance()};
    u32 user = kNoUser;
    CCommerce* commerce = nullptr;
    InventorySynchronise* sync = nullptr;
};

// A page with fewer than 128 rows ends the pass: 300 rows give 128, 128 and 44. When the rows fill
// the pages exactly, only a further empty page can show the end, so 128 rows give 128 and 0, and
// no rows at all still give one empty page.
TEST_F(StoreProductSyncTest, APassHandsEveryPageOfUpTo128ProductsToTheStoreAndEndsWithAShortPage) {
    struct {
        u32 cash, passes, vouchers;
        std::vector<u32> pages;
    } const cases[] = {
        {100, 100, 100, {128, 128, 44}},
        {100, 100, 56, {128, 128, 0}},  // exactly 256: a third page without rows, handed over too
        {128, 0, 0, {128, 0}},
        {3, 1, 1, {5}},
        {0, 0, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cash + c.passes + c.vouchers);
        // The fixture is set up once for all cases, so the rows of the case before must go or they
        // would add to the count.
        Shop("DELETE FROM VantaCashPack; DELETE FROM SeasonPass; DELETE FROM VoucherPack;");
        AddRows("VantaCashPack", "cash", c.cash, 1000);
        AddRows("SeasonPass", "pass", c.passes, 2000);
        AddRows("VoucherPack", "voucher", c.vouchers, 3000, 500);
        // Needed in the first round only, since the synchroniser stays armed between passes.
        if (sync->GetState() == InventorySynchronise::kWaitingForInventory) InventoryArrives();
        sync->RequestSynchronise();
        RunPass();
        const auto requests = PlatformStore::StandIn().TakeRequests();
        EXPECT_EQ(PageSizes(requests), c.pages);
        // The index counts from zero and stays on the last page after the pass: three pages leave
        // 2.
        EXPECT_EQ(sync->GetPageIndex(), u32(c.pages.size() - 1));
        // Every product once, none twice.
        EXPECT_EQ(Ids(requests).size(), size_t(c.cash + c.passes + c.vouchers));
        EXPECT_EQ(commerce->GetUserId(), user);
    }
}

TEST_F(StoreProductSyncTest, EachProductCarriesItsStoreIdAndSku) {
    AddRows("VantaCashPack", "cash", 2, 1000);
    AddRows("SeasonPass", "pass", 1, 2000);
    InventoryArrives();
    // This event sets the same request that RequestSynchronise does, so the pass here starts
    // without a direct call.
    Post("EVENT_GAME_UNCONSTRAINED");
    RunPass();
    const auto requests = PlatformStore::StandIn().TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::pair<std::string, u32>> got;
    EXPECT_EQ(requests[0], (std::vector<std::string>{"cash.000", "cash.001", "pass.000"}));
    // The store is asked by identifier; the commerce feature keeps the SKUs.
    for (const SFirstPartyProductType& p : commerce->GetPurchasableProducts())
        got.emplace_back(p.m_szProductId.c_str(), p.m_uFirstPartySkuId);
    const std::vector<std::pair<std::string, u32>> expected{{"cash.000", 1000}, {"cash.001", 1001}, {"pass.000", 2000}};
    EXPECT_EQ(got, expected);
}

TEST_F(StoreProductSyncTest, AVoucherPackTheInventoryHoldsIsNotListed) {
    AddRows("VoucherPack", "voucher", 3, 3000, 500);
    // Items are numbered from 500, so owning item 501 hides row 1, "voucher.001", and leaves its
    // neighbours.
    Own({{501, 1}});
    InventoryArrives();
    sync->RequestSynchronise();
    RunPass();
    const auto requests = PlatformStore::StandIn().TakeRequests();
    EXPECT_EQ(Ids(requests), (std::set<std::string>{"voucher.000", "voucher.002"}));
}

TEST_F(StoreProductSyncTest, ItIsArmedOnlyOnceTheInventoryIsReadyAndAllItsPagesHaveArrived) {
    struct {
        bool ready, pages, armed;
    } const cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready " << c.ready << " pages " << c.pages);
        // A new instance for each case, because one that has already seen the pages event or been
        // armed would carry that into the next combination.
        InventorySynchronise other;
        other.Initialise(nullptr);
        InventoryCache::SetInventory(c.ready ? inventory.get() : nullptr);
        if (c.pages) Post("EVENT_ALL_INVENTORY_PAGES_RECEIVED");
        other.Update(0.016f);
        EXPECT_EQ(other.GetState() == InventorySynchronise::kArmed, c.armed);
        // The instance dies at the end of the round, so it has to stop listening before the next
        // event is posted.
        other.Shutdown();
    }
    InventoryCache::SetInventory(inventory.get());
}

TEST_F(StoreProductSyncTest, ARequestBeforeTheInventoryIsCompleteIsServedOnceArmed) {
    AddRows("VantaCashPack", "cash", 4, 1000);
    InventoryCache::SetInventory(nullptr);
    Post("EVENT_GAME_UNCONSTRAINED");
    Post("EVENT_ALL_INVENTORY_PAGES_RECEIVED");
    // Both events have come, yet without an inventory the updates neither arm the synchroniser nor
    // lose the request.
    for (int i = 0; i < 3; ++i) sync->Update(0.016f);
    EXPECT_EQ(sync->GetState(), InventorySynchronise::kWaitingForInventory);
    EXPECT_TRUE(sync->IsSynchroniseRequested());
    InventoryCache::SetInventory(inventory.get());
    sync->Update(0.016f);
    EXPECT_EQ(sync->GetState(), InventorySynchronise::kArmed);
    // The update that arms it hands nothing to the store; the kept request is served by the
    // updates after it.
    EXPECT_EQ(PlatformStore::StandIn().GetRequestCount(), 0u);
    RunPass();
    EXPECT_EQ(PageSizes(PlatformStore::StandIn().TakeRequests()), std::vector<u32>{4});
}

TEST_F(StoreProductSyncTest, WithoutAPrimaryUserOrItsProfileThePagesAreDroppedAndThePassGoesOn) {
    AddRows("VantaCashPack", "cash", 200, 1000);
    InventoryArrives();
    // The first value means no primary user at all, the second is an id that no signed-in profile
    // has.
    for (u32 primary : {kNoUser, user + 1000}) {
        SCOPED_TRACE(primary);
        g_uPrimaryUser = primary;
        sync->RequestSynchronise();
        RunPass();
        EXPECT_EQ(PlatformStore::StandIn().GetRequestCount(), 0u);
        // The store saw nothing, so the index is the only sign of progress: 200 rows make pages of
        // 128 and 72, and index 1 means the second was reached.
        EXPECT_EQ(sync->GetPageIndex(), 1u) << "both pages were read";
    }
    g_uPrimaryUser = user;
    sync->RequestSynchronise();
    RunPass();
    EXPECT_EQ(PageSizes(PlatformStore::StandIn().TakeRequests()), (std::vector<u32>{128, 72}));
}

TEST_F(StoreProductSyncTest, ANullProductIdSkipsTheRowAndEachIdIsLoggedOnTheUserChannel) {
    Shop("INSERT INTO VantaCashPack VALUES(1,NULL,7),(2,'cash.real',8);");
    CLogCapture log(2);
    InventoryArrives();
    sync->RequestSynchronise();
    RunPass();
    const auto requests = PlatformStore::StandIn().TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 1u);
    EXPECT_EQ(requests[0][0], "cash.real");
    ASSERT_EQ(commerce->GetPurchasableProducts().Count(), 1u);
    EXPECT_EQ(commerce->GetPurchasableProducts()[0].m_uFirstPartySkuId, 8u);
    // The row without an id leaves no log line either, so the one line belongs to the row that was
    // kept.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Inventory: Product Id: cash.real"});
}

TEST_F(StoreProductSyncTest, ALongProductIdKeepsItsFirst31Characters) {
    // 40 characters are more than a product id keeps, so the last 9 are cut and the product is
    // still listed.
    const std::string id(40, 'p');
    Shop("INSERT INTO SeasonPass VALUES(1,'" + id + "',9);");
    InventoryArrives();
    sync->RequestSynchronise();
    RunPass();
    const auto requests = PlatformStore::StandIn().TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 1u);
    EXPECT_EQ(requests[0][0], id.substr(0, 31));
}

// A request while a page is still being read waits for that page: a second
// query would have emptied the list under the first one's rows.
TEST_F(StoreProductSyncTest, ARequestWhileAPageIsReadWaitsForThatPage) {
    // The helper's own assertions only leave the helper, so the wrapper is what stops this test if
    // the page is not pending.
    ASSERT_NO_FATAL_FAILURE(StartFirstPage(300));
    sync->RequestSynchronise();
    sync->Update(0.016f);
    // The database has not answered between the two updates, so the second must leave the pass on
    // its first page.
    EXPECT_EQ(sync->GetPageIndex(), 0u);
    RunPass();
    const auto requests = PlatformStore::StandIn().TakeRequests();
    // One set of pages for 300 rows: the second request neither repeats a page nor adds a pass of
    // its own.
    EXPECT_EQ(PageSizes(requests), (std::vector<u32>{128, 128, 44}));
    EXPECT_EQ(Ids(requests).size(), 300u);
}

TEST_F(StoreProductSyncTest, APageThatCannotBeReadEndsThePassWithoutAHandOver) {
    AddRows("VantaCashPack", "cash", 3, 1000);
    InventoryArrives();
    // Dropped only after the synchroniser is armed. The cash rows are still there, but the page
    // query also reads this table, so the whole page fails and none of them is handed over.
    Shop("DROP TABLE SeasonPass;");
    sync->RequestSynchronise();
    RunPass();
    EXPECT_EQ(PlatformStore::StandIn().GetRequestCount(), 0u);
    // The inventory gone: nothing is queued and the pass ends as well.
    InventoryCache::SetInventory(nullptr);
    sync->RequestSynchronise();
    // With no inventory to query, this update leaves no page pending; the next one finds that and
    // returns to the armed state.
    sync->Update(0.016f);
    EXPECT_FALSE(sync->IsPageQueryPending());
    sync->Update(0.016f);
    EXPECT_EQ(sync->GetState(), InventorySynchronise::kArmed);
}

TEST_F(StoreProductSyncTest, ShutdownCancelsThePageUnderWayAndStopsListening) {
    ASSERT_NO_FATAL_FAILURE(StartFirstPage(3));
    sync->Shutdown();
    EXPECT_FALSE(sync->IsPageQueryPending());
    // Gives the database time to finish what it had begun, so that a late answer would show as a
    // request in the next check.
    EXPECT_TRUE(Settle());
    EXPECT_EQ(PlatformStore::StandIn().GetRequestCount(), 0u);
    // The same event sets the request while the synchroniser listens; after Shutdown it must leave
    // the flag alone.
    Post("EVENT_GAME_UNCONSTRAINED");
    EXPECT_FALSE(sync->IsSynchroniseRequested());
}

}  // namespace
