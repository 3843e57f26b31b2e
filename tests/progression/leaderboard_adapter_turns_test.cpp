// The leaderboard adapter over the game's leaderboard service on this
// platform (the stand-in the online layer installs): turns between
// adapters, refusals, cancelling, failures and the rows it delivers, for
// the instances the song goals, the quickplay and the channel leaderboards
// use.
#include "core/event/event_manager.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "online/leaderboard/leaderboard_standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Goals = CLeaderboardAdapter<1, 20, 1, CLeaderboardColumnsRow>;
using Quick = CQuickplayLeaderboardAdapter;
using Channel = CQBTVLeaderboardAdapter;

// Every callback of every adapter, in the order they came.
struct SLog {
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

template <class Adapter>
class CRecorders {
public:
    explicit CRecorders(SLog& log) : m_log(log) {}
    typename Adapter::ReadCallback Read(const std::string& name) {
        m_recorders.push_back(std::make_unique<Recorder>(Recorder{&m_log, name}));
        return typename Adapter::ReadCallback(m_recorders.back().get(), &Recorder::OnRead);
    }
    typename Adapter::WriteCallback Write(const std::string& name) {
        m_recorders.push_back(std::make_unique<Recorder>(Recorder{&m_log, name}));
        return typename Adapter::WriteCallback(m_recorders.back().get(), &Recorder::OnWrite);
    }

private:
    using Recorder = typename SLog::template SRecorder<Adapter>;
    SLog& m_log;
    std::vector<std::unique_ptr<Recorder>> m_recorders;
};

class LeaderboardAdapterTurns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        service.SetUser(0, 1001, 0);
        service.Install();
    }
    void TearDown() override { service.Uninstall(); }
    void Frame() { service.Updater().UpdateAll(); }

    template <class Adapter>
    static typename Adapter::Query ByRank(i32 leaderboard, typename Adapter::ReadCallback callback, u32 count = 5) {
        typename Adapter::Query q;
        q.m_iKind = kLeaderboardByRank;
        q.m_iLeaderboardId = leaderboard;
        q.m_iFirst = 1;
        q.m_iCount = i32(count);
        q.m_callback = callback;
        return q;
    }

    CLeaderboardServiceStandIn service;
    SLog log;
};

TEST_F(LeaderboardAdapterTurns, ASingleSlotAdapterRefusesASecondWaitingRead) {
    Goals adapter(0, 0);
    CRecorders<Goals> calls(log);
    EXPECT_EQ(adapter.RequestRows(ByRank<Goals>(1, calls.Read("first")), 2), 0u);
    EXPECT_EQ(adapter.RequestRows(ByRank<Goals>(2, calls.Read("second")), 2), Goals::kInvalidId);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"second failed 0"})) << "answered at once, with no rows";
    EXPECT_EQ(service.Checker().Count(), 1u) << "the refused read holds no ticket";
}

TEST_F(LeaderboardAdapterTurns, AMoreUrgentReadOfAnotherAdapterStartsFirst) {
    Quick first(0, 0), second(0, 0);
    CRecorders<Quick> calls(log);
    first.RequestRows(ByRank<Quick>(1, calls.Read("priority 2")), 2);
    second.RequestRows(ByRank<Quick>(2, calls.Read("priority 0")), 0);
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().leaderboardId, 2) << "queued later, runs first";
    service.Complete(true);
    Frame();
    Frame();
    EXPECT_EQ(service.LastCall().leaderboardId, 1);
    service.Complete(true);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"priority 0 ok 1", "priority 2 ok 1"}));
}

TEST_F(LeaderboardAdapterTurns, CancellingTheRunningReadDropsItAtTheServiceUncalled) {
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    const u32 id = adapter.RequestRows(ByRank<Quick>(1, calls.Read("running")), 2);
    Frame();
    ASSERT_TRUE(service.HasPending());
    const u32 releases = service.ReleaseCount();
    adapter.CancelQuery(id + 100);
    EXPECT_TRUE(service.HasPending()) << "an id not queued changes nothing";
    adapter.CancelQuery(id);
    EXPECT_EQ(service.ReleaseCount(), releases + 1);
    EXPECT_FALSE(service.HasPending());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(service.OpenChecks(), 0u);
}

TEST_F(LeaderboardAdapterTurns, AnAnswerLongerThanTheAdapterHoldsDeliversItsCapacity) {
    Channel adapter(0, 0);
    CRecorders<Channel> calls(log);
    service.SetAnswerRows(100, 250);
    adapter.RequestRows(ByRank<Channel>(3, calls.Read("rows"), 20), 2);
    Frame();
    service.Complete(true);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"rows ok 20"}));
    EXPECT_EQ(adapter.GetTotalRows(), 250u);
}

TEST_F(LeaderboardAdapterTurns, AFailedReadWithoutRetriesIsAnsweredOnceAndTheNextStartsLater) {
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    adapter.RequestRows(ByRank<Quick>(1, calls.Read("fails")), 2);
    adapter.RequestRows(ByRank<Quick>(2, calls.Read("next")), 2);
    Frame();
    service.Complete(false, 21);
    const u32 asked = service.CallCount();
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"fails failed 0"}));
    EXPECT_EQ(adapter.GetLastReadError(), 21);
    EXPECT_EQ(service.CallCount(), asked) << "not in the frame that answered the failure";
    Frame();
    Frame();
    EXPECT_EQ(service.CallCount(), asked + 1);
    EXPECT_EQ(service.LastCall().leaderboardId, 2);
    service.Complete(true);
    Frame();
    EXPECT_EQ(log.entries.size(), 2u) << "the failed read is never answered again";
}

TEST_F(LeaderboardAdapterTurns, APrivilegeFailureAnswersReadsBeforeWritesInTheirOrder) {
    service.SetUser(0, 1001, 2);
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    CLeaderboardQuery row;
    adapter.RequestRows(ByRank<Quick>(1, calls.Read("read 1")), 2);
    adapter.RequestRows(ByRank<Quick>(2, calls.Read("read 2")), 2);
    adapter.PostRow(8, 0, 1, 0, row, calls.Write("write"), 0);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read 1 failed 0", "read 2 failed 0", "write failed"}));
    EXPECT_EQ(service.CallCount(), 0u);
    EXPECT_STREQ(adapter.GetWritePrivilege().m_szErrorText.c_str(), "STR_PRIVILEGE_DENIED");
    EXPECT_EQ(adapter.GetWritePrivilege().m_uValue, 2u);
}

TEST_F(LeaderboardAdapterTurns, APrivilegeLostWhileAWriteRunsDropsTheWriteAtTheService) {
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    CLeaderboardQuery row;
    // A read of another kind of owner is first in line: this adapter's read
    // waits with its check open while its write starts.
    const i32 foreign = service.Checker().Register(-1);
    adapter.RequestRows(ByRank<Quick>(1, calls.Read("read")), 2);
    adapter.PostRow(8, 0, 5, 0, row, calls.Write("write"), 0);
    Frame();
    ASSERT_TRUE(service.HasPending());
    ASSERT_EQ(service.LastCall().kind, 3u);
    service.SetUser(0, 1001, 2);
    const u32 releases = service.ReleaseCount();
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read failed 0", "write failed"}));
    EXPECT_EQ(service.ReleaseCount(), releases + 1);
    EXPECT_FALSE(service.HasPending()) << "the service is free for the other adapters";
    service.Checker().Remove(foreign);
}

TEST_F(LeaderboardAdapterTurns, AReadFailedByTheWriteChecksRefusalIsMarkedAsAPrivilegeFailure) {
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    CLeaderboardQuery row;
    adapter.PostRow(8, 0, 5, 0, row, calls.Write("write"), 0);
    Frame();
    ASSERT_TRUE(service.HasPending());
    // Queued while the write runs: the service is busy, so the read has no
    // check of its own when the write's check is refused.
    adapter.RequestRows(ByRank<Quick>(1, calls.Read("read")), 2);
    service.SetUser(0, 1001, 2);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"read failed 0", "write failed"}));
    EXPECT_EQ(adapter.GetLastReadError(), 0);
    EXPECT_EQ(adapter.GetReadPrivilege().m_bDone, 1) << "the read failed by a privilege, not at the service";
    EXPECT_EQ(adapter.GetWritePrivilege().m_bDone, 1);
    EXPECT_STREQ(adapter.GetWritePrivilege().m_szErrorText.c_str(), "STR_PRIVILEGE_DENIED");
}

TEST_F(LeaderboardAdapterTurns, AReadOfAnUnknownKindIsDroppedAndNeverAnswered) {
    Quick adapter(0, 0);
    CRecorders<Quick> calls(log);
    Quick::Query q = ByRank<Quick>(1, calls.Read("unknown"));
    q.m_iKind = 6;
    adapter.RequestRows(q, 2);
    Frame();
    EXPECT_FALSE(service.HasPending());
    EXPECT_EQ(service.CallCount(), 0u);
    EXPECT_EQ(adapter.CurrentReadId(), Quick::kInvalidId);
    EXPECT_EQ(service.OpenChecks(), 0u);
    // A later privilege failure has nothing of it to answer.
    service.SetUser(0, 1001, 2);
    adapter.RequestRows(ByRank<Quick>(2, calls.Read("later")), 2);
    Frame();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"later failed 0"}));
}

TEST_F(LeaderboardAdapterTurns, PairsChooseTheSingleOrTheSeveralRowRequest) {
    struct SCase {
        u32 pairs;
        u32 request;
    };
    for (const SCase& c : {SCase{1, 9}, SCase{2, 10}}) {
        SCOPED_TRACE(c.pairs);
        Goals adapter(0, 0);
        CRecorders<Goals> calls(log);
        Goals::Query q;
        q.m_iKind = kLeaderboardIds;
        q.m_iLeaderboardId = 12;
        q.m_callback = calls.Read("pairs");
        for (u32 i = 0; i < c.pairs; ++i) ASSERT_TRUE(q.AddPair(7 + i, 1));
        adapter.RequestRows(q, 2);
        Frame();
        EXPECT_EQ(service.LastCall().kind, c.request);
        service.Complete(true);
        Frame();
    }
}

TEST_F(LeaderboardAdapterTurns, TwelveColumnRowsAreWrittenAndReadAsTheirColumns) {
    Goals adapter(0, 0);
    CRecorders<Goals> calls(log);
    CLeaderboardColumnsRow row;
    for (u32 i = 0; i < 12; ++i) row.m_auValues[i] = i + 1;
    EXPECT_NE(adapter.PostRow(30, 0, 0x2u, 0x1u, row, calls.Write("goals"), 3), Goals::kInvalidId);
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().score, 0x100000002ull) << "value 1 is the low word, value 2 the high";
    ASSERT_EQ(service.LastCall().columnBytes, 48u);
    EXPECT_EQ(service.LastCall().columns[4], 2u) << "column 2, little-endian, after column 1";
    service.Complete(true);
    Frame();

    // What the service delivers comes back as columns.
    u8 bytes[48] = {};
    for (u32 i = 0; i < 12; ++i) bytes[4 * i] = u8(20 + i);
    ASSERT_TRUE(service.SetAnswerColumns(bytes, sizeof bytes));
    service.SetAnswerRows(2, 2);
    std::vector<u32> sixth;
    struct SReader {
        std::vector<u32>* out;
        void OnRead(u32, const Goals::Rows& rows) {
            for (u32 i = 0; i < rows.Count(); ++i) out->push_back(rows[i].GetColumn(5));
        }
    } reader{&sixth};
    Goals::Query q = ByRank<Goals>(30, Goals::ReadCallback(&reader, &SReader::OnRead), 2);
    adapter.RequestRows(q, 2);
    Frame();
    Frame();
    service.Complete(true);
    Frame();
    EXPECT_EQ(sixth, (std::vector<u32>{25, 25}));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"goals ok"}));
}

}  // namespace
