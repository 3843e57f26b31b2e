// The zeruzevura score estimator over the real leaderboard service, online
// against the tests' lobby server, which answers each read with the rows
// the test gives; a real cloud configuration for its one value.
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"
#include "storage/cloud/cloud_config.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lbtest::Request;
using lbtest::Wire;

// These numbers tell the estimator's two stages apart in the server's call log: first the top row,
// then the rows at the computed ranks.
constexpr u8 kByRankTask = 4;
constexpr u8 kByRanksTask = 7;
constexpr u32 kInvalidLeaderboard = 400;

// Ranks count from zero, so rank 0 is the top row and the last row of a board of 1001 entries has
// rank 1000.
struct SRow {
    u64 rank;
    u64 score;
};

// A song row as the stats service carries it: the base, then the score
// column and the song rows' further columns behind it.
Wire SongRecord(u32 i, const SRow& row) {
    return lbtest::RowRead(500 + i, i64(row.score), row.rank, "Player " + std::to_string(i))
        .i64(i64(row.score))
        .append(lbtest::I32(2))
        .append(lbtest::I32(3))
        .append(lbtest::I32(4))
        .append(lbtest::I32(0))
        .append(lbtest::I32(0))
        .append(lbtest::I32(5));
}

// A read by ranks as it reaches the server.
std::vector<u8> RanksRead(u32 board, const std::vector<u64>& ranks) {
    // The ranks follow the board with no count before them and in the order of the table, not
    // sorted. Tests compare the whole byte string, so a changed order fails them.
    Wire w;
    w.u32(board);
    for (u64 r : ranks) w.u64(r);
    return Request(kByRanksTask, w);
}

class ScoreEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobby.Start());
        estimator = std::make_unique<ZeruzevuraScoreEstimator>(&cloud);
        estimator->Initialise(nullptr);
    }
    // The estimator shuts down while the service it reads from is still running, and only then
    // does the lobby stop.
    void TearDown() override {
        estimator->Shutdown();
        estimator.reset();
        lobby.Stop();
    }
    // Replaces nothing in the estimator directly: it was built on this configuration, and the new
    // value can be read from it as soon as the text is loaded.
    void Section(const std::string& body) {
        const std::string doc = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(cloud.LoadText(doc.c_str(), doc.size(), "cloud"));
    }
    void Skills(const std::vector<f32>& skills) {
        // Starts from a fresh table because an estimate writes ranks and scores into it and may
        // set its count to zero. It has to stay alive until the estimate ends, which is why it is
        // a member.
        table = ZeruzevuraEstimateTable();
        for (f32 s : skills) table.m_aEntries[table.m_uCount++].m_fSkill = s;
    }
    // The estimator's update, then the service's, which sends what waits.
    void Step() {
        // With the estimator first, a ranks read it starts goes out within the same step; the
        // other way round it would wait for the next one.
        estimator->Update();
        lobby.ServiceStep();
    }
    // The service sends the request that waits; the server answers it with
    // these rows on a board of total entries.
    void Answer(const std::vector<SRow>& rows, u32 total) {
        // This step sends a read that has just been started, so a test can answer right after
        // Estimate or an estimator update. A read already at the server is not disturbed by it.
        lobby.ServiceStep();
        ASSERT_TRUE(lobby.HasPending()) << "no read reached the server";
        Wire records;
        for (u32 i = 0; i < rows.size(); ++i) records.append(SongRecord(i, rows[i]));
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::RowsReply(u32(rows.size()), total, records)));
    }
    u32 CallerState() {
        // The result is refreshed before it is read; the checks of the error code rely on this
        // call having come first.
        caller.Refresh();
        return caller.m_uState;
    }

    lbtest::CLeaderboardLobby lobby;
    CloudConfig cloud{"EstimatorCloud"};
    std::unique_ptr<ZeruzevuraScoreEstimator> estimator;
    ZeruzevuraEstimateTable table;
    CRequestResult caller;
};

TEST_F(ScoreEstimatorTest, SkillsTakeTheScoresOfTheRowsAtTheirRanksAndKeepTheTopScoreShareWithoutOne) {
    // The skills are deliberately out of order, so each score must find its own entry rather than
    // a position in the reply.
    Skills({0.75f, 1.0f, 0.0f, 0.5f});
    estimator->Estimate(caller, 41, table);
    EXPECT_EQ(CallerState(), CRequestResultState::kPending);
    lobby.ServiceStep();
    ASSERT_EQ(lobby.CallCount(), 1u);
    ASSERT_EQ(lobby.LastCall().task, kByRankTask) << "the top row first";
    EXPECT_EQ(lobby.LastCall().leaderboardId, 41u);
    EXPECT_EQ(lobby.LastCall().first, 0u);
    EXPECT_EQ(lobby.LastCall().count, 1u);
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 5000}}, 1001));
    Step();
    ASSERT_EQ(lobby.CallCount(), 2u);
    // (1001 - 1) x (1 - skill): 250, the top, the last row, the middle.
    const std::vector<u64> ranks = {250, 0, 1000, 500};
    EXPECT_EQ(lobby.LastCall().bytes, RanksRead(41, ranks)) << "then the rows at the skills' ranks";
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(table.m_aEntries[i].m_uRank, ranks[i]) << i;
    EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "the callers wait for the ranks";
    // The reply comes in rank order and leaves out rank 500. Matching is therefore by rank, and
    // the last entry keeps 5000 x 0.5 = 2500.
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 5000}, {250, 3100}, {1000, 12}}, 1001));
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    const u64 scores[] = {3100, 5000, 12, 2500};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(table.m_aEntries[i].m_uScore, scores[i]) << i;
    EXPECT_FALSE(estimator->IsRunning());
}

TEST_F(ScoreEstimatorTest, ARankWithoutARowKeepsTheTopScoreTimesTheSkill) {
    Skills({0.75f});
    estimator->Estimate(caller, 41, table);
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 8000}}, 1001));
    estimator->Update();
    // An empty reply to the ranks read is still a success: the entry keeps 8000 x 0.75 = 6000.
    ASSERT_NO_FATAL_FAILURE(Answer({}, 1001));
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    EXPECT_EQ(table.m_aEntries[0].m_uRank, 250u);
    EXPECT_EQ(table.m_aEntries[0].m_uScore, 6000u);
}

TEST_F(ScoreEstimatorTest, TooFewEntriesSucceedWithoutEstimates) {
    Section("<MinSongLeaderboardEntries>50</MinSongLeaderboardEntries>");
    EXPECT_EQ(estimator->GetMinSongLeaderboardEntries(), 50u);
    struct SCase {
        u32 entries;
        u32 count;
        u32 calls;
    } cases[] = {{49, 0, 1}, {50, 2, 2}};
    for (const SCase& c : cases) {
        // Filled anew for each case, since the first one leaves the table with a count of zero.
        Skills({0.5f, 0.9f});
        const u32 before = lobby.CallCount();
        estimator->Estimate(caller, 7, table);
        ASSERT_NO_FATAL_FAILURE(Answer({{0, 100}}, c.entries));
        Step();
        EXPECT_EQ(table.m_uCount, c.count) << c.entries;
        EXPECT_EQ(lobby.CallCount() - before, c.calls) << c.entries;
        if (c.count == 0) {
            EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
        } else {
            ASSERT_NO_FATAL_FAILURE(Answer({}, c.entries));
            estimator->Update();
            EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
            // (50 - 1) x (1 - 0.5) is 24.5, and the fraction is dropped.
            EXPECT_EQ(table.m_aEntries[0].m_uRank, 24u);
        }
        caller.Clear();
    }
}

TEST_F(ScoreEstimatorTest, AnEmptyBoardEstimatesZeroForEverySkill) {
    Skills({0.3f, 0.8f});
    // Values other than zero beforehand show that the estimate really writes the zeros.
    table.m_aEntries[0].m_uScore = 77;
    table.m_aEntries[1].m_uScore = 78;
    estimator->Estimate(caller, 7, table);
    ASSERT_NO_FATAL_FAILURE(Answer({}, 0));
    Step();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    EXPECT_EQ(table.m_aEntries[0].m_uScore, 0u);
    EXPECT_EQ(table.m_aEntries[1].m_uScore, 0u);
    EXPECT_EQ(lobby.CallCount(), 1u) << "no ranks read";
}

TEST_F(ScoreEstimatorTest, AnEmptyTableFailsWithZeroAndASecondEstimateWithNine) {
    Skills({});
    estimator->Estimate(caller, 7, table);
    EXPECT_EQ(CallerState(), CRequestResultState::kFailed);
    // The code for an empty table is 0, so only the state tells this failure from a success. It is
    // set within Estimate, before any update or service step.
    EXPECT_EQ(caller.m_iErrorCode, 0);
    lobby.ServiceStep();
    EXPECT_EQ(lobby.CallCount(), 0u);
    caller.Clear();
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    // The refused call gets its own table and result, so it cannot disturb those the first
    // estimate is still using.
    ZeruzevuraEstimateTable other = table;
    CRequestResult second;
    estimator->Estimate(second, 8, other);
    second.Refresh();
    EXPECT_EQ(second.m_uState, CRequestResultState::kFailed);
    EXPECT_EQ(second.m_iErrorCode, 9);
    EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "the first goes on";
    lobby.ServiceStep();
    ASSERT_EQ(lobby.CallCount(), 1u);
    EXPECT_EQ(lobby.LastCall().leaderboardId, 7u);
}

// The caller fails with the leaderboard service's code, whichever way the
// read ends, and the next estimate is not refused as busy.
TEST_F(ScoreEstimatorTest, AFailedReadFailsTheCallerWithTheServiceCodeAndTheNextEstimateRuns) {
    struct SCase {
        const char* what;
        bool ranksStage;
        u32 serverError;  // 0: cancelled
        i32 code;
    } cases[] = {
        {"top row cancelled", false, 0, ILeaderboardService::kFailureCancelled},
        {"top row, no such board", false, kInvalidLeaderboard, ILeaderboardService::kFailureInvalidLeaderboard},
        {"ranks, another server error", true, 13, ILeaderboardService::kFailureServer},
    };
    for (const SCase& c : cases) {
        Skills({0.5f});
        estimator->Estimate(caller, 7, table);
        lobby.ServiceStep();
        // A ranks-stage case first has its top row answered, so that the failure strikes the
        // second read; the others fail on the first.
        if (c.ranksStage) {
            ASSERT_NO_FATAL_FAILURE(Answer({{0, 100}}, 11));
            Step();
            ASSERT_EQ(lobby.LastCall().task, kByRanksTask) << c.what;
        }
        ASSERT_TRUE(lobby.HasPending()) << c.what;
        if (c.serverError) {
            ASSERT_NO_FATAL_FAILURE(lobby.Complete(false, c.serverError));
        } else {
            // The cancel goes to the service, not to the estimator, which must learn of it from
            // its own read's result.
            lobby.Service().CancelRequest();
            // The cancelled request is dropped; the server's late answer
            // reaches nobody.
            ASSERT_NO_FATAL_FAILURE(lobby.Send(lbtest::ErrorReply(13)));
            lobby.ServiceStep();
            // Moves the clock past the minimum interval between reads, or the next estimate's read
            // could be held back.
            lobby.AdvanceMs(Leaderboard::kMinimumIntervalMs);
        }
        estimator->Update();
        EXPECT_EQ(CallerState(), CRequestResultState::kFailed) << c.what;
        EXPECT_EQ(caller.m_iErrorCode, c.code) << c.what;
        EXPECT_FALSE(estimator->IsRunning()) << c.what;
        caller.Clear();
        const u32 before = lobby.CallCount();
        estimator->Estimate(caller, 7, table);
        EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "not refused as busy after a failure: " << c.what;
        lobby.ServiceStep();
        ASSERT_EQ(lobby.CallCount(), before + 1) << c.what;
        EXPECT_EQ(lobby.LastCall().task, kByRankTask) << c.what;
        // An empty board finishes this estimate after one read, so the next case starts with an
        // idle estimator.
        ASSERT_NO_FATAL_FAILURE(Answer({}, 0));
        estimator->Update();
        EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded) << c.what;
        caller.Clear();
    }
}

TEST_F(ScoreEstimatorTest, ARanksReadRefusedWhileTheServiceIsBusyIsStartedOnALaterUpdate) {
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    ASSERT_NO_FATAL_FAILURE(Answer({{0, 100}}, 11));
    // Another reader holds the service.
    CLeaderboardRowSet<LeaderboardQueryParams, 1> otherRows;
    CRequestResult other;
    // Placed between the top row's answer and the estimator's next update, so the service is
    // already taken when the estimator wants its ranks read.
    lobby.Service().ReadByRank(other, 99, 0, 1, otherRows);
    ASSERT_EQ(other.m_uState, CRequestResultState::kPending);
    Step();
    ASSERT_EQ(lobby.CallCount(), 2u);
    EXPECT_EQ(lobby.LastCall().leaderboardId, 99u) << "no ranks read while busy";
    // A second attempt meets the same busy service: the estimate neither fails nor queues a read,
    // it just tries again on each update.
    Step();
    EXPECT_EQ(lobby.CallCount(), 2u);
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    // A more urgent read waiting holds it back as well.
    const i32 ticket = lobby.Checker().AddTicket(1);
    Step();
    EXPECT_EQ(lobby.CallCount(), 2u);
    lobby.Checker().Remove(ticket);
    Step();
    ASSERT_EQ(lobby.CallCount(), 3u);
    // Rank 5 comes from (11 - 1) x (1 - 0.5), computed from the top row's answer and still kept
    // after the delays.
    EXPECT_EQ(lobby.LastCall().bytes, RanksRead(7, {5}));
    ASSERT_NO_FATAL_FAILURE(Answer({{5, 60}}, 11));
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    EXPECT_EQ(table.m_aEntries[0].m_uScore, 60u);
}

TEST_F(ScoreEstimatorTest, ShutdownFailsTheWaitingCallerWithFive) {
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    // TearDown calls Shutdown a second time, so it has to cope with an estimator that is already
    // shut down.
    estimator->Shutdown();
    EXPECT_EQ(CallerState(), CRequestResultState::kFailed);
    EXPECT_EQ(caller.m_iErrorCode, 5);
    EXPECT_FALSE(estimator->IsRunning());
}

}  // namespace
