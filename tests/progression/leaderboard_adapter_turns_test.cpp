// The leaderboard adapter over the real leaderboard service, online against
// the tests' lobby server: turns between adapters, refusals, cancelling,
// failures, privilege answers that come late, and the rows the song goals,
// the quickplay and the channel leaderboards write and read.
#include "core/event/event_manager.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::Request;
using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::RowWritten;
using lbtest::Wire;
using Goals = CLeaderboardAdapter<CLeaderboardColumnsRow, 20, 1, 20, 1>;
using Quick = CQuickplayLeaderboardAdapter;
using Channel = CQBTVLeaderboardAdapter;
constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;

// Packs the twelve values back to back with no count in front. The parameter is a reference to an
// array of twelve, so a longer list does not compile.
Wire Columns(const u32 (&values)[12]) {
    Wire w;
    for (u32 v : values) w.u32(v);
    return w;
}

// Every delegate call of every adapter, in the order they came.
struct SLog {
    // A read adds its name, outcome and row count ("second failed 0"), a write just its name and
    // outcome ("goals ok"). Comparing the whole list therefore checks order, outcome and the
    // absence of extra calls together.
    std::vector<std::string> entries;
    template <class Adapter>
    struct SRecorder {
        SLog* log;
        std::string name;
        void OnRead(u32 success, const typename Adapter::Rows& rows) {
            log->entries.push_back(name + (success ? " ok " : " failed ") + std::to_string(rows.Count()));
        }
        void OnWrite(u32 success) { log->entries.push_back(name + (success ? " ok" : " failed")); }
    };
};

// Makes the delegates a test hands to its adapter and keeps the recorders behind them alive. A
// delegate is bound to its recorder's address, so this object must still exist in any frame that
// may answer.
template <class Adapter>
class CRecorders {
public:
    explicit CRecorders(SLog& log) : m_log(log) {}
    typename Adapter::QueryDelegate Read(const std::string& name) {
        // Allocated one by one, so a recorder keeps its address when the vector grows; recorders
        // stored by value would move and leave earlier delegates pointing at freed memory.
        m_recorders.push_back(std::make_unique<Recorder>(Recorder{&m_log, name}));
        return typename Adapter::QueryDelegate(m_recorders.back().get(), &Recorder::OnRead);
    }
    typename Adapter::WriteDelegate Write(const std::string& name) {
        m_recorders.push_back(std::make_unique<Recorder>(Recorder{&m_log, name}));
        return typename Adapter::WriteDelegate(m_recorders.back().get(), &Recorder::OnWrite);
    }

private:
    using Recorder = typename SLog::template SRecorder<Adapter>;
    SLog& m_log;
    std::vector<std::unique_ptr<Recorder>> m_recorders;
};

class LeaderboardAdapterTurns : public ::testing::Test {
protected:
    // A fatal failure in Start makes SetUp fail, and GoogleTest then skips the test body, so no
    // test runs against a lobby that did not start.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(lobby.Start()); }
    void Frame() { lobby.Frame(); }

    // Builds a range query for count rows from rank 1. Where a test queues several reads it gives
    // them different leaderboard ids, which tell in a request which read was sent.
    template <class Adapter>
    static typename Adapter::Query ByRank(i32 leaderboard, typename Adapter::QueryDelegate delegate, u32 count = 5) {
        typename Adapter::Query q;
        q.m_iKind = ELeaderboardQueryKind_Range;
        q.m_iLeaderboardId = leaderboard;
        q.m_uStart = 1;
        q.m_uCount = count;
        q.m_delegate = delegate;
        return q;
    }

    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
    SLog log;
};

TEST_F(LeaderboardAdapterTurns, ASingleSlotAdapterRefusesASecondWaitingRead) {
    Goals adapter(i32(kUser), 0);
    CRecorders<Goals> calls(log);
    EXPECT_EQ(adapter.AddQuery(ByRank<Goals>(1, calls.Read("first")), 2), 0);
    // The delegate is called from inside AddQuery: no frame runs in this test, yet the entry is in
    // the log. An owner must be ready to hear before the call returns.
    EXPECT_EQ(adapter.AddQuery(ByRank<Goals>(2, calls.Read("second")), 2), Goals::kInvalidId);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"second failed 0"})) << "answered at once, with no rows";
    EXPECT_EQ(lobby.Checker().Count(), 1u) << "the refused read holds no ticket";
}

// A failed read without retries is answered once; the next read of the
// adapter starts on a later frame, after the failure was handed on.
TEST_F(LeaderboardAdapterTurns, AFailedReadWithoutRetriesIsAnsweredOnceAndTheNextStartsLater) {
    Quick adapter(i32(kUser), 0);
    CRecorders<Quick> calls(log);
    // One i64 and two i32, the quickplay row's columns in their order.
    lobby.SetAnswerColumns(Wire().i64(1).append(lbtest::I32(0)).append(lbtest::I32(0)));
    adapter.AddQuery(ByRank<Quick>(1, calls.Read("fails")), 2);
    adapter.AddQuery(ByRank<Quick>(2, calls.Read("next")), 2);
    Frame();
    lobby.Complete(false, LK_DIFFERENT_LEADERBOARD_SCHEMAS);
    const u32 asked = lobby.CallCount();
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"fails failed 0"}));
    EXPECT_EQ(adapter.GetLastReadError(), u32(ILeaderboardService::kFailureDifferentSchemas));
    EXPECT_EQ(lobby.CallCount(), asked) << "not in the frame that answered the failure";
    // The second frame after the failure sends exactly one request, and leaderboard 2 shows it is
    // the waiting read, not a retry of leaderboard 1.
    Frame();
    EXPECT_EQ(lobby.CallCount(), asked + 1);
    EXPECT_EQ(lobby.LastCall().leaderboardId, 2u);
    lobby.Complete(true);
    Frame();
    EXPECT_EQ(log.entries.size(), 2u) << "the failed read is never answered again";
}

TEST_F(LeaderboardAdapterTurns, APrivilegeFailureAnswersReadsBeforeWritesInTheirOrder) {
    // Answer 3 gives the age text checked below; answer 2, used in the tests further down, gives
    // the restricted one.
    privileges.Set(kUser, 3);
    Quick adapter(i32(kUser), 0);
    CRecorders<Quick> calls(log);
    CLeaderboardQuery row;
    adapter.AddQuery(ByRank<Quick>(1, calls.Read("read 1")), 2);
    adapter.AddQuery(ByRank<Quick>(2, calls.Read("read 2")), 2);
    adapter.QueueWrite(8, i32(kUser), 1, row, calls.Write("write"), 0);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read 1 failed 0", "read 2 failed 0", "write failed"}));
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_STREQ(adapter.GetWritePrivilege().m_szErrorTextId.c_str(), "STR_QBTV_NOT_AVAILABLE_AGE");
    EXPECT_EQ(adapter.GetWritePrivilege().m_uValue, 3u);
}

// The query's check answers late and refused while the write (whose check
// passed) runs: the write is dropped at the service and fails, and the
// service is free for the other adapters.
TEST_F(LeaderboardAdapterTurns, ALateRefusalDropsTheRunningWriteAtTheService) {
    Quick adapter(i32(kUser), 0);
    CRecorders<Quick> calls(log);
    // One answer is held back; the write's check after it is answered at once, which lets the
    // write start while the read still waits.
    privileges.Hold(1);  // the query's check, asked first
    adapter.AddQuery(ByRank<Quick>(1, calls.Read("read")), 2);
    adapter.QueueWrite(8, i32(kUser), 5, CLeaderboardQuery(), calls.Write("write"), 0);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().task, 1u) << "the write runs";
    EXPECT_EQ(privileges.Held(), 1u);
    privileges.Answer(2);
    // A single frame has to do it all: take in the refusal, fail both channels and free the
    // service.
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read failed 0", "write failed"}));
    EXPECT_TRUE(lobby.Service().IsIdle()) << "the service dropped the cancelled task in the same frame";
    EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 1);
    EXPECT_EQ(adapter.GetWritePrivilege().m_bDone, 1) << "both channels fail together";
    EXPECT_EQ(adapter.GetLastReadError(), 0u) << "failed by the privilege, not at the service";
    // The cancelled write's answer still comes, and is dropped.
    lobby.Send(RowsReply(0, 0, Wire()));

    // A second adapter on the same service shows that the dropped write and its late answer do not
    // block others. Its recorders share the log, so its entry comes last.
    Quick other(i32(kUser), 0);
    CRecorders<Quick> otherCalls(log);
    lobby.SetAnswerColumns(Wire().i64(1).append(lbtest::I32(0)).append(lbtest::I32(0)));
    other.AddQuery(ByRank<Quick>(3, otherCalls.Read("other")), 2);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 3u);
    lobby.Complete(true);
    Frame();
    EXPECT_EQ(log.entries.back(), "other ok 1");
}

// The write's check answers refused while the read's own check passed:
// both channels fail, and the read is marked as failed by a privilege.
TEST_F(LeaderboardAdapterTurns, ARefusedWriteCheckFailsTheReadWhoseOwnCheckPassed) {
    Quick adapter(i32(kUser), 0);
    CRecorders<Quick> calls(log);
    privileges.Hold(1);
    adapter.QueueWrite(8, i32(kUser), 5, CLeaderboardQuery(), calls.Write("write"), 0);
    // The frame runs with the write queued alone, so the held answer belongs to the write's check.
    // If the read were added first, its check would be asked first and take the hold.
    Frame();
    ASSERT_EQ(privileges.Held(), 1u) << "the write's check waits";
    adapter.AddQuery(ByRank<Quick>(1, calls.Read("read")), 2);
    privileges.Answer(2);
    Frame();
    // The write was queued a frame earlier, yet the read is answered first: the order goes by
    // channel, not by arrival.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read failed 0", "write failed"}));
    EXPECT_EQ(adapter.GetLastReadError(), 0u);
    EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 1);
    EXPECT_EQ(adapter.GetWritePrivilege().m_bDone, 1);
    EXPECT_STREQ(adapter.GetWritePrivilege().m_szErrorTextId.c_str(), "STR_QBTV_NOT_AVAILABLE_RESTRICTED_UNKNOWN");
    EXPECT_EQ(lobby.CallCount(), 0u);
}

TEST_F(LeaderboardAdapterTurns, AReadOfAnUnknownKindIsDroppedAndNeverAnswered) {
    Quick adapter(i32(kUser), 0);
    CRecorders<Quick> calls(log);
    Quick::Query q = ByRank<Quick>(1, calls.Read("unknown"));
    // The rest of the query is valid, delegate included, so the kind alone causes the drop.
    q.m_iKind = 6;
    adapter.AddQuery(q, 2);
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_EQ(adapter.GetCurrentQueryId(), Quick::kInvalidId);
    EXPECT_EQ(adapter.GetReadPrivilege().m_pCheck, nullptr) << "its check was released";
    // A later privilege failure has nothing of it to answer.
    privileges.Set(kUser, 2);
    adapter.AddQuery(ByRank<Quick>(2, calls.Read("later")), 2);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"later failed 0"}));
}

// Pairs of values travel as 64-bit user ids: one reads the row of its
// value, several the rows of each.
TEST_F(LeaderboardAdapterTurns, PairsChooseTheSingleOrTheSeveralRowRequest) {
    struct SCase {
        u32 pairs;
        std::vector<u8> wire;
    };
    // AddPair(7, 1) becomes 0x100000007: the first value is the low word, the second the high. One
    // pair gives request 6 with its id; two give request 12, where the count 2 stands before the
    // ids. The u32(12) inside both is the leaderboard.
    const SCase cases[] = {
        {1, Request(6, Wire().u32(12).i64(0x100000007ll).u32(1))},
        {2, Request(12, Wire().u32(12).u32(2).i64(0x100000007ll).i64(0x100000008ll))},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pairs);
        Goals adapter(i32(kUser), 0);
        CRecorders<Goals> calls(log);
        Goals::Query q;
        q.m_iKind = ELeaderboardQueryKind_UserIds;
        q.m_iLeaderboardId = 12;
        q.m_delegate = calls.Read("pairs");
        for (u32 i = 0; i < c.pairs; ++i) ASSERT_TRUE(q.AddPair(7 + i, 1));
        adapter.AddQuery(q, 2);
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.Pending().bytes, c.wire);
        // An answer without rows ends the read, so nothing is left pending when the adapter goes
        // out of scope and the next case looks at its own request.
        lobby.Reply(RowsReply(0, 0, Wire()));
        Frame();
    }
}

TEST_F(LeaderboardAdapterTurns, TwelveColumnRowsAreWrittenAndReadAsTheirColumns) {
    Goals adapter(i32(kUser), 0);
    CRecorders<Goals> calls(log);
    CLeaderboardColumnsRow row;
    u32 values[12];
    for (u32 i = 0; i < 12; ++i) row.m_auValues[i] = values[i] = i + 1;
    // The two halves of the 64-bit value differ, so swapped words would show up as 0x200000001.
    // The 3 at the end is the number that stands before that value in RowWritten.
    EXPECT_NE(adapter.QueueWrite(30, i32(kUser), (i64(1) << 32) | 2, row, calls.Write("goals"), 3), Goals::kInvalidId);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, Request(1, RowWritten(30, kAccount, 3, 0x100000002ll).append(Columns(values))))
        << "value 1 is the low word, value 2 the high";
    lobby.Complete(true);
    Frame();

    // What the service delivers comes back as columns.
    u32 read[12];
    // Starts at 20 so that no column equals one that was written; column 5 then holds 20 + 5 = 25.
    for (u32 i = 0; i < 12; ++i) read[i] = 20 + i;
    lobby.SetAnswerColumns(Columns(read));
    lobby.SetAnswerRows(2, 2);
    std::vector<u32> sixth;
    struct SReader {
        std::vector<u32>* out;
        void OnRead(u32, const Goals::Rows& rows) {
            for (u32 i = 0; i < rows.Count(); ++i) out->push_back(rows[i].GetColumn(5));
        }
    } reader{&sixth};
    // The reader is a local bound by its address, so it must live until the frame that answers.
    adapter.AddQuery(ByRank<Goals>(30, Goals::QueryDelegate(&reader, &SReader::OnRead), 2), 2);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Complete(true);
    Frame();
    EXPECT_EQ(sixth, (std::vector<u32>{25, 25}));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"goals ok"}));
}

}  // namespace
