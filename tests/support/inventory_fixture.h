#pragma once
// The shop's inventory as the game runs it: the real event manager, a
// registry with the database feature and the schedule, the five downloaded
// databases written by the test, and a CInventory over its own store,
// initialised and published in the inventory cache. Frames are the
// inventory's update; AttachNow makes the shop databases ready.
// CInventoryWorld is the same for a test that keeps it as a member;
// CInventoryFixture makes it the test's fixture.
#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/time/ticks.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "shop/inventory/inventory.h"
#include "shop/inventory/inventory_store.h"
#include "storage/sql/sql_statement.h"
#include "tests/support/shop_databases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class CInventoryWorld {
public:
    class CSteppedTicks final : public ITickSource {
    public:
        u64 GetTicks() override { return ticks; }
        u64 GetTicksPerSecond() override { return 1000; }
        u64 ticks = 1;
    };

    struct SAcquired {
        std::string name, description;
        i32 id;
        u32 quantity, amount;
        i32 type;
        i64 expire;
        u32 source;
    };
    struct SEnabled {
        i32 player;
        u32 itemId;
        const SEnabledItem* item;
    };

    // Column 0.. of every row of a query run through the inventory, as integers.
    class CRowsQuery final : public SqlRequest {
    public:
        explicit CRowsQuery(const std::string& text) {
            SetText(text.c_str());
            SetCallbacks(Bind(), Row(this, &CRowsQuery::OnRow), Done(this, &CRowsQuery::OnDone));
        }
        u32 OnRow(SqlStatement* s) {
            for (int c = 0; c < s->GetColumnCount(); ++c) values.push_back(s->GetInt64(c));
            return 1;
        }
        void OnDone() { completed = true; }
        std::vector<i64> values;
        bool completed = false;
    };
    class CWriteRow final : public SqlRequest {
    public:
        CWriteRow(u32 id, u32 quantity) : m_id(id), m_quantity(quantity) {
            SetText(InventoryStatementTable::Find(InventoryStatementTable::WRITE_ITEM));
            SetCallbacks(Bind(this, &CWriteRow::OnBind), Row(), Done(this, &CWriteRow::OnDone));
        }
        void OnBind(SqlStatement* s) {
            s->BindInt64(s->GetParameterIndex("@itemId"), m_id);
            s->BindInt64(s->GetParameterIndex("@quantity"), m_quantity);
            s->BindInt64(s->GetParameterIndex("@expireTime"), 0);
        }
        void OnDone() { completed = true; }
        bool completed = false;

    private:
        u32 m_id, m_quantity;
    };

    CInventoryWorld() = default;
    virtual ~CInventoryWorld() { Stop(); }
    CInventoryWorld(const CInventoryWorld&) = delete;
    CInventoryWorld& operator=(const CInventoryWorld&) = delete;

    void Start() {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_NO_FATAL_FAILURE(databases.Register(registry, feature, schedule));
        started = true;
        EventManager& events = EventManager::Instance();
        events.Subscribe("EVENT_INVENTORY_ITEM_ACQUIRED", EventDelegate(this, &CInventoryWorld::OnAcquired));
        events.Subscribe("EVENT_INVENTORY_ITEM_ENABLED", EventDelegate(this, &CInventoryWorld::OnEnabled));
        events.Subscribe("EVENT_PLAYER_BANK_BALANCE_UPDATED", EventDelegate(this, &CInventoryWorld::OnBalance));
        inventory = std::make_unique<CInventory>();
        ASSERT_TRUE(inventory->Initialise());
        InventoryCache::SetInventory(inventory.get());
    }
    // Unpublishes and destroys the inventory, then the registry; once.
    void Stop() {
        if (!started) return;
        started = false;
        InventoryCache::SetInventory(nullptr);
        inventory.reset();
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_PLAYER_BANK_BALANCE_UPDATED", EventDelegate(this, &CInventoryWorld::OnBalance));
        events.Unsubscribe("EVENT_INVENTORY_ITEM_ENABLED", EventDelegate(this, &CInventoryWorld::OnEnabled));
        events.Unsubscribe("EVENT_INVENTORY_ITEM_ACQUIRED", EventDelegate(this, &CInventoryWorld::OnAcquired));
        registry.Shutdown();
    }

    void OnAcquired(u32, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
        if (!p) return;
        acquired.push_back({p->m_szName.c_str(), p->m_szDescription.c_str(), p->m_iItemId, p->m_uQuantity,
                            p->m_uAmountAcquired, p->m_iItemType, p->m_iExpireTime, p->m_uSource});
    }
    void OnEnabled(u32, u32 kind, u32, uptr value) {
        if (const auto* p = PayloadAs<CEventDataInventoryItemEnabled>(kind, value))
            enabled.push_back({p->m_iPlayerIndex, p->m_uItem, p->m_pItem});
    }
    void OnBalance(u32, u32, u32, uptr) { ++balanceUpdates; }

    static void Post(const char* event, IObject* payload) {
        EventManager& events = EventManager::Instance();
        if (payload)
            events.Post(CEventName(event), SEventArg::Payload(payload, kEventArgPayload2));
        else
            events.Post(CEventName(event), EventArgNone);
        events.Dispatch();
    }

    void Frame() {
        inventory->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    template <class Fn>
    bool RunUntil(const Fn& done, u32 frames = 200000) {
        for (u32 i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::yield();
        }
        return done();
    }
    // Frames until the store and its connection have nothing left to do.
    bool Settle() {
        CInventoryStore& store = inventory->GetStore();
        return RunUntil([&] {
            return store.GetState() == CInventoryStore::STATE_RUN && !store.GetDatabase().HasPendingRequests() &&
                   store.GetLookupPendingCount() == 0 && store.GetWritePendingCount() == 0 && !store.IsAnnouncing() &&
                   store.GetRequestsInUse() == 0;
        });
    }
    // The schedule loaded and the feature's databases published: the store
    // attaches the shop databases and the inventory becomes ready.
    // A test whose game data reads the published database gives its own.
    void AttachNow(CDatabase* published = nullptr) {
        schedule->SetDataState(CSchedule::kDataReady);
        schedule->SetCurrentChannel(1);
        feature->Publish(published ? published : reinterpret_cast<CDatabase*>(&featureDatabase));
        ASSERT_TRUE(inventory->GetStore().IsAttached());
    }
    // Writes into a downloaded database once the store's connection has let
    // go of it (a read under way would leave the write busy).
    void WriteShopDatabase(u32 which, const std::string& sql) {
        if (inventory->GetStore().IsAttached()) {
            EXPECT_TRUE(Settle());
        }
        databases.Sql(which, sql);
    }
    // Owned items as the marketplace's inventory page gives them, written
    // into the store's Inventory table.
    void Own(const std::vector<std::pair<u32, u32>>& items) {
        CEventData_InventoryPageReceived page;
        page.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
        for (const auto& item : items) {
            SInventoryPageRecord r;
            r.m_uShopItemID = item.first;
            r.m_uQuantity = item.second;
            page.AddItem(r);
        }
        Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
        ASSERT_TRUE(Settle());
    }
    std::vector<i64> Query(const std::string& sql) {
        Pointer<CRowsQuery> q(new CRowsQuery(sql));
        Pointer<SqlRequest> out;
        inventory->SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
        EXPECT_TRUE(out) << sql;
        EXPECT_TRUE(RunUntil([&] { return q->completed; })) << sql;
        return q->values;
    }
    // Runs one statement on the store's connection; true when it ran
    // without an error.
    bool Exec(const std::string& sql) {
        Pointer<CRowsQuery> q(new CRowsQuery(sql));
        Pointer<SqlRequest> out;
        inventory->SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
        EXPECT_TRUE(out) << sql;
        EXPECT_TRUE(RunUntil([&] { return q->completed; })) << sql;
        return q->completed && q->GetResult() == 0;
    }
    // Owned rows written with the store's own statement on its connection,
    // once the shop databases are attached. A page would hand items 1 and
    // 2 (play tokens, party pass) to the inventory, not to the table; this
    // writes any item as it stands.
    void OwnRows(const std::vector<std::pair<u32, u32>>& items) {
        for (const auto& item : items) {
            Pointer<CWriteRow> w(new CWriteRow(item.first, item.second));
            Pointer<SqlRequest> out;
            inventory->SubmitRequest(out, Pointer<SqlRequest>(w.Get()));
            ASSERT_TRUE(out) << item.first;
            ASSERT_TRUE(RunUntil([&] { return w->completed; })) << item.first;
            ASSERT_EQ(w->GetResult(), 0) << item.first;
        }
    }
    // The item's quantity in the store's Inventory table; -1 without a row.
    int Quantity(u32 item) {
        const std::vector<i64> q = Query("SELECT Quantity FROM Inventory WHERE ItemId = " + std::to_string(item));
        return q.empty() ? -1 : int(q[0]);
    }

    ServiceRegistry registry;
    CDatabaseDownloadManager* feature = nullptr;
    CSchedule* schedule = nullptr;
    CShopDatabases databases;
    int featureDatabase = 0;  // stands for the feature's own database: only compared
    CSteppedTicks ticks;
    std::unique_ptr<CInventory> inventory;
    std::vector<SAcquired> acquired;
    std::vector<SEnabled> enabled;
    u32 balanceUpdates = 0;
    bool started = false;
};

class CInventoryFixture : public ::testing::Test, public CInventoryWorld {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start()); }
    void TearDown() override { Stop(); }
};
