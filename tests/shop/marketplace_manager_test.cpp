// The marketplace manager over the real inventory, bank balance, request
// queue and requests; the marketplace's operations are the queue tests'
// scripted ones, the gates a switch of the test's, time the test's clock.
#include "shop/marketplace_manager.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "shop/inventory/inventory.h"
#include "tests/support/marketplace_requests_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using marketplacetest::CManualTicks;
using marketplacetest::CTestMarketplace;
using marketplacetest::ECall;

// The gate query is a plain function without a context argument, so its answers live at namespace
// scope. They outlast a test, which is why SetUp shuts them again.
CQbtvMarketplace::SGates g_gates;
CQbtvMarketplace::SGates Gates() { return g_gates; }

void Open(bool open) { g_gates = {open, open, open, open}; }

// Counts the posts of the events the manager answers for.
struct SHeard {
    // The handlers ignore their arguments, since the tests care only how often an event was
    // posted.
    u32 inventoryUpdated = 0, bankUpdated = 0, refreshRequests = 0;
    void OnInventory(u32, u32, u32, uptr) { ++inventoryUpdated; }
    void OnBank(u32, u32, u32, uptr) { ++bankUpdated; }
    void OnRefresh(u32, u32, u32, uptr) { ++refreshRequests; }
};

class MarketplaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole process. It is initialised by whichever
        // test comes first, and later tests find it ready.
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) {
            ASSERT_TRUE(events.Init(nullptr));
        }
        // Subscribed before a manager exists, so the counts also take in what its construction and
        // first update post.
        events.Subscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(&heard, &SHeard::OnInventory));
        events.Subscribe("EVENT_PLAYER_BANK_BALANCE_UPDATED", EventDelegate(&heard, &SHeard::OnBank));
        events.Subscribe("EVENT_MARKETPLACE_REFRESH_BALANCE_REQUEST", EventDelegate(&heard, &SHeard::OnRefresh));
        // The inventory cache, the gate values and the gate query are static and would otherwise
        // carry over from the test before.
        InventoryCache::SetInventory(nullptr);
        Open(false);
        CQbtvMarketplace::SetGateQuery(&Gates);
    }
    void TearDown() override {
        // The manager goes first, and the pump then delivers what its destruction left queued
        // while heard is still subscribed.
        manager.reset();
        Pump();
        CQbtvMarketplace::SetGateQuery(nullptr);
        EventManager& events = EventManager::Instance();
        // A delegate built from the same object and method finds the earlier subscription. heard
        // dies with the fixture, so a subscription left behind would call into a dead object.
        events.Unsubscribe("EVENT_QBTV_INVENTORY_UPDATED", EventDelegate(&heard, &SHeard::OnInventory));
        events.Unsubscribe("EVENT_PLAYER_BANK_BALANCE_UPDATED", EventDelegate(&heard, &SHeard::OnBank));
        events.Unsubscribe("EVENT_MARKETPLACE_REFRESH_BALANCE_REQUEST", EventDelegate(&heard, &SHeard::OnRefresh));
    }
    static void Pump() { EventManager::Instance().Dispatch(); }
    void Make() {
        manager = std::make_unique<CQbtvMarketplace>(&config, &ticks);
        Pump();
    }
    // Adds the root element, so a test writes only the section it is about. LoadText may be called
    // again on the same config to change the settings of a living manager.
    void Configure(const std::string& section) {
        const std::string text = "<CloudConfig>" + section + "</CloudConfig>";
        ASSERT_TRUE(config.LoadText(text.c_str(), text.size(), "test"));
    }
    // One frame of the given length on the test's clock.
    void Frame(f32 dt = 0.016f) {
        // The clock moves before the update and by the same step, so the ticks and the dt argument
        // agree when the manager runs. The pump then delivers the posted events before the test
        // looks at its counts.
        ticks.Advance(dt);
        manager->Update(dt);
        Pump();
    }
    static void Post(const char* name, IObject* payload = nullptr) {
        // The event carries only the payload's address. The pump below runs before this returns,
        // so a payload on the caller's stack lives long enough.
        EventManager::Instance().Post(CEventName(name),
                                      payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
        Pump();
    }
    // Counts the request in flight as well as those waiting, since a request stays in the queue
    // until it is finished. Kinds other than Balance and Inventory give 0.
    u32 Queued(ECall kind) {
        u32 n = 0;
        CQbtvMarketPlaceRequestQueue* q = manager->GetQueue();
        for (u32 i = 0; i < q->GetCount(); ++i) {
            CMarketplaceRequest* r = q->GetRequest(i);
            if (kind == ECall::Balance && dynamic_cast<CMarketplaceBalanceRequest*>(r)) ++n;
            if (kind == ECall::Inventory && dynamic_cast<CMarketplaceInventoryRequest*>(r)) ++n;
        }
        return n;
    }
    // Answers the balance request in flight and lets the queue take it.
    void AnswerBalance(std::initializer_list<SMarketplaceBalance> balances) {
        // A failed ASSERT leaves only this helper, not the test that called it. Callers that must
        // stop as well wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_GT(market.Count(), 0u);
        ASSERT_EQ(market.Last().kind, ECall::Balance);
        // The balances go into the list the request handed over, and this must happen before the
        // success is signalled, because the next update reads them.
        for (const SMarketplaceBalance& b : balances) market.Last().balances->PushBack(b);
        market.SucceedLast();
        Frame();
    }
    // Answers the inventory read in flight with an empty page: the end.
    void AnswerInventory() {
        ASSERT_GT(market.Count(), 0u);
        ASSERT_EQ(market.Last().kind, ECall::Inventory);
        market.SucceedLast();
        Frame();
    }

    // The gates open and the first balance and inventory answered.
    void ReachReceived() {
        // The balance is answered before the inventory because the queue works on one request at a
        // time, in that order. The frame between the two answers gives the queue an update in
        // which to issue the inventory read.
        Open(true);
        Frame();
        ASSERT_NO_FATAL_FAILURE(AnswerBalance({{1, 1}}));
        Frame();
        ASSERT_NO_FATAL_FAILURE(AnswerInventory());
    }

    // Members are destroyed in reverse order. The manager is given the addresses of config and
    // ticks, so it is declared after them and goes before them.
    CloudConfig config{"TestMarketplaceConfig"};
    CManualTicks ticks;
    CTestMarketplace market;
    SHeard heard;
    std::unique_ptr<CQbtvMarketplace> manager;
};

TEST_F(MarketplaceManagerTest, ConstructionPublishesTheInventoryAndDestructionWithdrawsIt) {
    Make();
    ASSERT_NE(manager->GetInventory(), nullptr);
    EXPECT_EQ(InventoryCache::GetInventory(), manager->GetInventory());
    EXPECT_EQ(manager->GetBankBalance(), nullptr) << "the balance waits for the first initialisation";
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateNone);
    // A balance refresh counts as pending from the start, although no request is queued until the
    // gates open.
    EXPECT_TRUE(manager->IsBalanceRefreshPending());
    EXPECT_EQ(manager->GetQueue()->GetCount(), 0u);
    manager.reset();
    Pump();
    EXPECT_EQ(InventoryCache::GetInventory(), nullptr);
    EXPECT_FALSE(InventoryCache::IsPublished());
}

TEST_F(MarketplaceManagerTest, NothingHappensWhileAnyGateIsShut) {
    Make();
    for (int shut = 0; shut < 4; ++shut) {
        // Round 0 shuts only the first gate, round 1 only the second, and so on, so each gate
        // alone must hold the manager back. One manager goes through all four rounds, which also
        // shows that no round leaves it half initialised.
        g_gates = {shut != 0, shut != 1, shut != 2, shut != 3};
        Frame();
        EXPECT_FALSE(manager->IsInitialised()) << shut;
        EXPECT_EQ(market.Count(), 0u) << shut;
    }
}

TEST_F(MarketplaceManagerTest, TheFirstOpenUpdateInitialisesResetsAndIssuesTheBalanceAtOnce) {
    Make();
    Open(true);
    // This single update makes the bank balance, queues both refreshes and issues the first
    // operation. The marketplace therefore sees one call while the inventory request waits behind
    // it.
    Frame();
    EXPECT_TRUE(manager->IsInitialised());
    ASSERT_NE(manager->GetBankBalance(), nullptr);
    EXPECT_EQ(BankBalanceCache::GetBankBalance(), manager->GetBankBalance());
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateRefreshing);
    ASSERT_EQ(market.Count(), 1u);
    EXPECT_EQ(market.Last().kind, ECall::Balance) << "the balance is fetched before the inventory";
    EXPECT_EQ(Queued(ECall::Inventory), 1u);
    EXPECT_EQ(heard.inventoryUpdated, 1u);
    EXPECT_EQ(heard.bankUpdated, 1u);
    ASSERT_EQ(manager->GetPeriodicEvents().m_uCount, 1u);
    // Without a configured rate the periodic event still exists, with the marker kNoRefreshRate as
    // its period.
    EXPECT_EQ(manager->GetPeriodicEvents().m_apEvents[0]->GetPeriod(), CQbtvMarketplace::kNoRefreshRate);

    // The entries are matched by their id and not by their place: id 1 holds the coins and id 2
    // the vanta cash, so this order still gives 20 coins and 500 cash.
    AnswerBalance({{2, 500}, {1, 20}});
    EXPECT_FALSE(manager->IsBalanceRefreshPending());
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 20);
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kVantaCash), 500);
    EXPECT_EQ(heard.bankUpdated, 2u);
    // Then the inventory: its last (empty) page moves the state on.
    Frame();
    AnswerInventory();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateReceived);
    // Later refreshes leave it there.
    manager->RequestBalanceRefresh();
    manager->RequestInventoryRefresh();
    Frame();
    AnswerBalance({{1, 3}});
    Frame();
    AnswerInventory();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateReceived);
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 3);
}

TEST_F(MarketplaceManagerTest, OfflineOnlyTheStoreStepsAndReconnectingResumesTheQueue) {
    Make();
    Open(true);
    Frame();
    ASSERT_EQ(market.Count(), 1u);
    // The answer is complete before the connection goes, so only the shut gate keeps the queue
    // from taking it. The 7 coins wait in the request through ten frames and arrive with the first
    // update back online.
    market.Last().balances->PushBack({1, 7});
    market.SucceedLast();
    g_gates.online = false;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(manager->IsBalanceRefreshPending()) << "the queue is not stepped offline";
    EXPECT_EQ(market.Count(), 1u);
    g_gates.online = true;
    Frame();
    EXPECT_FALSE(manager->IsBalanceRefreshPending());
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 7);
}

TEST_F(MarketplaceManagerTest, TheSectionsTimingsAreReadByNameWithoutRegardToCase) {
    // The first row mixes the capitals of the child names. The other two show the values that
    // stand without configuration: no refresh rate, a delay of 0 and a time-out of 60 seconds.
    const struct {
        const char* what;
        std::string section;
        u32 rate;
        f32 delay, timeout;
    } cases[] = {
        {"all three", "<QbtvMarketplace><BankBalanceRefreshRate>30</BankBalanceRefreshRate>"
                      "<refreshrequestdelay>5</refreshrequestdelay><REQUESTTIMEOUTDELAY>12.5</REQUESTTIMEOUTDELAY>"
                      "</QbtvMarketplace>",
         30, 5.0f, 12.5f},
        {"a missing child keeps its value", "<QbtvMarketplace><RefreshRequestDelay>2</RefreshRequestDelay>"
                                            "</QbtvMarketplace>",
         CQbtvMarketplace::kNoRefreshRate, 2.0f, 60.0f},
        {"no section", "<Other/>", CQbtvMarketplace::kNoRefreshRate, 0.0f, 60.0f},
    };
    for (const auto& c : cases) {
        // A missing child keeps the value the manager already has, so each row needs a new
        // manager. With the old one, the 12.5 seconds of the first row would still stand in the
        // second.
        manager.reset();
        Configure(c.section);
        Make();  // a loaded document reaches the listener at once
        EXPECT_EQ(manager->GetBankBalanceRefreshRate(), c.rate) << c.what;
        EXPECT_FLOAT_EQ(manager->GetRefreshDelay(), c.delay) << c.what;
        EXPECT_FLOAT_EQ(manager->GetRequestTimeout(), c.timeout) << c.what;
    }
}

TEST_F(MarketplaceManagerTest, TheBalanceIsRefreshedEachTimeMoreThanTheRateHasPassed) {
    Configure("<QbtvMarketplace><BankBalanceRefreshRate>30</BankBalanceRefreshRate></QbtvMarketplace>");
    Make();
    ASSERT_NO_FATAL_FAILURE(ReachReceived());
    // A rate configured now does not change the period.
    Configure("<QbtvMarketplace><BankBalanceRefreshRate>5</BankBalanceRefreshRate></QbtvMarketplace>");
    // The period was fixed at 30 when the first update initialised the manager, so the 5 loaded
    // afterwards does not reach the periodic event.
    EXPECT_EQ(manager->GetPeriodicEvents().m_apEvents[0]->GetPeriod(), 30u);
    const u32 calls = market.Count();
    // Together with the four short frames of ReachReceived this makes about 29.06 seconds, still
    // under the 30.
    for (int i = 0; i < 29; ++i) Frame(1.0f);
    EXPECT_EQ(heard.refreshRequests, 0u);
    // This frame takes the count just over 30, where the event is posted. The half second after it
    // gives the queue time to issue the request and is the start of the next period.
    Frame(1.0f);
    Frame(0.5f);
    EXPECT_EQ(heard.refreshRequests, 1u);
    EXPECT_EQ(Queued(ECall::Balance), 1u) << "one balance request per post";
    ASSERT_EQ(market.Count(), calls + 1);
    EXPECT_EQ(market.Last().kind, ECall::Balance);
    AnswerBalance({{1, 4}});
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 4);
    // About half a second has passed since the post: the count started again.
    for (int i = 0; i < 29; ++i) Frame(1.0f);
    EXPECT_EQ(heard.refreshRequests, 1u) << "the count starts again from 0";
    // About 0.5 seconds since the post and the 29 just run stay under 30; this frame brings some
    // 30.5 and with it the second post.
    Frame(1.0f);
    EXPECT_EQ(heard.refreshRequests, 2u);
}

TEST_F(MarketplaceManagerTest, ASynchronisationRefreshesAfterTheDelayAndASecondOneRestartsIt) {
    Configure("<QbtvMarketplace><RefreshRequestDelay>5</RefreshRequestDelay></QbtvMarketplace>");
    Make();
    Open(true);
    Frame();
    // An answer without a single balance is still a success and lets the queue go on to the
    // inventory.
    AnswerBalance({});
    Frame();
    AnswerInventory();
    ASSERT_EQ(manager->GetQueue()->GetCount(), 0u);
    Post("MARKETPLACE_SYNCHRONISE_OCCURED");
    EXPECT_FLOAT_EQ(manager->GetRefreshCountdown(), 5.0f);
    for (int i = 0; i < 3; ++i) Frame(1.0f);
    Post("MARKETPLACE_SYNCHRONISE_OCCURED");
    // The first three seconds left 2 of the first countdown, so without a restart the refresh
    // would fall within these five frames. With it, they only use up the new 5 seconds.
    for (int i = 0; i < 5; ++i) Frame(1.0f);
    EXPECT_EQ(market.Count(), 2u) << "the second synchronisation restarted the countdown";
    Frame(0.5f);
    // The half second carries the countdown past its end, and -1 marks that none is running. The
    // refresh requests are queued by then, and the next frame shows the balance operation issued.
    EXPECT_EQ(manager->GetRefreshCountdown(), -1.0f);
    Frame();
    EXPECT_EQ(market.Count(), 3u);
    EXPECT_EQ(market.Last().kind, ECall::Balance);
    EXPECT_EQ(Queued(ECall::Inventory), 1u);
}

TEST_F(MarketplaceManagerTest, ACoinsNotificationSetsTheCoinsToItsTotal) {
    Make();
    CRewardsProcessEventData_Coins coins;
    // The total, the amount issued and the 900 coins answered below all differ. Adding the 40
    // would give 940, so only a balance set to the total gives 250.
    coins.Total = 250;
    coins.AmountIssued = 40;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins);  // not listening yet: no balance
    Open(true);
    Frame();
    AnswerBalance({{1, 900}});
    // Initialisation and the answered balance have already posted updates, so the test counts from
    // here.
    const u32 before = heard.bankUpdated;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins);
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 250);
    EXPECT_EQ(heard.bankUpdated, before + 1);
    // The event's name does not vouch for its payload: an object of another class must leave the
    // coins alone.
    CEventDataPlayer other;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &other);
    EXPECT_EQ(manager->GetBankBalance()->GetBalance(IBankBalance::kCoins), 250);
    EXPECT_EQ(heard.bankUpdated, before + 1) << "another payload posts nothing";
}

TEST_F(MarketplaceManagerTest, ACriticalErrorEmptiesTheQueueAndRefreshesEverything) {
    Make();
    ASSERT_NO_FATAL_FAILURE(ReachReceived());
    ASSERT_EQ(manager->GetState(), CQbtvMarketplace::kStateReceived);
    // Leaves a request in the queue, so that its removal can be seen.
    manager->RequestInventoryRefresh();
    // Both the manager and its queue react to this error, each on its own, which is why the reset
    // is asked for twice and two updates are needed.
    MarketplaceErrors::Post(MarketplaceErrors::kPriorityFatal, MarketplaceErrors::kOptionFatal,
                            MarketplaceErrors::kCriticalTitle, "");
    Pump();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateResetPending);
    // The reset refreshes at once, but the queue then empties itself after
    // the same error and asks for a reset again: the next update makes it.
    Frame();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateResetPending);
    EXPECT_EQ(manager->GetQueue()->GetCount(), 0u);
    Frame();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateRefreshing);
    EXPECT_TRUE(manager->IsBalanceRefreshPending());
    EXPECT_EQ(market.Last().kind, ECall::Balance) << "the refresh starts again with the balance";
    EXPECT_EQ(Queued(ECall::Inventory), 1u) << "the inventory request queued before is gone";

    // An ordinary error changes nothing.
    MarketplaceErrors::Post(MarketplaceErrors::kPriorityHigh, MarketplaceErrors::kOptionRetried,
                            MarketplaceErrors::kErrorTitle, "");
    Pump();
    EXPECT_EQ(manager->GetState(), CQbtvMarketplace::kStateRefreshing);
}

TEST_F(MarketplaceManagerTest, TheProcessManagerIsMadeOnceAndGoesWithDestroy) {
    // Get knows only the manager that Create makes; the fixture's own pointer plays no part here.
    EXPECT_EQ(CQbtvMarketplace::Get(), nullptr);
    CQbtvMarketplace* made = CQbtvMarketplace::Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CQbtvMarketplace::Create(), made);
    EXPECT_EQ(CQbtvMarketplace::Get(), made);
    // The instance belongs to the process and not to the fixture, so a test that calls Create must
    // also call Destroy or the next one would find it.
    CQbtvMarketplace::Destroy();
    EXPECT_EQ(CQbtvMarketplace::Get(), nullptr);
}

// The manager's own events reach their listeners at once, while Create and
// Destroy run: a listener may ask for the manager then.
struct SAsker {
    void OnEvent(u32, u32, u32, uptr) {
        ++calls;
        seen = CQbtvMarketplace::Get();
    }
    u32 calls = 0;
    // Begins as a pointer that Get cannot return, so a null afterwards proves that the listener
    // asked and was told there is no manager.
    CQbtvMarketplace* seen = reinterpret_cast<CQbtvMarketplace*>(uptr(1));
};

TEST_F(MarketplaceManagerTest, TheManagerCanBeAskedForFromItsOwnCreationAndTeardownEvents) {
    EventManager& events = EventManager::Instance();
    SAsker created, destroyed;
    events.Subscribe("EVENT_QBTV_INVENTORY_CREATED", EventDelegate(&created, &SAsker::OnEvent));
    events.Subscribe("EVENT_QBTV_INVENTORY_DESTROYED", EventDelegate(&destroyed, &SAsker::OnEvent));
    // The event arrives from inside Create, before the pointer is stored, so a listener sees null
    // and not a half-built manager. Code that handles this event must cope with that.
    CQbtvMarketplace* made = CQbtvMarketplace::Create();
    EXPECT_EQ(created.calls, 1u);
    EXPECT_EQ(created.seen, nullptr) << "not yet published while it is built";
    EXPECT_EQ(CQbtvMarketplace::Get(), made);
    // Teardown mirrors creation: the pointer is withdrawn first, and only then does the
    // destruction post its event.
    CQbtvMarketplace::Destroy();
    EXPECT_EQ(destroyed.calls, 1u);
    EXPECT_EQ(destroyed.seen, nullptr) << "withdrawn before it is torn down";
    // Both askers are locals, so their subscriptions must end before this scope does.
    events.Unsubscribe("EVENT_QBTV_INVENTORY_CREATED", EventDelegate(&created, &SAsker::OnEvent));
    events.Unsubscribe("EVENT_QBTV_INVENTORY_DESTROYED", EventDelegate(&destroyed, &SAsker::OnEvent));
}

}  // namespace
