// Requests on the shop's inventory: what a cancelled one leaves behind.
#include "game/rules/inventory.h"

#include "storage/sql/sql_statement.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
