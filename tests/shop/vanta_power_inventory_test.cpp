// Each player's vanta power, read from the attached shop database joined
// with the inventory's own table, through the real inventory and store.
#include "shop/inventory/inventory.h"
#include "shop/inventory/vanta_power_inventory.h"

#include "shop/items/shop_items.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VantaPowerInventoryTest : public CInventoryFixture {
protected:
    // The base class's SetUp has to run before the table is replaced. Column order matters,
    // because the inserts below give their values without naming columns.
    void SetUp() override {
        CInventoryFixture::SetUp();
        // The whole VantaPower table as the shop database ships it.
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "DROP TABLE IF EXISTS VantaPower;"
                      "CREATE TABLE VantaPower(ShopItemId INTEGER, MaxQuantity INTEGER, DataAssetRevision INTEGER, "
                      "IsConsumable INTEGER, Name TEXT, Description TEXT, PromoText TEXT, EncryptionKey BLOB, "
                      "EncryptionCounter BLOB, IconImageRevision INTEGER, LargeIconImageRevision INTEGER, "
                      "UnlockAtLevel INTEGER);");
    }
    // The revision is the digit 3 followed by the id, and the unlock level is the id's last digit,
    // so power 31 has revision 331 and level 1. Names and descriptions are pasted into the SQL as
    // they are, so an apostrophe in one would break the statement.
    void AddPower(int id, const std::string& name, int consumable, const std::string& description = "d") {
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "INSERT INTO VantaPower VALUES(" + std::to_string(id) + ", 5, 3" + std::to_string(id) + ", " +
                          std::to_string(consumable) + ", '" + name + "', '" + description +
                          "', 'promo', NULL, NULL, 11, 12, " + std::to_string(id % 10) + ");");
    }
    // Frames until no vanta-power query is outstanding.
    bool Answered() {
        // The count also falls to zero for queries that found no row, so callers still have to
        // look at the record itself.
        return RunUntil([&] { return inventory->GetPendingVantaQueries() == 0; });
    }
    // Follows m_pItem without a check, so use it only for a player whose query has been answered
    // with a row.
    const CShopItemVantaPower& Record(u32 player) const { return *inventory->GetPlayerVantaPower(player).m_pItem; }
};

TEST_F(VantaPowerInventoryTest, TheDefaultIsTheFirstNonConsumablePowerByNameOwnedOrNot) {
    // Zap is inserted first and has the lower id, so picking Blast shows that the order is by
    // name. Aardvark would come first but is left out as consumable.
    AddPower(30, "Zap", 0);
    AddPower(31, "Blast", 0);
    AddPower(32, "Aardvark", 1);  // consumable: never the default
    AttachNow();
    inventory->LoadDefaultVantaPower(0);
    ASSERT_TRUE(Answered());
    const SPlayerVantaPower& r = inventory->GetPlayerVantaPower(0);
    EXPECT_EQ(r.m_iPlayerIndex, 0);
    EXPECT_TRUE(r.m_bLoaded);
    EXPECT_TRUE(r.m_bHasResult);
    EXPECT_EQ(Record(0).GetShopItemId(), 31);
    EXPECT_STREQ(Record(0).GetName().c_str(), "Blast");
    EXPECT_EQ(Record(0).GetQuantity(), 0) << "not owned";
    EXPECT_EQ(Record(0).GetShopItemType(), ESHOPITEM_VANTAPOWER);
    EXPECT_TRUE(enabled.empty()) << "the answer is only stored";

    // The next load enables the stored item without a new query.
    inventory->LoadDefaultVantaPower(0);
    // The item is enabled within the call itself: no query is outstanding and no frame has to
    // pass.
    EXPECT_EQ(inventory->GetPendingVantaQueries(), 0);
    ASSERT_EQ(enabled.size(), 1u);
    const SEnabledItem* e = inventory->FindEnabledItemOfType(ESHOPITEM_VANTAPOWER, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_iItemId, 31);
    EXPECT_EQ(e->m_uRequest, 331u) << "data asset revision";
}

TEST_F(VantaPowerInventoryTest, AnOwnedPowerReadsItsQuantity) {
    AddPower(40, "Alpha", 0);
    CEventData_InventoryPageReceived page;
    page.m_uPageKind = CEventData_InventoryPageReceived::PAGE_INVENTORY;
    SInventoryPageRecord r;
    r.m_uShopItemID = 40;
    r.m_uQuantity = 4;
    page.AddItem(r);
    // The page brings item 40 with quantity 4 into the inventory. It has to be settled before the
    // query runs, since a power that is not owned reads as quantity 0.
    Post("EVENT_INVENTORY_PAGE_RECEIVED", &page);
    AttachNow();
    ASSERT_TRUE(Settle());
    inventory->SelectVantaPower(1, 40);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(inventory->GetPlayerVantaPower(1).m_iPlayerIndex, 1);
    EXPECT_EQ(Record(1).GetQuantity(), 4);
}

TEST_F(VantaPowerInventoryTest, RowReaderColumns) {
    // At 200 characters the name is longer than the record keeps; only the first 134 are expected
    // back.
    const std::string longName(200, 'n');
    databases.Sql(IChannelDatabaseFeature::SHOP,
                  "INSERT INTO VantaPower VALUES(50, 9, 77, 2, '" + longName +
                      "', NULL, 'Promo!', X'000102030405060708090A0B0C0D0E0F', "
                      "X'101112131415161718191A1B1C1D1E1F', 21, 22, 13);");
    AttachNow();
    inventory->SelectVantaPower(2, 50);
    ASSERT_TRUE(Answered());
    const CShopItemVantaPower& p = Record(2);
    EXPECT_EQ(p.GetShopItemId(), 50);
    EXPECT_EQ(p.GetMaxQuantity(), 9);
    EXPECT_EQ(p.GetDataAssetRevision(), 77);
    EXPECT_FALSE(p.IsConsumable()) << "only 1 is true";
    EXPECT_EQ(std::string(p.GetName().c_str()), longName.substr(0, 134));
    EXPECT_STREQ(p.GetDescription().c_str(), "") << "NULL text";
    EXPECT_STREQ(p.GetPromoText().c_str(), "Promo!");
    EXPECT_EQ(p.GetIconImageRevision(), 21);
    EXPECT_EQ(p.GetLargeIconImageRevision(), 22);
    EXPECT_EQ(p.GetUnlockAtLevel(), 13);
    EXPECT_EQ(p.GetContent().GetKind(), ShopItemDefaults::kContentVantaPower);
    EXPECT_EQ(p.GetContent().GetIndex(), 50);
}

TEST_F(VantaPowerInventoryTest, SelectingIdZeroOrMinusOneDoesNothing) {
    AddPower(60, "P", 0);
    AttachNow();
    for (const i32 id : {0, -1}) {
        inventory->SelectVantaPower(1, id);
        // Both counts are read straight after the call, before a frame could finish a query and
        // hide that one had been started.
        EXPECT_EQ(inventory->GetPendingVantaQueries(), 0) << id;
        EXPECT_EQ(inventory->GetStore().GetRequestsInUse(), 0u) << id;
    }
    EXPECT_EQ(inventory->GetPlayerVantaPower(1).m_iPlayerIndex, -1);
}

TEST_F(VantaPowerInventoryTest, TwoPlayersInOneFrameGetTheirAnswersInOrder) {
    AddPower(70, "Seventy", 0);
    AddPower(71, "Seventy-one", 0);
    AttachNow();
    // Player 2 asks first, so the answers must be matched by the order of the queries and not by
    // player number. Matching by number would give player 1 power 71.
    inventory->SelectVantaPower(2, 71);
    inventory->SelectVantaPower(1, 70);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Record(2).GetShopItemId(), 71);
    EXPECT_EQ(Record(1).GetShopItemId(), 70);
    EXPECT_EQ(inventory->GetPlayerVantaPower(0).m_iPlayerIndex, -1);
}

// An id the table does not hold answers no row: its player must not take
// the next query's answer.
TEST_F(VantaPowerInventoryTest, AQueryWithoutARowGivesUpItsPlayer) {
    AddPower(80, "Eighty", 0);
    AttachNow();
    // If player 1 kept its place in the waiting order after this empty answer, power 80 would be
    // stored for player 1 and player 2 would get nothing.
    inventory->SelectVantaPower(1, 999);
    inventory->SelectVantaPower(2, 80);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(inventory->GetPlayerVantaPower(1).m_iPlayerIndex, -1);
    EXPECT_EQ(inventory->GetPlayerVantaPower(2).m_iPlayerIndex, 2);
    EXPECT_EQ(Record(2).GetShopItemId(), 80);
}

// Queries wait while the shop databases are not attached, then run.
TEST_F(VantaPowerInventoryTest, AQueryBeforeAttachWaitsForTheShopDatabases) {
    AddPower(90, "Ninety", 0);
    inventory->LoadDefaultVantaPower(1);
    // Twenty frames pass without the databases and the query still counts as pending, so it is
    // neither lost nor answered empty.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(inventory->GetPendingVantaQueries(), 1);
    AttachNow();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Record(1).GetShopItemId(), 90);
}

TEST_F(VantaPowerInventoryTest, DeactivationAndTheFrontEndEmptyTheRecords) {
    AddPower(95, "P", 0);
    AttachNow();
    for (i32 p = 0; p < 3; ++p) inventory->LoadDefaultVantaPower(p);
    ASSERT_TRUE(Answered());
    for (u32 p = 0; p < 3; ++p) ASSERT_EQ(inventory->GetPlayerVantaPower(p).m_iPlayerIndex, i32(p));
    // The first round only stored the answers. This second load enables player 1's power, which
    // gives the deactivation below an enabled item to remove.
    inventory->LoadDefaultVantaPower(1);
    ASSERT_NE(inventory->FindEnabledItemOfType(ESHOPITEM_VANTAPOWER, 1), nullptr);

    // Only player 1 leaves, so player 0's record must survive. Entering the front end afterwards
    // clears all three.
    CEventDataPlayer player(1, nullptr);
    Post("EVENT_PLAYER_DEACTIVATED", &player);
    EXPECT_EQ(inventory->GetPlayerVantaPower(1).m_iPlayerIndex, -1);
    EXPECT_FALSE(inventory->GetPlayerVantaPower(1).m_bLoaded);
    EXPECT_EQ(inventory->FindEnabledItemOfType(ESHOPITEM_VANTAPOWER, 1), nullptr);
    EXPECT_EQ(inventory->GetPlayerVantaPower(0).m_iPlayerIndex, 0);

    Post("EVENT_FE_ENTERED", nullptr);
    for (u32 p = 0; p < 3; ++p) EXPECT_EQ(inventory->GetPlayerVantaPower(p).m_iPlayerIndex, -1);
}
}  // namespace
