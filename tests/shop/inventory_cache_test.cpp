// The inventory and bank-balance caches as the events publish them, the
// listener holders' binding, and the SQL request's states and delegates.
#include "game/rules/inventory.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/session/event_callback.h"
#include "storage/sql/sql_statement.h"
#include "tests/shop/inventory_stand_in.h"
#include "tests/support/inventory_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An inventory that answers its readiness as the test says.
class CReadyInventory final : public CInventoryStandIn {
public:
    // Flipped by a test after the object is published, so the readiness asked through the cache
    // changes while the cached pointer stays the same.
    bool ready = false;
    bool PlayPassEndsWithin(u64) const override { return true; }
    bool IsReady() const override { return ready; }
};

class CBalance final : public IBankBalance {
public:
    // The answer depends on the index, so a wrong index shows: index 1 gives 101, index 0 would
    // give 100.
    i32 GetBalance(u32 index) const override { return i32(index) + 100; }
};

// What a bound delegate saw when it ran.
struct SProbe {
    int calls = 0;
    // Starts true so that a later false proves the delegate ran and asked the cache; an untouched
    // probe fails the check.
    bool readyInside = true;
    IInventory* seen = nullptr;
    void OnInventory() {
        ++calls;
        // The cache is read during the call, not after it, because the tests check what a listener
        // finds at the moment it is fired.
        readyInside = InventoryCache::IsInventoryReady();
        seen = InventoryCache::GetInventory();
    }
    void OnBank() { ++calls; }
};

// The handlers and both caches are reached through static functions and the event manager is a
// singleton, so what one test leaves there is met by the next one in the process. SetUp and
// TearDown therefore mirror each other.
class InventoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventManager& events = EventManager::Instance();
        // The manager outlives each test, so only the first fixture to run initialises it. A
        // failed ASSERT leaves SetUp before anything is subscribed.
        if (!events.IsInitialised()) ASSERT_TRUE(events.Init(nullptr));
        events.Subscribe("EVENT_QBTV_INVENTORY_CREATED", EventDelegate::FromFunction(&InventoryCache::OnInventoryCreated));
        events.Subscribe("EVENT_QBTV_INVENTORY_DESTROYED",
                         EventDelegate::FromFunction(&InventoryCache::OnInventoryDestroyed));
        events.Subscribe("EVENT_PLAYER_BANK_BALANCE_CREATED",
                         EventDelegate::FromFunction(&BankBalanceCache::OnBankBalanceCreated));
        InventoryCache::SetInventory(nullptr);
    }
    void TearDown() override {
        EventManager& events = EventManager::Instance();
        // No subscription handle is kept: each delegate is built again from the same function, so
        // event name and function must match those in SetUp.
        events.Unsubscribe("EVENT_QBTV_INVENTORY_CREATED",
                           EventDelegate::FromFunction(&InventoryCache::OnInventoryCreated));
        events.Unsubscribe("EVENT_QBTV_INVENTORY_DESTROYED",
                           EventDelegate::FromFunction(&InventoryCache::OnInventoryDestroyed));
        events.Unsubscribe("EVENT_PLAYER_BANK_BALANCE_CREATED",
                           EventDelegate::FromFunction(&BankBalanceCache::OnBankBalanceCreated));
        InventoryCache::SetInventory(nullptr);
    }
    // Posts and dispatches in one go, so the expectations on the following lines see the handlers'
    // effects and a payload may live on the caller's stack.
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager& events = EventManager::Instance();
        // A null payload is sent as no argument at all, not as a payload argument that holds null.
        events.Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
        events.Dispatch();
    }
    static void Created(IInventory* inventory) {
        CEventDataInventoryUpdated payload;
        // The payload ends with this function. What the cache keeps is the inventory pointer, so
        // the inventory itself has to live as long as it is published.
        payload.m_pInventory = inventory;
        Post("EVENT_QBTV_INVENTORY_CREATED", &payload);
    }
};

// Readiness is asked of the object each time and not recorded at the post: false with nothing
// published, false once published, then true after the flag flips with no second post.
TEST_F(InventoryCacheTest, CreatedPublishesAndReadinessFollowsTheInventory) {
    EXPECT_EQ(InventoryCache::GetInventory(), nullptr);
    EXPECT_FALSE(InventoryCache::IsInventoryReady());
    CReadyInventory inventory;
    Created(&inventory);
    EXPECT_EQ(InventoryCache::GetInventory(), &inventory);
    EXPECT_EQ(InventoryCache::GetInventory2(), &inventory);
    EXPECT_FALSE(InventoryCache::IsInventoryReady()) << "published is not ready";
    inventory.ready = true;
    EXPECT_TRUE(InventoryCache::IsInventoryReady());
}

TEST_F(InventoryCacheTest, BindingAfterCreatedFiresAtOnceEvenBeforeReady) {
    CReadyInventory inventory;
    Created(&inventory);
    SProbe probe;
    InventoryUpdatedCallback holder;
    // The second argument is fireNow. Publication alone decides the immediate call, so a listener
    // that needs a ready inventory has to ask for readiness itself.
    holder.Bind(InventoryUpdatedCallback::Callback(&probe, &SProbe::OnInventory), true);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(probe.readyInside);
    EXPECT_EQ(probe.seen, &inventory);
    // Without fireNow it waits for the next post.
    InventoryUpdatedCallback later;
    SProbe second;
    later.Bind(InventoryUpdatedCallback::Callback(&second, &SProbe::OnInventory), false);
    EXPECT_EQ(second.calls, 0);
    // One post reaches both holders: second goes from 0 to 1 and probe, already fired by its Bind,
    // from 1 to 2.
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(probe.calls, 2);
}

TEST_F(InventoryCacheTest, BindingBeforeAnyCreatedWaitsForThePost) {
    SProbe probe;
    InventoryUpdatedCallback holder;
    // With nothing published fireNow has no effect at this point, but the binding still stands and
    // the post below reaches it.
    holder.Bind(InventoryUpdatedCallback::Callback(&probe, &SProbe::OnInventory), true);
    EXPECT_EQ(probe.calls, 0);
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    EXPECT_EQ(probe.calls, 1);
    // Unbound, the holder ignores posts; bound again it hears them.
    holder.Unbind();
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    EXPECT_EQ(probe.calls, 1);
    // The same holder is used again after Unbind. Binding with false adds no call, so the count
    // goes from 1 to 2 only through the next post.
    holder.Bind(InventoryUpdatedCallback::Callback(&probe, &SProbe::OnInventory), false);
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    EXPECT_EQ(probe.calls, 2);
}

TEST_F(InventoryCacheTest, DestroyedUnpublishesAndALaterCreatedPublishesTheNewObject) {
    CReadyInventory first, second;
    // Both are ready, so a false readiness after DESTROYED can only come from the pointer being
    // gone.
    first.ready = second.ready = true;
    Created(&first);
    ASSERT_TRUE(InventoryCache::IsInventoryReady());
    Post("EVENT_QBTV_INVENTORY_DESTROYED");
    EXPECT_EQ(InventoryCache::GetInventory(), nullptr);
    EXPECT_FALSE(InventoryCache::IsInventoryReady());
    EXPECT_FALSE(InventoryCache::IsPublished());
    // Unpublished, a holder bound with fireNow waits again.
    SProbe probe;
    InventoryUpdatedCallback holder;
    holder.Bind(InventoryUpdatedCallback::Callback(&probe, &SProbe::OnInventory), true);
    EXPECT_EQ(probe.calls, 0);
    Created(&second);
    EXPECT_EQ(InventoryCache::GetInventory(), &second);
    EXPECT_TRUE(InventoryCache::IsInventoryReady());
}

// A CREATED post without the payload class publishes but keeps the pointer
// it had: no handler may fault on it.
TEST_F(InventoryCacheTest, ACreatedPostOfAnotherPayloadKeepsThePointer) {
    CReadyInventory inventory;
    Created(&inventory);
    // This clears the pointer, so the pointer that is kept below is null. The cache can thus be
    // published and hold no inventory, and callers have to check the pointer even when IsPublished
    // is true.
    Post("EVENT_QBTV_INVENTORY_DESTROYED");
    CEventDataBankUpdated other;
    Post("EVENT_QBTV_INVENTORY_CREATED", &other);
    EXPECT_TRUE(InventoryCache::IsPublished());
    EXPECT_EQ(InventoryCache::GetInventory(), nullptr);
    // A post with no argument takes the same course as one with a foreign payload: the pointer
    // stays null.
    Post("EVENT_QBTV_INVENTORY_CREATED");
    EXPECT_EQ(InventoryCache::GetInventory(), nullptr);
}

TEST_F(InventoryCacheTest, TheBankBalanceStaysPublishedOnceCreated) {
    CBalance balance;
    CEventDataBankUpdated payload;
    payload.m_pBank = &balance;
    Post("EVENT_PLAYER_BANK_BALANCE_CREATED", &payload);
    EXPECT_TRUE(BankBalanceCache::IsPublished());
    // ASSERT and not EXPECT, because the next line calls through this pointer.
    ASSERT_EQ(BankBalanceCache::GetBankBalance(), &balance);
    EXPECT_EQ(BankBalanceCache::GetBankBalance()->GetBalance(IBankBalance::kVantaCash), 101);
    // The inventory's teardown leaves it as it is.
    Post("EVENT_QBTV_INVENTORY_DESTROYED");
    EXPECT_EQ(BankBalanceCache::GetBankBalance(), &balance);

    SProbe probe;
    BankBalanceUpdatedCallback holder;
    // The balance is already published, so fireNow calls at once; the two posts below then tell
    // its own event, which counts, from the inventory's, which does not.
    holder.Bind(BankBalanceUpdatedCallback::Callback(&probe, &SProbe::OnBank), true);
    EXPECT_EQ(probe.calls, 1);
    Post("EVENT_PLAYER_BANK_BALANCE_UPDATED");
    EXPECT_EQ(probe.calls, 2);
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    EXPECT_EQ(probe.calls, 2) << "the balance holder hears only its own event";
}

// What a request's owner sees of the worker's calls.
struct SOwner {
    int binds = 0, rows = 0, done = 0;
    // What Row answers: CallRow turns 1 into true, go on with the next row, and 0 into false,
    // stop.
    u32 rowAnswer = 1;
    void Bind(SqlStatement*) { ++binds; }
    u32 Row(SqlStatement*) {
        ++rows;
        return rowAnswer;
    }
    void Done() { ++done; }
};

// Walks one request through its life: new, finished with a result, cancelled. The owner is
// declared before the request, so it outlives the delegates that point to it.
TEST(SqlRequest, StatesAndDelegates) {
    SOwner owner;
    Pointer<SqlRequest> r(new SqlRequest());
    EXPECT_EQ(r->GetState(), u32(SqlRequest::kStateNew));
    // Empty delegates: bind succeeds, rows go on, completion does nothing.
    EXPECT_EQ(r->CallBind(nullptr), SQLITE_OK);
    EXPECT_TRUE(r->CallRow(nullptr));
    r->Complete();
    r->SetCallbacks(SqlRequest::Bind(&owner, &SOwner::Bind), SqlRequest::Row(&owner, &SOwner::Row),
                    SqlRequest::Done(&owner, &SOwner::Done));
    EXPECT_EQ(r->CallBind(nullptr), SQLITE_OK);
    EXPECT_TRUE(r->CallRow(nullptr));
    owner.rowAnswer = 0;
    EXPECT_FALSE(r->CallRow(nullptr));
    // Finished means the run is over, not that it succeeded: an error code sets the same state,
    // and Complete still calls Done. An owner has to read GetResult to tell the two apart.
    r->SetResult(SQLITE_ERROR);
    EXPECT_EQ(r->GetState(), u32(SqlRequest::kStateFinished));
    EXPECT_EQ(r->GetResult(), SQLITE_ERROR);
    r->Complete();
    EXPECT_EQ(owner.binds, 1);
    EXPECT_EQ(owner.rows, 2);
    EXPECT_EQ(owner.done, 1);
    // Reset cancels: nothing of the owner runs again.
    r->Reset();
    EXPECT_EQ(r->GetState(), u32(SqlRequest::kStateCancelled));
    EXPECT_TRUE(r->IsCancelled());
    // The bind result is what stops a cancelled request, so it must differ from SQLITE_OK. The
    // counts below stay at 1, 2 and 1.
    EXPECT_NE(r->CallBind(nullptr), SQLITE_OK) << "a cancelled request binds nothing, so it must not step";
    EXPECT_FALSE(r->CallRow(nullptr));
    r->Complete();
    EXPECT_EQ(owner.binds, 1);
    EXPECT_EQ(owner.rows, 2);
    EXPECT_EQ(owner.done, 1);
}

TEST(SqlRequest, TextHoldsAtMost1499Characters) {
    // The limit lies between 1499, the last length taken, and 1500, the first refused. An empty
    // text is taken; a null one is refused at the end of the test.
    const struct {
        size_t length;
        bool taken;
    } cases[] = {{0, true}, {1499, true}, {1500, false}, {1501, false}};
    for (const auto& c : cases) {
        SqlRequest r;
        // A known text goes in first, so a refusal can be seen to leave it untouched.
        ASSERT_TRUE(r.SetText("SELECT 1;"));
        const std::string text(c.length, 'x');
        EXPECT_EQ(r.SetText(text.c_str()), c.taken) << c.length;
        // A refused text leaves the request as it was.
        EXPECT_EQ(std::string(r.GetText()), c.taken ? text : std::string("SELECT 1;")) << c.length;
    }
    SqlRequest r;
    EXPECT_FALSE(r.SetText(nullptr));
}

class InventoryRequestTable : public CInventoryFixture {};

// Requests cancelled before the store hands them to the worker never run
// their rows nor their completion; one not cancelled runs on the frames.
TEST_F(InventoryRequestTable, CancelRequestsCancelsReleasesAndEmpties) {
    // Attached from the start, so cancelling is the only thing that keeps the three requests from
    // running; the fourth runs under the same attachment.
    AttachNow();
    SOwner owner;
    std::vector<Pointer<SqlRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        Pointer<SqlRequest> r(new SqlRequest());
        ASSERT_TRUE(r->SetText("SELECT 1;"));
        // The empty first delegate is the bind, which counts as success, so a text without
        // parameters needs none.
        r->SetCallbacks({}, SqlRequest::Row(&owner, &SOwner::Row), SqlRequest::Done(&owner, &SOwner::Done));
        Pointer<SqlRequest> handle;
        inventory->SubmitRequest(handle, r);
        ASSERT_TRUE(handle);
        // The store hands its requests to the worker on its update.
        EXPECT_EQ(handle->GetState(), u32(SqlRequest::kStateNew));
        requests.push_back(handle);
    }
    // CancelRequests empties the vector it is given, so copies of the handles are needed to ask
    // the requests afterwards.
    std::vector<Pointer<SqlRequest>> kept = requests;
    inventory->CancelRequests(requests);
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(owner.rows, 0);
    EXPECT_EQ(owner.done, 0);
    for (const Pointer<SqlRequest>& r : kept) EXPECT_TRUE(r->IsCancelled());

    Pointer<SqlRequest> r(new SqlRequest());
    // Two rows, so owner.rows goes from 0 to 2 while Done runs once.
    ASSERT_TRUE(r->SetText("SELECT 1 UNION ALL SELECT 2;"));
    r->SetCallbacks({}, SqlRequest::Row(&owner, &SOwner::Row), SqlRequest::Done(&owner, &SOwner::Done));
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, r);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(RunUntil([&] { return owner.done == 1; }));
    EXPECT_EQ(owner.rows, 2);
    EXPECT_TRUE(r->IsDone());
}

// A request the table cannot take leaves the out handle empty, not as it was.
TEST_F(InventoryRequestTable, ARefusedRequestLeavesTheHandleEmpty) {
    std::vector<Pointer<SqlRequest>> held;
    for (u32 i = 0; i < CInventoryStore::kRequestSlots; ++i) {
        Pointer<SqlRequest> handle;
        // No frame is run in this loop, so no slot is given back while the table fills.
        inventory->SubmitRequest(handle, Pointer<SqlRequest>(new SqlRequest()));
        ASSERT_TRUE(handle) << i;
        held.push_back(handle);
    }
    // The handle starts out holding a request, so finding it empty shows that the refusal wrote to
    // it.
    Pointer<SqlRequest> handle(new SqlRequest());
    inventory->SubmitRequest(handle, Pointer<SqlRequest>(new SqlRequest()));
    EXPECT_FALSE(handle) << "the out handle is emptied, not left as it was";
    inventory->CancelRequests(held);
}

}  // namespace
