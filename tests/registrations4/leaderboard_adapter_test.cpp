/*
 * Drives leaderboard adapters, their updater and the row requester against a simulated service,
 * one frame at a time. A query waits in its adapter with a ticket in the service's priority
 * checker; an update turns it into a request, Complete supplies the answer, and a later update
 * hands that answer to the callback. The service is shared by the adapters of a test, so its call
 * count, tickets, open checks and pending request show what an adapter took and whether it gave it
 * back. The requester tests add the error event that raises a dialog, and the last tests destroy
 * or reuse objects from inside their own callbacks.
 */
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/leaderboard_row_requester.h"
#include "game/session/player_services.h"
#include "online/leaderboard/leaderboard_standin.h"
#include "tests/support/one_user_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Quick = CQuickplayLeaderboardAdapter;
using Single = CSingleRowLeaderboardAdapter;
// The id a refused query or write returns, and what the row requester reports while it has nothing
// pending.
constexpr u32 kNone = Quick::kInvalidId;

// Records what the callbacks deliver. The delegates bind this object's address, so it must not
// move while an adapter can still call it. Many tests declare it after the adapter, so it is
// destroyed first; that works because a destroyed adapter calls nothing back.
template <class Adapter>
struct Calls {
    struct SRead {
        u32 success;
        u32 rows;
        std::string firstName;
    };
    std::vector<SRead> reads;
    std::vector<u32> writes;
    void OnRead(u32 success, const typename Adapter::Rows& rows) {
        // An empty answer has no row 0 to take a name from, so the name is then left empty.
        reads.push_back({success, rows.Count(), rows.Count() ? rows[0].m_szName.c_str() : ""});
    }
    void OnWrite(u32 success) { writes.push_back(success); }
    typename Adapter::ReadCallback Read() { return typename Adapter::ReadCallback(this, &Calls::OnRead); }
    typename Adapter::WriteCallback Write() { return typename Adapter::WriteCallback(this, &Calls::OnWrite); }
};

class LeaderboardAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole process, so only the first test to get
        // here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The arguments are user, online id and privilege; the tests below use privilege 2 for a
        // user who is refused.
        service.SetUser(0, 1001, 0);
        service.SetUser(1, 1002, 1);
        service.Install();
    }
    // One frame updates the registered adapters. A read needs at least two: one to start its
    // request and, after Complete, one to deliver the answer.
    void Frame() { service.Updater().Update(); }

    template <class Adapter>
    typename Adapter::Query ByRank(i32 leaderboard, Calls<Adapter>& calls, i32 count = 5) {
        typename Adapter::Query q;
        q.m_iKind = kLeaderboardByRank;
        q.m_iLeaderboardId = leaderboard;
        q.m_iFirst = 1;
        q.m_iCount = count;
        q.m_callback = calls.Read();
        return q;
    }

    CLeaderboardServiceStandIn service;
};

TEST_F(LeaderboardAdapter, SmallerPriorityRunsFirstAndTiesRunInArrivalOrder) {
    Quick adapter(0, 0);
    Calls<Quick> calls;
    // Ids count up from 0 in order of arrival, whatever the priority: the query with the best
    // priority still gets id 2.
    const u32 a = adapter.AddQuery(ByRank(10, calls), 2);
    const u32 b = adapter.AddQuery(ByRank(20, calls), 2);
    const u32 c = adapter.AddQuery(ByRank(30, calls), 1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 2u);
    std::vector<i32> order;
    for (int i = 0; i < 3; ++i) {
        Frame();
        ASSERT_TRUE(service.HasPending());
        order.push_back(service.LastCall().leaderboardId);
        service.Complete(true);
        Frame();
    }
    // Leaderboard 30 has priority 1 and goes first although it came last; 10 and 20 tie at 2 and
    // keep their order of arrival.
    EXPECT_EQ(order, (std::vector<i32>{30, 10, 20}));
    ASSERT_EQ(calls.reads.size(), 3u);
    for (const auto& r : calls.reads) EXPECT_EQ(r.success, 1u);
    EXPECT_EQ(service.Checker().Count(), 0u);
}

TEST_F(LeaderboardAdapter, AnotherAdaptersBetterQueryRunsFirst) {
    Quick first(0, 0), second(0, 0);
    Calls<Quick> calls;
    // The adapters compete through the service's one checker: the first is updated earlier, but
    // its priority 3 gives way to the other's 1, and only one request is made.
    first.AddQuery(ByRank(1, calls), 3);
    second.AddQuery(ByRank(2, calls), 1);
    Frame();
    EXPECT_EQ(service.LastCall().leaderboardId, 2);
    EXPECT_EQ(service.CallCount(), 1u);
}

TEST_F(LeaderboardAdapter, AFourthWaitingQueryIsRefusedAndCalledBackAtOnce) {
    Quick adapter(0, 0);
    Calls<Quick> calls;
    adapter.AddQuery(ByRank(1, calls), 2);
    Frame();  // the first one runs: it no longer waits in the queue
    ASSERT_TRUE(service.HasPending());
    for (i32 i = 0; i < 3; ++i) EXPECT_NE(adapter.AddQuery(ByRank(2 + i, calls), 2), kNone);
    EXPECT_TRUE(calls.reads.empty());
    // No frame runs before the check below, so the callback came from inside AddQuery. An owner
    // must be ready to be called back before it has the returned id.
    EXPECT_EQ(adapter.AddQuery(ByRank(9, calls), 2), kNone);
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(calls.reads[0].rows, 0u);
    EXPECT_EQ(adapter.QueuedQueries(), 3u);
}

TEST_F(LeaderboardAdapter, FailedReadsAreRetriedUpToTheLimitEachWithANewId) {
    struct SCase {
        u32 retryLimit;
        u32 requests;
    };
    // The limit counts retries, not tries: 0 gives one request, and 3 gives the first one plus
    // three more.
    for (const SCase c : {SCase{0, 1}, SCase{3, 4}}) {
        SCOPED_TRACE(c.retryLimit);
        Quick adapter(0, c.retryLimit);
        Calls<Quick> calls;
        const u32 calls0 = service.CallCount();
        std::vector<u32> ids{adapter.AddQuery(ByRank(5, calls), 2)};
        // The callback ends the loop once the last retry has failed; the ten rounds only bound it
        // should the callback never come.
        for (u32 i = 0; i < 10 && calls.reads.empty(); ++i) {
            Frame();
            if (service.HasPending()) {
                // A retry runs under a fresh id, so the id AddQuery returned stops naming the read
                // after its first failure.
                if (adapter.CurrentReadId() != ids.back()) ids.push_back(adapter.CurrentReadId());
                service.Complete(false, 4);
            }
        }
        EXPECT_EQ(service.CallCount() - calls0, c.requests);
        EXPECT_EQ(ids.size(), c.requests);
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]);
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, 0u);
        // The code given to Complete stays readable after the callback.
        EXPECT_EQ(adapter.GetLastReadError(), 4);
    }
}

TEST_F(LeaderboardAdapter, CancellingNeitherCallsBackAndFreesTheTicketOrTheRequest) {
    Quick adapter(0, 0);
    Calls<Quick> calls;
    const u32 running = adapter.AddQuery(ByRank(1, calls), 2);
    Frame();
    ASSERT_TRUE(service.HasPending());
    const u32 waiting = adapter.AddQuery(ByRank(2, calls), 2);
    // The running query gave up its ticket when it started, so this one ticket belongs to the
    // waiting query.
    EXPECT_EQ(service.Checker().Count(), 1u);
    adapter.CancelQuery(waiting);
    EXPECT_EQ(service.Checker().Count(), 0u);
    EXPECT_EQ(adapter.QueuedQueries(), 0u);
    adapter.CancelQuery(running);
    // A running query holds a request instead of a ticket. Cancelling releases it at the service,
    // so no answer can arrive for it later.
    EXPECT_EQ(service.ReleaseCount(), 1u);
    EXPECT_FALSE(service.HasPending());
    adapter.CancelQuery(12345);  // unknown: nothing
    // Three more frames give a late callback or a leftover query the chance to show itself.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_EQ(service.CallCount(), 1u);
}

TEST_F(LeaderboardAdapter, AReadDeliversNoMoreRowsThanTheAdapterHolds) {
    // Answers now offer 25 rows out of a total of 300. The first adapter delivers 20 of them and
    // the single-row one delivers 1, while the total is passed on uncut.
    service.SetAnswerRows(25, 300);
    Quick quick(0, 0);
    Calls<Quick> quickCalls;
    quick.AddQuery(ByRank(1, quickCalls, 20), 2);
    Frame();
    service.Complete(true);
    Frame();
    ASSERT_EQ(quickCalls.reads.size(), 1u);
    EXPECT_EQ(quickCalls.reads[0].rows, 20u);
    EXPECT_EQ(quickCalls.reads[0].firstName, "Row 1");
    EXPECT_EQ(quick.GetTotalRows(), 300u);

    Single single(0, 0);
    Calls<Single> singleCalls;
    Single::Query q;
    q.m_iKind = kLeaderboardIds;
    q.m_iLeaderboardId = 3;
    q.AddId(77);
    q.m_callback = singleCalls.Read();
    single.AddQuery(q, 2);
    Frame();
    EXPECT_EQ(service.LastCall().kind, 9u);  // one id: the one-row request
    // For this request kind the service records the asked id in its score field.
    EXPECT_EQ(service.LastCall().score, 77u);
    service.Complete(true);
    Frame();
    ASSERT_EQ(singleCalls.reads.size(), 1u);
    EXPECT_EQ(singleCalls.reads[0].rows, 1u);
}

TEST_F(LeaderboardAdapter, EachQueryKindBecomesItsRequest) {
    struct SCase {
        i32 kind;
        u32 ids;
        u32 request;
    };
    // The columns are query kind, number of ids and expected request. Kind 4 is the one whose
    // request depends on the ids: one id gives request 9, two give request 10.
    const SCase cases[] = {{0, 0, 4}, {1, 0, 81}, {2, 0, 8}, {3, 0, 7}, {4, 1, 9}, {4, 2, 10}, {5, 0, 11}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        Quick adapter(0, 0);
        Calls<Quick> calls;
        Quick::Query q = ByRank(4, calls, 2);
        q.m_iKind = c.kind;
        // The user and leaderboard lists are filled for every kind, so only the kind and the
        // number of ids differ between the cases.
        q.AddUserIndex(0);
        q.AddUser(1001);
        q.AddLeaderboardId(4);
        for (u32 i = 0; i < c.ids; ++i) q.AddId(100 + i);
        adapter.AddQuery(q, 2);
        Frame();
        EXPECT_EQ(service.LastCall().kind, c.request);
        EXPECT_EQ(service.LastCall().refusal, 0);
        service.Complete(true);
        Frame();
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, 1u);
    }
}

TEST_F(LeaderboardAdapter, ARefusedRequestTakesTheFailurePathWithItsCode) {
    service.SetUser(2, 0, 0);  // signed in, but no online id
    Quick adapter(2, 0);
    Calls<Quick> calls;
    Quick::Query q = ByRank(4, calls);
    q.m_iKind = kLeaderboardAroundUser;
    q.AddUserIndex(2);
    adapter.AddQuery(q, 2);
    // The service refuses while the request is being made, so nothing is left pending and there is
    // no Complete to wait for.
    Frame();
    EXPECT_FALSE(service.HasPending());
    Frame();
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    // A refusal code is reported in the same place as an error the service answers with, so a
    // caller tells them apart by value alone.
    EXPECT_EQ(adapter.GetLastReadError(), ILeaderboardService::kRefusedNoOnlineId);
}

TEST_F(LeaderboardAdapter, AWriteRunsWithItsScoreAndAFailedOneIsTriedAgain) {
    Quick adapter(0, 1);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    // The score needs more than 32 bits: cut to 32 it would arrive as 2. Writes count their own
    // ids from 0.
    const u32 id = adapter.QueueWrite(8, 0, 0x100000002ull, row, calls.Write(), 7);
    EXPECT_EQ(id, 0u);
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().kind, 3u);
    EXPECT_EQ(service.LastCall().score, 0x100000002ull);
    EXPECT_EQ(service.LastCall().mode, 2u);  // modes above 3 become 2
    // With a retry limit of 1 this first failure puts the write back in the queue. The callback
    // stays silent, but error 13 can already be read.
    service.Complete(false, 13);
    Frame();
    EXPECT_TRUE(calls.writes.empty());  // not lost: asked again
    EXPECT_EQ(adapter.GetLastWriteError(), 13);
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.CallCount(), 2u);
    service.Complete(true);
    Frame();
    EXPECT_EQ(calls.writes, (std::vector<u32>{1}));

    // With a limit of 0 the same kind of failure is final, and the callback gets a 0 after the
    // earlier 1.
    Quick once(0, 0);
    once.QueueWrite(8, 0, 5, row, calls.Write(), 0);
    Frame();
    service.Complete(false, 4);
    Frame();
    EXPECT_EQ(calls.writes, (std::vector<u32>{1, 0}));
}

TEST_F(LeaderboardAdapter, AFullWriteQueueRefusesWithoutACallback) {
    Quick adapter(0, 0);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    // Three writes may wait. A refused read calls back at once, but a refused write only returns
    // the invalid id, so the caller has to check the result.
    for (int i = 0; i < 3; ++i) EXPECT_NE(adapter.QueueWrite(8, 0, 1, row, calls.Write(), 0), kNone);
    EXPECT_EQ(adapter.QueueWrite(8, 0, 1, row, calls.Write(), 0), kNone);
    EXPECT_TRUE(calls.writes.empty());
}

TEST_F(LeaderboardAdapter, AUserWithoutThePrivilegeFailsEveryReadAndWriteInOneUpdate) {
    service.SetUser(3, 1003, 2);
    Quick adapter(3, 3);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    for (int i = 0; i < 3; ++i) adapter.AddQuery(ByRank(1 + i, calls), 2);
    for (int i = 0; i < 2; ++i) adapter.QueueWrite(8, 3, 1, row, calls.Write(), 0);
    // One failed check empties both queues: three reads and two writes are called back with 0 in
    // this single update.
    Frame();
    EXPECT_EQ(calls.reads.size(), 3u);
    for (const auto& r : calls.reads) EXPECT_EQ(r.success, 0u);
    EXPECT_EQ(calls.writes, (std::vector<u32>{0, 0}));
    // None of the five reached the service, and the tickets and the privilege check itself were
    // given back.
    EXPECT_EQ(service.CallCount(), 0u);
    EXPECT_EQ(service.Checker().Count(), 0u);
    EXPECT_EQ(service.OpenChecks(), 0u);
    // Done means the check has finished, not that it passed; the error text holds the reason for
    // the refusal.
    EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 1);
    EXPECT_STREQ(adapter.GetReadPrivilege().m_szErrorText.c_str(), "STR_PRIVILEGE_DENIED");
}

// The service's local users are also the ones the profile registry knows,
// with the online ids the players' services give them; a user set by hand
// stands before the registry's.
u64 g_accountId = 0;
// The hook takes a plain function, so the account travels in a global that each case sets before
// it builds its adapter. 0 means the user has no online id.
u64 AccountOf(u32 user) { return user == 0x5A5A0003u ? g_accountId : 0; }

TEST_F(LeaderboardAdapter, TheRegistrysUsersAreKnownWithThePlayersOnlineIds) {
    constexpr u32 kProfile = 0x5A5A0003u;  // a registry handle, no small index
    COneUserRegistry users(kProfile);
    UserProfileRegistry::Set(&users);
    CPlayerServices::SetOnlineIdQuery(&AccountOf);
    // Both hooks are global. Resetting them in a destructor also covers an ASSERT that returns
    // early, and since this object is declared after the registry it is destroyed first, so the
    // hook never points at a dead registry.
    struct SRestore {
        ~SRestore() {
            UserProfileRegistry::Set(nullptr);
            CPlayerServices::SetOnlineIdQuery(nullptr);
        }
    } restore;
    const struct {
        const char* what;
        u32 user;
        u64 account;
        i32 handPrivilege;  // -1: not set by hand; -2: the hand-set users cleared
        i32 refusal;        // -1: the privilege check failed
        const char* text;
    } cases[] = {
        {"a profile with its account", kProfile, 0xBEEF, -1, 0, ""},
        {"a profile without an account", kProfile, 0, -1, ILeaderboardService::kRefusedNoOnlineId, ""},
        {"a user the registry does not know", kProfile + 32, 0xBEEF, -1, -1, "STR_NO_USER"},
        {"set by hand without the privilege", kProfile, 0xBEEF, 2, -1, "STR_PRIVILEGE_DENIED"},
        {"the hand-set users cleared: the registry's again", kProfile, 0xBEEF, -2, 0, ""},
    };
    // The cases share one service and must run in this order: the user set by hand in the fourth
    // is still there for the fifth, which clears it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_accountId = c.account;
        if (c.handPrivilege >= 0) {
            ASSERT_TRUE(service.SetUser(c.user, c.account, u32(c.handPrivilege)));
        }
        if (c.handPrivilege == -2) service.ClearUsers();
        Quick adapter(i32(c.user), 0);
        Calls<Quick> calls;
        Quick::Query q;
        q.m_iKind = kLeaderboardLocalUsers;
        q.m_iLeaderboardId = 4;
        q.AddUserIndex(c.user);
        q.m_callback = calls.Read();
        adapter.AddQuery(q, 2);
        // The call count runs on through all cases, so each one compares against its own starting
        // value.
        const u32 asked = service.CallCount();
        Frame();
        EXPECT_STREQ(adapter.GetReadPrivilege().m_szErrorText.c_str(), c.text);
        // A failed privilege check ends the read before any call. Otherwise one request is made,
        // and a user without an account is refused there, which leaves nothing pending to
        // complete.
        if (c.refusal < 0) {
            EXPECT_EQ(service.CallCount(), asked) << "failed before the service was asked";
        } else {
            ASSERT_EQ(service.CallCount(), asked + 1);
            EXPECT_EQ(service.LastCall().kind, 81u);
            EXPECT_EQ(service.LastCall().first, i32(c.user));
            EXPECT_EQ(service.LastCall().refusal, c.refusal);
            if (service.HasPending()) service.Complete(true);
            Frame();
        }
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, c.refusal == 0 ? 1u : 0u);
    }
}

TEST_F(LeaderboardAdapter, TheUserFollowsActivationAndADeactivatedUserFailsAtOnce) {
    Quick adapter(0, 0);
    // The last argument is the user the event names. The adapter reacts inside the post, with no
    // frame needed: activation moves it from user 0 to 1, and deactivation leaves it at -1, no
    // user.
    EventManager::Instance().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_ACTIVATED"), 0, 1);
    EXPECT_EQ(adapter.GetUserIndex(), 1);
    EventManager::Instance().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_DEACTIVATED"), 0, 1);
    EXPECT_EQ(adapter.GetUserIndex(), -1);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    adapter.AddQuery(ByRank(1, calls), 2);
    adapter.QueueWrite(8, 0, 1, row, calls.Write(), 0);
    // With no user there is no privilege to wait for, so one update fails the waiting read and the
    // waiting write.
    Frame();
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(calls.writes, (std::vector<u32>{0}));
}

TEST_F(LeaderboardAdapter, WithoutServicesNothingRegistersAndRequestsAreRefused) {
    service.Uninstall();
    // Built while no services are installed, the adapter has nothing to register with. The read is
    // refused with a callback and the write without one, just as when a queue is full.
    Quick adapter(0, 0);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    EXPECT_FALSE(adapter.IsRegistered());
    EXPECT_EQ(adapter.AddQuery(ByRank(1, calls), 2), kNone);
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(adapter.QueueWrite(8, 0, 1, row, calls.Write(), 0), kNone);
    EXPECT_TRUE(calls.writes.empty());
    service.Install();
    // An adapter built too early is not lost: after the install it is registered by the time
    // AddQuery returns, and listed once.
    EXPECT_NE(adapter.AddQuery(ByRank(1, calls), 2), kNone);
    EXPECT_TRUE(adapter.IsRegistered());
    EXPECT_EQ(service.Updater().Count(), 1u);
}

TEST_F(LeaderboardAdapter, DestructionCallsNothingBackAndGivesEverythingBack) {
    Calls<Quick> calls;
    {
        Quick adapter(0, 0);
        adapter.AddQuery(ByRank(1, calls), 2);
        Frame();
        // One read runs and one waits, so the destructor has a request and a ticket to give back
        // besides its place in the updater and its privilege check.
        adapter.AddQuery(ByRank(2, calls), 2);
        EXPECT_EQ(service.Updater().Count(), 1u);
    }
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_EQ(service.Updater().Count(), 0u);
    EXPECT_EQ(service.Checker().Count(), 0u);
    EXPECT_FALSE(service.HasPending());
    EXPECT_EQ(service.OpenChecks(), 0u);
}

namespace {
// An updatable that logs its name and, on its first update, takes the named
// ones off the list (itself among them, as a destroyed adapter would) or
// adds one.
struct SLoggedUpdatable final : ILeaderboardUpdatable {
    char name = '?';
    std::string* log = nullptr;
    CLeaderboardAdapterUpdater* updater = nullptr;
    std::vector<SLoggedUpdatable*> removes;
    SLoggedUpdatable* adds = nullptr;
    // Limits the change to one update. The test also sets it beforehand on everyone but the actor,
    // so only the actor alters the list.
    bool acted = false;
    void Update() override {
        *log += name;
        // The name is logged before this check, so each update leaves its letter whether or not it
        // changes the list.
        if (acted) return;
        acted = true;
        for (SLoggedUpdatable* r : removes) updater->Remove(r);
        if (adds) updater->Add(adds);
    }
};
}  // namespace

// Whatever one adapter's update takes off the list or adds, every adapter
// still listed is updated once in that pass, in order.
TEST(LeaderboardAdapterUpdater, EveryAdapterLeftIsUpdatedOnceWhenAnUpdateChangesTheList) {
    // The pass column is the log of the update during which the actor changes the list, next is
    // the log of the one after. When B removes A from ABC, A has already run and C moves down one
    // place; a walk that just stepped to the next index would skip C, so the pass must still read
    // ABC and the next one BC. An element added during the pass is still updated in it: ABCX.
    const struct {
        const char* name;
        const char* list;
        char actor;
        const char* removes;
        bool adds;
        const char* pass;
        const char* next;
    } cases[] = {
        {"itself", "ABC", 'B', "B", false, "ABC", "AC"},
        {"the one before it", "ABC", 'B', "A", false, "ABC", "BC"},
        {"the one after it", "ABC", 'B', "C", false, "AB", "AB"},
        {"itself and the one before it", "ABCD", 'C', "CB", false, "ABCD", "AD"},
        {"the one before it and itself", "ABCD", 'C', "BC", false, "ABCD", "AD"},
        {"the two before it", "ABCDE", 'C', "AB", false, "ABCDE", "CDE"},
        {"the first two, being the second", "ABC", 'B', "AB", false, "ABC", "C"},
        {"one added", "ABC", 'B', "", true, "ABCX", "ABCX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLeaderboardAdapterUpdater updater;
        std::string log;
        // The updater is given raw pointers, so the objects are held by pointer: they keep their
        // addresses when this vector grows.
        std::vector<std::unique_ptr<SLoggedUpdatable>> all;
        auto make = [&](char name) {
            all.push_back(std::make_unique<SLoggedUpdatable>());
            all.back()->name = name;
            all.back()->log = &log;
            all.back()->updater = &updater;
            return all.back().get();
        };
        for (const char* n = c.list; *n; ++n) ASSERT_TRUE(updater.Add(make(*n)));
        auto find = [&](char name) {
            for (auto& u : all)
                if (u->name == name) return u.get();
            return static_cast<SLoggedUpdatable*>(nullptr);
        };
        SLoggedUpdatable* actor = find(c.actor);
        for (const char* n = c.removes; *n; ++n) actor->removes.push_back(find(*n));
        // X is made here but not listed; the actor adds it during the update. It has to exist
        // before the loop below, which marks it as having acted.
        if (c.adds) actor->adds = make('X');
        for (auto& u : all)
            if (u.get() != actor) u->acted = true;
        updater.Update();
        EXPECT_EQ(log, c.pass);
        log.clear();
        // The actor has acted by now, so this pass shows the changed list at rest.
        updater.Update();
        EXPECT_EQ(log, c.next);
    }
}

// ------------------------------------------------------------------ requester

class RowRequester : public LeaderboardAdapter {
protected:
    void SetUp() override {
        LeaderboardAdapter::SetUp();
        // The manager outlives the fixture. TearDown must unsubscribe with an equal delegate, or a
        // later error event would call into a destroyed test.
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &RowRequester::OnError));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &RowRequester::OnError));
    }
    void OnError(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataOnlineError>(kind, value);
        ASSERT_NE(e, nullptr);
        // Stores a copy of the payload, so the checks made after the event do not depend on its
        // pointer.
        errors.push_back(*e);
    }
    void OnRows(u32 success, const CLeaderboardRowRequester::Rows& rows) {
        results.push_back({success, rows.Count()});
    }
    CLeaderboardRowRequester::SRequest Ask(i32 user) {
        CLeaderboardRowRequester::SRequest r;
        r.m_iUserIndex = user;
        r.m_iLeaderboardId = 40;
        // No retries by default, so one failure is final and reaches the owner; the retry test
        // raises the limit itself.
        r.m_uRetryLimit = 0;
        r.m_callback = CLeaderboardRowRequester::Callback(this, &RowRequester::OnRows);
        return r;
    }
    std::vector<CEventDataOnlineError> errors;
    std::vector<std::pair<u32, u32>> results;
};

TEST_F(RowRequester, ARowIsDeliveredOnce) {
    CLeaderboardRowRequester requester;
    // A negative user is turned down by the return value alone: the results below hold only the
    // second request's row.
    EXPECT_FALSE(requester.Request(Ask(-1)));
    ASSERT_TRUE(requester.Request(Ask(0)));
    EXPECT_NE(requester.GetPendingQuery(), kNone);
    Frame();
    // 81 is the request that a query for local users becomes.
    EXPECT_EQ(service.LastCall().kind, 81u);
    service.Complete(true);
    Frame();
    EXPECT_EQ(results, (std::vector<std::pair<u32, u32>>{{1, 1}}));
    // Delivery clears the pending id, so a finished request cannot be mistaken for a waiting one.
    EXPECT_EQ(requester.GetPendingQuery(), kNone);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RowRequester, AFailedReadChoosesItsDialogAndStillCallsTheOwnerBack) {
    struct SCase {
        const char* name;
        u32 privilege;
        i32 error;
        i32 dialogKind;  // -1: none
        const char* message;
    };
    // Error 4 from the service gives dialog 6, and a refused privilege gives dialog 8. A failure
    // with code 0 and no refusal names no cause, so no dialog is raised.
    const SCase cases[] = {
        {"connection", 0, 4, 6, CLeaderboardRowRequester::kConnectionError},
        {"no error, no finished check", 0, 0, -1, ""},
        {"privilege refused", 2, 0, 8, CLeaderboardRowRequester::kPermissionError},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        results.clear();
        service.SetUser(3, 1003, c.privilege);
        CLeaderboardRowRequester requester;
        ASSERT_TRUE(requester.Request(Ask(3)));
        Frame();
        // A refused privilege has already failed the read in the frame above, so there is no
        // request to complete.
        if (c.privilege < 2) {
            ASSERT_TRUE(service.HasPending());
            service.Complete(false, c.error);
            Frame();
        }
        // The owner is called back with failure and no rows in each case, dialog or not.
        EXPECT_EQ(results, (std::vector<std::pair<u32, u32>>{{0, 0}}));
        if (c.dialogKind < 0) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].m_iSource, c.dialogKind);
        EXPECT_EQ(errors[0].m_iCode, 0);
        EXPECT_EQ(errors[0].m_iValueC, 3);
        EXPECT_EQ(errors[0].m_iValueD, 2);
        // The title (first text) is the error, the message the request's option.
        EXPECT_STREQ(errors[0].m_szOptionKey.c_str(), c.message);
        EXPECT_STREQ(errors[0].m_szDescriptionKey.c_str(), "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN");
    }
}

TEST_F(RowRequester, ANewRequestDropsThePendingOne) {
    CLeaderboardRowRequester requester;
    ASSERT_TRUE(requester.Request(Ask(0)));
    const u32 first = requester.GetPendingQuery();
    ASSERT_TRUE(requester.Request(Ask(0)));
    EXPECT_NE(requester.GetPendingQuery(), first);
    // The first query left the queue before the second one entered it, so only one waits and only
    // one result arrives.
    EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 1u);
    Frame();
    service.Complete(true);
    Frame();
    EXPECT_EQ(results.size(), 1u);
}

// The dialog names what made this request fail, not an error an earlier
// request met: after a connection failure, a lost privilege is a permission
// error, and a refusal that follows a successful read raises no dialog.
TEST_F(RowRequester, TheDialogFollowsThisRequestsFailureNotAnEarlierOne) {
    enum EThen { kPrivilegeLost, kRefusedAfterASuccess };
    struct SCase {
        const char* name;
        EThen then;
        i32 dialogKind;  // -1: none
    };
    const SCase cases[] = {{"privilege lost", kPrivilegeLost, 8}, {"refused after a success", kRefusedAfterASuccess, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetUser(0, 1001, 0);
        // Both cases keep one requester for two requests, so its adapter has already met error 4
        // when the later request fails.
        CLeaderboardRowRequester requester;
        ASSERT_TRUE(requester.Request(Ask(0)));
        Frame();
        ASSERT_TRUE(service.HasPending());
        service.Complete(false, 4);
        Frame();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].m_iSource, 6) << "the connection error";
        errors.clear();
        results.clear();
        if (c.then == kPrivilegeLost) {
            // The privilege goes between the two requests. The old connection error must not turn
            // the expected dialog 8 into dialog 6.
            service.SetUser(0, 1001, 2);
            ASSERT_TRUE(requester.Request(Ask(0)));
            Frame();
        } else {
            ASSERT_TRUE(requester.Request(Ask(0)));
            Frame();
            ASSERT_TRUE(service.HasPending());
            service.Complete(true);
            Frame();
            ASSERT_EQ(results, (std::vector<std::pair<u32, u32>>{{1, 1}}));
            results.clear();
            // Every ticket of the priority checker taken: the next query is
            // refused before it reaches the service.
            while (service.Checker().Register(2) != -1) {
            }
            // Request returns true even though its query is refused inside it: the failure is
            // already in the results, without a frame. The return value therefore does not say
            // that the read will succeed.
            ASSERT_TRUE(requester.Request(Ask(0)));
        }
        EXPECT_EQ(results, (std::vector<std::pair<u32, u32>>{{0, 0}}));
        if (c.dialogKind < 0) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].m_iSource, c.dialogKind);
            EXPECT_STREQ(errors[0].m_szOptionKey.c_str(), CLeaderboardRowRequester::kPermissionError);
        }
        while (service.Checker().Count()) service.Checker().Remove(service.Checker().TicketAt(0));
        errors.clear();
        results.clear();
    }
}

// A failed read waits in the queue under a new id to be tried again: the
// request that replaces it, or a cancel, must still drop it.
TEST_F(RowRequester, ARequestWaitingToBeTriedAgainIsStillReplacedOrCancelled) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "cancelled");
        errors.clear();
        results.clear();
        CLeaderboardRowRequester requester;
        CLeaderboardRowRequester::SRequest first = Ask(0);
        // With retries left, the failure below puts the read back in the queue instead of calling
        // the owner back.
        first.m_uRetryLimit = 3;
        ASSERT_TRUE(requester.Request(first));
        Frame();
        ASSERT_TRUE(service.HasPending());
        service.Complete(false, 4);
        Frame();
        ASSERT_EQ(requester.GetAdapter()->QueuedQueries(), 1u) << "the retry waits";
        const u32 calls = service.CallCount();
        if (replace) {
            CLeaderboardRowRequester::SRequest second = Ask(0);
            // A leaderboard other than the default 40 shows which of the two requests reached the
            // service.
            second.m_iLeaderboardId = 41;
            ASSERT_TRUE(requester.Request(second));
            EXPECT_TRUE(errors.empty()) << "no dialog for a request that was only replaced";
            EXPECT_TRUE(results.empty());
            EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 1u) << "only the new request waits";
            Frame();
            ASSERT_TRUE(service.HasPending());
            EXPECT_EQ(service.LastCall().leaderboardId, 41);
            service.Complete(true);
        } else {
            requester.Cancel();
            EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 0u);
        }
        // Enough frames for a dropped retry to start if it were still queued, and for the new
        // request's answer to be delivered.
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_FALSE(service.HasPending());
        EXPECT_EQ(service.CallCount(), calls + (replace ? 1u : 0u)) << "the dropped retry is never asked";
        using Results = std::vector<std::pair<u32, u32>>;
        // Replacing delivers just the second request's row; cancelling delivers nothing, not even
        // a failure.
        const Results expected = replace ? Results{{1, 1}} : Results{};
        EXPECT_EQ(results, expected);
        EXPECT_TRUE(errors.empty());
    }
}

}  // namespace

namespace {
// An owner that drops its adapter from a read callback and builds a new one
// in the same storage, which asks again at once.
struct SRebuildingOwner {
    // The new adapter takes the very address of the old one. An update that went on after the
    // callback would then work on the new adapter's queues, which the tests can see as calls or
    // callbacks that should not have happened.
    alignas(Quick) unsigned char storage[sizeof(Quick)];
    Quick* adapter = nullptr;
    Calls<Quick> fresh;
    u32 callbacks = 0;
    bool queueWrite = false;
    // The first adapter belongs to user 3, whose privilege each test sets; its replacement belongs
    // to user 0, who passes the check.
    SRebuildingOwner() { adapter = new (storage) Quick(3, 0); }
    // Placement new leaves destruction to the owner, which ends whichever adapter is in the
    // storage at that point.
    ~SRebuildingOwner() { adapter->~Quick(); }
    void OnRead(u32, const Quick::Rows&) {
        ++callbacks;
        // This runs inside an update of the very adapter it destroys, so that update may not touch
        // its members once the callback returns.
        adapter->~Quick();
        adapter = new (storage) Quick(0, 0);
        Quick::Query q;
        q.m_iKind = kLeaderboardByRank;
        q.m_iLeaderboardId = 77;
        q.m_iCount = 1;
        q.m_callback = fresh.Read();
        adapter->AddQuery(q, 2);
        if (queueWrite) adapter->QueueWrite(78, 0, 5, CLeaderboardQuery(), fresh.Write(), 0);
    }
    Quick::Query Query(i32 leaderboard) {
        Quick::Query q;
        q.m_iKind = kLeaderboardByRank;
        q.m_iLeaderboardId = leaderboard;
        q.m_iCount = 1;
        q.m_callback = Quick::ReadCallback(this, &SRebuildingOwner::OnRead);
        return q;
    }
};
}  // namespace

// A callback that destroys the adapter ends the update that called it: the
// failure pass does not go on to fail the new adapter's query.
TEST_F(LeaderboardAdapter, AnAdapterDestroyedByItsCallbackIsNotTouchedByTheFailurePass) {
    service.SetUser(3, 1003, 2);
    SRebuildingOwner owner;
    // Two reads and a write wait for a user who is refused, so an undisturbed failure pass would
    // make three callbacks.
    owner.adapter->AddQuery(owner.Query(1), 2);
    owner.adapter->AddQuery(owner.Query(2), 2);
    owner.adapter->QueueWrite(9, 3, 1, CLeaderboardQuery(), owner.fresh.Write(), 0);
    // Updates the adapter directly instead of through a frame: the updater also runs adapters
    // added during its pass, so the new query could start before it is checked.
    owner.adapter->Update();
    // Only the first failed read called back; the second read and the write went with the old
    // adapter.
    EXPECT_EQ(owner.callbacks, 1u);
    EXPECT_TRUE(owner.fresh.reads.empty());
    EXPECT_TRUE(owner.fresh.writes.empty());
    EXPECT_EQ(owner.adapter->QueuedQueries(), 1u);
    // The new adapter's query runs as any other once its own check passes.
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().leaderboardId, 77);
    service.Complete(true);
    Frame();
    ASSERT_EQ(owner.fresh.reads.size(), 1u);
    EXPECT_EQ(owner.fresh.reads[0].success, 1u);
}

// After a successful read whose callback rebuilt the adapter, the write step
// of the old adapter's check must not start the new adapter's write.
TEST_F(LeaderboardAdapter, AnAdapterDestroyedByItsReadCallbackStartsNoWriteInThatUpdate) {
    // This time the user has the privilege, so the read really runs and its success leads to the
    // callback.
    service.SetUser(3, 1003, 0);
    SRebuildingOwner owner;
    owner.queueWrite = true;
    owner.adapter->AddQuery(owner.Query(1), 2);
    owner.adapter->QueueWrite(9, 3, 1, CLeaderboardQuery(), owner.fresh.Write(), 0);
    owner.adapter->Update();
    // The read goes first and the write stays queued, which sets up a write step for the next
    // update to reach.
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.CallCount(), 1u);
    service.Complete(true);
    // Delivers the answer, whose callback replaces the adapter. A write started now would raise
    // the call count to 2 and leave a request pending; the new write must still be waiting
    // instead.
    owner.adapter->Update();
    EXPECT_EQ(owner.callbacks, 1u);
    EXPECT_EQ(service.CallCount(), 1u);
    EXPECT_FALSE(service.HasPending());
    EXPECT_EQ(owner.adapter->QueuedWrites(), 1u);
    EXPECT_TRUE(owner.fresh.writes.empty());
}

namespace {
// An owner that asks for its row again from the callback of the first.
struct SAskingAgain {
    CLeaderboardRowRequester requester;
    CLeaderboardRowRequester::SRequest ask;
    std::vector<u32> results;
    void OnRows(u32 success, const CLeaderboardRowRequester::Rows&) {
        results.push_back(success);
        // The result is stored before asking again, so the size is 1 in the first callback only.
        // Without this check each delivered row would ask for another one without end.
        if (results.size() == 1) requester.Request(ask);
    }
};
}  // namespace

TEST_F(RowRequester, ARequestMadeFromTheCallbackDeliversItsOwnRow) {
    SAskingAgain owner;
    owner.ask.m_iUserIndex = 0;
    owner.ask.m_iLeaderboardId = 40;
    owner.ask.m_uRetryLimit = 0;
    owner.ask.m_callback = CLeaderboardRowRequester::Callback(&owner, &SAskingAgain::OnRows);
    ASSERT_TRUE(owner.requester.Request(owner.ask));
    Frame();
    service.Complete(true);
    Frame();
    ASSERT_EQ(owner.results, (std::vector<u32>{1}));
    // The second request was made while the first row was still being delivered. The rest of that
    // delivery must neither clear the new pending id nor mark the new request as delivered.
    EXPECT_NE(owner.requester.GetPendingQuery(), kNone);
    EXPECT_FALSE(owner.requester.WasDelivered());
    Frame();
    ASSERT_TRUE(service.HasPending());
    service.Complete(true);
    Frame();
    EXPECT_EQ(owner.results, (std::vector<u32>{1, 1}));
    EXPECT_TRUE(owner.requester.WasDelivered());
}

// What an adapter holds at the service goes back to the services it joined,
// also while they are uninstalled (the game's features come and go between
// engine runs): a running read left with the service would keep it busy and
// writing into the gone adapter's rows, and a ticket left in the checker
// would keep every later read from its turn.
TEST_F(LeaderboardAdapter, WhatAnAdapterHoldsGoesBackWhileTheServicesAreUninstalled) {
    enum EEnd { kDestroyed, kCancelled };
    // Both ways of letting go are tried with the same holdings: one running read and one waiting
    // ticket.
    for (const EEnd end : {kDestroyed, kCancelled}) {
        SCOPED_TRACE(end == kDestroyed ? "destroyed" : "cancelled");
        Calls<Quick> calls;
        auto adapter = std::make_unique<Quick>(0, 0);
        adapter->AddQuery(ByRank(1, calls), 2);
        Frame();
        ASSERT_TRUE(service.HasPending());
        // Priority 1 is better than the 2 used by the later adapter, so this ticket would keep
        // that adapter waiting if it stayed in the checker.
        adapter->AddQuery(ByRank(2, calls), 1);
        ASSERT_EQ(service.Checker().Count(), 1u);
        // From here the adapter can no longer find its service as the installed one; it has to
        // release through the services it registered with.
        service.Uninstall();
        if (end == kDestroyed)
            adapter.reset();
        else
            adapter->CancelAllQueries();
        service.Install();
        // Cancelling gives back the request and the ticket but keeps the adapter listed;
        // destroying it takes it off the list as well.
        EXPECT_EQ(service.Updater().Count(), end == kDestroyed ? 0u : 1u);
        EXPECT_EQ(service.Checker().Count(), 0u);
        EXPECT_EQ(service.OpenChecks(), 0u);
        ASSERT_FALSE(service.HasPending());

        // A new adapter's read takes its turn and is answered.
        Quick next(0, 0);
        next.AddQuery(ByRank(30, calls), 2);
        Frame();
        ASSERT_TRUE(service.HasPending());
        EXPECT_EQ(service.LastCall().leaderboardId, 30);
        service.Complete(true);
        Frame();
        // The single result belongs to the new adapter's read, so neither of the dropped queries
        // called back.
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, 1u);
    }
}
