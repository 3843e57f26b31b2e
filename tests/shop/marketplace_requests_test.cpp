// The request kinds over the marketplace's operations: what each issues,
// the order of its listeners, the responses and page events it posts, and
// the paging through the whole inventory.
#include "core/service/service_registry.h"
#include "online/features/online_features.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/lobby_session.h"
#include "tests/support/marketplace_feature.h"
#include "tests/support/marketplace_requests_fixture.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace marketplacetest {
namespace {

// Seconds per step. The requests take their time from the fixture's ticks, which no test here
// advances, so none of them runs into a time-out.
constexpr f32 kFrame = 0.016f;

class MarketplaceRequestsTest : public MarketplaceQueueTest {
protected:
    void Frame() { queue.Update(kFrame); }
    // Runs the front request to its first operation.
    void Issue() {
        // Insists on exactly one new operation, so that marketplace.Last() afterwards is surely
        // the one this request issued. A request that issued nothing would otherwise leave Last()
        // pointing at an older call.
        const u32 before = marketplace.Count();
        Frame();
        ASSERT_EQ(marketplace.Count(), before + 1);
    }
};

TEST_F(MarketplaceRequestsTest, ASuccessfulPurchaseRunsItsListenersInOrderThenPostsItsResponse) {
    // After the leading 0 come sku 11, item 500, shop item type 3, price 40 and quantity 2, as the
    // response below repeats them.
    queue.QueuePurchase(0, 11, 500, 3, 40, 2);
    Issue();
    SCall& call = marketplace.Last();
    ASSERT_EQ(call.kind, ECall::Purchase);
    ASSERT_EQ(call.items->Count(), 1u);
    EXPECT_EQ((*call.items)[0].m_uQuantity, 2u);
    // The marketplace writes the transaction into the request's own items.
    (*call.items)[0].m_szTransaction = "TX-1";
    marketplace.SucceedLast();
    Frame();
    // The first entry reads as item, then sku x quantity @ transaction. The debit is 40 although
    // two pieces are bought, so the price covers the whole purchase and is not multiplied by the
    // quantity.
    EXPECT_EQ(owner.m_log, (std::vector<std::string>{"purchased:500 11x2@TX-1", "bank-updated", "debit-cash:40"}));
    ASSERT_EQ(events.purchases.size(), 1u);
    const SPurchaseResponse& r = events.purchases[0];
    // State 4 is success; 5, 6 and 7 stand for cancelled, failed to start and failed.
    EXPECT_EQ(r.state, 4u);
    EXPECT_EQ(r.sku, 11u);
    EXPECT_EQ(r.quantity, 2u);
    EXPECT_EQ(r.transaction, "TX-1");
    EXPECT_EQ(r.shopItemType, 3);
    EXPECT_EQ(r.itemId, 500);
    EXPECT_EQ(r.price, 40u);
    EXPECT_EQ(r.currency, 1) << "vanta cash";
    EXPECT_EQ(events.kind, u32(kEventArgPayload2));
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(MarketplaceRequestsTest, TheQueueingOperationsBuildTheirRequests) {
    // The lambdas capture nothing and so convert to plain function pointers, which keeps the table
    // constant. Coins are debited as currency 0, while a grant reports shop item type 18 and price
    // 0 and has no debit entry.
    const struct {
        const char* name;
        void (*queue)(CQbtvMarketPlaceRequestQueue&);
        const char* log;
        i32 currency;
        u32 shopItemType;
        u32 price;
    } cases[] = {
        {"coins", [](CQbtvMarketPlaceRequestQueue& q) { q.QueueCoinPurchase(0, 7, 70, 5, 90, 1); },
         "purchased:70 7x1@|bank-updated|debit-coins:90|", 0, 5, 90},
        {"grant", [](CQbtvMarketPlaceRequestQueue& q) { q.QueueItemGrant(8, 80); }, "purchased:80 8x1@|bank-updated|",
         0, 18, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner and the recorder gather across rows, so both are emptied to let each row
        // compare only its own entries.
        owner.m_log.clear();
        events.purchases.clear();
        c.queue(queue);
        Issue();
        marketplace.SucceedLast();
        Frame();
        std::string log;
        for (const std::string& line : owner.m_log) log += line + "|";
        EXPECT_EQ(log, c.log) << "a free grant changes no balance";
        ASSERT_EQ(events.purchases.size(), 1u);
        EXPECT_EQ(events.purchases[0].currency, c.currency);
        EXPECT_EQ(u32(events.purchases[0].shopItemType), c.shopItemType);
        EXPECT_EQ(events.purchases[0].price, c.price);
    }
}

TEST_F(MarketplaceRequestsTest, CriticalityFollowsTheKindOfRequest) {
    // The queue is not updated in this test, so all seven requests stay in the order they were
    // added and can be read by index.
    queue.QueuePurchase(0, 1, 2, 3, 4, 1);
    queue.QueueCoinPurchase(0, 1, 2, 3, 4, 1);
    queue.QueueItemGrant(1, 2);
    queue.QueuePlayTokenConsume(0, 1);
    queue.QueueItemConsume(0, 9);
    queue.RequestBalanceRefresh(0);
    queue.RequestInventoryRefresh();
    // Only the two purchases have 1. The number decides what a failure does: a request with 0 is
    // issued again, as the balance refresh is, while a failed purchase is dropped and so cannot be
    // charged by a repeat.
    const i32 expected[] = {1, 1, 0, 0, 0, 0, 0};
    ASSERT_EQ(queue.GetCount(), 7u);
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(queue.GetRequest(i)->GetCriticality(), expected[i]) << i;
        EXPECT_EQ(queue.GetRequest(i)->GetTimeout(), 60.0f);
        EXPECT_EQ(queue.GetRequest(i)->GetContext(), 0u);
    }
}

TEST_F(MarketplaceRequestsTest, APurchaseOfThreeSkusPostsThreeResponsesInItemOrder) {
    // Ids 20 to 22 with quantities 1 to 3 make each item distinct, so a response in the wrong
    // order would show.
    SMarketplaceRequestItem items[3];
    for (u32 i = 0; i < 3; ++i) {
        items[i].m_uId = 20 + i;
        items[i].m_uQuantity = i + 1;
    }
    // Built by hand because QueuePurchase takes a single sku. The price and currency must then be
    // set separately, since the constructor does not take them.
    auto* request = new CMarketplacePurchaseRequest(0, items, 3, 600, 4, 60.0f, &ticks);
    request->SetPrice(75);
    request->SetCurrencyId(0);
    queue.Push(request);
    Issue();
    marketplace.FailLast(9);
    Frame();
    ASSERT_EQ(events.purchases.size(), 3u) << "a failure posts them too";
    // The sku and quantity come from the item, whereas the item id, shop item type and price
    // belong to the purchase and repeat in all three responses. The 75 is not divided among them.
    for (u32 i = 0; i < 3; ++i) {
        const SPurchaseResponse& r = events.purchases[i];
        EXPECT_EQ(r.sku, 20 + i);
        EXPECT_EQ(r.quantity, i + 1);
        EXPECT_EQ(r.state, 7u);
        EXPECT_EQ(r.transaction, "") << "no transaction without success";
        EXPECT_EQ(r.shopItemType, 4);
        EXPECT_EQ(r.itemId, 600);
        EXPECT_EQ(r.price, 75u);
        EXPECT_EQ(r.currency, 0);
    }
    EXPECT_TRUE(owner.m_log.empty()) << "no listener runs after a failure";
    EXPECT_EQ(events.order.front(), "error") << "the dialog comes before the responses";
}

TEST_F(MarketplaceRequestsTest, APurchaseWithoutAnItemHandsMinusOneToItsPurchaseListener) {
    queue.QueuePurchase(0, 11, CMarketplacePurchaseRequest::kNoItem, 3, 40, 1);
    Issue();
    marketplace.SucceedLast();
    Frame();
    // Stops the test here if no listener ran, because the next line indexes the log.
    ASSERT_FALSE(owner.m_log.empty());
    EXPECT_EQ(owner.m_log[0], "purchased:-1 11x1@");
}

TEST_F(MarketplaceRequestsTest, TheRequestRecordsKeepAtMost80ItemsAndIdsAnd24CharactersOfText) {
    // Ten more than the limit of 80; the surplus is dropped and the request is still built.
    std::vector<SMarketplaceRequestItem> items(90);
    std::vector<u32> ids(90, 3);
    CMarketplacePurchaseRequest purchase(0, items.data(), 90, 1, 2, 60.0f, &ticks);
    EXPECT_EQ(purchase.GetItems().Count(), 80u);
    // Fresh from the constructor a purchase has currency -1 and no debit listener. The queueing
    // operations supply both, so a request built by hand debits nothing unless its maker adds a
    // listener.
    EXPECT_EQ(purchase.GetCurrencyId(), -1);
    EXPECT_EQ(purchase.GetCriticality(), 1);
    EXPECT_FALSE(purchase.HasDebitListener());
    CMarketplaceInventoryItemsRequest lookup(0, ids.data(), 90, 5, 60.0f, &ticks);
    EXPECT_EQ(lookup.GetIdCount(), 80u);
    SMarketplaceRequestItem long_text;
    // 31 characters, of which the first 24 remain.
    long_text.m_szTransaction = "0123456789012345678901234567890";
    CMarketplaceConsumeRequest consume(0, long_text, 0, 60.0f, &ticks);
    EXPECT_EQ(std::string(consume.GetItem().m_szTransaction.c_str()), "012345678901234567890123");
}

TEST_F(MarketplaceRequestsTest, AnInventoryOf170ItemsArrivesInPagesUntilAnEmptyOne) {
    queue.RequestInventoryRefresh();
    EXPECT_EQ(events.cachingStarted, 1u) << "posted when queued, not when first stepped";
    EXPECT_EQ(marketplace.Count(), 0u);
    Issue();
    // 170 items are 80 + 80 + 10. The page of 10 does not end the reading although it is short;
    // only the empty page does, which makes four reads.
    const u32 sizes[] = {80, 80, 10, 0};
    for (u32 page = 0; page < 4; ++page) {
        // Fetched anew in each round, because the Frame at the end of the loop has already issued
        // the next page's operation.
        SCall& call = marketplace.Last();
        ASSERT_EQ(call.kind, ECall::Inventory);
        // Pages are counted from 1, while the loop counts from 0.
        EXPECT_EQ(call.pageIndex, page + 1);
        EXPECT_EQ(call.pageSize, 80u);
        // The ids continue from page to page, so the second page starts at 1000 + 80 = 1080, which
        // is checked below.
        marketplace.FillLast(sizes[page], 1000 + 80 * page);
        marketplace.SucceedLast();
        Frame();  // the page, and in the same update the next page's operation
    }
    ASSERT_EQ(events.pages.size(), 4u);
    for (u32 page = 0; page < 4; ++page) {
        EXPECT_EQ(events.pages[page].count, sizes[page]);
        // Kind 1 marks a page of the full inventory; the answer to a request for chosen items has
        // kind 2.
        EXPECT_EQ(events.pages[page].kind, 1u);
    }
    EXPECT_EQ(events.pages[1].firstId, 1080u);
    EXPECT_EQ(events.allPages, 1u);
    EXPECT_EQ(events.order.back(), "all-pages");
    EXPECT_EQ(marketplace.Count(), 4u) << "no fifth page";
    EXPECT_EQ(owner.m_log, std::vector<std::string>{"inventory:0"}) << "its listeners run after the last page only";
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(MarketplaceRequestsTest, AnInventoryOfExactly80ItemsStillReadsAnEmptySecondPage) {
    // The test keeps this pointer only to look at the page index, and does so while the request is
    // still queued. After the last page the queue lets go of it.
    auto* request = new CMarketplaceInventoryRequest(0, 60.0f, &ticks);
    queue.Push(request);
    Issue();
    marketplace.FillLast(80);
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(events.allPages, 0u);
    // The index moves on as soon as a page succeeds, and the same update issues the read of page
    // 2.
    EXPECT_EQ(request->GetPageIndex(), 2u);
    ASSERT_EQ(marketplace.Count(), 2u);
    // Nothing was filled in, so this page is empty and ends the request.
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(events.pages.size(), 2u);
    EXPECT_EQ(events.allPages, 1u);
}

TEST_F(MarketplaceRequestsTest, AFailedPageIsFetchedAgainWithoutAPageEvent) {
    auto* request = new CMarketplaceInventoryRequest(0, 60.0f, &ticks);
    queue.Push(request);
    Issue();
    // Page 1 succeeds first. A retry that began again from the start would then ask for page 1 and
    // be told apart from one that repeats page 2.
    marketplace.FillLast(5);
    marketplace.SucceedLast();
    Frame();
    ASSERT_EQ(marketplace.Count(), 2u);
    marketplace.FailLast(3);
    Frame();
    // The one page event is that of page 1. Listeners can therefore add up pages without meeting a
    // failed one or the same one twice.
    EXPECT_EQ(events.pages.size(), 1u) << "no page event for the failed attempt";
    ASSERT_EQ(marketplace.Count(), 3u);
    EXPECT_EQ(marketplace.Last().pageIndex, 2u) << "the same page again";
    EXPECT_EQ(request->GetPageIndex(), 2u);
    EXPECT_EQ(events.errors.size(), 1u);
}

TEST_F(MarketplaceRequestsTest, AnItemsRequestAnswersOncePageKind2AfterItsListeners) {
    const u32 ids[] = {31, 32};
    // The limit of 10 differs from the two ids, so a limit wrongly taken from the number of ids
    // would be noticed.
    auto* request = new CMarketplaceInventoryItemsRequest(0, ids, 2, 10, 60.0f, &ticks);
    // One listener of each sort: a success listener takes no argument, while a context listener is
    // handed the request's context, the 0 in the log.
    request->AddSuccessListener(CMarketplaceRequest::SuccessListener(&owner, &CTestOwner::PostBankBalanceUpdated));
    request->AddContextListener(CMarketplaceRequest::ContextListener(&owner, &CTestOwner::OnInventoryReceived));
    queue.Push(request);
    Issue();
    EXPECT_EQ(marketplace.Last().kind, ECall::InventoryPage);
    EXPECT_EQ(marketplace.Last().ids, (std::vector<u32>{31, 32}));
    EXPECT_EQ(marketplace.Last().resultLimit, 10u);
    marketplace.FillLast(2, 31);
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(owner.m_log, (std::vector<std::string>{"bank-updated", "inventory:0"}));
    ASSERT_EQ(events.pages.size(), 1u);
    // There is no paging here: one answer of kind 2 completes the request, even though its two
    // items are fewer than the limit.
    EXPECT_EQ(events.pages[0].kind, 2u);
    EXPECT_EQ(events.pages[0].count, 2u);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(MarketplaceRequestsTest, AFailedItemsRequestPostsNoPage) {
    const u32 ids[] = {31};
    // The request has no listeners of its own, so what could be posted here comes from the request
    // itself.
    queue.Push(new CMarketplaceInventoryItemsRequest(0, ids, 1, 1, 60.0f, &ticks));
    Issue();
    marketplace.FailLast();
    Frame();
    EXPECT_TRUE(events.pages.empty());
    EXPECT_EQ(queue.GetCount(), 1u) << "critical: issued again";
}

TEST_F(MarketplaceRequestsTest, AFailedPlayTokenConsumptionKeepsTheTokensAndPostsOneResponse) {
    // Play tokens are consumed as an ordinary item with id 1, so the request and its response have
    // the same form as those of other consumptions.
    queue.QueuePlayTokenConsume(0, 3);
    Issue();
    EXPECT_EQ(marketplace.Last().consumed->m_uId, 1u) << "the play-token item";
    EXPECT_EQ(marketplace.Last().consumed->m_uQuantity, 3u);
    marketplace.FailLast();
    Frame();
    EXPECT_TRUE(owner.m_log.empty()) << "the consume listener did not run";
    ASSERT_EQ(events.consumes.size(), 1u);
    // The response names id 1 and quantity 3 just as a success would. Only the state tells a
    // listener that nothing was consumed.
    EXPECT_EQ(events.consumes[0].state, 7u);
    EXPECT_EQ(events.consumes[0].id, 1u);
    EXPECT_EQ(events.consumes[0].quantity, 3u);
    EXPECT_EQ(events.consumes[0].shopItemType, 0);
}

TEST_F(MarketplaceRequestsTest, ASuccessfulConsumptionTellsTheInventoryThenItsListenersThenPosts) {
    queue.QueuePlayTokenConsume(0, 2);
    // The queueing operation has already set the consume listener that logs the tokens. This one
    // is added later and must also run later.
    queue.GetRequest(0)->AddSuccessListener(
        CMarketplaceRequest::SuccessListener(&owner, &CTestOwner::PostBankBalanceUpdated));
    Issue();
    // As with a purchase, the marketplace writes the transaction into the request's own item, and
    // the response is filled from there.
    marketplace.Last().consumed->m_szTransaction = "AUDIT-9";
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(owner.m_log, (std::vector<std::string>{"tokens:2", "bank-updated"}));
    ASSERT_EQ(events.consumes.size(), 1u);
    EXPECT_EQ(events.consumes[0].state, 4u);
    EXPECT_EQ(events.consumes[0].transaction, "AUDIT-9");
}

TEST_F(MarketplaceRequestsTest, AFailedBalanceLeavesTheBankBalanceAlone) {
    queue.RequestBalanceRefresh(0);
    Issue();
    // Stands for an operation that wrote part of its answer before it failed. The owner must not
    // be told of the 5, nor find it in its list afterwards.
    marketplace.Last().balances->PushBack(SMarketplaceBalance{0, 5});
    marketplace.FailLast();
    Frame();
    EXPECT_TRUE(owner.m_log.empty()) << "OnBalanceReceived does not run";
    EXPECT_EQ(owner.m_balances.Count(), 0u) << "the repeated operation empties the list when it is issued";
}

TEST_F(MarketplaceRequestsTest, ListenersRunInTheOrderTheyWereAdded) {
    queue.RequestBalanceRefresh(0);
    CMarketplaceRequest* request = queue.GetRequest(0);
    // Added before the success listener on purpose: the log has them the other way round, because
    // the order of adding counts only within each sort. The refresh brought its own context
    // listener, so balance:0 comes before inventory:0.
    request->AddContextListener(CMarketplaceRequest::ContextListener(&owner, &CTestOwner::OnInventoryReceived));
    request->AddSuccessListener(CMarketplaceRequest::SuccessListener(&owner, &CTestOwner::PostBankBalanceUpdated));
    Issue();
    marketplace.SucceedLast();
    Frame();
    EXPECT_EQ(owner.m_log, (std::vector<std::string>{"bank-updated", "balance:0", "inventory:0"}))
        << "every success listener, then every context listener";
}

// The marketplace feature itself, registered, with no online connection: its
// update ends every operation as not started.
class RealMarketplaceTest : public MarketplaceQueueTest {
protected:
    void SetUp() override {
        // Takes away the scripted marketplace, so the requests look for the registered feature
        // instead.
        IMarketplaceOperations::Install(nullptr);
        // RegisterFeature takes the address of a base-class pointer, and the address of a derived
        // pointer does not convert to it, hence this variable.
        IRegistered* feature = m_feature.get();
        ASSERT_EQ(m_registry.RegisterFeature(CMarketplace::kKey, &feature), 1u);
        m_feature->Initialise(nullptr);
    }
    void TearDown() override { m_feature->Shutdown(); }
    void Frame() {
        // The feature runs before the queue, so an operation issued in one frame is first seen by
        // the feature in the next. The counts per frame in the tests below rest on this order.
        m_feature->Update(kFrame);
        queue.Update(kFrame);
    }
    // Declared before the feature and so destroyed after it, which keeps the registry alive for as
    // long as the feature exists.
    ServiceRegistry m_registry;
    std::unique_ptr<CMarketplace> m_feature = std::make_unique<CMarketplace>();
};

TEST_F(RealMarketplaceTest, APurchaseWithoutAConnectionFailsToStartAndIsDropped) {
    queue.QueuePurchase(0, 11, 500, 3, 40, 1);
    Frame();
    EXPECT_EQ(m_feature->GetListedCount(), 1u) << "the feature lists it; it starts at its next update";
    // In this frame the feature ends the operation without starting it, and the queue then takes
    // that result and drops the purchase.
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(m_feature->GetListedCount(), 1u) << "the error record's step issued one more, cancelled with it";
    Frame();
    EXPECT_EQ(m_feature->GetListedCount(), 0u) << "which ends without ever starting";
    ASSERT_EQ(events.purchases.size(), 1u);
    EXPECT_EQ(events.purchases[0].state, 6u) << "failed to start";
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].description, "") << "no error code without a connection";
    EXPECT_TRUE(owner.m_log.empty());
}

TEST_F(RealMarketplaceTest, ABalanceRefreshWithoutAConnectionEscalatesOnItsThirdFailure) {
    queue.RequestBalanceRefresh(0);
    // The limit of 12 frames turns a missing failure into a failed assertion below instead of an
    // endless loop. Each attempt needs one frame to be issued and a later one to end.
    for (u32 frame = 0; frame < 12 && events.errors.size() < 3; ++frame) Frame();
    ASSERT_EQ(events.errors.size(), 3u);
    EXPECT_EQ(events.errors[0].option, 0);
    EXPECT_EQ(events.errors[2].title, "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR");
    // The third failure only asks for the clear; this update carries it out.
    Frame();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(owner.m_iState, 3);
}

TEST(MarketplaceRequestsLife, ARequestWithoutAMarketplaceFailsToStart) {
    // There is no fixture here, so the test must see to the event manager itself before the
    // recorder subscribes.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    IMarketplaceOperations::Install(nullptr);
    // Checks the ground the test stands on: a feature still registered by an earlier test would
    // let the request start.
    ASSERT_EQ(CMarketplace::Find(), nullptr);
    CEventRecorder events;
    // Stepped by hand without a queue. Process returns 6, the state that the responses report for
    // a failed start, and the failure is counted and posted as an error without an operation
    // having existed.
    CMarketplaceBalanceRequest request(0, nullptr, 60.0f);
    EXPECT_EQ(request.Process(), 6);
    EXPECT_FALSE(request.HasOperation());
    EXPECT_EQ(request.GetErrorCount(), 1u);
    EXPECT_EQ(events.errors.size(), 1u);
}

// End to end: the registry's marketplace feature over a real lobby
// connection to the test lobby server, which answers the requests' tasks.
class MarketplaceRequestsOnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        IMarketplaceOperations::Install(nullptr);
        CorventProcessor* processor = nullptr;
        CMarketplace* feature = nullptr;
        ASSERT_NO_FATAL_FAILURE(marketplacetest::StartRegistry(registry, processor, feature));
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(service, server));
        marketplacetest::AttachLobby(service);
        // Made once the connection stands, so events posted while it was set up do not enter the
        // record.
        events = std::make_unique<CEventRecorder>();
        queue = std::make_unique<CQbtvMarketPlaceRequestQueue>(&owner, nullptr, &ticks);
    }
    void TearDown() override {
        // The requests may still hold operations of the marketplace feature, so the queue goes
        // before the registry that owns the feature is stopped.
        queue.reset();
        events.reset();
        marketplacetest::DetachLobby(service);
        marketplacetest::StopRegistry(registry);
        // The registrar is static and would otherwise reach into the next test that makes a
        // registry.
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
    }
    // One frame of the game loop: the online pump, the registry (the
    // marketplace feature), then the queue.
    void Step() {
        // Pumped at both ends: first so that a reply which has arrived is there for the feature,
        // and last so that what this step sent is under way before the test reads it at the
        // server.
        service.pump();
        registry->Update(kFrame);
        queue->Update(kFrame);
        service.pump();
    }
    // Reads the request the client sent and answers it.
    void Answer(const taskwire::Wire& reply) {
        lobbytest::DataFrame frame;
        ASSERT_TRUE(server.readDataFrame(frame));
        ASSERT_TRUE(frame.macOk);
        // Service 80, then the task id as a typed byte.
        ASSERT_GE(frame.payload.size(), 3u);
        ASSERT_EQ(frame.payload[0], 80u);
        // Keeps the ids in the order they were sent, so a test can check at the end how many tasks
        // went out and which.
        tasks.push_back(frame.payload[2]);
        ASSERT_TRUE(server.sendData(1, reply.bytes));
    }
    static taskwire::Wire Reply(u64 transaction, u32 count, const taskwire::Wire& records = taskwire::Wire()) {
        return taskwire::RecordsReply(transaction, count, records);
    }
    // The records differ only in the item id, which is what tells one page from another in the
    // tests.
    static taskwire::Wire Item(u32 item) {
        taskwire::Wire w;
        w.u64(77).str("acct").u32(item).u32(1).u32(0).blob({}).u32(0xFFFFFFFFu).i64(0);
        w.raw({6}).le(0, 2);
        return w.u32(0);
    }

    // The queue is given the addresses of owner and ticks, so both are declared before it and
    // outlive it.
    CManualTicks ticks;
    CTestOwner owner;
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CEventRecorder> events;
    std::unique_ptr<CQbtvMarketPlaceRequestQueue> queue;
    std::vector<u8> tasks;
};

TEST_F(MarketplaceRequestsOnlineTest, AQueuedPurchaseBuysThroughTheServiceAndReportsItsTransaction) {
    queue->QueuePurchase(0, 7001, 500, 3, 40, 1);
    Step();  // the request issues its operation
    Step();  // the feature starts it
    // The string in the reply is the transaction. It must come back through the request's item
    // into both the owner's log and the posted response.
    ASSERT_NO_FATAL_FAILURE(Answer(Reply(906, 1, taskwire::Wire().str("TX-ONLINE-1").u32(0))));
    // The reply may need several steps to pass through the connection, the feature and the queue.
    // The limit of 4 keeps a lost reply from hanging the test.
    for (u32 i = 0; i < 4 && queue->GetCount(); ++i) Step();
    // A single entry: the purchase was sent once and not repeated while its answer was on the way.
    EXPECT_EQ(tasks, std::vector<u8>{106});
    EXPECT_EQ(queue->GetCount(), 0u);
    EXPECT_EQ(owner.m_log,
              (std::vector<std::string>{"purchased:500 7001x1@TX-ONLINE-1", "bank-updated", "debit-cash:40"}));
    ASSERT_EQ(events->purchases.size(), 1u);
    EXPECT_EQ(events->purchases[0].state, 4u);
    EXPECT_EQ(events->purchases[0].transaction, "TX-ONLINE-1");
}

TEST_F(MarketplaceRequestsOnlineTest, TheInventoryRefreshReadsPagesFromTheServiceUntilAnEmptyOne) {
    queue->RequestInventoryRefresh();
    // The first page already holds fewer items than a full page, and the reading must still go on
    // until the empty one.
    const u32 sizes[] = {3, 2, 0};
    u32 next = 10;
    for (u32 size : sizes) {
        // In the first round one step issues the read and the next starts it. Later reads are
        // issued by the same update that finished the page before, and the two steps then see them
        // sent.
        Step();
        Step();
        taskwire::Wire records;
        // The ids run on across pages: 10 to 12 in the first and 13 to 14 in the second, hence the
        // first id of 13 checked below.
        for (u32 i = 0; i < size; ++i) records.append(Item(next++));
        ASSERT_NO_FATAL_FAILURE(Answer(Reply(910, size, records)));
        const size_t before = events->pages.size();
        // Steps only until this page is posted, so the next round answers the next read and not
        // one still to come.
        for (u32 i = 0; i < 4 && events->pages.size() == before; ++i) Step();
    }
    EXPECT_EQ(tasks, (std::vector<u8>{165, 165, 165})) << "one page at a time";
    ASSERT_EQ(events->pages.size(), 3u);
    EXPECT_EQ(events->pages[0].count, 3u);
    EXPECT_EQ(events->pages[1].firstId, 13u);
    EXPECT_EQ(events->pages[2].count, 0u);
    EXPECT_EQ(events->allPages, 1u);
    EXPECT_EQ(owner.m_log, std::vector<std::string>{"inventory:0"});
    EXPECT_EQ(queue->GetCount(), 0u);
}

}  // namespace
}  // namespace marketplacetest
