// The inventory store over real SQLite: its own connection on ":memory:",
// the five downloaded databases written by the test, the real event manager,
// registry, database feature and schedule, driven frame by frame.
#include "shop/inventory/inventory_store.h"
#include "shop/inventory/shop_item_collection.h"
#include "shop/items/shop_items.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "storage/sql/sql_statement.h"
#include "tests/support/wall_wait.h"
#include "tests/shop/inventory_stand_in.h"
#include "tests/support/shop_databases.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <memory>
#include <vector>

namespace {

// A query of the test's own through the store's request table: column 0 of
// every row as an integer.
class CIntQuery final : public SqlRequest {
public:
    // The text has to stay within the 1499 characters that SetText takes. The counter is atomic so
    // that the count holds whichever thread drops the last reference.
    explicit CIntQuery(const std::string& text, std::atomic<int>* destroyed = nullptr) : m_pDestroyed(destroyed) {
        SetText(text.c_str());
    }
    ~CIntQuery() override {
        if (m_pDestroyed) ++*m_pDestroyed;
    }
    // Replaces the row delegate. The worker fills values while it steps, so a test reads them only
    // after the request has finished; true asks for the next row.
    bool CallRow(SqlStatement* statement) override {
        values.push_back(statement->GetInt64(0));
        return true;
    }
    // Unlike the base class this does not look at cancellation, so a cancelled query whose flag is
    // still false proves that the store never called it.
    void Complete() override { completed = true; }
    std::vector<i64> values;
    bool completed = false;
    std::atomic<int>* m_pDestroyed;
};

// The published inventory, as far as the store asks it: ready when the
// store is, its requests run by the store. The real inventory owns a store
// the same way.
class CStoreInventory final : public CInventoryStandIn {
public:
    // Only a reference is kept: the store has to be constructed before this object and outlive it.
    explicit CStoreInventory(CInventoryStore& store) : m_store(store) {}
    bool IsReady() const override { return m_store.IsReady(); }
    void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) override {
        m_store.SubmitRequest(out, request);
    }
    void CancelRequest(const Pointer<SqlRequest>& request) override {
        if (request) request->Reset();
    }

private:
    CInventoryStore& m_store;
};

// One announcement copied by value, strings included, so that tests can check it long after the
// handler has returned.
struct SAnnouncement {
    std::string name, description;
    i32 id;
    u32 quantity, amount;
    i32 type;
    i64 expire;
    u32 source;
    i32 player;
};

// Holds a store with its own connection and drives it by hand: events go in through Post, Frame
// moves the store on, and the handlers below record what comes out. A test starts detached; it
// calls AttachNow, or publishes the feature itself, when it needs the downloaded databases.
class InventoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // A fatal failure inside Register returns only from Register, so this wrapper is needed to
        // end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(m_databases.Register(m_registry, m_pFeature, m_pSchedule));
        EventManager& events = EventManager::Instance();
        events.Subscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(this, &InventoryStoreTest::OnUpdated));
        events.Subscribe("EVENT_INVENTORY_ITEM_ACQUIRED", EventDelegate(this, &InventoryStoreTest::OnAcquired));
        m_store.SetPlayTokensDelegate(CInventoryStore::PlayTokensDelegate(this, &InventoryStoreTest::OnPlayTokens));
        // The starting state is set before Open. The frames that follow take the store on to
        // STATE_RUN, which Settle waits for.
        m_store.SetState(CInventoryStore::STATE_WAIT_IDLE);
        ASSERT_TRUE(m_store.Open());
        PublishInventory();
    }
    void TearDown() override {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(this, &InventoryStoreTest::OnUpdated));
        events.Unsubscribe("EVENT_INVENTORY_ITEM_ACQUIRED", EventDelegate(this, &InventoryStoreTest::OnAcquired));
        // The cache holds a plain pointer to m_inventory, so it is cleared before the fixture's
        // members are destroyed.
        WithdrawInventory();
    }

    void PublishInventory() { InventoryCache::SetInventory(&m_inventory); }
    void WithdrawInventory() { InventoryCache::SetInventory(nullptr); }

    void OnUpdated(u32, u32, u32, uptr) {
        ++m_uUpdates;
        // The count is taken inside the event because later frames change it; it shows how much
        // was still unwritten when each batch finished.
        m_aPendingAtUpdate.push_back(m_store.GetWritePendingCount());
    }
    void OnAcquired(u32, u32 kind, u32, uptr value) {
        // PayloadAs gives null for another payload class, so the ASSERT guards the reads below.
        // The event has to carry the second payload kind as well as the right class.
        const auto* p = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(kind, u32(kEventArgPayload2));
        m_aAnnounced.push_back({p->m_szName.c_str(), p->m_szDescription.c_str(), p->m_iItemId, p->m_uQuantity,
                                p->m_uAmountAcquired, p->m_iItemType, p->m_iExpireTime, p->m_uSource,
                                p->m_iPlayerIndex});
    }
    void OnPlayTokens(u32 count) { m_aPlayTokens.push_back(count); }

    // One step of the game loop, 16 ms. Tests that must stop between two states call it directly
    // and not through RunUntil.
    void Frame() { m_store.Update(0.016f); }
    // Runs frames until the condition holds (false when it never does).
    template <class Fn>
    // Bounded by the clock: a loaded machine can leave the worker
    // unscheduled for far more frames than any count.
    bool RunUntil(const Fn& done) {
        return WaitWallTime(done, [&] { Frame(); });
    }
    // Runs frames until the store and its connection have nothing left to do.
    bool Settle() {
        // Queued acquisitions count as unfinished only when the store is ready. A batch already
        // being announced does count, so a test that holds announcements back before the first
        // attach cannot use Settle.
        return RunUntil([&] {
            return m_store.GetState() == CInventoryStore::STATE_RUN && !m_store.GetDatabase().HasPendingRequests() &&
                   m_store.GetLookupPendingCount() == 0 && m_store.GetWritePendingCount() == 0 &&
                   !m_store.IsAnnouncing() && (m_store.GetQueuedAcquisitionCount() == 0 || !m_store.IsReady());
        });
    }
    void AttachNow() {
        // The schedule is made complete first, so Publish attaches within the call and the ASSERT
        // holds without a frame. In the other order the attachment would stay pending until a
        // later frame.
        m_pSchedule->SetDataState(CSchedule::kDataReady);
        m_pSchedule->SetCurrentChannel(1);
        m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
        ASSERT_TRUE(m_store.IsAttached());
    }
    // Column 0 of every row of the query, run through the request table.
    std::vector<i64> Query(const std::string& sql) {
        // The databases have to be attached before this is called, since a request waits in the
        // table while they are detached and the wait below would fail.
        Pointer<SqlRequest> out;
        // A typed handle of its own keeps the query alive after the store has released its slot,
        // so values can still be read.
        Pointer<CIntQuery> q(new CIntQuery(sql));
        m_store.SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
        EXPECT_TRUE(out);
        // Completion also comes when the statement fails, and the result is then empty. The
        // read-only test relies on this for its INSERT.
        EXPECT_TRUE(RunUntil([&] { return q->completed; })) << sql;
        return q->values;
    }

    // Builds items with consecutive ids: firstId 100 and count 80 give 100 to 179, all with the
    // same quantity and expiry.
    static CEventData_InventoryPageReceived Page(u32 kind, u32 firstId, u32 count, u32 quantity = 1,
                                                 i64 expireMs = 0) {
        CEventData_InventoryPageReceived page;
        page.m_uPageKind = kind;
        for (u32 i = 0; i < count; ++i) {
            SMarketplaceInventoryItem item;
            item.m_uShopItemID = firstId + i;
            item.m_uQuantity = quantity;
            item.m_tExpireTime = CTimeValue::FromMs(expireMs);
            page.AddItem(item);
        }
        return page;
    }
    // Tests read the store's counts right after this call with no frame between, so the store's
    // handlers have to run within Post. The payload can then be a local of the test.
    static void Post(const char* event, IObject* payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(payload, kEventArgPayload2));
    }

    // Shut down last, after the store has left the feature: that deletes
    // the registered features.
    struct SRegistry : ServiceRegistry {
        // C++ destroys members in reverse order of declaration, so the registry has to stay above
        // m_store: moved below it, the features would be deleted while the store still uses them.
        ~SRegistry() override { Shutdown(); }
    } m_registry;
    // Filled in by Register and owned by the registry, like the schedule; the fixture never
    // deletes them.
    CDatabaseDownloadManager* m_pFeature = nullptr;
    CSchedule* m_pSchedule = nullptr;
    CShopDatabases m_databases;
    int m_feature = 0;  // stands for the feature's own database: only compared
    CInventoryStore m_store;
    // Binds to m_store in its initialiser, so it has to stay declared after it.
    CStoreInventory m_inventory{m_store};
    u32 m_uUpdates = 0;
    std::vector<u32> m_aPendingAtUpdate;
    std::vector<SAnnouncement> m_aAnnounced;
    std::vector<u32> m_aPlayTokens;
};

}  // namespace

// A page of 80 plain items is written in a batch of 64 and one of 16, each
// announced by EVENT_QBTV_INVENTORY_UPDATED once it has finished.
TEST_F(InventoryStoreTest, APageOf80IsWrittenIn64And16) {
    CEventData_InventoryPageReceived page = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, 100, 80, 2);
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    // No frame has run yet: the handler only queues the items, and the writing starts with the
    // frames.
    EXPECT_EQ(m_store.GetWritePendingCount(), 80u);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(m_uUpdates, 2u);
    // 80 queued less the 64 of the first batch leaves 16, and the second batch takes those.
    EXPECT_EQ(m_aPendingAtUpdate[0], 16u) << "the first batch took 64";
    EXPECT_EQ(m_aPendingAtUpdate[1], 0u);
    EXPECT_TRUE(m_aAnnounced.empty()) << "a page of the whole inventory announces nothing";
    // Writing the page needed no downloaded databases; reading it back through the request table
    // does need them attached.
    AttachNow();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory WHERE Quantity = 2 AND Type = -1"), std::vector<i64>{80});
}

// ExpireTime holds whole seconds.
TEST_F(InventoryStoreTest, ExpireTimeIsStoredInSeconds) {
    // The milliseconds are divided by 1000 and rounded down: 1500 gives 1 and 999 gives 0. The
    // last case is a hundred years, 3153600000 seconds, which is past the range of a signed 32-bit
    // number.
    const struct {
        i64 ms;
        i64 stored;
    } cases[] = {{1500, 1}, {999, 0}, {86400000LL * 365 * 100, 86400LL * 365 * 100}};
    u32 id = 500;
    for (const auto& c : cases) {
        CEventData_InventoryPageReceived page = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, id++, 1, 1, c.ms);
        Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    }
    ASSERT_TRUE(Settle());
    AttachNow();
    // The ids are walked again from 500 in the same order, so each case finds the row its own page
    // wrote.
    id = 500;
    for (const auto& c : cases)
        EXPECT_EQ(Query("SELECT ExpireTime FROM Inventory WHERE ItemId = " + std::to_string(id++)),
                  std::vector<i64>{c.stored})
            << c.ms;
}

// An acquisition announces what is owned now and how much of it is new.
TEST_F(InventoryStoreTest, AcquisitionAnnouncesQuantityAndAmount) {
    // Item 41 has a description in its table that must not be announced: the expected text for a
    // Booster is empty.
    m_databases.AddItem("Booster", 41, "Double Up", "ignored");
    m_databases.AddItem("GuitarModifier", 42, "Flame", "Burns");
    m_databases.AddItem("VantaPower", 43, "Surge", "Charges");
    m_databases.AddItem("Highway", 44, "Neon", "Glows");
    m_databases.AddItem("PlayerCard", 45, "Ace", "Card");
    m_databases.AddTrack(46, 9001, "Song Title", "The Artist");
    AttachNow();
    // The amount is what is owned now less what was stored, never below zero: 41 goes from 1 to 3
    // and gives 2, 42 falls from 5 to 3 and gives 0, and 43 had no row, so all 4 are new.
    const struct {
        u32 id;
        u32 stored;  // 0: no row before
        u32 now;
        u32 amount;
        const char* name;
        const char* description;
        i32 type;
    } cases[] = {
        {41, 1, 3, 2, "Double Up", "", 5},  {42, 5, 3, 0, "Flame", "Burns", 9},  {43, 0, 4, 4, "Surge", "Charges", 11},
        {44, 2, 2, 0, "Neon", "Glows", 3},  {45, 1, 2, 1, "Ace", "Card", 2},     {46, 0, 1, 1, "Song Title", "The Artist", 10},
    };
    CEventData_InventoryPageReceived stored;
    stored.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
    for (const auto& c : cases)
        if (c.stored) {
            SMarketplaceInventoryItem item;
            item.m_uShopItemID = c.id;
            item.m_uQuantity = c.stored;
            stored.AddItem(item);
        }
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &stored);
    // The earlier quantities have to be in the table before the product arrives, because the
    // amounts are worked out against them.
    ASSERT_TRUE(Settle());
    auto product = std::make_unique<CRewardsProcessEventData_Items>();
    for (const auto& c : cases) {
        SIssuedItem& item = product->Items[product->ItemCount++];
        item.ItemId = i32(c.id);
        item.Quantity = c.now;
        // Given so that it can be seen not to become the expiry: every announcement below still
        // has 0.
        item.Time = 7000;
    }
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(m_aAnnounced.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const SAnnouncement& a = m_aAnnounced[i];
        EXPECT_EQ(a.id, i32(c.id));
        EXPECT_EQ(a.quantity, c.now) << c.id;
        EXPECT_EQ(a.amount, c.amount) << c.id;
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.description, c.description);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.expire, 0);
        EXPECT_EQ(a.source, u32(SInventoryChange::SOURCE_PRODUCT));
        EXPECT_EQ(a.player, -1);
    }
    // The row takes the quantity owned now even when it is lower, 5 to 3, although the amount
    // announced was 0.
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 42"), std::vector<i64>{3});
}

// Each way in carries its own source; a page of the whole inventory only
// replaces rows.
TEST_F(InventoryStoreTest, SourcesOfTheThreeHandlers) {
    m_databases.AddItem("Highway", 61, "A", "a");
    m_databases.AddItem("Highway", 62, "B", "b");
    m_databases.AddItem("Highway", 63, "C", "c");
    m_databases.AddItem("Highway", 64, "D", "d");
    AttachNow();
    CEventData_InventoryPageReceived whole = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, 61, 1);
    CEventData_InventoryPageReceived given = Page(CEventData_InventoryPageReceived::PAGE_GIVEN_ITEMS, 62, 1);
    auto product = std::make_unique<CRewardsProcessEventData_Items>();
    // The increment takes record 0 and leaves the count at 1, so the next line fills in the same
    // record.
    product->Items[product->ItemCount++].ItemId = 63;
    product->Items[0].Quantity = 1;
    auto pack = std::make_unique<CRewardsProcessEventData_VIPPackOpened>();
    pack->Items[pack->ItemCount++].ItemId = 64;
    pack->Items[0].Quantity = 1;
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &whole);
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &given);
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get());
    Post("EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", pack.get());
    // Another payload class is ignored by every handler.
    Post("EVENT_INVENTORY_PAGE_RECEIVED", product.get());
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", &whole);
    ASSERT_TRUE(Settle());
    // Exactly three also shows that the two mismatched posts did nothing: accepted, they would
    // have announced 63 or 61 once more.
    ASSERT_EQ(m_aAnnounced.size(), 3u);
    // Id and source in the order of the posts: 2 for given items, 3 for a product, 4 for a VIP
    // pack. Item 61 came with the whole inventory and is missing here, though its row is written.
    const std::pair<i32, u32> expected[] = {{62, 2}, {63, 3}, {64, 4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_aAnnounced[i].id, expected[i].first);
        EXPECT_EQ(m_aAnnounced[i].source, expected[i].second);
    }
    EXPECT_EQ(Query("SELECT ItemId FROM Inventory ORDER BY ItemId"), (std::vector<i64>{61, 62, 63, 64}));
}

// An acquired item that no attached shop table holds is written, not announced.
TEST_F(InventoryStoreTest, UnknownItemIsWrittenButNotAnnounced) {
    m_databases.AddItem("VantaPower", 71, "Known", "k");
    AttachNow();
    auto product = std::make_unique<CRewardsProcessEventData_Items>();
    // The unknown id goes first on purpose: if its missing answer were not accounted for, the
    // answer for 71 would be matched to 999.
    for (i32 id : {999, 71}) {
        SIssuedItem& item = product->Items[product->ItemCount++];
        item.ItemId = id;
        item.Quantity = 1;
    }
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(m_aAnnounced.size(), 1u);
    EXPECT_EQ(m_aAnnounced[0].id, 71) << "the unknown item's answer is not given to the next one";
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 999"), std::vector<i64>{1});
}

// Play tokens and the party pass are the owner's, never the table's.
TEST_F(InventoryStoreTest, PlayTokensAndPartyPassGoToTheOwner) {
    struct SOwner {
        std::vector<std::pair<u32, u32>> received;  // id, add flag
        void PlayTokens(const SInventoryChange& c) { received.push_back({c.tItem.m_uShopItemID, c.uAddFlag}); }
        void PartyPass(const SInventoryChange& c) { received.push_back({c.tItem.m_uShopItemID, c.uAddFlag}); }
    } owner;
    m_store.SetSpecialItemHandlers(CInventoryStore::SpecialItemDelegate(&owner, &SOwner::PlayTokens),
                                   CInventoryStore::SpecialItemDelegate(&owner, &SOwner::PartyPass));
    // Ids 1, 2 and 3 arrive as given items. The first two go to the owner's delegates with the add
    // flag set, and only 3 enters the store's lookup list.
    CEventData_InventoryPageReceived page = Page(CEventData_InventoryPageReceived::PAGE_GIVEN_ITEMS, 1, 3);
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    // Checked with no frame between: the delegates are called while the page is being handled.
    EXPECT_EQ(owner.received, (std::vector<std::pair<u32, u32>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(m_store.GetLookupPendingCount(), 1u) << "only item 3 is the store's";
}

// Caching started while a batch is being written waits for the batch, then
// drops and makes the table again; the play tokens drop to 0 at once.
TEST_F(InventoryStoreTest, CachingStartedDuringABatchDefersTheReset) {
    // A batch is started from the run state, so the store has to be there before the page is
    // posted.
    ASSERT_TRUE(RunUntil([&] { return m_store.GetState() == CInventoryStore::STATE_RUN; }));
    CEventData_InventoryPageReceived page = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, 300, 10);
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    // Exactly one frame: it starts the batch, and the store then waits for the worker. More frames
    // could finish the batch before caching starts.
    Frame();
    ASSERT_EQ(m_store.GetState(), u32(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE));
    EventManager::Instance().Post(CEventName("EVENT_INVENTORY_CACHING_STARTED"), EventArgNone);
    EXPECT_EQ(m_aPlayTokens, std::vector<u32>{0});
    // The reset is only noted here. Dropping the table at once would cut across the batch that is
    // still being written.
    EXPECT_EQ(m_store.GetDeferredReset(), CInventoryStore::kDeferredReset);
    EXPECT_EQ(m_store.GetState(), u32(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE));
    ASSERT_TRUE(RunUntil([&] { return m_uUpdates == 1; })) << "the batch finishes first";
    // The reset state is visible between two frames, so the wait can stop exactly there and find
    // the note already cleared; the reset is then not done twice.
    ASSERT_TRUE(RunUntil([&] { return m_store.GetState() == CInventoryStore::STATE_RESET; }));
    EXPECT_EQ(m_store.GetDeferredReset(), 0u);
    ASSERT_TRUE(Settle());
    AttachNow();
    // The ten rows were written and then dropped with the table, so 0 shows that the reset came
    // after the batch and not before it.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory"), std::vector<i64>{0});
    // The table is there again and takes new rows.
    CEventData_InventoryPageReceived after = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, 400, 2);
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &after);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory"), std::vector<i64>{2});
}

// In the run state caching started resets at once; while waiting for the
// connection to go idle it changes nothing but the play tokens.
TEST_F(InventoryStoreTest, CachingStartedByState) {
    // Each row gives the state before, the state after and the deferred flag. Only the state with
    // a batch under way defers; in the two waiting or resetting states the call leaves everything
    // as it is.
    const struct {
        u32 state, after, deferred;
    } cases[] = {{CInventoryStore::STATE_RUN, CInventoryStore::STATE_RESET, 0},
                 {CInventoryStore::STATE_WAIT_IDLE, CInventoryStore::STATE_WAIT_IDLE, 0},
                 {CInventoryStore::STATE_RESET, CInventoryStore::STATE_RESET, 0},
                 {CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE, CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE,
                  CInventoryStore::kDeferredReset}};
    for (const auto& c : cases) {
        m_aPlayTokens.clear();
        m_store.SetState(c.state);
        // The handler is called directly, and its four arguments do not matter: zeros stand in for
        // an event without a payload.
        m_store.OnCachingStarted(0, 0, 0, 0);
        EXPECT_EQ(m_store.GetState(), c.after) << c.state;
        EXPECT_EQ(m_store.GetDeferredReset(), c.deferred) << c.state;
        EXPECT_EQ(m_aPlayTokens, std::vector<u32>{0});
        // Lets a reset that was started or deferred run to its end, so the next case starts from
        // the state it sets.
        ASSERT_TRUE(Settle());
    }
}

// The write list holds 2048 changes; more are dropped until it drains.
TEST_F(InventoryStoreTest, FullWriteListDropsChanges) {
    // 26 pages of 80 are 2080 changes, 32 more than the list holds. No frame runs in the loop, so
    // nothing drains meanwhile.
    for (u32 p = 0; p < 26; ++p) {
        CEventData_InventoryPageReceived page = Page(CEventData_InventoryPageReceived::PAGE_INVENTORY, 1000 + p * 80, 80);
        Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    }
    EXPECT_EQ(m_store.GetWritePendingCount(), CInventoryStore::kPoolRecords);
    ASSERT_TRUE(Settle());
    AttachNow();
    EXPECT_EQ(Query("SELECT COUNT(*), MAX(ItemId) FROM Inventory"), std::vector<i64>{2048});
    // Ids start at 1000, so a highest id of 3047 shows that the first 2048 were kept and the last
    // 32 dropped.
    EXPECT_EQ(Query("SELECT MAX(ItemId) FROM Inventory"), std::vector<i64>{1000 + 2047});
}

// 128 requests fill the table: a 129th is refused and destroyed; a request
// waits in state 0 while the databases are detached and runs once attached.
TEST_F(InventoryStoreTest, RequestTableLimitAndDetachedWait) {
    std::atomic<int> destroyed{0};
    std::vector<Pointer<SqlRequest>> handles(CInventoryStore::kRequestSlots);
    for (Pointer<SqlRequest>& h : handles) {
        m_store.SubmitRequest(h, Pointer<SqlRequest>(new CIntQuery("SELECT 1")));
        ASSERT_TRUE(h);
    }
    Pointer<SqlRequest> refused;
    // The temporary holds the only reference, so a count of 1 after this statement shows that the
    // store kept none.
    m_store.SubmitRequest(refused, Pointer<SqlRequest>(new CIntQuery("SELECT 1", &destroyed)));
    EXPECT_FALSE(refused);
    EXPECT_EQ(destroyed.load(), 1);
    // Enough frames to show that the requests wait because the databases are detached, not because
    // the store was never updated.
    for (u32 i = 0; i < 20; ++i) Frame();
    for (const Pointer<SqlRequest>& h : handles) ASSERT_EQ(h->GetState(), u32(SqlRequest::kStateNew));
    AttachNow();
    ASSERT_TRUE(RunUntil([&] { return m_store.GetRequestsInUse() == 0; }));
    for (const Pointer<SqlRequest>& h : handles) {
        // Each handle was submitted as a CIntQuery, so the cast holds. The handles also keep the
        // queries alive after their slots came free.
        auto* q = static_cast<CIntQuery*>(h.Get());
        EXPECT_TRUE(q->completed);
        EXPECT_EQ(q->values, std::vector<i64>{1});
    }
}

// A request cancelled before the walk handed it to the worker gives its
// slot back; one cancelled while running is finished and released without
// its completion.
TEST_F(InventoryStoreTest, CancelledRequestsLeaveTheirSlots) {
    Pointer<SqlRequest> early;
    m_store.SubmitRequest(early, Pointer<SqlRequest>(new CIntQuery("SELECT 1")));
    ASSERT_TRUE(early);
    early->Reset();
    EXPECT_EQ(early->GetState(), u32(SqlRequest::kStateCancelled));
    AttachNow();
    // Cancelling does not free the slot by itself; the store does that on a frame, so the test has
    // to run some.
    ASSERT_TRUE(RunUntil([&] { return m_store.GetRequestsInUse() == 0; }));
    EXPECT_FALSE(static_cast<CIntQuery*>(early.Get())->completed);
    EXPECT_TRUE(static_cast<CIntQuery*>(early.Get())->values.empty()) << "it never ran";

    // Finished on the worker, then cancelled before the walk came to it.
    Pointer<SqlRequest> late(new CIntQuery("SELECT 7"));
    // The same handle is both output and input. The store has to take its own hold on the request
    // before it empties the output, or it would lose the request it was given.
    m_store.SubmitRequest(late, late);
    ASSERT_TRUE(late) << "a handle given as both keeps its request";
    // One frame hands the request over. The loop below then only yields, since a further frame
    // could complete the request before the test cancels it.
    Frame();
    ASSERT_NE(late->GetState(), u32(SqlRequest::kStateNew)) << "handed to the worker";
    while (late->GetState() != SqlRequest::kStateFinished) std::this_thread::yield();
    late->Reset();
    ASSERT_TRUE(RunUntil([&] { return m_store.GetRequestsInUse() == 0; }));
    EXPECT_FALSE(static_cast<CIntQuery*>(late.Get())->completed);
    // The rows read before the cancellation stay; what the cancellation holds back is the
    // completion.
    EXPECT_EQ(static_cast<CIntQuery*>(late.Get())->values, std::vector<i64>{7});
}

// A store that goes with requests still in its table cancels them: their
// owners see them end instead of waiting on them for ever.
TEST_F(InventoryStoreTest, RequestsLeftInTheTableAreCancelledWithTheStore) {
    // A store apart from the fixture's own, so it can be destroyed in the middle of the test.
    auto store = std::make_unique<CInventoryStore>();
    store->SetState(CInventoryStore::STATE_WAIT_IDLE);
    ASSERT_TRUE(store->Open());
    Pointer<SqlRequest> waiting, second;
    store->SubmitRequest(waiting, Pointer<SqlRequest>(new CIntQuery("SELECT 1")));
    store->SubmitRequest(second, Pointer<SqlRequest>(new CIntQuery("SELECT 2")));
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(second);
    EXPECT_EQ(waiting->GetState(), u32(SqlRequest::kStateNew)) << "detached: nothing is handed over";
    // The two handles share ownership of the requests, so the requests can still be asked after
    // the store is gone.
    store.reset();
    for (const Pointer<SqlRequest>& r : {waiting, second}) {
        EXPECT_EQ(r->GetState(), u32(SqlRequest::kStateCancelled));
        EXPECT_TRUE(r->IsCancelled());
        EXPECT_FALSE(static_cast<CIntQuery*>(r.Get())->completed);
    }
}

// The five databases are attached read-only under their aliases, whatever
// the characters of their folder; detaching acknowledges the feature once.
TEST_F(InventoryStoreTest, AttachAndDetachTheDownloadedDatabases) {
    // A quote would end an SQL string early, and the characters ? # % have a meaning in SQLite's
    // file URIs, so each has to be escaped for the attach to find these files.
    const std::filesystem::path odd = m_databases.dir.Path() / "it's a ?#% folder";
    std::filesystem::create_directories(odd);
    for (u32 i = 0; i < CShopDatabases::kCount; ++i) {
        const std::filesystem::path to = odd / std::filesystem::path(m_databases.Path(i)).filename();
        std::filesystem::copy_file(m_databases.Path(i), to);
        // The paths have to be in place before the feature is published, because the attach reads
        // them then.
        ASSERT_TRUE(m_pFeature->SetDownloadedPath(i, to.c_str()));
    }
    EXPECT_FALSE(m_store.IsReady());
    AttachNow();
    EXPECT_TRUE(m_store.IsReady());
    // The five aliases alone would not show where the files came from; the match on the folder's
    // name does.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM pragma_database_list WHERE name IN ('Definitions', 'Shop', 'Premium', "
                    "'Assets', 'RivalSeasons') AND file LIKE '%folder%'"),
              std::vector<i64>{5});
    // Read-only: a write into an attached table fails, the table unchanged.
    Query("INSERT INTO Shop.Booster(ShopItemId) VALUES(1)");
    // Query returned from the failed INSERT with no values; the count of 0 is what shows that
    // nothing was written.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Shop.Booster"), std::vector<i64>{0});

    // A plain pointer: a counted handle kept here would itself show as a detach in progress, and
    // the check for 0 below would fail.
    IChannelDatabaseFeature::CDetachAcknowledgement* ack = m_pFeature->GetDetachAcknowledgement();
    m_pFeature->Withdraw();
    // The store counts as detached at once, while the acknowledgement needs frames, since the
    // connection has to let go of the files first.
    EXPECT_FALSE(m_store.IsAttached());
    EXPECT_TRUE(m_store.IsReady()) << "ready stays for the store's life";
    ASSERT_TRUE(RunUntil([&] { return ack->GetAcknowledgedCount() == 1; }));
    Frame();
    EXPECT_EQ(m_pFeature->GetDetachesInProgress(), 0u);

    // Detached, a request waits; attached again, it sees the databases.
    Pointer<SqlRequest> out;
    Pointer<CIntQuery> q(new CIntQuery("SELECT COUNT(*) FROM pragma_database_list"));
    m_store.SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
    for (u32 i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(q->GetState(), u32(SqlRequest::kStateNew));
    m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
    ASSERT_TRUE(RunUntil([&] { return q->completed; }));
    EXPECT_EQ(q->values, std::vector<i64>{6}) << "main and the five";
    // Attaching again acknowledges nothing: the count still stands at the one detach.
    EXPECT_EQ(ack->GetAcknowledgedCount(), 1u);
}

// Without a loaded schedule the attach waits for it; a close meanwhile
// cancels the wait.
TEST_F(InventoryStoreTest, AttachWaitsForTheSchedule) {
    m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
    EXPECT_TRUE(m_store.IsAttachmentPending());
    m_pSchedule->SetDataState(CSchedule::kDataReady);
    Frame();
    EXPECT_FALSE(m_store.IsAttached()) << "loaded, but no current channel";
    // The withdrawal drops the pending attach. The channel set after it completes the schedule,
    // and the store still stays detached.
    m_pFeature->Withdraw();
    EXPECT_FALSE(m_store.IsAttachmentPending());
    m_pSchedule->SetCurrentChannel(3);
    Frame();
    EXPECT_FALSE(m_store.IsAttached());
    // The channel set above remains, so this time only the data is missing, and restoring it is
    // enough for the next frame to attach.
    m_pSchedule->SetDataState(0);
    m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
    ASSERT_TRUE(m_store.IsAttachmentPending());
    m_pSchedule->SetDataState(CSchedule::kDataReady);
    Frame();
    EXPECT_TRUE(m_store.IsAttached());
    EXPECT_FALSE(m_store.IsAttachmentPending());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM pragma_database_list"), std::vector<i64>{6});
}

// An acquisition that finds the request table full waits for a slot: it is
// announced once the table drains, not lost.
TEST_F(InventoryStoreTest, AnnouncementWaitsForAFreeSlot) {
    m_databases.AddItem("PlayerCard", 81, "Card", "c");
    // Attaching once makes the store ready for its life. After the withdrawal, announcements are
    // thus no longer held back by readiness, and only the full table stands in their way.
    AttachNow();
    m_pFeature->Withdraw();
    ASSERT_TRUE(RunUntil([&] { return m_pFeature->GetDetachesInProgress() == 0; }));
    std::vector<Pointer<SqlRequest>> handles(CInventoryStore::kRequestSlots);
    // All 128 slots are taken, and none comes free while the databases are detached.
    for (Pointer<SqlRequest>& h : handles) m_store.SubmitRequest(h, Pointer<SqlRequest>(new CIntQuery("SELECT 1")));
    auto product = std::make_unique<CRewardsProcessEventData_Items>();
    product->Items[product->ItemCount++].ItemId = 81;
    product->Items[0].Quantity = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get());
    // The lookup and the write go on with the table full and the databases detached; only the
    // query for the item's name needs a slot.
    ASSERT_TRUE(RunUntil([&] { return m_uUpdates == 2 && m_store.GetQueuedAcquisitionCount() == 0; }))
        << "the lookup, then the write";
    for (u32 i = 0; i < 50; ++i) Frame();
    EXPECT_TRUE(m_aAnnounced.empty());
    EXPECT_TRUE(m_store.IsAnnouncing());
    // The count of running queries may only rise when the table has taken the query. Counted on a
    // refusal, it would never come down again.
    EXPECT_EQ(m_store.GetOutstandingItemQueries(), 0u) << "nothing counted for a query that never ran";
    m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
    ASSERT_TRUE(RunUntil([&] { return m_aAnnounced.size() == 1; }));
    EXPECT_EQ(m_aAnnounced[0].id, 81);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m_store.GetOutstandingItemQueries(), 0u);
}

TEST(InventoryChangeList, PoolGrowsOrRefuses) {
    SInventoryChange c;
    // False fixes the capacity: a fourth change is refused and the three in the list stay as they
    // are.
    CInventoryChangeList fixed(3, false);
    for (u32 i = 0; i < 3; ++i) {
        c.tItem.m_uShopItemID = i;
        EXPECT_TRUE(fixed.PushBack(c));
    }
    EXPECT_FALSE(fixed.PushBack(c));
    EXPECT_EQ(fixed.GetCapacity(), 3u);
    SInventoryChange out;
    ASSERT_TRUE(fixed.PopFront(&out));
    // The first change pushed comes out first. The node it frees is what lets the next push
    // succeed.
    EXPECT_EQ(out.tItem.m_uShopItemID, 0u);
    EXPECT_TRUE(fixed.PushBack(c)) << "a popped node is reused";

    // A full pool grows by half: 2 becomes 3 and 2048 becomes 3072. Half of 0 or 1 would add
    // nothing, so those go to 16.
    const struct {
        u32 start, grown;
    } growth[] = {{0, 16}, {1, 16}, {2, 3}, {2048, 3072}};
    for (const auto& g : growth) {
        CInventoryChangeList list(g.start, true);
        // Runs to start inclusive, one push more than the pool holds, so it has to grow exactly
        // once.
        for (u32 i = 0; i <= g.start; ++i) {
            c.tItem.m_uShopItemID = i;
            ASSERT_TRUE(list.PushBack(c));
        }
        EXPECT_EQ(list.GetCapacity(), g.grown) << g.start;
        u32 expect = 0;
        // The growth must keep the order. The counter is compared and then raised, so it also ends
        // as the number of changes seen, start + 1.
        list.ForEach([&](const SInventoryChange& ch) { EXPECT_EQ(ch.tItem.m_uShopItemID, expect++); });
        EXPECT_EQ(expect, g.start + 1);
    }
}

TEST(InventoryStatements, TableAndKinds) {
    for (u32 id : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u}) EXPECT_NE(InventoryStatementTable::Find(id), nullptr) << id;
    // An id without a statement gives null, both in a gap, 6, and past the end, 10.
    EXPECT_EQ(InventoryStatementTable::Find(6), nullptr);
    EXPECT_EQ(InventoryStatementTable::Find(10), nullptr);
    // The two tables' statements make the tables they name.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (u32 id : {1u, 4u}) EXPECT_EQ(sqlite3_exec(db, InventoryStatementTable::Find(id), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(name, ',') FROM pragma_table_info('Inventory')", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ItemId,Quantity,Type,ExpireTime");
    // The text read above belongs to the statement, so it is compared before this. The statement
    // also has to go first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(s);
    sqlite3_close(db);

    // The name has to match in full and in case: "booster", an empty name and a longer name that
    // starts with a known kind all give -2, as does null.
    const std::pair<const char*, i32> kinds[] = {
        {"Booster", 5}, {"GuitarModifier", 9}, {"VantaPower", 11},      {"Highway", 3},
        {"PlayerCard", 2}, {"Track", 10},      {"VipPack", 13},         {"TypeNotInDatabase", -2},
        {"booster", -2}, {"", -2},             {"VipPackVipPackVipPack", -2}};
    for (const auto& k : kinds) EXPECT_EQ(ItemInfoQuery::TypeOfKind(k.first), k.second) << k.first;
    EXPECT_EQ(ItemInfoQuery::TypeOfKind(nullptr), -2);
}

// The database feature's downloaded paths and its detach acknowledgement.
TEST(ChannelDatabaseFeature, DownloadedPathsAndAcknowledgement) {
    CDatabaseDownloadManager feature;
    EXPECT_STREQ(feature.GetDownloadedPath(IChannelDatabaseFeature::SHOP), "");
    EXPECT_TRUE(feature.SetDownloadedPath(IChannelDatabaseFeature::SHOP, "/sql/shop.db"));
    EXPECT_STREQ(feature.GetDownloadedPath(IChannelDatabaseFeature::SHOP), "/sql/shop.db");
    // The count is one past the last index, so it is refused, and reading it gives an empty
    // string, not null.
    EXPECT_FALSE(feature.SetDownloadedPath(IChannelDatabaseFeature::DOWNLOADED_COUNT, "/x"));
    EXPECT_STREQ(feature.GetDownloadedPath(IChannelDatabaseFeature::DOWNLOADED_COUNT), "");
    // A path of exactly kMaxPath characters fits. One character more is refused, and the path
    // stored before stays.
    const std::string longest(IChannelDatabaseFeature::kMaxPath, 'a');
    EXPECT_TRUE(feature.SetDownloadedPath(IChannelDatabaseFeature::ASSETS, longest.c_str()));
    EXPECT_FALSE(feature.SetDownloadedPath(IChannelDatabaseFeature::ASSETS, (longest + "a").c_str()));
    EXPECT_EQ(std::string(feature.GetDownloadedPath(IChannelDatabaseFeature::ASSETS)), longest);

    EXPECT_EQ(feature.GetDetachesInProgress(), 0u);
    {
        // A counted handle marks a detach in progress: the number is 1 while it is held and 0 once
        // it has acknowledged and the scope has released it. The acknowledged count stays at 1.
        Pointer<IChannelDatabaseFeature::CDetachAcknowledgement> taken(feature.GetDetachAcknowledgement());
        EXPECT_EQ(feature.GetDetachesInProgress(), 1u);
        taken->Acknowledge();
    }
    EXPECT_EQ(feature.GetDetachesInProgress(), 0u);
    EXPECT_EQ(feature.GetDetachAcknowledgement()->GetAcknowledgedCount(), 1u);
}

TEST(ChannelSchedule, LoadedNeedsDataAndACurrentChannel) {
    // Both halves are needed. State 1 with a channel is still not loaded, so the data state has to
    // be kDataReady and not just other than 0.
    const struct {
        i32 state;
        bool channel, loaded;
    } cases[] = {{0, false, false}, {CSchedule::kDataReady, false, false}, {0, true, false},
                 {CSchedule::kDataReady, true, true}, {1, true, false}};
    for (const auto& c : cases) {
        CSchedule schedule;
        schedule.SetDataState(c.state);
        if (c.channel) schedule.SetCurrentChannel(2);
        EXPECT_EQ(schedule.IsLoaded(), c.loaded) << c.state << c.channel;
    }
}

// Acquisitions are announced only while the published inventory is ready:
// before the first attach they wait, and are not lost.
TEST_F(InventoryStoreTest, AnnouncementsWaitForAReadyInventory) {
    m_databases.AddItem("Highway", 91, "Road", "r");
    auto product = std::make_unique<CRewardsProcessEventData_Items>();
    product->Items[product->ItemCount++].ItemId = 91;
    product->Items[0].Quantity = 1;
    // Posted before any attach: the lookup and the write work on the store's own database, so both
    // updates come while the announcement waits.
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", product.get());
    ASSERT_TRUE(RunUntil([&] { return m_uUpdates == 2; })) << "the lookup, then the write";
    for (u32 i = 0; i < 50; ++i) Frame();
    EXPECT_TRUE(m_aAnnounced.empty());
    // The cache passes the question through m_inventory to the store, which is not ready until its
    // first attach.
    EXPECT_FALSE(InventoryCache::IsInventoryReady());
    AttachNow();
    ASSERT_TRUE(RunUntil([&] { return m_aAnnounced.size() == 1; }));
    EXPECT_EQ(m_aAnnounced[0].name, "Road");
}

namespace {
// Counts its destruction in an int of the test, which has to outlive the item. This makes the
// collection's ownership visible.
class CCountedItem final : public CSqlShopItemBase {
public:
    explicit CCountedItem(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CCountedItem() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};
class CCountedReference final : public CRefCounted {
public:
    explicit CCountedReference(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CCountedReference() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};
}  // namespace

// The collection owns its items and references; clearing it cancels its
// request through the inventory before the refill.
TEST_F(InventoryStoreTest, ShopItemCollectionOwnsItsItems) {
    int items = 0, references = 0;
    Pointer<SqlRequest> kept;
    {
        // An inner scope, so that the counts can be read once after Clear and again after the
        // collection's own destruction.
        CShopItemCollection collection;
        EXPECT_EQ(collection.GetResult().iStatus, CShopItemCollection::kStatusEmpty);
        EXPECT_FALSE(collection.AddItem(nullptr));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(collection.AddItem(new CCountedItem(&items)));
        collection.AddReference(Pointer<CRefCounted>(new CCountedReference(&references)));
        // GetRequest gives a reference to the collection's own handle, so the store writes the
        // accepted request straight into it.
        m_store.SubmitRequest(collection.GetRequest(), Pointer<SqlRequest>(new CIntQuery("SELECT 1")));
        ASSERT_TRUE(collection.GetRequest());
        // Clear empties the collection's handle, so a second one is needed to see what became of
        // the request.
        kept = collection.GetRequest();
        // Changed from its first value, so that Clear can be seen to put kStatusEmpty back.
        collection.GetResult().iStatus = 0;
        collection.Clear();
        EXPECT_EQ(kept->GetState(), u32(SqlRequest::kStateCancelled));
        EXPECT_FALSE(collection.GetRequest());
        EXPECT_EQ(items, 3);
        EXPECT_EQ(collection.GetItemCount(), 0u);
        EXPECT_EQ(collection.GetResult().iStatus, CShopItemCollection::kStatusEmpty);
        EXPECT_EQ(references, 0) << "references live as long as the collection";
        EXPECT_TRUE(collection.AddItem(new CCountedItem(&items)));
        m_store.SubmitRequest(collection.GetRequest(), Pointer<SqlRequest>(new CIntQuery("SELECT 2")));
    }
    // Three items went with Clear and the fourth with the collection, while the reference went
    // only now.
    EXPECT_EQ(items, 4);
    EXPECT_EQ(references, 1);
    AttachNow();
    ASSERT_TRUE(RunUntil([&] { return m_store.GetRequestsInUse() == 0; }))
        << "the cancelled request and the one the collection dropped both leave the table";
    EXPECT_FALSE(static_cast<CIntQuery*>(kept.Get())->completed);
}

// A shop database without one of the joined tables makes the item query
// fail before its row; the next acquisition's answer is still its own.
TEST_F(InventoryStoreTest, AFailedItemQueryDoesNotShiftTheNextAnswer) {
    // The files are changed before the attach, while the store does not have them open.
    m_databases.Sql(IChannelDatabaseFeature::SHOP, "DROP TABLE Booster;");
    m_databases.AddItem("Highway", 52, "Second", "s");
    AttachNow();
    auto first = std::make_unique<CRewardsProcessEventData_Items>();
    first->Items[first->ItemCount++].ItemId = 51;
    first->Items[0].Quantity = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", first.get());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(m_aAnnounced.empty());

    m_pFeature->Withdraw();
    // The store has to have let go of the file before the table is made again in it.
    ASSERT_TRUE(RunUntil([&] { return m_pFeature->GetDetachesInProgress() == 0; }));
    m_databases.Sql(IChannelDatabaseFeature::SHOP, "CREATE TABLE Booster(ShopItemId INTEGER, Name TEXT);");
    m_pFeature->Publish(reinterpret_cast<CDatabase*>(&m_feature));
    auto second = std::make_unique<CRewardsProcessEventData_Items>();
    second->Items[second->ItemCount++].ItemId = 52;
    second->Items[0].Quantity = 1;
    Post("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", second.get());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(m_aAnnounced.size(), 1u);
    // Had the failed query left 51 waiting for its answer, the name found for 52 would have been
    // announced under the wrong id.
    EXPECT_EQ(m_aAnnounced[0].id, 52);
    EXPECT_EQ(m_aAnnounced[0].name, "Second");
}

// The acquisition queue holds 80 records: while the announcement batch is
// held back (no ready inventory yet) later acquisitions beyond that are
// dropped, and only the rest are announced.
TEST_F(InventoryStoreTest, FullAcquisitionQueueDropsAnnouncements) {
    // Makes 200 Highway items in one statement, ids 1000 to 1199, each with its id in its name.
    m_databases.Sql(IChannelDatabaseFeature::SHOP,
                    "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
                    "INSERT INTO Highway(ShopItemId, Name, Description) SELECT i, 'H' || i, '' FROM n;");
    for (u32 p = 0; p < 3; ++p) {
        CEventData_InventoryPageReceived page =
            Page(CEventData_InventoryPageReceived::PAGE_GIVEN_ITEMS, 1000 + p * 80, p < 2 ? 80 : 40);
        Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    }
    // Settle would not return here, because it waits for the announcement batch to end, and that
    // is held until the inventory is ready. This condition leaves the batch out.
    ASSERT_TRUE(RunUntil([&] {
        return m_store.GetState() == CInventoryStore::STATE_RUN && !m_store.GetDatabase().HasPendingRequests() &&
               m_store.GetLookupPendingCount() == 0 && m_store.GetWritePendingCount() == 0 &&
               m_store.GetInFlightCount() == 0;
    }));
    EXPECT_TRUE(m_aAnnounced.empty());
    EXPECT_TRUE(m_store.IsAnnouncing());
    // How many reach the announcement batch and the queue depends on the
    // frames the game loop got between the worker's batches; each holds at
    // most 80, and what came while both were full was dropped.
    const u32 queued = m_store.GetQueuedAcquisitionCount();
    EXPECT_GT(queued, 0u);
    EXPECT_LE(queued, CInventoryStore::kAcquisitionQueue);
    AttachNow();
    ASSERT_TRUE(Settle());
    // More were announced than the queue held, so some came from the batch. With 80 at most in
    // each, no more than 160 of the 200 can be announced.
    ASSERT_GT(m_aAnnounced.size(), size_t(queued));
    EXPECT_LE(m_aAnnounced.size() - queued, size_t(CInventoryStore::kAcquisitionQueue)) << "the announcement batch";
    EXPECT_LT(m_aAnnounced.size(), 200u) << "some were dropped";
    EXPECT_EQ(m_aAnnounced.front().id, 1000) << "the first written is announced";
    for (u32 i = 1; i < m_aAnnounced.size(); ++i) {
        EXPECT_GT(m_aAnnounced[i].id, m_aAnnounced[i - 1].id) << "in the order written, each once";
        EXPECT_LT(m_aAnnounced[i].id, 1200);
    }
    // A full queue costs an item its announcement and not its row: all 200 are in the table.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory"), std::vector<i64>{200}) << "every item is written";
}
