// Consumption requests of limited-use items on the shop's inventory.
#include "game/rules/vanta/marketplace_queue.h"

#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

class MarketPlaceQueueOverInventory : public CInventoryFixture {
protected:
    // Another inventory in the place of the one destroyed, over the same
    // downloaded databases.
    void Reopen() {
        inventory = std::make_unique<CInventory>();
        ASSERT_TRUE(inventory->Initialise());
        InventoryCache::SetInventory(inventory.get());
        ASSERT_NO_FATAL_FAILURE(AttachNow());
    }
};

// A consumption cancelled with its inventory is not waited for: the next
// one, on the inventory made after it, uses up its own item and not that
// one's.
TEST_F(MarketPlaceQueueOverInventory, AConsumptionCancelledWithItsInventoryLeavesTheNextItsOwnItem) {
    constexpr u32 kPower = CMarketplaceConsumeQueue::kVantaPowerItemType;
    CMarketplaceConsumeQueue& queue = CMarketplaceConsumeQueue::Get();
    queue.Clear();
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_NO_FATAL_FAILURE(Own({{5, 3}, {7, 3}}));
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(*this));
    ASSERT_TRUE(queue.QueueConsume(5, kPower));
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    // The inventory goes with the consumption still waiting behind the row.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hold.release = true;
    });
    InventoryCache::SetInventory(nullptr);
    inventory.reset();
    releaser.join();
    EXPECT_TRUE(hold.blocker->IsCancelled()) << "the store cancels what it still holds";
    EXPECT_EQ(queue.GetPendingCount(), 0u) << "a cancelled consumption is not waited for";

    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_NO_FATAL_FAILURE(Own({{5, 3}, {7, 3}}));
    ASSERT_TRUE(queue.QueueConsume(7, kPower));
    ASSERT_TRUE(RunUntil([&] { return queue.GetPendingCount() == 0; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Quantity(7), 2);
    EXPECT_EQ(Quantity(5), 3);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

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
