// The leaderboard adapter over the real leaderboard service, online against
// the tests' lobby server: the priority order of every adapter's queries,
// each query kind and each write as the stats task it becomes, retries,
// privilege checks, cancellation, paging and destruction.
#include "core/event/event_manager.h"
#include "game/rules/leaderboard_gameponents.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/session/player_services.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::Request;
using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::RowWritten;
using lbtest::Wire;
using Quick = CQuickplayLeaderboardAdapter;
using Channel = CQBTVLeaderboardAdapter;
constexpr i32 kNone = -1;
constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;

Wire QuickColumns(i64 score, i32 difficulty, i32 stars) {
    return Wire().i64(score).append(lbtest::I32(difficulty)).append(lbtest::I32(stars));
}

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
        reads.push_back({success, rows.Count(), rows.Count() ? rows[0].m_szUserName.c_str() : ""});
    }
    void OnWrite(u32 success) { writes.push_back(success); }
    typename Adapter::QueryDelegate Read() { return typename Adapter::QueryDelegate(this, &Calls::OnRead); }
    typename Adapter::WriteDelegate Write() { return typename Adapter::WriteDelegate(this, &Calls::OnWrite); }
};

struct SWriteLog {
    std::vector<u32> results;
    void On(u32 success) { results.push_back(success); }
};

template <class Adapter>
typename Adapter::Query ByRank(i32 leaderboard, Calls<Adapter>& calls, u32 count = 5) {
    typename Adapter::Query q;
    q.m_iKind = ELeaderboardQueryKind_Range;
    q.m_iLeaderboardId = leaderboard;
    q.m_uStart = 1;
    q.m_uCount = count;
    q.m_delegate = calls.Read();
    return q;
}

class LeaderboardAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobby.Start());
        lobby.SetAnswerColumns(QuickColumns(1, 1, 1));
    }
    void Frame() { lobby.Frame(); }
    // Answers the request that is pending and returns its leaderboard.
    u32 Answer(bool success = true, u32 code = LK_NO_STATS_FOR_USER) {
        EXPECT_TRUE(lobby.HasPending());
        const u32 leaderboard = lobby.Pending().leaderboardId;
        lobby.Complete(success, code);
        return leaderboard;
    }

    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
};

// A lower priority value runs first; equal priorities run in the order they
// were added, in one adapter or across two.
TEST_F(LeaderboardAdapter, QueriesRunInPriorityOrderAcrossTheGame) {
    Quick first(i32(kUser), 0), second(i32(kUser), 0);
    Calls<Quick> calls;
    EXPECT_EQ(first.AddQuery(ByRank(10, calls), 2), 0);
    EXPECT_EQ(second.AddQuery(ByRank(20, calls), 2), 0) << "each adapter counts its own ids";
    EXPECT_EQ(first.AddQuery(ByRank(30, calls), 2), 1);
    EXPECT_EQ(second.AddQuery(ByRank(40, calls), 1), 1);
    std::vector<u32> order;
    for (int i = 0; i < 4; ++i) {
        Frame();
        order.push_back(Answer());
        Frame();
    }
    EXPECT_EQ(order, (std::vector<u32>{40, 10, 20, 30}));
    ASSERT_EQ(calls.reads.size(), 4u);
    for (const auto& r : calls.reads) EXPECT_EQ(r.success, 1u);
    EXPECT_EQ(lobby.Checker().Count(), 0u);
}

// The running query does not count against the three waiting.
TEST_F(LeaderboardAdapter, AQueryOnAFullQueueIsRefusedAndCalledBackAtOnce) {
    Quick adapter(i32(kUser), 0);
    Calls<Quick> calls;
    ASSERT_NE(adapter.AddQuery(ByRank(1, calls), 2), kNone);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    ASSERT_NE(adapter.GetCurrentQueryId(), kNone);
    for (i32 i = 0; i < 3; ++i) EXPECT_NE(adapter.AddQuery(ByRank(2 + i, calls), 2), kNone);
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_EQ(adapter.AddQuery(ByRank(9, calls), 2), kNone);
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(calls.reads[0].rows, 0u);
    EXPECT_EQ(adapter.QueuedQueries(), 3u) << "the queue is unchanged";
    EXPECT_EQ(lobby.Checker().Count(), 3u);
}

// The channel's song adapter queues 20 queries; a 21st is refused and its
// delegate hears (false, no rows) at once.
TEST_F(LeaderboardAdapter, ATwentyFirstQueuedQueryOnTheChannelsAdapterIsRefused) {
    Channel adapter(i32(kUser), 0);
    Calls<Channel> calls;
    for (i32 i = 0; i < 20; ++i) ASSERT_EQ(adapter.AddQuery(ByRank(i, calls), 2), i);
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_EQ(adapter.AddQuery(ByRank(99, calls), 2), kNone);
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(calls.reads[0].rows, 0u);
    EXPECT_EQ(adapter.QueuedQueries(), 20u);
}

// The game holds 20 tickets at most, whichever adapters hold them.
TEST_F(LeaderboardAdapter, ATwentyFirstTicketInTheGameIsRefused) {
    Channel channel(i32(kUser), 0);
    Quick quick(i32(kUser), 0);
    Calls<Channel> channelCalls;
    Calls<Quick> quickCalls;
    for (i32 i = 0; i < 18; ++i) ASSERT_NE(channel.AddQuery(ByRank(i, channelCalls), 2), kNone);
    ASSERT_NE(quick.AddQuery(ByRank(50, quickCalls), 2), kNone);
    ASSERT_NE(quick.AddQuery(ByRank(51, quickCalls), 2), kNone);
    EXPECT_EQ(lobby.Checker().Count(), 20u);
    EXPECT_EQ(quick.AddQuery(ByRank(52, quickCalls), 2), kNone);
    ASSERT_EQ(quickCalls.reads.size(), 1u);
    EXPECT_EQ(quickCalls.reads[0].success, 0u);
    EXPECT_EQ(quick.QueuedQueries(), 2u);
}

TEST(LeaderboardAdapterWithoutRegistry, NothingRegistersAndEveryRequestIsRefused) {
    ASSERT_EQ(ServiceRegistry::Instance(), nullptr);
    Quick adapter(0, 0);
    Calls<Quick> calls;
    EXPECT_FALSE(adapter.IsRegistered());
    EXPECT_EQ(adapter.AddQuery(ByRank(1, calls), 2), kNone);
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(adapter.QueueWrite(8, 0, 1, CLeaderboardQuery(), calls.Write(), 0), kNone);
    EXPECT_TRUE(calls.writes.empty()) << "a refused write calls nothing back";
}

// Made before the features exist, an adapter joins the updater with its
// first request.
TEST_F(LeaderboardAdapter, AnAdapterMadeBeforeTheFeaturesJoinsWithItsFirstRequest) {
    lobby.Stop();
    ASSERT_EQ(ServiceRegistry::Instance(), nullptr);
    Quick adapter(i32(kUser), 0);
    EXPECT_FALSE(adapter.IsRegistered());
    ASSERT_NO_FATAL_FAILURE(lobby.Start());
    Calls<Quick> calls;
    EXPECT_EQ(adapter.QueueWrite(8, i32(kUser), 5, CLeaderboardQuery(), calls.Write(), 0), 0);
    EXPECT_TRUE(adapter.IsRegistered());
    EXPECT_TRUE(lobby.Updater().Contains(&adapter));
    Frame();
    EXPECT_TRUE(lobby.HasPending());
}

// An adapter that outlived the registry it joined (the game's features go
// with each engine run) joins the next one with its next request.
TEST_F(LeaderboardAdapter, AnAdapterThatOutlivedItsRegistryJoinsTheNextOne) {
    auto adapter = std::make_unique<Quick>(i32(kUser), 0);
    ASSERT_TRUE(adapter->IsRegistered());
    lobby.Stop();
    ASSERT_NO_FATAL_FAILURE(lobby.Start());
    lobby.SetAnswerColumns(QuickColumns(1, 1, 1));
    EXPECT_FALSE(lobby.Updater().Contains(adapter.get()));
    Calls<Quick> calls;
    ASSERT_NE(adapter->AddQuery(ByRank(6, calls), 2), kNone);
    EXPECT_TRUE(lobby.Updater().Contains(adapter.get()));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Complete(true);
    Frame();
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 1u);
    adapter.reset();
    EXPECT_EQ(lobby.Updater().Count(), 0u);
}

// Each kind is the service request of its table, sent as its stats task.
TEST_F(LeaderboardAdapter, EachQueryKindBecomesItsStatsTask) {
    struct SCase {
        const char* name;
        i32 kind;
        u32 ids;
        std::vector<u8> wire;
    };
    const SCase cases[] = {
        {"range", ELeaderboardQueryKind_Range, 0, Request(4, Wire().u32(4).u64(1).u32(2))},
        {"local users", ELeaderboardQueryKind_LocalUsers, 0, Request(3, Wire().u32(4).u64(kAccount))},
        {"online users", ELeaderboardQueryKind_OnlineUsers, 0, Request(3, Wire().u32(4).u64(0x55))},
        {"around the first local user", ELeaderboardQueryKind_AroundLocalUser, 0,
         Request(5, Wire().u32(4).u64(kAccount).u32(2))},
        {"one user id: the row of that value", ELeaderboardQueryKind_UserIds, 1,
         Request(6, Wire().u32(4).i64(100).u32(1))},
        {"several user ids", ELeaderboardQueryKind_UserIds, 2, Request(12, Wire().u32(4).u32(2).i64(100).i64(101))},
        {"the first local user's boards", ELeaderboardQueryKind_LocalUserBoards, 0,
         Request(11, Wire().u32(1).u64(kAccount).u32(2).u32(4).u32(5))},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Quick adapter(i32(kUser), 0);
        Calls<Quick> calls;
        Quick::Query q = ByRank(4, calls, 2);
        q.m_iKind = c.kind;
        q.AddLocalUser(kUser);
        q.AddOnlineUser(0x55);
        q.AddLeaderboardId(4);
        q.AddLeaderboardId(5);
        for (u32 i = 0; i < c.ids; ++i) q.AddUserId(100 + i);
        adapter.AddQuery(q, 2);
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.Pending().bytes, c.wire);
        lobby.Complete(true);
        Frame();
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, 1u);
        EXPECT_EQ(calls.reads[0].firstName, "Row 1");
    }
}

// A kind no request answers is taken off the queue when its turn comes:
// nothing is sent and nothing called back.
TEST_F(LeaderboardAdapter, AQueryOfAnUnknownKindIsDroppedUncalled) {
    Quick adapter(i32(kUser), 0);
    Calls<Quick> calls;
    Quick::Query q = ByRank(4, calls);
    q.m_iKind = 7;
    EXPECT_NE(adapter.AddQuery(q, 2), kNone);
    adapter.AddQuery(ByRank(5, calls), 2);
    Frame();
    EXPECT_FALSE(lobby.HasPending());
    EXPECT_EQ(adapter.QueuedQueries(), 1u);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 5u);
    lobby.Complete(true);
    Frame();
    EXPECT_EQ(calls.reads.size(), 1u) << "only the known kind's";
}

// A request the service refuses reaches the owner as a failure with the
// service's code: here a local user without an online id.
TEST_F(LeaderboardAdapter, ARefusalByTheServiceIsAFailureWithItsCode) {
    Quick adapter(i32(kUser), 0);
    Calls<Quick> calls;
    Quick::Query q = ByRank(4, calls);
    q.m_iKind = ELeaderboardQueryKind_AroundLocalUser;
    q.AddLocalUser(0x999);
    adapter.AddQuery(q, 2);
    Frame();
    EXPECT_FALSE(lobby.HasPending());
    Frame();
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 0u);
    EXPECT_EQ(adapter.GetLastReadError(), u32(ILeaderboardService::kFailureNoUser));
}

// Max retries 0 reports a failure at once; with 3 the query is queued again
// three times, each time under a new id.
TEST_F(LeaderboardAdapter, FailedQueriesAreTriedAgainUpToTheLimitEachUnderANewId) {
    for (const u32 limit : {0u, 3u}) {
        SCOPED_TRACE(limit);
        Quick adapter(i32(kUser), limit);
        Calls<Quick> calls;
        const u32 before = lobby.CallCount();
        std::vector<i32> ids{adapter.AddQuery(ByRank(5, calls), 2)};
        for (u32 i = 0; i < 12 && calls.reads.empty(); ++i) {
            Frame();
            if (lobby.HasPending()) {
                if (adapter.GetCurrentQueryId() != ids.back()) ids.push_back(adapter.GetCurrentQueryId());
                lobby.Complete(false, LK_INVALID_LEADERBOARD_ID);
            }
        }
        EXPECT_EQ(lobby.CallCount() - before, limit + 1);
        EXPECT_EQ(ids.size(), limit + 1);
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]);
        ASSERT_EQ(calls.reads.size(), 1u);
        EXPECT_EQ(calls.reads[0].success, 0u);
        EXPECT_EQ(adapter.GetLastReadError(), u32(ILeaderboardService::kFailureInvalidLeaderboard));
    }
}

TEST_F(LeaderboardAdapter, CancellingAQueryCallsNothingBack) {
    Quick adapter(i32(kUser), 0);
    Calls<Quick> calls;
    const i32 running = adapter.AddQuery(ByRank(1, calls), 2);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    const i32 waiting = adapter.AddQuery(ByRank(2, calls), 2);
    EXPECT_EQ(lobby.Checker().Count(), 1u);
    adapter.CancelQuery(12345);  // neither queued nor running: nothing
    EXPECT_EQ(adapter.QueuedQueries(), 1u);
    EXPECT_EQ(adapter.GetCurrentQueryId(), running);
    adapter.CancelQuery(waiting);
    EXPECT_EQ(lobby.Checker().Count(), 0u) << "its ticket went";
    EXPECT_EQ(adapter.QueuedQueries(), 0u);
    adapter.CancelQuery(running);
    EXPECT_FALSE(lobby.Service().IsIdle()) << "the service drops the task on its next update";
    // The cancelled request's answer still comes and is dropped.
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(1, 1, lobby.AnswerRecords())));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_TRUE(lobby.Service().IsIdle());
    EXPECT_EQ(lobby.CallCount(), 1u);
}

// Cancelling only what waits: the running query is left to finish and
// answer, an id that is not queued is nothing, a queued one goes uncalled.
TEST_F(LeaderboardAdapter, CancellingAQueuedQueryLeavesTheRunningOneToAnswer) {
    Channel adapter(i32(kUser), 0);
    Calls<Channel> calls;
    lobby.SetAnswerColumns(Wire());
    const i32 running = adapter.AddQuery(ByRank(1, calls), 2);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    const i32 waiting = adapter.AddQuery(ByRank(2, calls), 2);
    EXPECT_FALSE(adapter.CancelQueuedQuery(running));
    EXPECT_FALSE(adapter.CancelQueuedQuery(12345));
    EXPECT_FALSE(adapter.CancelQueuedQuery(Channel::kInvalidId));
    EXPECT_EQ(adapter.GetCurrentQueryId(), running);
    EXPECT_EQ(adapter.QueuedQueries(), 1u);
    EXPECT_TRUE(adapter.CancelQueuedQuery(waiting));
    EXPECT_FALSE(adapter.CancelQueuedQuery(waiting)) << "gone already";
    EXPECT_EQ(adapter.QueuedQueries(), 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u) << "its ticket went";
    EXPECT_EQ(Answer(), 1u);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(calls.reads.size(), 1u) << "the running query answered; the cancelled one never";
    EXPECT_EQ(calls.reads[0].success, 1u);
    EXPECT_EQ(lobby.CallCount(), 1u);
}

// Cancelling anywhere in a long queue keeps the others in their order.
TEST_F(LeaderboardAdapter, CancellingAnywhereInTheQueueKeepsTheOthersInOrder) {
    Channel adapter(i32(kUser), 0);
    Calls<Channel> calls;
    lobby.SetAnswerColumns(Wire());
    std::vector<i32> ids;
    for (i32 i = 0; i < 20; ++i) ids.push_back(adapter.AddQuery(ByRank(100 + i, calls, 1), 2));
    ASSERT_EQ(adapter.QueuedQueries(), 20u);
    for (u32 index : {0u, 19u, 7u}) adapter.CancelQuery(ids[index]);
    EXPECT_EQ(adapter.QueuedQueries(), 17u);
    EXPECT_EQ(lobby.Checker().Count(), 17u);
    std::vector<u32> asked;
    for (int n = 0; n < 17; ++n) {
        Frame();
        asked.push_back(Answer());
        Frame();
    }
    std::vector<u32> expected;
    for (u32 i = 0; i < 20; ++i)
        if (i != 0 && i != 19 && i != 7) expected.push_back(100 + i);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(calls.reads.size(), 17u);
}

// A page of P rows: rows past it are not added; the board's total is kept.
TEST_F(LeaderboardAdapter, APageTakesNoMoreRowsThanItHolds) {
    Quick adapter(i32(kUser), 0);
    Calls<Quick> calls;
    Quick::Query q;
    q.m_iKind = ELeaderboardQueryKind_LocalUserBoards;
    for (i32 b = 0; b < 20; ++b) q.AddLeaderboardId(200 + b);
    q.AddLocalUser(kUser);
    q.m_delegate = calls.Read();
    adapter.AddQuery(q, 2);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    // 25 pairs come for a page of 20.
    Wire records;
    for (u32 i = 0; i < 25; ++i)
        records.u32(200 + i).u32(0).append(RowRead(kAccount, i, i + 1, "me")).append(QuickColumns(i, 0, 0));
    lobby.Reply(RowsReply(25, 300, records));
    Frame();
    ASSERT_EQ(calls.reads.size(), 1u);
    EXPECT_EQ(calls.reads[0].success, 1u);
    EXPECT_EQ(calls.reads[0].rows, 20u);
    EXPECT_EQ(adapter.GetLastTotal(), 300u);
}

// A write carries its two score words, its row's columns and its mode.
// One the server refuses is sent again, as a failed query is, up to the
// retry limit, each try under a new write id and with the same bytes: the
// score lands, or the owner hears the failure once the limit is spent.
TEST_F(LeaderboardAdapter, ARefusedWriteIsSentAgainUpToTheRetryLimit) {
    struct SCase {
        u32 limit;
        u32 refusals;
        u32 sent;
        u32 result;
    };
    const SCase cases[] = {
        {0, 1, 1, 0},  // no retries: the first refusal is the answer
        {3, 2, 3, 1},  // the third try lands
        {3, 3, 4, 1},  // the last try lands
        {2, 3, 3, 0},  // the limit is spent
    };
    CLeaderboardQuery row;
    row.m_iScoreColumn = 1234;
    row.m_iMenuDifficulty = 2;
    row.m_iStars = 4;
    const lbtest::Bytes expected =
        Request(1, RowWritten(8, kAccount, 2, 0x100000002ll).append(QuickColumns(1234, 2, 4)));
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", refusals " << c.refusals);
        Quick adapter(i32(kUser), c.limit);
        Calls<Quick> calls;
        const u32 before = lobby.CallCount();
        ASSERT_NE(adapter.QueueWrite(8, i32(kUser), (i64(1) << 32) | 2, row, calls.Write(), 7), kNone);
        std::vector<i32> ids;
        u32 refused = 0;
        for (u32 i = 0; i < 20 && calls.writes.empty(); ++i) {
            Frame();
            if (!lobby.HasPending()) continue;
            ids.push_back(adapter.GetCurrentWriteId());
            EXPECT_EQ(lobby.Pending().bytes, expected) << "modes above 3 are sent as 2; every try the same";
            const bool refuse = refused < c.refusals;
            refused += refuse ? 1 : 0;
            lobby.Complete(!refuse, LK_STATS_WRITE_PERMISSION_DENIED);
        }
        EXPECT_EQ(lobby.CallCount() - before, c.sent);
        EXPECT_EQ(calls.writes, std::vector<u32>{c.result}) << "the owner hears once, of the last try";
        ASSERT_EQ(ids.size(), c.sent);
        for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]) << "each try has a new id";
        if (c.result == 0) {
            EXPECT_EQ(adapter.GetLastWriteError(), u32(ILeaderboardService::kFailureWriteDenied));
        }
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_FALSE(lobby.HasPending()) << "nothing more is sent";
        EXPECT_EQ(adapter.QueuedWrites(), 0u);
    }
}

// A retry goes behind the writes queued while its first try ran; with no
// room left for it, the write fails.
TEST_F(LeaderboardAdapter, ARetriedWriteQueuesBehindTheOthersAndFailsWhenThereIsNoRoom) {
    Quick adapter(i32(kUser), 1);
    std::vector<std::pair<i64, u32>> results;
    struct SLog {
        std::vector<std::pair<i64, u32>>* out;
        i64 score;
        void On(u32 success) { out->push_back({score, success}); }
    };
    SLog logs[4] = {{&results, 10}, {&results, 11}, {&results, 12}, {&results, 13}};
    auto write = [&](SLog& log) {
        return adapter.QueueWrite(8, i32(kUser), log.score, CLeaderboardQuery(), Quick::WriteDelegate(&log, &SLog::On), 0);
    };
    ASSERT_NE(write(logs[0]), kNone);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    ASSERT_NE(write(logs[1]), kNone);
    lobby.Complete(false, LK_STATS_WRITE_PERMISSION_DENIED);
    std::vector<i64> sent{lobby.LastCall().score};
    for (u32 i = 0; i < 20 && results.size() < 2; ++i) {
        Frame();
        if (!lobby.HasPending()) continue;
        sent.push_back(lobby.Pending().score);
        lobby.Complete(true);
    }
    EXPECT_EQ(sent, (std::vector<i64>{10, 11, 10}));
    EXPECT_EQ(results, (std::vector<std::pair<i64, u32>>{{11, 1}, {10, 1}}));

    // Three queued while the fourth runs: its retry finds the queue full.
    results.clear();
    ASSERT_NE(write(logs[3]), kNone);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    for (int i = 0; i < 3; ++i) ASSERT_NE(write(logs[i]), kNone);
    lobby.Complete(false, LK_STATS_WRITE_PERMISSION_DENIED);
    Frame();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0], (std::pair<i64, u32>{13, 0}));
    EXPECT_EQ(adapter.QueuedWrites(), 3u);
}

// Writes go first in, first out; a full queue refuses without a call back;
// each instance keeps its own ids.
TEST_F(LeaderboardAdapter, EachInstanceFillsItsWriteQueueAndRefusesTheNext) {
    auto fill = [&](auto& adapter, u32 capacity) {
        using A = std::remove_reference_t<decltype(adapter)>;
        SWriteLog log;
        typename A::RowType row{};
        const auto delegate = typename A::WriteDelegate(&log, &SWriteLog::On);
        for (u32 i = 0; i < capacity; ++i)
            EXPECT_EQ(adapter.QueueWrite(7, i32(kUser), i32(100 + i), row, delegate, 1), i32(i));
        EXPECT_EQ(adapter.QueueWrite(7, i32(kUser), 1, row, delegate, 1), kNone) << "the queue is full";
        EXPECT_TRUE(log.results.empty());
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.Pending().bytes.size() > 20, true);
        lobby.Complete(true);
        Frame();
        EXPECT_EQ(log.results, std::vector<u32>{1});
        EXPECT_EQ(adapter.QueueWrite(7, i32(kUser), 1, row, delegate, 1), i32(capacity))
            << "a freed place takes the next id";
    };
    {
        Quick quick(i32(kUser), 0);
        fill(quick, 3);
    }
    {
        Channel channel(i32(kUser), 0);
        fill(channel, 20);
    }
    {
        CQBTVProLeaderboardAdapter pro(i32(kUser), 0);
        fill(pro, 20);
    }
}

// A refused privilege check fails everything queued on the adapter at once,
// the write channel too, and nothing reaches the service.
TEST_F(LeaderboardAdapter, ARefusedPrivilegeFailsEveryQueryAndWriteOfTheAdapter) {
    privileges.Set(kUser, 2);
    Quick adapter(i32(kUser), 3);
    Calls<Quick> calls;
    CLeaderboardQuery row;
    for (int i = 0; i < 3; ++i) adapter.AddQuery(ByRank(1 + i, calls), 2);
    for (int i = 0; i < 2; ++i) adapter.QueueWrite(8, i32(kUser), 1, row, calls.Write(), 0);
    Frame();
    EXPECT_EQ(calls.reads.size(), 3u);
    for (const auto& r : calls.reads) EXPECT_EQ(r.success, 0u);
    EXPECT_EQ(calls.writes, (std::vector<u32>{0, 0}));
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u);
    EXPECT_EQ(adapter.QueuedQueries(), 0u);
    EXPECT_EQ(adapter.QueuedWrites(), 0u);
    for (const SLeaderboardPrivilegeState* e : {&adapter.GetReadPrivilege(), &adapter.GetWritePrivilege()}) {
        EXPECT_EQ(e->m_bDone, 1);
        EXPECT_STREQ(e->m_szErrorTextId.c_str(), "STR_QBTV_NOT_AVAILABLE_RESTRICTED_UNKNOWN");
        EXPECT_EQ(e->m_uValue, 2u);
        EXPECT_EQ(e->m_pCheck, nullptr) << "released";
    }
    // Granted again: the next query starts a new check and clears the record.
    privileges.Set(kUser, 1);
    adapter.AddQuery(ByRank(9, calls), 2);
    Frame();
    EXPECT_TRUE(lobby.HasPending());
    EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 0);
}

// A user the user system does not know (or none) is refused: everything
// queued fails on the next frame. The acting user follows the two events.
TEST_F(LeaderboardAdapter, TheActingUserFollowsActivationAndNoUserFailsAtOnce) {
    const struct {
        const char* what;
        bool activate;
        i32 user;
    } cases[] = {{"deactivated: no user", false, -1}, {"activated with index 1, unknown", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 before = lobby.CallCount();
        Quick adapter(i32(kUser), 3);
        EventManager::Instance().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_DEACTIVATED"), 0, 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(adapter.GetActiveUser(), -1);
        if (c.activate) {
            EventManager::Instance().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_ACTIVATED"), 0, 1);
            EventManager::Instance().Dispatch();
        }
        EXPECT_EQ(adapter.GetActiveUser(), c.user);
        Calls<Quick> calls;
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(adapter.AddQuery(ByRank(1 + i, calls), 2), kNone);
            ASSERT_NE(adapter.QueueWrite(8, i32(kUser), 1 + i, CLeaderboardQuery(), calls.Write(), 0), kNone);
        }
        Frame();
        ASSERT_EQ(calls.reads.size(), 3u) << "every read in one update, none retried";
        for (const auto& r : calls.reads) EXPECT_EQ(r.success, 0u);
        EXPECT_EQ(calls.writes, (std::vector<u32>{0, 0, 0}));
        EXPECT_STREQ(adapter.GetReadPrivilege().m_szErrorTextId.c_str(), CAsyncResult::kDefaultTextId);
        EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 1);
        EXPECT_EQ(adapter.QueuedQueries(), 0u);
        EXPECT_EQ(adapter.QueuedWrites(), 0u);
        EXPECT_EQ(lobby.CallCount(), before);
    }
}

TEST_F(LeaderboardAdapter, DestructionCallsNothingBackAndGivesEverythingBack) {
    Calls<Quick> calls;
    {
        Quick adapter(i32(kUser), 0);
        adapter.AddQuery(ByRank(1, calls), 2);
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        adapter.AddQuery(ByRank(2, calls), 2);
        adapter.QueueWrite(8, i32(kUser), 1, CLeaderboardQuery(), calls.Write(), 0);
        EXPECT_EQ(lobby.Updater().Count(), 1u);
    }
    EXPECT_TRUE(calls.reads.empty());
    EXPECT_TRUE(calls.writes.empty());
    EXPECT_EQ(lobby.Updater().Count(), 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u);
    // The running read was stopped at the service.
    lobby.Frame();
    EXPECT_TRUE(lobby.Service().IsIdle());
    lobby.Send(RowsReply(0, 0, Wire()));
    lobby.Frame();
}

// ------------------------------------------------------------ the updater

namespace {
// An updatable that logs its name and, on its first update, takes the named
// ones off the list (itself among them, as a destroyed adapter would) or
// adds one.
struct SLoggedUpdatable final : ILeaderboardUpdatable {
    char name = '?';
    std::string* log = nullptr;
    GenericLeaderboardAdapterUpdater* updater = nullptr;
    std::vector<SLoggedUpdatable*> removes;
    SLoggedUpdatable* adds = nullptr;
    bool acted = false;
    void Update() override {
        *log += name;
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
        GenericLeaderboardAdapterUpdater updater;
        std::string log;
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
        if (c.adds) actor->adds = make('X');
        for (auto& u : all)
            if (u.get() != actor) u->acted = true;
        updater.Update(0.0f);
        EXPECT_EQ(log, c.pass);
        log.clear();
        updater.Update(0.0f);
        EXPECT_EQ(log, c.next);
    }
}

TEST(LeaderboardQueryPriorityChecker, TicketsKeepPriorityOrderAndArrivalWithinAPriority) {
    LeaderboardQueryPriorityChecker checker;
    const i32 a = checker.AddTicket(2), b = checker.AddTicket(2), c = checker.AddTicket(1), d = checker.AddTicket(3);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(d, 3);
    ASSERT_EQ(checker.Count(), 4u);
    const i32 order[] = {c, a, b, d};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(checker.TicketAt(i), order[i]) << i;
    EXPECT_TRUE(checker.IsFirst(c));
    EXPECT_TRUE(checker.HasMoreUrgent(2));
    EXPECT_FALSE(checker.HasMoreUrgent(1));
    checker.PopFront(a);  // not first: nothing
    EXPECT_EQ(checker.Count(), 4u);
    checker.PopFront(c);
    checker.Remove(b);
    checker.Remove(99);
    EXPECT_EQ(checker.TicketAt(0), a);
    EXPECT_EQ(checker.TicketAt(1), d);
    while (checker.Count() < LeaderboardQueryPriorityChecker::kMaxTickets) ASSERT_NE(checker.AddTicket(0), -1);
    EXPECT_EQ(checker.AddTicket(0), -1);
}

// ------------------------------------------------------ owners' callbacks

namespace {
// An owner that drops its adapter from a read callback and builds a new one
// in the same storage, which asks again at once.
struct SRebuildingOwner {
    alignas(Quick) unsigned char storage[sizeof(Quick)];
    Quick* adapter = nullptr;
    Calls<Quick> fresh;
    u32 callbacks = 0;
    bool queueWrite = false;
    SRebuildingOwner() { adapter = new (storage) Quick(i32(kUser), 0); }
    ~SRebuildingOwner() { adapter->~Quick(); }
    void OnRead(u32, const Quick::Rows&) {
        ++callbacks;
        adapter->~Quick();
        adapter = new (storage) Quick(i32(kUser), 0);
        adapter->AddQuery(ByRank(77, fresh, 1), 2);
        if (queueWrite) adapter->QueueWrite(78, i32(kUser), 5, CLeaderboardQuery(), fresh.Write(), 0);
    }
    Quick::Query Query(i32 leaderboard) {
        Quick::Query q;
        q.m_iKind = ELeaderboardQueryKind_Range;
        q.m_iLeaderboardId = leaderboard;
        q.m_uCount = 1;
        q.m_delegate = Quick::QueryDelegate(this, &SRebuildingOwner::OnRead);
        return q;
    }
};
}  // namespace

// A delegate that destroys the adapter ends the update that called it: the
// failure pass does not go on to fail the new adapter's query.
TEST_F(LeaderboardAdapter, AnAdapterDestroyedByItsDelegateIsNotTouchedByTheFailurePass) {
    privileges.Set(kUser, 2);
    SRebuildingOwner owner;
    owner.adapter->AddQuery(owner.Query(1), 2);
    owner.adapter->AddQuery(owner.Query(2), 2);
    owner.adapter->QueueWrite(9, i32(kUser), 1, CLeaderboardQuery(), owner.fresh.Write(), 0);
    owner.adapter->Update();
    EXPECT_EQ(owner.callbacks, 1u);
    EXPECT_TRUE(owner.fresh.reads.empty());
    EXPECT_TRUE(owner.fresh.writes.empty());
    EXPECT_EQ(owner.adapter->QueuedQueries(), 1u);
    privileges.Set(kUser, 1);
    // The new adapter's query runs as any other once its own check passes.
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 77u);
    lobby.Complete(true);
    Frame();
    ASSERT_EQ(owner.fresh.reads.size(), 1u);
    EXPECT_EQ(owner.fresh.reads[0].success, 1u);
}

// After a successful read whose delegate rebuilt the adapter, the write step
// of the old adapter's update must not start the new adapter's write.
TEST_F(LeaderboardAdapter, AnAdapterDestroyedByItsReadDelegateStartsNoWriteInThatUpdate) {
    SRebuildingOwner owner;
    owner.queueWrite = true;
    owner.adapter->AddQuery(owner.Query(1), 2);
    owner.adapter->QueueWrite(9, i32(kUser), 1, CLeaderboardQuery(), owner.fresh.Write(), 0);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Complete(true);
    owner.adapter->Update();
    EXPECT_EQ(owner.callbacks, 1u);
    EXPECT_EQ(lobby.CallCount(), 1u);
    EXPECT_EQ(owner.adapter->QueuedWrites(), 1u);
    EXPECT_TRUE(owner.fresh.writes.empty());
}

TEST_F(LeaderboardAdapter, TheQuickplayComponentHoldsAnAdapterWithoutRetriesForThePrimaryUser) {
    const struct {
        u32 primary;
        i32 userIndex;
    } cases[] = {{2, 2}, {CPlayerServices::kNoUser, -1}};
    for (const auto& c : cases) {
        CPlayerServices players;
        players.SetPrimaryUser(c.primary);
        CPlayerServices::Install(&players);
        {
            CGameponentQuickplayLeaderboard component;
            EXPECT_EQ(component.GetAdapter().GetMaxRetries(), 0u);
            EXPECT_EQ(component.GetAdapter().GetActiveUser(), c.userIndex);
            EXPECT_TRUE(lobby.Updater().Contains(&component.GetAdapter()));
        }
        CPlayerServices::Install(nullptr);
    }
    EXPECT_EQ(lobby.Updater().Count(), 0u);
}

}  // namespace
