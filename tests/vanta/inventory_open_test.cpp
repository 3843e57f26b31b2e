// Opening the inventory over real SQLite files: it is open only when the
// shop database opened and the definitions are attached.
#include "game/rules/inventory.h"

#include "storage/sql/sql_statement.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The rows a statement gives on the inventory, -1 when it did not run.
int CountRows(CSqlFileInventory& inventory, const char* sql) {
    struct SCounter {
        int rows = 0;
        u32 On(SqlStatement*) {
            ++rows;
            return 1;
        }
    } counter;
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(sql)) return -1;
    request->SetCallbacks({}, SqlRequest::Row(&counter, &SCounter::On), {});
    if (!SubmitTo(inventory, request) || !inventory.Drain() || !request->IsDone() || request->GetResult() != 0) return -1;
    return counter.rows;
}

TEST(InventoryOpen, ItIsOpenOnlyWithTheShopOpenedAndTheDefinitionsAttached) {
    CShopWorld world;
    {
        std::ofstream junk(world.dir.File("junk.db"), std::ios::binary);
        junk << std::string(4096, 'x');
    }
    const std::string missingFolder = world.dir.File("gone/nothing.db");
    struct SCase {
        const char* what;
        std::string shop;
        std::string definitions;
        bool opens;
    } cases[] = {
        {"both good", world.shop(), world.definitions(), true},
        {"no definitions asked for", world.shop(), "", true},
        {"the shop in a folder that is not there", missingFolder, world.definitions(), false},
        {"the shop not a database", world.dir.File("junk.db"), world.definitions(), false},
        {"definitions in a folder that is not there", world.shop(), missingFolder, false},
        {"definitions not a database", world.shop(), world.dir.File("junk.db"), false},
    };
    for (const SCase& c : cases) {
        CSqlFileInventory inventory;
        EXPECT_EQ(inventory.Open(c.shop.c_str(), c.definitions.c_str()), c.opens) << c.what;
        EXPECT_EQ(inventory.IsOpen(), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(CountRows(inventory, "SELECT * FROM Inventory;"), 0) << c.what;
        } else {
            EXPECT_FALSE(SubmitTo(inventory, Pointer<SqlRequest>(new SqlRequest()))) << c.what << ": nothing runs";
        }
    }
    // The definitions read through the good inventory.
    CSqlFileInventory good;
    ASSERT_TRUE(good.Open(world.shop().c_str(), world.definitions().c_str()));
    EXPECT_EQ(CountRows(good, "SELECT * FROM Definitions.Track;"), 0);
}

// Asked again, an open inventory stays over the files it has: only the same
// two are reported as opened.
TEST(InventoryOpen, AnOpenInventoryAskedAgainStaysOverItsFiles) {
    CShopWorld world;
    RunSql(world.dir.File("other.db"), "CREATE TABLE Other(Id INTEGER);");
    CSqlFileInventory inventory;
    ASSERT_TRUE(inventory.Open(world.shop().c_str(), world.definitions().c_str()));
    EXPECT_TRUE(inventory.Open(world.shop().c_str(), world.definitions().c_str()));
    EXPECT_FALSE(inventory.Open(world.shop().c_str(), world.dir.File("other.db").c_str()));
    EXPECT_FALSE(inventory.Open(world.dir.File("other.db").c_str(), world.definitions().c_str()));
    ASSERT_TRUE(inventory.IsOpen());
    EXPECT_EQ(CountRows(inventory, "SELECT * FROM Definitions.Track;"), 0);
    EXPECT_EQ(CountRows(inventory, "SELECT * FROM Other;"), -1);
}

class InventoryRequests : public CInventoryFixture {};

// A request cancelled before the worker reaches it never binds its values:
// it must not step either, or an insert writes a row of nulls.
TEST_F(InventoryRequests, ACancelledInsertWritesNoRow) {
    AttachNow();
    struct SValues {
        int binds = 0;
        void Bind(SqlStatement* s) {
            ++binds;
            s->BindInt(1, 5);
            s->BindInt(2, 3);
        }
    } values;
    const auto insert = [&] {
        Pointer<SqlRequest> r(new SqlRequest());
        EXPECT_TRUE(r->SetText("INSERT INTO Inventory(ItemId, Quantity, Type, ExpireTime) VALUES(?1, ?2, -1, 0);"));
        r->SetCallbacks(SqlRequest::Bind(&values, &SValues::Bind), {}, {});
        return r;
    };
    Pointer<SqlRequest> cancelled = insert();
    Pointer<SqlRequest> out;
    inventory->SubmitRequest(out, cancelled);
    ASSERT_TRUE(out);
    inventory->CancelRequest(cancelled);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(values.binds, 0);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Inventory;"), std::vector<i64>{0}) << "the cancelled insert wrote a row";

    // The same insert not cancelled writes its row.
    Pointer<SqlRequest> kept = insert();
    inventory->SubmitRequest(out, kept);
    ASSERT_TRUE(out);
    ASSERT_TRUE(RunUntil([&] { return kept->IsDone(); }));
    EXPECT_EQ(values.binds, 1);
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 5;"), std::vector<i64>{3});
}

}  // namespace
