// The adapter instances the channel and quickplay leaderboards write and
// cancel through, and the statistics' adapters over the stand-in service.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/online/leaderboard_row_requester.h"
#include "game/session/player_services.h"
#include "online/leaderboard/leaderboard_adapters.h"
#include "online/leaderboard/leaderboard_standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LeaderboardInstances : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a process-wide instance that stays initialised from one test to the
        // next, so only the first test to get here sets it up.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        service.SetUser(0, 1001, 0);
    }
    void Frame() {
        // Updating comes before dispatching, so an event posted during the update can be delivered
        // in the same frame.
        service.Updater().Update();
        EventManager::Instance().Dispatch();
    }
    CLeaderboardServiceStandIn service;
};

// Collects write results in the order they arrive. Callbacks hold this object's address, so it has
// to outlive any write that may still answer.
struct SWrites {
    std::vector<u32> results;
    void On(u32 success) { results.push_back(success); }
};

// Made before the services exist, the adapter registers at its first write;
// it takes W writes with ids from its own counter and refuses the next
// without a callback; a write reaches the service with its score.
template <class Adapter>
void WritesRegisterOnFirstUseAndFillTheirQueue(CLeaderboardServiceStandIn& service, u32 capacity) {
    typename Adapter::RowType row{};
    SWrites writes;
    const auto callback = typename Adapter::WriteCallback(&writes, &SWrites::On);
    {
        // The inner scope destroys this adapter before the services are installed, so it plays no
        // part in the counts below.
        Adapter early(0, 0);
        EXPECT_EQ(early.QueueWrite(7, 0, 10, row, callback, 1), Adapter::kInvalidId) << "no services: refused";
        EXPECT_FALSE(early.IsRegistered());
    }
    Adapter adapter(0, 0);
    EXPECT_FALSE(adapter.IsRegistered());
    // Installing after the adapter is built is the point of the order here: an adapter built while
    // the services are in place is registered straight away, and the first write would then prove
    // nothing.
    service.Install();
    // Scores differ per write so that the service call shows which one ran. With a capacity of 3,
    // scores 100, 101 and 102 return ids 0, 1 and 2.
    for (u32 i = 0; i < capacity; ++i) EXPECT_EQ(adapter.QueueWrite(7, 0, 100 + i, row, callback, 1), i);
    EXPECT_TRUE(adapter.IsRegistered());
    EXPECT_TRUE(service.Updater().Contains(&adapter));
    EXPECT_EQ(adapter.QueueWrite(7, 0, 1, row, callback, 1), Adapter::kInvalidId) << "the queue is full";
    EXPECT_EQ(adapter.QueuedWrites(), capacity);
    service.Updater().Update();
    // A failed ASSERT returns only from this helper; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().kind, 3u);
    EXPECT_EQ(service.LastCall().score, 100u) << "the first write runs first";
    service.Complete(true);
    service.Updater().Update();
    // Exactly one result shows that neither the refused write nor those still waiting called back.
    EXPECT_EQ(writes.results, std::vector<u32>{1});
    // The refused write used up no id. With a capacity of 3, ids 0 to 2 were given out, one was
    // refused, and this write gets 3.
    EXPECT_EQ(adapter.QueueWrite(7, 0, 1, row, callback, 1), capacity) << "a freed place takes the next id";
}

TEST_F(LeaderboardInstances, EachWriteInstanceRegistersOnFirstUseAndKeepsItsOwnIds) {
    WritesRegisterOnFirstUseAndFillTheirQueue<CQuickplayLeaderboardAdapter>(service, 3);
    // The helper needs to start without services, otherwise its first adapter would not be
    // refused, so they are taken out between runs.
    service.Uninstall();
    WritesRegisterOnFirstUseAndFillTheirQueue<CQBTVLeaderboardAdapter>(service, 20);
    service.Uninstall();
    WritesRegisterOnFirstUseAndFillTheirQueue<CQBTVProLeaderboardAdapter>(service, 20);
    // Each run's adapter was destroyed when the helper returned, and must have left the updater by
    // then.
    EXPECT_EQ(service.Updater().Count(), 0u);
}

// Keeps only the success value of each answer. The rows are ignored, since the test tells queries
// apart by the leaderboard id the service was asked for.
struct SReads {
    std::vector<i32> order;
    void On(u32 success, const CQBTVLeaderboardAdapter::Rows&) { order.push_back(i32(success)); }
};

TEST_F(LeaderboardInstances, CancellingAListQueryAnywhereInItsQueueKeepsTheOthersInOrder) {
    service.Install();
    CQBTVLeaderboardAdapter adapter(0, 0);
    SReads reads;
    std::vector<u32> ids;
    for (i32 i = 0; i < 20; ++i) {
        CQBTVLeaderboardAdapter::Query q;
        q.m_iKind = kLeaderboardByRank;
        // Ids 100 to 119 follow the queue order, so the calls seen by the service can be compared
        // with it later.
        q.m_iLeaderboardId = 100 + i;
        q.m_iCount = 1;
        q.m_callback = CQBTVLeaderboardAdapter::ReadCallback(&reads, &SReads::On);
        ids.push_back(adapter.AddQuery(q, 2));
    }
    ASSERT_EQ(adapter.QueuedQueries(), 20u);
    // The checker holds one entry for each queued query, which is why the two counts are compared
    // together after the cancels as well.
    ASSERT_EQ(service.Checker().Count(), 20u);
    // Head, tail, middle, and an id it never gave.
    for (u32 index : {0u, 19u, 7u}) adapter.CancelQuery(ids[index]);
    // An unknown id must leave the queue alone: 20 queries less the 3 real cancels gives 17.
    adapter.CancelQuery(4242);
    EXPECT_EQ(adapter.QueuedQueries(), 17u);
    EXPECT_EQ(service.Checker().Count(), 17u) << "each cancelled query's ticket went";
    EXPECT_TRUE(reads.order.empty()) << "a cancel calls nothing back";
    std::vector<i32> asked;
    for (int n = 0; n < 17; ++n) {
        // Each query takes two frames: the first sends its call, the second delivers the completed
        // answer and frees the way for the next.
        Frame();
        ASSERT_TRUE(service.HasPending());
        asked.push_back(service.LastCall().leaderboardId);
        service.Complete(true);
        Frame();
    }
    std::vector<i32> expected;
    // Leaves 101 to 106 and 108 to 118, which is 6 + 11 = 17 ids, matching the number of rounds
    // above.
    for (i32 i = 0; i < 20; ++i)
        if (i != 0 && i != 19 && i != 7) expected.push_back(100 + i);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(reads.order.size(), 17u);
    adapter.CancelQuery(ids[3]);  // already run: nothing happens
    EXPECT_EQ(adapter.QueuedQueries(), 0u);
    EXPECT_EQ(service.Checker().Count(), 0u);
}

TEST_F(LeaderboardInstances, TheQuickplayComponentHoldsAnAdapterWithoutRetries) {
    service.Install();
    const struct {
        u32 primary;
        i32 userIndex;
    } cases[] = {{2, 2}, {CPlayerServices::kNoUser, -1}};
    // A primary user of 2 gives the adapter user index 2, while having no user gives -1 rather
    // than the kNoUser value itself.
    for (const auto& c : cases) {
        CPlayerServices players;
        players.SetPrimaryUser(c.primary);
        CPlayerServices::Install(&players);
        {
            // Built after the player services are installed, since its adapter takes its user
            // index from the primary user, and destroyed by the inner scope before they are
            // removed.
            CGameponentQuickplayLeaderboard component;
            EXPECT_EQ(component.GetAdapter().GetRetryLimit(), 0u);
            EXPECT_EQ(component.GetAdapter().GetUserIndex(), c.userIndex);
            EXPECT_TRUE(service.Updater().Contains(&component.GetAdapter()));
        }
        // Cleared before players goes out of scope, so the installed pointer does not outlast the
        // object.
        CPlayerServices::Install(nullptr);
    }
    EXPECT_EQ(service.Updater().Count(), 0u);
}

// An adapter outliving the installed services still leaves the list it
// joined: a later frame must not reach it.
TEST_F(LeaderboardInstances, AnAdapterDestroyedAfterTheServicesWentLeavesTheirList) {
    service.Install();
    {
        CQBTVProLeaderboardAdapter adapter(0, 0);
        // The services were in place at construction, so the adapter is registered without any
        // write or query.
        ASSERT_TRUE(adapter.IsRegistered());
        service.Uninstall();
    }
    // The destructor ran with nothing installed, so the adapter must have left through the list it
    // joined and not through the currently installed services.
    EXPECT_EQ(service.Updater().Count(), 0u);
    service.Install();
    // An entry left behind would make this update call into a destroyed adapter.
    service.Updater().Update();
}

struct SRowResults {
    std::vector<u32> results;
    void On(u32 success, const CLeaderboardRowRequester::Rows&) { results.push_back(success); }
};

TEST_F(LeaderboardInstances, ARequestWithoutUserOrLeaderboardChangesNothingAndAnswersWhetherThereIsAnAdapter) {
    service.Install();
    CLeaderboardRowRequester requester;
    SRowResults rows;
    CLeaderboardRowRequester::SRequest ask;
    ask.m_iUserIndex = 0;
    ask.m_iLeaderboardId = 40;
    ask.m_callback = CLeaderboardRowRequester::Callback(&rows, &SRowResults::On);
    // Each copy spoils one field and keeps the rest valid, so a refusal can only come from that
    // field.
    CLeaderboardRowRequester::SRequest noUser = ask, noBoard = ask;
    noUser.m_iUserIndex = -1;
    noBoard.m_iLeaderboardId = -1;
    EXPECT_FALSE(requester.Request(noUser)) << "no adapter yet";
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    ASSERT_TRUE(requester.Request(ask));
    const u32 pending = requester.GetPendingQuery();
    // The return value tells whether an adapter exists, not whether the request was taken: the
    // same noUser request gave false above and gives true here.
    for (const auto* bad : {&noUser, &noBoard}) {
        EXPECT_TRUE(requester.Request(*bad)) << "the adapter exists";
        EXPECT_EQ(requester.GetPendingQuery(), pending) << "the pending query stays";
        EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 1u);
    }
    Frame();
    // The first valid request is the one that runs, and the single result below shows that the bad
    // ones added no answer.
    EXPECT_EQ(service.LastCall().leaderboardId, 40);
    service.Complete(true);
    Frame();
    EXPECT_EQ(rows.results, std::vector<u32>{1});
}

// ---------------------------------------------------- statistics' adapters

struct SAnswers : ILeaderboardAnswerHandler {
    struct SAnswer {
        i32 status, error;
        bool row;
        CLeaderboardRowB read;
        bool readOk = false;
    };
    std::vector<SAnswer> answers;
    // Decodes the row during the call instead of keeping the pointer. Without a row, as after a
    // failed read, readOk keeps its default of false.
    void OnLeaderboardAnswer(i32, i32 status, i32 error, CLeaderboardRowBuffer* row) override {
        SAnswer a{status, error, row != nullptr, {}};
        if (row) a.readOk = a.read.Read(*row);
        answers.push_back(a);
    }
};

// Records the ERROR_ONLINE events dispatched during its lifetime. The destructor unsubscribes with
// a delegate built from the same object and method; a subscription left in the shared event
// manager would call a destroyed object in later tests.
class CDialogs {
public:
    CDialogs() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    ~CDialogs() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    std::vector<CEventDataOnlineError> posted;

private:
    void On(u32, u32 kind, u32, uptr value) {
        // The cast gives null for a payload of another kind, which is skipped. The payload is
        // copied, so it can be inspected after the dispatch ends.
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) posted.push_back(*e);
    }
};

// A rivals read as the adapters take it: the user, the leaderboard (also the
// fifth field, which stands in for an id of -1) and the retries. What the
// statistics ask is shown from the game's own parameters in the features
// suite.
SLeaderboardQuery RivalsQuery(u32 user, i32 leaderboard, i32 retries) {
    SLeaderboardQuery q;
    q.m_uUser = user;
    q.m_aiFields[4] = q.m_iLeaderboardId = leaderboard;
    q.m_iRetries = retries;
    return q;
}

TEST_F(LeaderboardInstances, ARivalsRowComesBackAsRowBytesWithTheColumnsTheServiceSent) {
    service.Install();
    CLeaderboardAdapterSet set;
    EXPECT_EQ(set.Create(2, 0), nullptr) << "no single-row kind";
    ILeaderboardAdapter* adapter = set.Create(ILeaderboardAdapter::kRivalsLifetime, 0);
    ASSERT_NE(adapter, nullptr);
    // Best streak 4, 12 wins, 20 matches, 60 %: four little-endian words.
    const u8 columns[16] = {4, 0, 0, 0, 12, 0, 0, 0, 20, 0, 0, 0, 0x00, 0x00, 0x70, 0x42};
    // The columns have to be set before the call is completed, because the answer's row is built
    // from them.
    ASSERT_TRUE(service.SetAnswerColumns(columns, sizeof columns));
    SAnswers handler;
    const i32 id = adapter->Queue(RivalsQuery(0, 77, 1), &handler);
    EXPECT_NE(id, -1);
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().leaderboardId, 77);
    service.Complete(true);
    Frame();
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].status, 1);
    ASSERT_TRUE(handler.answers[0].readOk);
    const CLeaderboardRowB& row = handler.answers[0].read;
    EXPECT_EQ(row.m_uLeaderboardId, 77u);
    EXPECT_EQ(row.m_uRank, 1u);
    EXPECT_STREQ(row.m_szName.c_str(), "Row 1");
    EXPECT_EQ(row.m_uBestWinStreak, 4u);
    EXPECT_EQ(row.m_uWinTotal, 12u);
    EXPECT_EQ(row.m_uMatchTotal, 20u);
    EXPECT_FLOAT_EQ(row.m_fWinPercentage, 60.0f);
    // Adapters go back to the set that created them, which also takes them out of the updater.
    set.Destroy(adapter);
    EXPECT_EQ(set.LiveCount(), 0u);
    EXPECT_EQ(service.Updater().Count(), 0u);
}

TEST_F(LeaderboardInstances, AFailedRivalsReadIsRetriedThenRaisesTheRequestersDialog) {
    service.Install();
    CLeaderboardAdapterSet set;
    ILeaderboardAdapter* adapter = set.Create(ILeaderboardAdapter::kRivalsLifetime, 0);
    SAnswers handler;
    CDialogs dialogs;
    SLeaderboardQuery query = RivalsQuery(0, 77, 1);
    query.m_aiFields[1] = 2;  // the dialog word
    query.m_szRetryKey = "STR_TEST_OPTION_TRYAGAIN";
    adapter->Queue(query, &handler);
    // One retry means two attempts, and both fail with error 4. Each needs its own pending call,
    // so the loop checks for one every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Frame();
        ASSERT_TRUE(service.HasPending()) << attempt;
        service.Complete(false, 4);
        Frame();
    }
    EXPECT_EQ(service.CallCount(), 2u) << "one retry";
    // The handler hears only of the final outcome; the failure that led to the retry is not
    // reported to it.
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].status, 0);
    EXPECT_EQ(handler.answers[0].error, 4);
    EXPECT_FALSE(handler.answers[0].row);
    ASSERT_EQ(dialogs.posted.size(), 1u);
    EXPECT_STREQ(dialogs.posted[0].m_szOptionKey.c_str(), "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR")
        << "the dialog's title";
    EXPECT_STREQ(dialogs.posted[0].m_szDescriptionKey.c_str(), "STR_TEST_OPTION_TRYAGAIN") << "the query's retry option";
    EXPECT_EQ(dialogs.posted[0].m_iValueD, 2) << "the query's dialog word";
    EXPECT_FALSE(adapter->HasPermissionFlag());
    set.Destroy(adapter);
}

TEST_F(LeaderboardInstances, AQueryWithoutUserOrLeaderboardAsksNothingAndRemovingOneAnswersNothing) {
    service.Install();
    CLeaderboardAdapterSet set;
    // RivalsQuery copies the leaderboard into the fifth field too, so in the second case the field
    // that could stand in for -1 is also -1 and no id can be found.
    const struct {
        u32 kind;
        u32 user;
        i32 leaderboard;
    } refused[] = {{ILeaderboardAdapter::kRivalsResults, 0xFFFFFFFFu, 5},
                   {ILeaderboardAdapter::kRivalsResults, 0, -1},
                   {ILeaderboardAdapter::kSuperstar, 0xFFFFFFFFu, 100}};
    SAnswers handler;
    for (const auto& c : refused) {
        ILeaderboardAdapter* adapter = set.Create(c.kind, c.user);
        EXPECT_EQ(adapter->Queue(RivalsQuery(c.user, c.leaderboard, 0), &handler), -1);
        Frame();
        EXPECT_EQ(service.CallCount(), 0u);
        set.Destroy(adapter);
    }
    EXPECT_TRUE(handler.answers.empty());
    for (u32 kind : {u32(ILeaderboardAdapter::kSuperstar), u32(ILeaderboardAdapter::kRivalsSeason)}) {
        ILeaderboardAdapter* adapter = set.Create(kind, 0);
        const i32 id = adapter->Queue(RivalsQuery(0, 9, 0), &handler);
        ASSERT_NE(id, -1);
        // Removed before any frame has run, so the query never reaches the service.
        adapter->Remove(id);
        Frame();
        EXPECT_FALSE(service.HasPending()) << kind;
        set.Destroy(adapter);
    }
    EXPECT_TRUE(handler.answers.empty());
}

// A removed query that failed once and waits to be tried again under a new
// id is dropped too: nothing more is asked or answered.
TEST_F(LeaderboardInstances, RemovingAQueryWaitingToBeTriedAgainDropsTheRetry) {
    service.Install();
    CLeaderboardAdapterSet set;
    for (u32 kind : {u32(ILeaderboardAdapter::kSuperstar), u32(ILeaderboardAdapter::kRivalsSeason)}) {
        SCOPED_TRACE(kind);
        CDialogs dialogs;
        SAnswers handler;
        ILeaderboardAdapter* adapter = set.Create(kind, 0);
        // Two retries leave some over after the single failure below, so the query is waiting and
        // not finished when it is removed.
        const i32 id = adapter->Queue(RivalsQuery(0, 9, 2), &handler);
        ASSERT_NE(id, -1);
        Frame();
        ASSERT_TRUE(service.HasPending());
        service.Complete(false, 4);
        Frame();
        // The service is shared by both kinds and its count keeps growing, so the test compares
        // with the count at this point and not with a fixed number.
        const u32 calls = service.CallCount();
        // Uses the id Queue returned, although the retry waits under another one, so the adapter
        // has to find the retry from the original id.
        adapter->Remove(id);
        // Several frames give a delayed retry time to show itself.
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_FALSE(service.HasPending());
        EXPECT_EQ(service.CallCount(), calls);
        EXPECT_TRUE(handler.answers.empty());
        EXPECT_TRUE(dialogs.posted.empty());
        set.Destroy(adapter);
    }
}

// ------------------------------------------------ plain-function delegates

i32 g_lastArgument = 0;
// Notes its argument so that the test can see that the function itself ran and what it received.
i32 Twice(i32 v) {
    g_lastArgument = v;
    return v * 2;
}
i32 Thrice(i32 v) { return v * 3; }

TEST(PlainFunctionDelegate, CallsItsFunctionWithTheArgumentAndComparesByFunction) {
    using D = Delegate<i32(i32)>;
    const D twice = D::FromFunction(&Twice);
    ASSERT_TRUE(twice.IsBound());
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(g_lastArgument, 21);
    // Calls the static invoker directly with the function passed as an untyped pointer: 5 goes in
    // and Thrice gives 15.
    EXPECT_EQ(D::InvokePlainFunction(reinterpret_cast<void*>(&Thrice), nullptr, 5), 15);
    const D copy = twice;
    EXPECT_TRUE(copy == twice);
    EXPECT_FALSE(D::FromFunction(&Thrice) == twice);
    // A null function gives an unbound delegate, and calling it returns 0 instead of jumping
    // through a null pointer.
    const D none = D::FromFunction(nullptr);
    EXPECT_FALSE(none.IsBound());
    EXPECT_EQ(none(3), 0);
}

}  // namespace
