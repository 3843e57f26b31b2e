#pragma once
// The shop's downloaded databases (made with SQLite itself) and the real
// inventory over them, for tests that keep the world as a member. The
// inventory is published only once Open has attached the databases.
#include "game/rules/inventory.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/run_sql.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Submits through the inventory's table; true when the request was taken.
inline bool SubmitTo(IInventory& inventory, const Pointer<SqlRequest>& request) {
    Pointer<SqlRequest> handle;
    inventory.SubmitRequest(handle, request);
    return bool(handle);
}

class CShopWorld : public CInventoryWorld {
public:
    CShopWorld() {
        Start();
        InventoryCache::SetInventory(nullptr);
    }
    ~CShopWorld() override { Stop(); }
    std::string shop() const { return databases.Path(IChannelDatabaseFeature::SHOP); }
    std::string definitions() const { return databases.Path(IChannelDatabaseFeature::DEFINITIONS); }
    // Attaches the downloaded databases and makes the inventory the
    // current one; true once its requests run. Game data that reads the
    // published database is given one.
    bool Open(CDatabase* published = nullptr) {
        if (!inventory) return false;
        if (!inventory->GetStore().IsAttached()) {
            schedule->SetDataState(CSchedule::kDataReady);
            schedule->SetCurrentChannel(1);
            feature->Publish(published ? published : reinterpret_cast<CDatabase*>(&featureDatabase));
        }
        if (!inventory->GetStore().IsAttached()) return false;
        InventoryCache::SetInventory(inventory.get());
        const std::vector<std::pair<u32, u32>> rows = std::move(atOpen);
        atOpen.clear();
        OwnRows(rows);
        return !::testing::Test::HasFatalFailure();
    }
    // Owned rows for the next Open to write into the store's table: a
    // layout made before the inventory runs, items 1 and 2 included.
    void OwnAtOpen(u32 item, u32 quantity) { atOpen.emplace_back(item, quantity); }
    // Writes into the shop file once the store has let go of it.
    void WriteShop(const std::string& sql) { WriteShopDatabase(IChannelDatabaseFeature::SHOP, sql); }
    // Empties the store's table of owned items (nothing to do before the
    // first Open).
    bool ClearOwned() { return !inventory->GetStore().IsAttached() || Exec("DELETE FROM Inventory;"); }
    // Frames until the store has nothing left to do.
    bool Drain() { return Settle(); }

    std::vector<std::pair<u32, u32>> atOpen;
};

// Keeps the inventory's database worker inside a row until released, so a
// test can fill the request table or keep a request waiting behind it.
struct SWorkerHold {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    Pointer<SqlRequest> blocker;
    u32 Row(SqlStatement*) {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
    // Submits the holding request and runs the world's frames until the
    // worker is in its row.
    bool Hold(CInventoryWorld& world) {
        blocker = new SqlRequest();
        if (!blocker->SetText("SELECT 1;")) return false;
        blocker->SetCallbacks({}, SqlRequest::Row(this, &SWorkerHold::Row), {});
        if (!SubmitTo(*world.inventory, blocker)) return false;
        return world.RunUntil([&] { return inside.load(); });
    }
};
