// The store commerce objects over the platform store stand-in, whose
// callback thread plays the part of the thread the store calls back on, and
// the real marketplace feature on a lobby connection to the test lobby
// server: the payment queue observer, payments, the receipt synchronisation
// that blocks the callback thread while the game loop (the test's thread)
// steps the marketplace, and the price look-ups of the offline path.
#include "shop/commerce/store_commerce.h"

#include "core/event/event_manager.h"
#include "core/memory/simple_heap.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "online/features/online_features.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "render/render_thread.h"
#include "shop/commerce/marketplace.h"
#include "tests/support/lobby_session.h"
#include "tests/support/marketplace_feature.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"
#include "tests/shop/commerce_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using taskwire::Wire;
// The tests pass this fixed step to each update, so the time the updated objects see doesn't
// depend on how fast the machine runs.
constexpr f32 kFrame = 1.0f / 60.0f;

CPlatformStoreStandIn& Store() { return PlatformStore::StandIn(); }

using commercetest::Ids;
using commercetest::Products;

// Every event of the commerce path, in the order posted, from any thread.
class CEventLog {
public:
    // The index of a name is also the context its subscription carries, and On uses it to look the
    // name up again. Index 0 must stay the commerce event, the one that On reads as a payload
    // object; the other four carry a transaction block.
    static constexpr const char* kNames[] = {
        "EVENT_PLATFORM_COMMERCE_FINISHED", "MARKETPLACE_TRANSACTION_FAILED", "MARKETPLACE_SYNCHRONISE_STARTING",
        "MARKETPLACE_SYNCHRONISE_OCCURED", "MARKETPLACE_SYNCHRONISE_FAILED"};
    void Start() {
        for (u32 i = 0; i < 5; ++i) EventManager::Instance().Subscribe(kNames[i], Listener(), i);
    }
    // Listener() builds a new delegate on each call, so unsubscribing relies on delegates being
    // equal when they name the same object and method.
    void Stop() {
        for (const char* name : kNames) EventManager::Instance().Unsubscribe(name, Listener());
    }
    // The swap empties the log under the lock, so each call returns only what was posted since the
    // last one. Tests use this to check a sequence stage by stage.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_tLock);
        std::vector<std::string> out;
        out.swap(m_aLines);
        return out;
    }
    // Turns an event into one line of text while the call lasts and keeps no pointer to the
    // event's data. A transaction reads as product, marketplace transaction, transaction and error
    // code: {coins.500||1000|0} is coins.500 with no marketplace id yet, transaction 1000 and
    // error 0. The lock is taken only for the append, as events can come from the callback thread
    // while the test reads.
    void On(u32 context, u32 kind, u32, uptr value) {
        const char* name = kNames[context];
        std::string line = name;
        if (context == 0) {
            const auto* p = PayloadOf(kind, value);
            line += " " + (p ? std::to_string(p->m_uResult) : std::string("?"));
        } else if (kind == kEventArgBlock && value) {
            const auto* e = reinterpret_cast<const SMarketplaceTransactionEvent*>(value);
            line += std::string(" {") + e->m_productID + "|" + e->m_marketplaceTransactionID + "|" + e->m_transactionID +
                    "|" + std::to_string(e->m_errorCode) + "}";
        }
        std::lock_guard<std::mutex> hold(m_tLock);
        m_aLines.push_back(line);
    }

private:
    // The value arrives as a bare integer, so the kind and then the type record are checked before
    // the downcast. Anything else gives null, which the log shows as "?" instead of a result.
    static const CCommercePlatformCommerceEventData* PayloadOf(u32 kind, uptr value) {
        if (kind != kEventArgPayload || !value) return nullptr;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CCommercePlatformCommerceEventData::s_TypeInfo.NameHash()))
            return nullptr;
        return static_cast<const CCommercePlatformCommerceEventData*>(o);
    }
    EventDelegate Listener() { return EventDelegate(this, &CEventLog::On); }
    std::mutex m_tLock;
    std::vector<std::string> m_aLines;
};

// What the render thread was told, and whether it ran free when asked.
class CFreeRunning final : public IRenderThreadControl {
public:
    void OnDisplayLinkTick() override {}
    void SetPaused(bool) override {}
    // Keeps the whole history as well as the last state: a test can ask whether the thread runs
    // free right now, and later whether it was switched on and off exactly once.
    void SetFreeRunning(bool on) override {
        std::lock_guard<std::mutex> hold(m_tLock);
        m_aCalls.push_back(on);
        m_bOn = on;
    }
    bool IsOn() {
        std::lock_guard<std::mutex> hold(m_tLock);
        return m_bOn;
    }
    std::vector<bool> Calls() {
        std::lock_guard<std::mutex> hold(m_tLock);
        return m_aCalls;
    }

private:
    std::mutex m_tLock;
    std::vector<bool> m_aCalls;
    bool m_bOn = false;
};

using taskwire::RecordsReply;
// The common start of both requests of a synchronisation; only the task number differs, 42 for the
// first and 234 for the second.
Wire WithStore(u8 task) { return Wire().raw({80}).u8(task).str("live_appl"); }
Wire End(Wire w) { return w.raw({0}); }

class StoreCommerceTest : public ::testing::Test {
protected:
    // The event manager comes first because the log and the commerce objects work through it. The
    // log subscribes before commerce is initialised, so it misses no event from then on.
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        Store().Reset();
        ASSERT_NO_FATAL_FAILURE(marketplacetest::StartRegistry(registry, processor, marketplace));
        RenderThread::SetControl(&render);
        log.Start();
        Store().SetCatalogue({{"coins.500", "500 Coins", 4.99, "en_US"}, {"coins.1200", "1200 Coins", 9.99, "en_GB"}});
        commerce.Initialise(nullptr);
    }
    // The callback thread must be idle before commerce shuts down, or it could still be running
    // inside it. The log, the render control and the lobby are taken out of the global objects
    // while those still exist, since all three are members of this fixture and end with it.
    void TearDown() override {
        Store().WaitIdle();
        commerce.Shutdown();
        log.Stop();
        RenderThread::SetControl(nullptr);
        marketplacetest::DetachLobby(service);
        marketplacetest::StopRegistry(registry);
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        Store().Reset();
        EventManager::Instance().Shutdown();
        lobbytest::ResetWallClock();
    }
    CiOSCommerceImpl& Impl() { return *commerce.GetPlatformObject()->GetImpl(); }
    // Sets the state the processor reports and nothing more. A test that expects requests on the
    // wire also needs Connect.
    void Online(bool online) { processor->SetConnectionState(online, !online, online); }
    // Products asked for and answered, as at start-up.
    void Validate() {
        // The numbers are the service's ids for the products. A later reply speaks only of item
        // 42, and this list is what turns it back into coins.1200.
        commerce.ValidateProducts(*Products({{"coins.500", 41}, {"coins.1200", 42}}));
        Store().WaitIdle();
        commerce.Update(kFrame);
        ASSERT_TRUE(commerce.AreProductsValidated());
    }
    // A payment for the product, in the queue and waiting for the store's word.
    u64 Pay(const char* product) {
        // Returns the store's id of the payment, which tests then approve or decline. Until they
        // do, the payment stays open and no result is announced.
        commerce.Purchase(CFixedString<64>(product));
        Store().WaitIdle();
        return Store().FindPayment(product);
    }
    void Connect() {
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(service, server));
        marketplacetest::AttachLobby(service);
    }
    // Game-loop frames until the callback thread has handed its receipt over.
    void UntilListed() {
        // Only waits and steps nothing, so the receipt stays listed and the test decides when the
        // marketplace moves on. The deadline turns a hand-over that never happens into a failed
        // assertion instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (marketplace->GetListedCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(marketplace->GetListedCount(), 1u);
    }
    // Game-loop frames until the callback thread has finished.
    void UntilIdle() {
        // The callback thread blocks until the marketplace has dealt with its receipt, and the
        // marketplace moves only when this thread updates it. Calling WaitIdle straight away would
        // have each thread wait for the other, so frames are run first.
        for (int i = 0; i < 1000 && !Store().IsIdle(); ++i) {
            service.pump();
            registry->Update(kFrame);
            std::this_thread::yield();
        }
        Store().WaitIdle();
    }
    // The first pump brings in what the server sent, the update acts on it, and the second pump
    // sends out what the update queued, so that NextRequest finds it at the server.
    void Step() {
        service.pump();
        registry->Update(kFrame);
        service.pump();
    }
    std::vector<uint8_t> NextRequest() {
        lobbytest::DataFrame frame;
        // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. A
        // failed read is reported and the caller's comparison then fails too.
        EXPECT_TRUE(server.readDataFrame(frame));
        return frame.payload;
    }
    bool Answer(const Wire& reply) { return server.sendData(1, reply.bytes); }

    std::unique_ptr<ServiceRegistry> registry;
    // Both pointers are filled in by StartRegistry and are valid only until StopRegistry; nothing
    // here deletes them.
    CorventProcessor* processor = nullptr;
    CMarketplace* marketplace = nullptr;
    CFreeRunning render;
    CEventLog log;
    CCommerce commerce;
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
};

TEST_F(StoreCommerceTest, TheObserverNeedsAProductAnswerAndIsAddedAndRemovedOnce) {
    EventManager& events = EventManager::Instance();
    events.Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    EXPECT_FALSE(Impl().IsObservingPaymentQueue());  // no product answer yet
    EXPECT_EQ(Store().GetObserverCount(), 0u);

    Online(true);
    ASSERT_NO_FATAL_FAILURE(Validate());
    EXPECT_TRUE(Impl().IsObservingPaymentQueue());  // the answer while online adds it
    // Asking twice more, directly and by the event, must leave a single observer: a second one
    // would have the store report each transaction twice.
    Impl().InitPaymentQueue();
    events.Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    EXPECT_EQ(Store().GetObserverCount(), 1u);

    events.Post(CEventName("EVENT_CORVENT_DISCONNECTED"), EventArgNone);
    EXPECT_FALSE(Impl().IsObservingPaymentQueue());
    EXPECT_EQ(Store().GetObserverCount(), 0u);
    // Removing an observer that has already gone changes nothing.
    Impl().RemoveFromPaymentQueue();
    EXPECT_EQ(Store().GetObserverCount(), 0u);
    // The product answer outlives the disconnect, so the ready event alone is enough to bring the
    // observer back.
    events.Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    EXPECT_TRUE(Impl().IsObservingPaymentQueue());
}

TEST_F(StoreCommerceTest, AnAnswerWhileOfflineAddsNoObserver) {
    Online(false);
    ASSERT_NO_FATAL_FAILURE(Validate());
    EXPECT_FALSE(Impl().IsObservingPaymentQueue());
}

TEST_F(StoreCommerceTest, APurchaseOfAProductTheAnswerDoesNotHoldFailsWithoutAPayment) {
    // The catalogue does hold coins.500, but the product answer decides and there is none yet. The
    // later answer doesn't revive the purchase: the payment count stays 0.
    commerce.Purchase(CFixedString<64>("coins.500"));  // before any answer
    ASSERT_NO_FATAL_FAILURE(Validate());
    commerce.Purchase(CFixedString<64>("coins.unknown"));
    Store().WaitIdle();
    EXPECT_EQ(Store().GetPaymentCount(), 0u);
    // Both ids are empty because no payment, and so no transaction, ever existed.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"MARKETPLACE_TRANSACTION_FAILED {coins.500|||0}",
                                                    "MARKETPLACE_TRANSACTION_FAILED {coins.unknown|||0}"}));
}

TEST_F(StoreCommerceTest, APaymentTheStoreDeclinesFailsAndIsFinished) {
    ASSERT_NO_FATAL_FAILURE(Validate());
    const u64 payment = Pay("coins.500");
    ASSERT_NE(payment, 0u);
    EXPECT_TRUE(Impl().IsObservingPaymentQueue());  // a purchase adds the observer, online or not
    ASSERT_TRUE(Store().DeclinePayment(payment));
    Store().WaitIdle();
    // The transaction failure is announced before the closing result, which is 2 here and 1 for an
    // approved payment. Unlike a failed synchronisation, a declined payment is finished, as there
    // is nothing left to deliver.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"MARKETPLACE_TRANSACTION_FAILED {coins.500||1000|0}",
                                                    "EVENT_PLATFORM_COMMERCE_FINISHED 2"}));
    EXPECT_TRUE(Store().IsFinished(payment));
}

TEST_F(StoreCommerceTest, WithoutAReceiptThePurchaseStaysUnfinishedAndNothingIsSynchronised) {
    ASSERT_NO_FATAL_FAILURE(Validate());
    const u64 payment = Pay("coins.500");
    // Cleared after the payment is queued but before it is approved, so the store has no receipt
    // at the moment the approval is handled.
    Store().ClearReceipt();
    ASSERT_TRUE(Store().ApprovePayment(payment));
    Store().WaitIdle();
    // Only the store's approval is announced. No synchronisation starts, so no failure follows,
    // and the open transaction is what keeps the purchase from being lost.
    EXPECT_EQ(log.Take(), std::vector<std::string>{"EVENT_PLATFORM_COMMERCE_FINISHED 1"});
    EXPECT_FALSE(Store().IsFinished(payment));
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
}

// Offline: the synchronisation cannot start, the transaction stays in the
// queue, and the next time the observer is added it is synchronised again.
TEST_F(StoreCommerceTest, APurchaseWhileOfflineFailsAndIsSynchronisedAgainWhenTheObserverReturns) {
    ASSERT_NO_FATAL_FAILURE(Validate());
    Store().SetReceipt({1, 2, 3});
    const u64 payment = Pay("coins.500");
    ASSERT_TRUE(Store().ApprovePayment(payment));
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    UntilIdle();
    // The order of one failed attempt: the store approves (1), the synchronisation starts under
    // the payment's id 1000, it fails, and the closing result is 2.
    const std::vector<std::string> attempt{"EVENT_PLATFORM_COMMERCE_FINISHED 1",
                                           "MARKETPLACE_SYNCHRONISE_STARTING {coins.500||1000|0}",
                                           "MARKETPLACE_TRANSACTION_FAILED {coins.500||1000|0}",
                                           "EVENT_PLATFORM_COMMERCE_FINISHED 2"};
    EXPECT_EQ(log.Take(), attempt);
    EXPECT_FALSE(Store().IsFinished(payment));
    // Checked before the second attempt, because the calls add up: each attempt switches free
    // running on and off once.
    EXPECT_EQ(render.Calls(), (std::vector<bool>{true, false}));
    // The receipt buffer and the marketplace operation must be gone after a failure as well, or
    // the next attempt would start on the remains of this one.
    EXPECT_EQ(Impl().GetCurrentTransaction().m_receiptData.pData, nullptr);
    EXPECT_FALSE(Impl().GetCurrentTransaction().m_marketplaceOp);

    // The disconnect removes the observer and the ready event adds it again, and that makes the
    // store report its unfinished transactions once more.
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_DISCONNECTED"), EventArgNone);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    UntilIdle();
    // The repeat gives the very same lines, the approval included: the store reports the
    // transaction as if it were new.
    EXPECT_EQ(log.Take(), attempt);
}

TEST_F(StoreCommerceTest, AnAcceptedReceiptFinishesTheTransactionAndEachResultIsAnnounced) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Online(true);
    ASSERT_NO_FATAL_FAILURE(Validate());
    // The zero byte in the middle shows that the receipt travels by its length: handled as a C
    // string it would end after two bytes.
    const std::vector<uint8_t> receipt{0x30, 0x82, 0x00, 0x7F, 0xFF};
    Store().SetReceipt(receipt);
    const u64 payment = Pay("coins.1200");
    // A renewal: synchronised under the transaction it renews.
    ASSERT_TRUE(Store().ApprovePayment(payment, "7000000001"));
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"EVENT_PLATFORM_COMMERCE_FINISHED 1",
                                                    "MARKETPLACE_SYNCHRONISE_STARTING {coins.1200||7000000001|0}"}));
    // The first request asks for a reference and carries no receipt. The reference in the answer,
    // REF-1, must then come back in the second request together with the receipt bytes.
    Step();
    EXPECT_EQ(NextRequest(), End(WithStore(42)).bytes);
    EXPECT_TRUE(render.IsOn()) << "the render thread runs free while the callback thread waits";
    ASSERT_TRUE(Answer(RecordsReply(920, 1, Wire().str("REF-1"))));
    service.pump();
    Step();
    EXPECT_EQ(NextRequest(), End(WithStore(234).str("REF-1").blob(receipt)).bytes);
    // The first answer settles nothing: if the transaction were finished now and the second
    // request failed, the store would not offer the purchase again.
    EXPECT_FALSE(Store().IsFinished(payment));

    Wire products;
    // Three results follow, each made of an error code, a transaction id, an item id and two
    // strings. The last string is the marketplace transaction id.
    products.u32(3);
    // The event holds only the first 24 characters of that id, so SVC-TXN-0000000000000001-cut is
    // announced without its "-cut". Item 42 is coins.1200 from the product list.
    products.u32(0).str("7000000001").u32(42).str("first").str("SVC-TXN-0000000000000001-cut");
    products.u32(0).str("7000000002").u32(99).str("").str("");  // an item nobody sells
    products.u32(7).str("7000000003").u32(41).str("").str("");  // refused
    ASSERT_TRUE(Answer(RecordsReply(921, 1, products)));
    UntilIdle();
    // One event for each result, in the order of the reply. Item 99 is in no product list and
    // fails with error 0. Item 41 is known but came with error 7, and its event names no product
    // either.
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"MARKETPLACE_SYNCHRONISE_OCCURED {coins.1200|SVC-TXN-0000000000000001|7000000001|0}",
                                        "MARKETPLACE_SYNCHRONISE_FAILED {||7000000002|0}",
                                        "MARKETPLACE_SYNCHRONISE_FAILED {||7000000003|7}"}));
    // The store's transaction is finished although two of the three results failed: the service
    // has accepted the receipt, and sending it again would bring nothing new.
    EXPECT_TRUE(Store().IsFinished(payment));
    EXPECT_EQ(render.Calls(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Impl().GetCurrentTransaction().m_receiptData.uSize, 0u);
}

TEST_F(StoreCommerceTest, AReceiptTheServiceRefusesLeavesTheTransactionUnfinished) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    Online(true);
    ASSERT_NO_FATAL_FAILURE(Validate());
    Store().SetReceipt({9});
    const u64 payment = Pay("coins.500");
    ASSERT_TRUE(Store().ApprovePayment(payment));
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    Step();
    NextRequest();
    ASSERT_TRUE(Answer(Wire().u64(930).u32(2200)));  // stage 1 fails at the service
    UntilIdle();
    // The same lines as for an attempt made offline. The service's code 2200 is not passed on; the
    // failure event carries 0.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"EVENT_PLATFORM_COMMERCE_FINISHED 1",
                                                    "MARKETPLACE_SYNCHRONISE_STARTING {coins.500||1000|0}",
                                                    "MARKETPLACE_TRANSACTION_FAILED {coins.500||1000|0}",
                                                    "EVENT_PLATFORM_COMMERCE_FINISHED 2"}));
    EXPECT_FALSE(Store().IsFinished(payment));
}

// The receipt's size is the store's: a receipt the feature's heap cannot
// hold fails the attempt and leaves the transaction for next time.
TEST_F(StoreCommerceTest, AReceiptTooLargeForTheFeaturesHeapFailsAndStaysUnfinished) {
    // 256 bytes for a receipt of 4096, so the allocation must fail. The heap is local to the test,
    // which is why commerce is shut down at the end of the body and not left to TearDown.
    CSimpleHeap heap(nullptr, 256, "commerce", nullptr, false);
    commerce.Initialise(&heap);
    ASSERT_NO_FATAL_FAILURE(Validate());
    Store().SetReceipt(std::vector<u8>(4096, 0x5A));
    const u64 payment = Pay("coins.500");
    ASSERT_TRUE(Store().ApprovePayment(payment));
    // No frames are needed here: the attempt fails before anything is handed to the marketplace,
    // so the callback thread never blocks. For the same reason no starting event appears.
    Store().WaitIdle();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"EVENT_PLATFORM_COMMERCE_FINISHED 1",
                                                    "MARKETPLACE_TRANSACTION_FAILED {coins.500||1000|0}",
                                                    "EVENT_PLATFORM_COMMERCE_FINISHED 2"}));
    EXPECT_FALSE(Store().IsFinished(payment));
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
    EXPECT_EQ(Impl().GetCurrentTransaction().m_receiptData.pData, nullptr);
    // Everything commerce took from this heap for the attempt has been given back, even on the
    // failure path.
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    commerce.Shutdown();
}

TEST_F(StoreCommerceTest, ATransactionLeftInTheQueueIsSynchronisedWhenTheObserverIsAdded) {
    Store().SetReceipt({4});
    // Stands for a purchase left over from an earlier run: no Purchase call is made, and it brings
    // its own transaction id, 5000000001, which the starting event must show.
    const u64 waiting = Store().AddUnfinishedPurchase("coins.500", "5000000001");
    ASSERT_NO_FATAL_FAILURE(Validate());  // offline: no observer yet
    EXPECT_EQ(marketplace->GetListedCount(), 0u);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    UntilIdle();
    const auto lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "MARKETPLACE_SYNCHRONISE_STARTING {coins.500||5000000001|0}");
    EXPECT_FALSE(Store().IsFinished(waiting));
}

// Shutdown of the feature while the callback thread waits on the
// marketplace: the marketplace's own shutdown releases the wait.
TEST_F(StoreCommerceTest, TheMarketplaceShutdownReleasesAWaitingCallbackThread) {
    ASSERT_NO_FATAL_FAILURE(Validate());
    Store().SetReceipt({5});
    ASSERT_TRUE(Store().ApprovePayment(Pay("coins.500")));
    ASSERT_NO_FATAL_FAILURE(UntilListed());
    // No frame is run after the receipt is listed, so nothing but this call can release the
    // callback thread. If it did not, WaitIdle would never return.
    marketplace->Shutdown();
    Store().WaitIdle();
    const auto lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "EVENT_PLATFORM_COMMERCE_FINISHED 2");
}

// ---- without the online service

class NonCVNCommerceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Store().Reset();
        commerce = std::make_unique<CNonCVNCommerce>();
        commerce->Initialise(nullptr);
    }
    // Requests still held are answered first, so that the store can become idle and no callback is
    // under way when the commerce object is destroyed.
    void TearDown() override {
        Store().AnswerHeldRequests();
        Store().WaitIdle();
        commerce.reset();
        Store().Reset();
    }
    CiOSNonCVNCommerceImpl& Impl() { return *commerce->GetPlatformObject()->GetImpl(); }
    // The look-up reports through its output only, so the price starts with a known text: getting
    // "unchanged" back means that nothing was written. An unknown product makes the call wait for
    // the store, up to the look-up timeout.
    std::string Price(const char* product, const char* before = "unchanged") {
        CFixedString<32> price(before);
        commerce->GetLocalisedPrice(price, CFixedString<64>(product));
        return price.c_str();
    }
    std::unique_ptr<CNonCVNCommerce> commerce;
};

TEST_F(NonCVNCommerceTest, TheFirstLookUpWaitsForTheStoreAndFormatsInTheProductsLocale) {
    // The locale is the product's own: 1499 in de_DE becomes 1.499,00 with the euro sign behind,
    // and 120 in ja_JP gets the yen sign in front and no decimals.
    Store().SetCatalogue({{"pass.season", "Season", 1499.0, "de_DE"}, {"pass.day", "Day", 120.0, "ja_JP"}});
    EXPECT_EQ(Price("pass.season"), "1.499,00 \xE2\x82\xAC");
    EXPECT_EQ(Store().TakeRequests(), (std::vector<std::vector<std::string>>{{"pass.season"}}));
    EXPECT_EQ(Price("pass.day"), "\xC2\xA5" "120");
    EXPECT_EQ(Impl().GetPendingRequestCount(), 0u);
    // Empties the list of requests, so that the count of 0 below speaks for the last look-up
    // alone.
    Store().TakeRequests();
    // Known now: served at once, without asking the store.
    Store().SetAnswering(false);
    EXPECT_EQ(Price("pass.season"), "1.499,00 \xE2\x82\xAC");
    EXPECT_EQ(Store().GetRequestCount(), 0u);
}

TEST_F(NonCVNCommerceTest, AnUnknownProductOrAnUnformattablePriceLeavesTheOutputAlone) {
    Store().SetCatalogue({{"pass.odd", "Odd", 2.0, "xx_XX"}});
    EXPECT_EQ(Price("pass.none"), "unchanged");
    EXPECT_EQ(Price("pass.odd"), "unchanged");
    // The odd product was found and stored; only its price could not be formatted. Both cases look
    // the same to the caller.
    EXPECT_TRUE(Impl().HasProduct("pass.odd"));
}

TEST_F(NonCVNCommerceTest, ALateAnswerFillsTheDictionaryAndSignalsNothing) {
    Store().SetCatalogue({{"pass.late", "Late", 3.0, "en_US"}});
    Store().SetAnswering(false);
    // A short timeout, because the store holds its answers and each look-up below waits it out in
    // full.
    Impl().SetLookupTimeout(20);
    EXPECT_EQ(Price("pass.late"), "unchanged");
    EXPECT_EQ(Impl().GetPendingRequestCount(), 1u);
    EXPECT_EQ(Price("pass.late"), "unchanged");  // a second request of its own
    EXPECT_EQ(Impl().GetPendingRequestCount(), 2u);
    // Look-ups for the same product are not merged, so two answers are released. Both callers have
    // stopped waiting by then, and the answers must still be stored and clear the pending count.
    EXPECT_EQ(Store().AnswerHeldRequests(), 2u);
    Store().WaitIdle();
    EXPECT_EQ(Impl().GetPendingRequestCount(), 0u);
    EXPECT_TRUE(Impl().HasProduct("pass.late"));
    Store().TakeRequests();
    EXPECT_EQ(Price("pass.late"), "$3.00");
    EXPECT_EQ(Store().GetRequestCount(), 0u);
}

TEST_F(NonCVNCommerceTest, TheBulkAnswerRemovesTheFirstEntryOfEachUnknownIdAndKeepsTheOrder) {
    struct Case {
        std::vector<std::pair<std::string, u32>> list;
        std::vector<std::string> kept;
    } const cases[] = {
        {{{"a", 1}, {"gone", 2}, {"b", 3}, {"gone", 4}, {"c", 5}}, {"a", "b", "gone", "c"}},
        {{{"a", 1}, {"b", 2}}, {"a", "b"}},
        {{}, {}},
    };
    Store().SetCatalogue({{"a", "A", 1, "en_US"}, {"b", "B", 2, "en_US"}, {"c", "C", 3, "en_US"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.size());
        // Drops the requests of the case before, so that the single request expected below is this
        // case's own.
        Store().TakeRequests();
        commerce->ValidateProducts(*Products(c.list));
        Store().WaitIdle();
        EXPECT_EQ(Ids(commerce->GetPurchasableProducts()), c.kept);
        const auto requests = Store().TakeRequests();
        ASSERT_EQ(requests.size(), 1u);  // an empty list is asked about too
        EXPECT_EQ(requests[0].size(), c.list.size());
    }
    // The last case validated an empty list, so finding a and c shows that products learned from
    // earlier answers are not dropped by a later one.
    EXPECT_TRUE(Impl().HasProduct("a"));
    EXPECT_TRUE(Impl().HasProduct("c"));
    EXPECT_FALSE(Impl().HasProduct("gone"));
}

TEST_F(NonCVNCommerceTest, DestroyOfANullWrapperDoesNothing) {
    // Both kinds of null are covered: a pointer to a null wrapper, and no pointer at all. Shutdown
    // can be repeated in the same way, as the second call finds no platform object.
    CiOSNonCVNCommerce* none = nullptr;
    CiOSNonCVNCommerce::Destroy(&none);
    CiOSNonCVNCommerce::Destroy(nullptr);
    EXPECT_EQ(none, nullptr);
    commerce->Shutdown();
    EXPECT_EQ(commerce->GetPlatformObject(), nullptr);
    commerce->Shutdown();
}

// A request that never gets its answer must not keep the store object (and
// its pointer into the feature's list) alive once the feature has gone.
TEST_F(NonCVNCommerceTest, AFeatureGoneWhileRequestsWaitLeavesNothingThatCanReachIt) {
    Store().SetCatalogue({{"a", "A", 1, "en_US"}});
    Store().SetAnswering(false);
    Impl().SetLookupTimeout(1);
    EXPECT_EQ(Price("a"), "unchanged");
    commerce->ValidateProducts(*Products({{"gone", 1}, {"a", 2}}));
    // A weak pointer watches the object without keeping it alive. Once commerce is gone it must
    // have expired, which proves that neither of the waiting requests holds a strong reference.
    std::weak_ptr<CiOSNonCVNCommerceImpl> object = Impl().weak_from_this();
    commerce.reset();
    EXPECT_TRUE(object.expired());
    // One answer for the price look-up and one for the product list. Both arrive after the object
    // has gone, so they must find that out and leave the list alone.
    EXPECT_EQ(Store().AnswerHeldRequests(), 2u);
    Store().WaitIdle();
}

TEST(StorePriceFormat, CurrencyStyleByLocale) {
    struct Case {
        f64 price;
        const char* locale;
        bool formatted;
        const char* text;
    } const cases[] = {
        {4.99, "en_US", true, "$4.99"},
        {1234567.5, "en_US", true, "$1,234,567.50"},
        {0.005, "en_GB", true, "\xC2\xA3" "0.01"},
        {19.99, "de_DE", true, "19,99 \xE2\x82\xAC"},
        {1500, "fr_FR", true, "1 500,00 \xE2\x82\xAC"},
        {120.4, "ja_JP", true, "\xC2\xA5" "120"},
        {-2, "en_US", true, "-$2.00"},
        {1, "", false, "left"},
        {1, "EN_us", false, "left"},
        {1e300, "en_US", false, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        std::string text = "left";
        EXPECT_EQ(StorePriceFormat::FormatCurrency(c.price, c.locale, text), c.formatted);
        // Holds for refusals too: the output must still read "left", so a caller can keep a
        // fallback text in it.
        EXPECT_EQ(text, c.text);
    }
    std::string text = "left";
    EXPECT_FALSE(StorePriceFormat::FormatCurrency(1, nullptr, text));
}

}  // namespace
