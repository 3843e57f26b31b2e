// The zeruzevura score estimator over the leaderboard service the branch
// installs, answered with the rows each test gives, and a real cloud
// configuration for its one value.
#include "multiplayer/zeruzevuras/zeruzevura_score_estimator.h"
#include "online/leaderboard/leaderboard_standin.h"
#include "storage/cloud/cloud_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SRow {
    u64 rank;
    u64 score;
};

LeaderboardQueryParams SongRow(u64 rank, u64 score) {
    LeaderboardQueryParams row;
    row.m_uValue = rank;
    row.PutU64(score);
    // The song rows' further columns behind the score.
    row.PutU32(3);
    row.PutU32(1);
    return row;
}

class ScoreEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.Install();
        estimator = std::make_unique<ZeruzevuraScoreEstimator>(&cloud);
        estimator->Initialise(nullptr);
    }
    void TearDown() override {
        estimator->Shutdown();
        estimator.reset();
        service.Uninstall();
    }
    void Section(const std::string& body) {
        const std::string doc = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(cloud.LoadText(doc.c_str(), doc.size(), "cloud"));
    }
    void Skills(const std::vector<f32>& skills) {
        table = ZeruzevuraEstimateTable();
        for (f32 s : skills) table.m_aEntries[table.m_uCount++].m_fSkill = s;
    }
    // Answers the request in flight with these rows on a board of total entries.
    void Answer(const std::vector<SRow>& rows, u32 total) {
        service.ClearAnswerRows();
        for (u32 i = 0; i < rows.size(); ++i) ASSERT_TRUE(service.SetAnswerRow(i, SongRow(rows[i].rank, rows[i].score)));
        service.SetAnswerRows(u32(rows.size()), total);
        ASSERT_TRUE(service.Complete(true));
    }
    u32 CallerState() {
        caller.Refresh();
        return caller.m_uState;
    }

    CloudConfig cloud{"EstimatorCloud"};
    CLeaderboardServiceStandIn service;
    std::unique_ptr<ZeruzevuraScoreEstimator> estimator;
    ZeruzevuraEstimateTable table;
    CRequestStatus caller;
};

TEST_F(ScoreEstimatorTest, SkillsTakeTheScoresOfTheRowsAtTheirRanksAndKeepTheTopScoreShareWithoutOne) {
    Skills({0.75f, 1.0f, 0.0f, 0.5f});
    estimator->Estimate(caller, 41, table);
    EXPECT_EQ(CallerState(), CRequestResultState::kPending);
    ASSERT_EQ(service.LastCall().kind, 4u) << "the top row first";
    EXPECT_EQ(service.LastCall().leaderboardId, 41);
    EXPECT_EQ(service.LastCall().first, 0);
    EXPECT_EQ(service.LastCall().count, 1);
    Answer({{0, 5000}}, 1001);
    estimator->Update();
    ASSERT_EQ(service.LastCall().kind, 5u) << "then the rows at the skills' ranks";
    EXPECT_EQ(service.LastCall().leaderboardId, 41);
    ASSERT_EQ(service.LastCall().idCount, 4u);
    // (1001 - 1) x (1 - skill): 250, the top, the last row, the middle.
    const u64 ranks[] = {250, 0, 1000, 500};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(service.LastCall().ids[i], ranks[i]) << i;
        EXPECT_EQ(table.m_aEntries[i].m_uRank, ranks[i]) << i;
    }
    EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "the callers wait for the ranks";
    Answer({{0, 5000}, {250, 3100}, {1000, 12}}, 1001);
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    const u64 scores[] = {3100, 5000, 12, 2500};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(table.m_aEntries[i].m_uScore, scores[i]) << i;
    EXPECT_FALSE(estimator->IsRunning());
}

TEST_F(ScoreEstimatorTest, ARankWithoutARowKeepsTheTopScoreTimesTheSkill) {
    Skills({0.75f});
    estimator->Estimate(caller, 41, table);
    Answer({{0, 8000}}, 1001);
    estimator->Update();
    Answer({}, 1001);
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
        Skills({0.5f, 0.9f});
        const u32 before = service.CallCount();
        estimator->Estimate(caller, 7, table);
        Answer({{0, 100}}, c.entries);
        estimator->Update();
        EXPECT_EQ(table.m_uCount, c.count) << c.entries;
        EXPECT_EQ(service.CallCount() - before, c.calls) << c.entries;
        if (c.count == 0) {
            EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
        } else {
            Answer({}, c.entries);
            estimator->Update();
            EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
            EXPECT_EQ(table.m_aEntries[0].m_uRank, 24u);
        }
        caller.Clear();
    }
}

TEST_F(ScoreEstimatorTest, AnEmptyBoardEstimatesZeroForEverySkill) {
    Skills({0.3f, 0.8f});
    table.m_aEntries[0].m_uScore = 77;
    table.m_aEntries[1].m_uScore = 78;
    estimator->Estimate(caller, 7, table);
    Answer({}, 0);
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    EXPECT_EQ(table.m_aEntries[0].m_uScore, 0u);
    EXPECT_EQ(table.m_aEntries[1].m_uScore, 0u);
    EXPECT_EQ(service.CallCount(), 1u) << "no ranks read";
}

TEST_F(ScoreEstimatorTest, AnEmptyTableFailsWithZeroAndASecondEstimateWithNine) {
    Skills({});
    estimator->Estimate(caller, 7, table);
    EXPECT_EQ(CallerState(), CRequestResultState::kFailed);
    EXPECT_EQ(caller.m_iErrorCode, 0);
    EXPECT_EQ(service.CallCount(), 0u);
    caller.Clear();
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    ZeruzevuraEstimateTable other = table;
    CRequestStatus second;
    estimator->Estimate(second, 8, other);
    second.Refresh();
    EXPECT_EQ(second.m_uState, CRequestResultState::kFailed);
    EXPECT_EQ(second.m_iErrorCode, 9);
    EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "the first goes on";
}

TEST_F(ScoreEstimatorTest, AFailedReadFailsTheCallerWithTheServiceCodeAndTheNextEstimateRuns) {
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    ASSERT_TRUE(service.Complete(false, 5));
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kFailed);
    EXPECT_EQ(caller.m_iErrorCode, 5);
    caller.Clear();
    estimator->Estimate(caller, 7, table);
    EXPECT_EQ(CallerState(), CRequestResultState::kPending) << "not refused as busy after a failure";
    EXPECT_EQ(service.LastCall().kind, 4u);
}

TEST_F(ScoreEstimatorTest, ARanksReadRefusedWhileTheServiceIsBusyIsStartedOnALaterUpdate) {
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    Answer({{0, 100}}, 11);
    // Another reader holds the service.
    CLeaderboardRowSet<LeaderboardQueryParams, 1> otherRows;
    CRequestStatus other;
    service.RequestKind4(other, 99, 0, 1, otherRows);
    estimator->Update();
    EXPECT_EQ(service.LastCall().leaderboardId, 99) << "no ranks read while busy";
    estimator->Update();
    EXPECT_EQ(service.LastCall().leaderboardId, 99);
    ASSERT_TRUE(service.Complete(true));
    // A more urgent read waiting holds it back as well.
    const i32 ticket = service.Checker().Register(1);
    estimator->Update();
    EXPECT_EQ(service.LastCall().leaderboardId, 99);
    service.Checker().Remove(ticket);
    estimator->Update();
    EXPECT_EQ(service.LastCall().kind, 5u);
    EXPECT_EQ(service.LastCall().leaderboardId, 7);
    Answer({{5, 60}}, 11);
    estimator->Update();
    EXPECT_EQ(CallerState(), CRequestResultState::kSucceeded);
    EXPECT_EQ(table.m_aEntries[0].m_uScore, 60u);
}

TEST_F(ScoreEstimatorTest, ShutdownFailsTheWaitingCallerWithFive) {
    Skills({0.5f});
    estimator->Estimate(caller, 7, table);
    estimator->Shutdown();
    EXPECT_EQ(CallerState(), CRequestResultState::kFailed);
    EXPECT_EQ(caller.m_iErrorCode, 5);
    EXPECT_FALSE(estimator->IsRunning());
}

}  // namespace
