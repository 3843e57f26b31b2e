// The marketplace feature over the registry's online processor: requests
// made offline, the start limit, cancelling, waiting and teardown; and every
// operation end to end through a real lobby connection to the test lobby
// server on the loopback, which reads the requests and answers them.
#include "shop/commerce/marketplace.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/service/service_registry.h"
#include "online/features/online_features.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "tests/support/lobby_session.h"
#include "tests/support/marketplace_feature.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

class MarketplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        CMarketplace* feature = nullptr;
        ASSERT_NO_FATAL_FAILURE(marketplacetest::StartRegistry(registry, processor, feature));
        marketplace = CMarketplace::Find();
        ASSERT_EQ(marketplace, feature);
    }
    void TearDown() override {
        marketplacetest::StopRegistry(registry);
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

TEST_F(MarketplaceTest, TheListGrowsPastSixteenAndStartsInRequestOrder) {
    constexpr u32 kCount = 40;
    CMarketplaceBalanceList balances[kCount];
    Op ops[kCount];
    for (u32 i = 0; i < kCount; ++i) marketplace->RequestBalance(ops[i], balances[i]);
    EXPECT_EQ(marketplace->GetListedCount(), kCount);
    for (u32 round = 0; round * 6 < kCount; ++round) {
        Frame(6.0f);
        for (u32 i = 0; i < kCount; ++i)
            EXPECT_EQ(ops[i]->IsComplete(), i < (round + 1) * 6) << "round " << round << " op " << i;
    }
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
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

// ---------------------------------------------------------------------------
// Online: the lobby service of a real connection, handed to the processor.

using taskwire::Wire;

constexpr u8 kReplyMessage = 1;   // a task reply
constexpr u8 kPushedMessage = 2;  // a pushed message (type 20: an asynchronous result)
constexpr u32 kNoExpiry = 0xFFFFFFFFu;

using taskwire::RecordsReply;

// One inventory record as the service writes it.
Wire Inventory(u32 item, u32 quantity, u32 expiry, const std::vector<uint8_t>& metadata = {}) {
    Wire w;
    w.u64(77).str("acct").u32(item).u32(quantity).u32(0).blob(metadata).u32(expiry).i64(0);
    w.raw({6}).le(0, 2);
    return w.u32(0);
}

// The request as the client wrote it: service, task id, arguments, end byte.
Wire Request(u8 task) { return Wire().raw({80}).u8(task); }
Wire WithStore(u8 task) { return Request(task).str("live_appl"); }
Wire End(Wire w) { return w.raw({0}); }

// Lines printed on the online user's log channel.
std::vector<std::string>* g_lines = nullptr;
void KeepLine(const char* tag, const char* text) {
    if (g_lines) g_lines->push_back(std::string(tag) + ": " + text);
}

class MarketplaceOnlineTest : public MarketplaceTest {
protected:
    void SetUp() override {
        MarketplaceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(service, server));
        marketplacetest::AttachLobby(service);
        ASSERT_EQ(GetLobbyService(), &service);
        g_lines = &lines;
        Log::SetChannelSink(2, sink.Sink());
    }
    void TearDown() override {
        Log::ClearChannelSink(2);
        g_lines = nullptr;
        marketplacetest::DetachLobby(service);
        MarketplaceTest::TearDown();
        lobbytest::ResetWallClock();
    }

    // One frame of the game loop: the online pump, then the registry.
    void Step(f32 step = kFrame) {
        service.pump();
        Frame(step);
        service.pump();
    }
    // The next request the client sent, as its bytes.
    std::vector<uint8_t> NextRequest() {
        lobbytest::DataFrame frame;
        EXPECT_TRUE(server.readDataFrame(frame));
        EXPECT_TRUE(frame.macOk);
        return frame.payload;
    }
    bool Answer(const Wire& reply, u8 kind = kReplyMessage) { return server.sendData(kind, reply.bytes); }

    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    std::vector<std::string> lines;
    Log::CFunctionSink sink{&KeepLine};
};

TEST_F(MarketplaceOnlineTest, ABalanceRequestAsksForTwoAndKeepsTwoOfThreeCurrencies) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Step();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_RUNNING);
    EXPECT_EQ(NextRequest(), End(Request(130).u32(2)).bytes);

    Wire currencies;
    currencies.u8(1).u32(1500).u8(2).u32(40).u8(3).u32(9);
    ASSERT_TRUE(Answer(RecordsReply(901, 3, currencies)));
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_EQ(op->GetErrorCode(), 0u);
    ASSERT_EQ(balances.Count(), 2u);
    EXPECT_EQ(balances[0].m_uCurrencyId, 1u);
    EXPECT_EQ(balances[0].m_iAmount, 1500);
    EXPECT_EQ(balances[1].m_uCurrencyId, 2u);
    EXPECT_EQ(balances[1].m_iAmount, 40);
    EXPECT_TRUE(lines.empty());
}

TEST_F(MarketplaceOnlineTest, TheInventoryKeepsWhatHasNotExpiredWithItsMetadataAndExpiryInMilliseconds) {
    const CTimeValue now = CTimeValue::FromMs(2000500);  // 2000 whole seconds
    CMarketplaceInventoryItems items;
    bool noResults = true;
    Op op;
    marketplace->RequestInventory(op, items, &noResults, now, 0, 0);
    Step();
    EXPECT_EQ(NextRequest(), End(WithStore(138).raw({6}).le(80, 2)).bytes);

    Wire records;
    records.append(Inventory(11, 3, kNoExpiry, {0xDE, 0xAD}));
    records.append(Inventory(12, 1, 1999));  // expired a second before now
    records.append(Inventory(13, 2, 2000));  // expires at now: still held
    ASSERT_TRUE(Answer(RecordsReply(902, 3, records)));
    Step();
    ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_FALSE(noResults);
    ASSERT_EQ(items.Count(), 2u);
    EXPECT_EQ(items[0].m_uShopItemID, 11u);
    EXPECT_EQ(items[0].m_uQuantity, 3u);
    EXPECT_EQ(items[0].m_uMetadataLength, 2u);
    EXPECT_EQ(items[0].m_auMetadata[0], 0xDE);
    EXPECT_EQ(items[0].m_auMetadata[1], 0xAD);
    EXPECT_EQ(items[0].m_tExpireTime.GetMs(), i64(kNoExpiry) * 1000);
    EXPECT_EQ(items[1].m_uShopItemID, 13u);
    EXPECT_EQ(items[1].m_tExpireTime.GetMs(), 2000000);
}

TEST_F(MarketplaceOnlineTest, InventoryResultCountsAndTimesDecideTheFlagAndTheRecords) {
    struct Case {
        const char* what;
        u32 results;
        u32 expiredEvery;  // every n-th result has expired (0: none)
        i64 nowMs;
        bool noResults;
        u32 written;
    };
    const Case cases[] = {
        {"no results", 0, 0, 1000, true, 0},
        {"more than 80", 90, 0, 1000, false, 80},
        {"more than 80, some expired", 90, 10, 1000, false, 72},
        {"now past 32 bits of seconds", 5, 0, i64(0x100000000ll) * 1000, false, 0},
        {"now before 1970", 5, 0, -1000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMarketplaceInventoryItems items;
        items.PushBack(SMarketplaceInventoryItem());
        bool noResults = !c.noResults;
        Op op;
        marketplace->RequestInventory(op, items, &noResults, CTimeValue::FromMs(c.nowMs), 0, 0);
        EXPECT_EQ(items.Count(), 0u);  // emptied at once
        Step(6.0f);                     // a free start slot every time
        NextRequest();
        Wire records;
        for (u32 i = 0; i < c.results; ++i)
            records.append(Inventory(100 + i, 1, c.expiredEvery && i % c.expiredEvery == 0 ? 0 : kNoExpiry));
        ASSERT_TRUE(Answer(RecordsReply(903, c.results, records)));
        Step();
        ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
        EXPECT_EQ(noResults, c.noResults);
        ASSERT_EQ(items.Count(), c.written);
        if (c.written) {
            EXPECT_EQ(items[c.written - 1].m_uShopItemID, 179u);
        }
    }
}

TEST_F(MarketplaceOnlineTest, APageIsAskedForByIndexAndSizeAndNeverForMoreThanTheRecordsHold) {
    struct Case {
        u32 page, size;
        std::vector<uint8_t> request;
    };
    const Case cases[] = {
        {3, 25, End(WithStore(165).u32(3).u32(25)).bytes},
        {2, 200, End(WithStore(165).u32(2).u32(80)).bytes},
        {0, 25, End(WithStore(138).raw({6}).le(80, 2)).bytes},  // no page index: the whole inventory
        {4, 0, End(WithStore(138).raw({6}).le(80, 2)).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 1000 + c.size);
        CMarketplaceInventoryItems items;
        Op op;
        marketplace->RequestInventory(op, items, nullptr, CTimeValue::FromMs(0), c.page, c.size);
        Step(6.0f);
        EXPECT_EQ(NextRequest(), c.request);
        // A service that sends more than was asked for fills only the records
        // the task was given, and only those are copied.
        Wire records;
        for (u32 i = 0; i < 100; ++i) records.append(Inventory(i, 1, kNoExpiry));
        ASSERT_TRUE(Answer(RecordsReply(904, 100, records)));
        Step();
        ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
        EXPECT_EQ(items.Count(), c.size && c.page && c.size < 80 ? c.size : 80u);
    }
}

TEST_F(MarketplaceOnlineTest, GivenItemsAreCopiedAtTheRequestAndAskedForWithTheLimit) {
    u32 ids[90];
    for (u32 i = 0; i < 90; ++i) ids[i] = 500 + i;
    CMarketplaceInventoryItems items;
    Op op;
    marketplace->RequestInventoryPage(op, ids, 2, items, CTimeValue::FromMs(0), 10);
    ids[0] = 1;  // the operation holds its own copy
    Step();
    EXPECT_EQ(NextRequest(), End(WithStore(57).u32(2).u32(500).u32(501).raw({6}).le(10, 2)).bytes);
    ASSERT_TRUE(Answer(RecordsReply(905, 1, Inventory(501, 4, kNoExpiry))));
    Step();
    ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    ASSERT_EQ(items.Count(), 1u);
    EXPECT_EQ(items[0].m_uShopItemID, 501u);
    EXPECT_EQ(items[0].m_uQuantity, 4u);

    // More than 80 ids are cut to 80, and so is a larger limit.
    Op many;
    marketplace->RequestInventoryPage(many, ids, 90, items, CTimeValue::FromMs(0), 300);
    Step();
    Wire expected = WithStore(57).u32(80);
    for (u32 i = 0; i < 80; ++i) expected.u32(ids[i]);
    EXPECT_EQ(NextRequest(), End(expected.raw({6}).le(80, 2)).bytes);
}

TEST_F(MarketplaceOnlineTest, APurchaseSendsItsSkusAndGivesEveryItemTheTransactionText) {
    CMarketplacePurchaseItems items;
    items.PushBack({7001, 1, {}});
    items.PushBack({7002, 5, {}});
    Op op;
    marketplace->PurchaseSkus(op, items);
    Step();
    Wire expected = WithStore(106).str("").u32(2).u32(7001).u32(7002).u32(2).u32(1).u32(5).u32(1);
    expected.u32(0).u32(0).u32(0).u8(0).raw({1, 0});
    EXPECT_EQ(NextRequest(), End(expected).bytes);
    ASSERT_TRUE(Answer(RecordsReply(906, 1, Wire().str("TX-0123456789ABCDEFGHIJK").u32(0))));
    Step();
    ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    for (const SMarketplaceRequestItem& item : items) EXPECT_STREQ(item.m_szTransaction.c_str(), "TX-0123456789ABCDEFGHIJK");
}

TEST_F(MarketplaceOnlineTest, AConsumptionSendsOneItemAndKeepsTheAuditText) {
    SMarketplaceRequestItem item{321, 2, {}};
    Op op;
    marketplace->ConsumeItems(op, item);
    Step();
    EXPECT_EQ(NextRequest(), End(WithStore(96).str("").u32(1).u32(321).u32(1).u32(2)).bytes);
    ASSERT_TRUE(Answer(RecordsReply(907, 1, Wire().str("AUDIT-42"))));
    Step();
    ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_STREQ(item.m_szTransaction.c_str(), "AUDIT-42");
}

TEST_F(MarketplaceOnlineTest, AFailedTaskEndsFailedWithTheServiceCodeAndALogLine) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Step();
    NextRequest();
    ASSERT_TRUE(Answer(Wire().u64(0xABCDEF01234ull).u32(2103)));
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_FAILED);
    EXPECT_EQ(op->GetErrorCode(), 2103u);
    EXPECT_EQ(lines, std::vector<std::string>{"MarketplaceError: Operation failed, err=2103, transaction=11806310404660.\n"});
    EXPECT_EQ(balances.Count(), 0u);
}

TEST_F(MarketplaceOnlineTest, ALostConnectionFailsTheRunningOperation) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Step();
    NextRequest();
    service.disconnect();
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_FAILED);
    EXPECT_EQ(op->GetErrorCode(), u32(LK_START_TASK_FAILED));
    // No connection: the next request starts nothing.
    Op later;
    marketplace->RequestBalance(later, balances);
    Step();
    EXPECT_EQ(later->GetState(), CAsyncOperation::STATE_START_FAILED);
}

TEST_F(MarketplaceOnlineTest, ACancelledRunningOperationDropsItsTaskAndLeavesTheRecordsAlone) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Step();
    NextRequest();
    op->Cancel();
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_CANCELLED);
    ASSERT_TRUE(Answer(RecordsReply(908, 1, Wire().u8(1).u32(5))));
    Step();
    EXPECT_EQ(balances.Count(), 0u);
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_CANCELLED);
}

TEST_F(MarketplaceOnlineTest, TheTransactionIdIsTheTasksWhileItWaitsForAnAsynchronousResult) {
    CMarketplaceBalanceList balances;
    Op op;
    marketplace->RequestBalance(op, balances);
    Step();
    NextRequest();
    const u64 transaction = 0x1122334455667788ull;
    ASSERT_TRUE(Answer(Wire().u64(transaction).u32(u32(LK_ASYNCHRONOUS_ERROR))));
    Step();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_RUNNING);
    EXPECT_EQ(op->GetTransactionId(), transaction);
    ASSERT_TRUE(Answer(Wire().u32(20).u64(transaction).u32(0).u32(1).u32(1).u8(2).u32(77), kPushedMessage));
    Step();
    ASSERT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    ASSERT_EQ(balances.Count(), 1u);
    EXPECT_EQ(balances[0].m_iAmount, 77);
    EXPECT_EQ(op->GetTransactionId(), 0u);  // the task is dropped once done
}

// The listener of the synchronisation results: what it saw at each post.
struct SResultsListener {
    void OnResults(u32, u32 kind, u32, uptr value) {
        ++posts;
        if (onPost) onPost();
        if (kind != kEventArgBlock || !value) return;
        const auto* results = reinterpret_cast<const lkExchangeTransactionMultipleResults*>(value);
        for (u32 i = 0; i < results->getProductCount(); ++i)
            products.push_back(std::to_string(results->getProduct(i)->m_status) + " " +
                               results->getProduct(i)->m_transactionText + " " +
                               std::to_string(results->getProduct(i)->m_productId));
    }
    u32 posts = 0;
    std::vector<std::string> products;
    std::function<void()> onPost;
};

class MarketplaceReceiptTest : public MarketplaceOnlineTest {
protected:
    void SetUp() override {
        MarketplaceOnlineTest::SetUp();
        EventManager::Instance().Subscribe(CMarketplace::kSynchroniseResultsEvent,
                                           EventDelegate(&listener, &SResultsListener::OnResults));
        source.m_szProductId = "com.example.coins.500";
        source.m_receipt = {receipt, sizeof(receipt)};
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(CMarketplace::kSynchroniseResultsEvent,
                                             EventDelegate(&listener, &SResultsListener::OnResults));
        MarketplaceOnlineTest::TearDown();
    }
    // Stage 1: the reference text asked for and given.
    void FirstStage(Op& op, const char* reference = "REF-STAGE-ONE") {
        marketplace->SynchroniseReceipt(op, source);
        Step();
        EXPECT_EQ(NextRequest(), End(WithStore(42)).bytes);
        ASSERT_TRUE(Answer(RecordsReply(910, 1, Wire().str(reference))));
        service.pump();
    }
    std::vector<uint8_t> SecondStageRequest(const char* reference = "REF-STAGE-ONE") {
        return End(WithStore(234).str(reference).blob({receipt, receipt + sizeof(receipt)})).bytes;
    }

    u8 receipt[5] = {0x30, 0x82, 0x01, 0x00, 0xFF};
    SMarketplaceReceiptSource source;
    SResultsListener listener;
};

TEST_F(MarketplaceReceiptTest, BothStagesRunAndTheResultsArePostedOnceAtTheEnd) {
    Op op;
    ASSERT_NO_FATAL_FAILURE(FirstStage(op));
    Step();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_RUNNING);
    EXPECT_EQ(listener.posts, 0u);
    EXPECT_EQ(NextRequest(), SecondStageRequest());

    Wire products;
    products.u32(2);
    products.u32(0).str("1000000123").u32(41).str("a").str("b");
    products.u32(7).str("1000000124").u32(42).str("").str("");
    ASSERT_TRUE(Answer(RecordsReply(911, 1, products)));
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_EQ(listener.posts, 1u);
    EXPECT_EQ(listener.products, (std::vector<std::string>{"0 1000000123 41", "7 1000000124 42"}));
    Step();
    EXPECT_EQ(listener.posts, 1u);
}

TEST_F(MarketplaceReceiptTest, AFailedFirstStagePostsNothing) {
    Op op;
    marketplace->SynchroniseReceipt(op, source);
    Step();
    NextRequest();
    ASSERT_TRUE(Answer(Wire().u64(912).u32(2200)));
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_FAILED);
    EXPECT_EQ(op->GetErrorCode(), 2200u);
    EXPECT_EQ(listener.posts, 0u);
}

TEST_F(MarketplaceReceiptTest, AFailedSecondStagePostsNothing) {
    Op op;
    ASSERT_NO_FATAL_FAILURE(FirstStage(op));
    Step();
    NextRequest();
    ASSERT_TRUE(Answer(Wire().u64(913).u32(2201)));
    Step();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_FAILED);
    EXPECT_EQ(op->GetErrorCode(), 2201u);
    EXPECT_EQ(listener.posts, 0u);
}

TEST_F(MarketplaceReceiptTest, ALobbyLostBetweenTheStagesKeepsItRunningUntilTheLobbyIsBack) {
    Op op;
    ASSERT_NO_FATAL_FAILURE(FirstStage(op));
    CorventGlobals::SetLobby(nullptr);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_RUNNING);
    EXPECT_FALSE(op->IsComplete());
    EXPECT_EQ(server.available(), 0u);  // nothing was sent meanwhile
    marketplacetest::AttachLobby(service);
    Step();
    EXPECT_EQ(NextRequest(), SecondStageRequest());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_RUNNING);
}

TEST_F(MarketplaceReceiptTest, AMainThreadWaitingOnTheSynchronisationWakesWhenTheGameLoopFinishesIt) {
    Op op;
    ASSERT_NO_FATAL_FAILURE(FirstStage(op));
    std::thread waiter([&] { op->Wait(); });
    Step();
    NextRequest();
    ASSERT_TRUE(Answer(RecordsReply(914, 1, Wire().u32(0))));
    Step();
    waiter.join();
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_EQ(listener.posts, 1u);
    EXPECT_TRUE(listener.products.empty());
}

TEST_F(MarketplaceReceiptTest, RequestsMadeByTheResultsListenerDuringTheUpdateAreListedAndRun) {
    Op op;
    ASSERT_NO_FATAL_FAILURE(FirstStage(op));
    Step();
    NextRequest();
    // The listener runs inside the update's walk and makes the list grow.
    constexpr u32 kMore = 20;
    CMarketplaceBalanceList balances[kMore];
    Op more[kMore];
    listener.onPost = [&] {
        for (u32 i = 0; i < kMore; ++i) marketplace->RequestBalance(more[i], balances[i]);
    };
    ASSERT_TRUE(Answer(RecordsReply(915, 1, Wire().u32(0))));
    Step();
    ASSERT_TRUE(op->IsComplete());
    EXPECT_EQ(op->GetState(), CAsyncOperation::STATE_SUCCEEDED);
    EXPECT_EQ(marketplace->GetListedCount(), kMore);
    CorventGlobals::SetLobby(nullptr);
    while (marketplace->GetListedCount()) Step(6.0f);
    for (const Op& m : more) EXPECT_EQ(m->GetState(), CAsyncOperation::STATE_START_FAILED);
}

}  // namespace
