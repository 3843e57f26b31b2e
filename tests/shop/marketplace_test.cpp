// The marketplace feature over the registry's online processor: requests
// made offline, the start limit, cancelling, waiting and teardown.
#include "shop/commerce/marketplace.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/features/online_features.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

class MarketplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        OnlineFeatures::InstallCoreServices();
        registry = std::make_unique<ServiceRegistry>();
        registry->Initialise(nullptr, nullptr);
        processor = CorventProcessor::Find();
        ASSERT_NE(processor, nullptr);
        auto* feature = new CMarketplace();
        IRegistered* r = feature;
        ASSERT_TRUE(registry->RegisterFeature(CMarketplace::kKey, &r));
        IUpdatable* u = feature;
        ASSERT_TRUE(registry->AddUpdatable(&u, CMarketplace::kKey, 2, nullptr));
        marketplace = CMarketplace::Find();
        ASSERT_EQ(marketplace, feature);
    }
    void TearDown() override {
        if (registry) {
            registry->Shutdown();
            registry.reset();
        }
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        EventManager::Instance().Shutdown();
    }

    // One frame of the registry, which updates the feature.
    void Frame(f32 step = kFrame) { registry->Update(step); }

    std::unique_ptr<ServiceRegistry> registry;
    CorventProcessor* processor = nullptr;
    CMarketplace* marketplace = nullptr;
};

using Op = Pointer<CMarketplace::CMarketplaceOp>;

TEST_F(MarketplaceTest, AnOperationIsQueuedUntilTheNextUpdateAndItsStoreNameIsLowerCase) {
    CMarketplaceBalanceList balances;
    balances.PushBack({1, 50});
    Op op;
    marketplace->RequestBalance(op, balances);
    ASSERT_TRUE(op);
    EXPECT_EQ(balances.Count(), 0u);  // emptied at once
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_QUEUED);
    EXPECT_FALSE(op->IsComplete());
    EXPECT_EQ(op->GetTransactionId(), 0u);
    EXPECT_STREQ(op->GetStoreName(), "live_appl");
    // Held by the caller and by the list.
    EXPECT_EQ(op->GetRefCount(), 2);
    EXPECT_EQ(marketplace->GetListedCount(), 1u);
}

TEST_F(MarketplaceTest, ARequestMadeOfflineFailsToStartAtTheNextUpdate) {
    ASSERT_EQ(GetLobbyService(), nullptr);
    CMarketplaceInventoryItems items;
    bool noResults = false;
    Op op;
    marketplace->RequestInventory(op, items, &noResults, CTimeValue::FromMs(1000), 0, 0);
    Frame();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_START_FAILED);
    EXPECT_EQ(op->GetErrorCode(), 0u);
    EXPECT_TRUE(op->IsComplete());
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
    Frame();
    EXPECT_TRUE(op->IsComplete());
    EXPECT_EQ(items.Count(), 0u);
    EXPECT_FALSE(noResults);
}

TEST_F(MarketplaceTest, SevenRequestsStartSixAtOnceAndTheSeventhWhenASlotHasRunDown) {
    CMarketplaceBalanceList balances[7];
    Op ops[7];
    for (u32 i = 0; i < 7; ++i) marketplace->RequestBalance(ops[i], balances[i]);
    Frame();
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(ops[i]->GetState(), CAsyncOperation::STATE_START_FAILED) << i;
    EXPECT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_QUEUED);
    EXPECT_EQ(marketplace->GetListedCount(), 1u);
    // The first slot was set to 6 s; it is free once it has run down to 0.
    Frame(3.0f);
    Frame(2.9f);
    EXPECT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_QUEUED);
    Frame(0.1f);
    EXPECT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_START_FAILED);
    EXPECT_TRUE(ops[6]->IsComplete());
}

TEST_F(MarketplaceTest, ACancelledQueuedOperationNeverStartsAndCompletesCancelled) {
    // Six starts use every slot; the seventh cannot start, then is cancelled.
    CMarketplaceBalanceList balances[7];
    Op ops[7];
    for (u32 i = 0; i < 6; ++i) marketplace->RequestBalance(ops[i], balances[i]);
    Frame();
    marketplace->RequestBalance(ops[6], balances[6]);
    ops[6]->Cancel();
    Frame();
    EXPECT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_CANCELLED);
    EXPECT_TRUE(ops[6]->IsComplete());
    // Its slot was never taken: the next request waits for the six as well.
    Op later;
    CMarketplaceBalanceList more;
    marketplace->RequestBalance(later, more);
    Frame();
    EXPECT_EQ(later->GetState(), CAsyncOperation::STATE_QUEUED);
}

TEST_F(MarketplaceTest, WaitReturnsOnceTheGameLoopCompletesTheOperation) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        op->Wait();
        woke = true;
    });
    Frame();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_START_FAILED);
    Frame();
    EXPECT_TRUE(op->IsComplete());
}

TEST_F(MarketplaceTest, RequestsFromManyThreadsAreAllListedAndCompleted) {
    constexpr u32 kThreads = 4, kEach = 40;
    std::vector<Op> ops(kThreads * kEach);
    std::vector<CMarketplaceBalanceList> balances(ops.size());
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < kEach; ++i) marketplace->RequestBalance(ops[t * kEach + i], balances[t * kEach + i]);
        });
    // The game loop runs meanwhile; six starts every 6 seconds.
    for (u32 f = 0; f < 20; ++f) Frame(6.0f);
    for (std::thread& t : threads) t.join();
    while (marketplace->GetListedCount()) Frame(6.0f);
    for (const Op& op : ops) EXPECT_TRUE(op->IsComplete());
}

TEST_F(MarketplaceTest, ShutdownCancelsAndReleasesAWaitingHolder) {
    CMarketplaceBalanceList balances[7];
    Op ops[7];
    for (u32 i = 0; i < 7; ++i) marketplace->RequestBalance(ops[i], balances[i]);
    Frame();
    ASSERT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_QUEUED);
    std::thread waiter([&] { ops[6]->Wait(); });
    marketplace->Shutdown();
    waiter.join();
    EXPECT_EQ(ops[6]->GetState(), CAsyncOperation::STATE_CANCELLED);
    EXPECT_TRUE(ops[6]->IsComplete());
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
}

TEST_F(MarketplaceTest, TheLastHolderDestroysTheOperationOnceTheListHasLetGo) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Frame();
    // The ended entry keeps its reference until the entry is used again.
    EXPECT_EQ(op->GetRefCount(), 2);
    Op next;
    marketplace->RequestBalance(next, balances);
    EXPECT_EQ(op->GetRefCount(), 1);
}

}  // namespace
