#pragma once
// A shop database and a catalogue of definitions, made with SQLite itself,
// and the inventory over them.
#include "game/rules/inventory.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Submits through the inventory's table; true when the request was taken.
inline bool SubmitTo(IInventory& inventory, const Pointer<SqlRequest>& request) {
    Pointer<SqlRequest> handle;
    inventory.SubmitRequest(handle, request);
    return bool(handle);
}

class CShopWorld {
public:
    CShopWorld() {
        RunSql(shop(),
               "CREATE TABLE GuitarModifier(ShopItemId INTEGER, ShopProductId TEXT, ShopCoinsSkuId TEXT, CoinsPrice "
               "INTEGER, Kind INTEGER, Name TEXT, Description TEXT, RequiredItemId INTEGER);"
               "CREATE TABLE Inventory(ItemId INTEGER, Quantity INTEGER);"
               "CREATE TABLE ShopTrack(ShopItemId INTEGER, ShopProductId TEXT, ShopVantaCashSkuId TEXT, TrackId "
               "INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, IsEarlyAccess INTEGER, IsPurchasable INTEGER, "
               "PromoText TEXT);");
        RunSql(definitions(),
               "CREATE TABLE Track(Id INTEGER, Artist TEXT, Title TEXT, Intensity INTEGER, Length REAL, EncryptionKey "
               "BLOB, EncryptionCounter BLOB, PreviewStartTime REAL, AudioRevision INTEGER, VideoRevision INTEGER, "
               "MarkupRevision INTEGER, CoverImageRevision INTEGER, LeaderboardId INTEGER, ReleaseYear INTEGER, "
               "MasterGenreId INTEGER, ReleasedToCatalogue INTEGER);"
               "CREATE TABLE TrackToGenreMapping(TrackId INTEGER, GenreId INTEGER);");
    }
    ~CShopWorld() { InventoryCache::SetInventory(nullptr); }
    std::string shop() const { return dir.File("shop.db"); }
    std::string definitions() const { return dir.File("defs.db"); }
    // Opens the inventory and makes it the current one.
    bool Open() {
        if (!inventory.Open(shop().c_str(), definitions().c_str())) return false;
        InventoryCache::SetInventory(&inventory);
        return true;
    }

    // The item's quantity in the shop database, read by SQLite itself; -1
    // when the item has no row.
    int Quantity(int item) const {
        int q = -1;
        sqlite3* db = nullptr;
        sqlite3_open(shop().c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, ("SELECT Quantity FROM Inventory WHERE ItemId=" + std::to_string(item)).c_str(), -1, &s,
                           nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) q = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return q;
    }

    TempDir dir;
    CSqlFileInventory inventory;
};

// Keeps an inventory's database worker inside a row until released, so a
// test can fill the worker's queue or keep a request waiting behind it.
struct SWorkerHold {
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    Pointer<SqlRequest> blocker;
    u32 Row(SqlStatement*) {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
    // Submits the holding request and waits until the worker is in its row.
    bool Hold(CSqlFileInventory& inventory) {
        blocker = new SqlRequest();
        if (!blocker->SetText("SELECT 1;")) return false;
        blocker->SetCallbacks({}, SqlRequest::Row(this, &SWorkerHold::Row), {});
        if (!SubmitTo(inventory, blocker)) return false;
        while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
};
