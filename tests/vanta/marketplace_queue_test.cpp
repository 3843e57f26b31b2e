// Consumption requests of limited-use items on a real shop database.
#include "game/rules/vanta/marketplace_queue.h"

#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A consumption cancelled with its inventory never ran: the next one, on
// the inventory opened after it, uses up its own item and not that one's.
TEST(MarketPlaceQueue, AConsumptionCancelledWithItsInventoryLeavesTheNextItsOwnItem) {
    constexpr u32 kPower = CMarketplaceConsumeQueue::kVantaPowerItemType;
    CMarketplaceConsumeQueue& queue = CMarketplaceConsumeQueue::Get();
    queue.Clear();
    CShopWorld shop;
    RunSql(shop.shop(), "INSERT INTO Inventory VALUES(5, 3);INSERT INTO Inventory VALUES(7, 3);");

    auto first = std::make_unique<CSqlFileInventory>();
    ASSERT_TRUE(first->Open(shop.shop().c_str(), shop.definitions().c_str()));
    InventoryCache::SetInventory(first.get());
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(*first));
    ASSERT_TRUE(queue.QueueConsume(5, kPower));
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    // The inventory closes with the consumption still waiting behind the row.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hold.release = true;
    });
    first.reset();
    releaser.join();
    EXPECT_EQ(shop.Quantity(5), 3) << "the cancelled consumption never ran";
    EXPECT_EQ(queue.GetPendingCount(), 0u) << "a cancelled consumption is not waited for";

    CSqlFileInventory second;
    ASSERT_TRUE(second.Open(shop.shop().c_str(), shop.definitions().c_str()));
    InventoryCache::SetInventory(&second);
    ASSERT_TRUE(queue.QueueConsume(7, kPower));
    ASSERT_TRUE(second.Drain());
    EXPECT_EQ(shop.Quantity(7), 2);
    EXPECT_EQ(shop.Quantity(5), 3);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    InventoryCache::SetInventory(nullptr);
}

class MarketPlaceQueueOverInventory : public CInventoryFixture {};

TEST_F(MarketPlaceQueueOverInventory, OnlyAPowerItemWithAnIdAndAnOpenInventoryIsConsumed) {
    constexpr u32 kPower = CMarketplaceConsumeQueue::kVantaPowerItemType;
    CMarketplaceConsumeQueue& queue = CMarketplaceConsumeQueue::Get();
    queue.Clear();
    AttachNow();
    Own({{5, 1}});
    InventoryCache::SetInventory(nullptr);
    EXPECT_FALSE(queue.QueueConsume(5, kPower)) << "no inventory";
    InventoryCache::SetInventory(inventory.get());
    EXPECT_FALSE(queue.QueueConsume(5, kPower + 1)) << "another item type";
    EXPECT_FALSE(queue.QueueConsume(-1, kPower)) << "no item";
    ASSERT_TRUE(queue.QueueConsume(5, kPower));
    ASSERT_TRUE(queue.QueueConsume(5, kPower));
    ASSERT_TRUE(RunUntil([&] { return queue.GetPendingCount() == 0; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Query("SELECT Quantity FROM Inventory WHERE ItemId = 5;"), std::vector<i64>{0})
        << "a unit at a time, never below 0";
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

}  // namespace
