// The leaderboard service online against the tests' lobby server: every
// request byte for byte on the wire, the rows read back into the caller's
// sink, the one-at-a-time queue with its interval and time-out, refusals,
// server errors and cancellation.
#include "game/rules/online/leaderboard_adapter.h"
#include "online/leaderboard/leaderboard_service.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lbtest::Bytes;
using lbtest::CLeaderboardLobby;
using lbtest::Request;
using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::RowWritten;
using lbtest::Wire;
using State = CRequestResultState;

constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;
constexpr u32 kNoUser = 0xFFFFFFFFu;

// A row with columns of its own: score, difficulty, stars.
using Page = CLeaderboardRowSet<CLeaderboardQuery, 20>;
using SmallPage = CLeaderboardRowSet<CLeaderboardQuery, 2>;
using BigPage = CLeaderboardRowSet<CLeaderboardQuery, 120>;

Wire QueryColumns(i64 score, i32 difficulty, i32 stars) {
    return Wire().i64(score).append(lbtest::I32(difficulty)).append(lbtest::I32(stars));
}

class LeaderboardService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(lobby.Start()); }
    Leaderboard& service() { return lobby.Service(); }
    // One update of the service alone.
    void Step(f32 seconds = CLeaderboardLobby::kFrame) {
        service().Update(seconds);
        lobby.Pump();
    }
    // The request on the wire after the update that issues it.
    Bytes Issued() {
        Step();
        EXPECT_TRUE(lobby.HasPending());
        return lobby.Pending().bytes;
    }

    CLeaderboardLobby lobby;
};

// Each read is the stats task the online service knows, its arguments in
// the task's order.
TEST_F(LeaderboardService, EveryReadGoesOutAsItsStatsTask) {
    Page page;
    CLeaderboardQuery own;
    const u64 ranks[] = {5, 9};
    const u32 users[] = {kUser};
    const CCorventUserID ids[] = {CCorventUserID(0x77), CCorventUserID(0x78)};
    const i64 scores[] = {-3, 4000};
    const i32 boards[] = {31, 32, 33};
    struct Case {
        const char* name;
        std::function<void(CRequestResult&)> start;
        u32 kind;
        Bytes wire;
    };
    const Case cases[] = {
        {"by rank: the first rank widened to 64 bits",
         [&](CRequestResult& r) { service().ReadByRank(r, 21, -2, 3, page); }, 4,
         Request(4, Wire().u32(21).u64(~u64(1)).u32(3))},
        {"by ranks", [&](CRequestResult& r) { service().ReadByRanks(r, 22, ranks, 2, page); }, 5,
         Request(7, Wire().u32(22).u64(5).u64(9))},
        {"own row: the user's id", [&](CRequestResult& r) { service().ReadOwnRowInto(r, 23, kUser, own); }, 6,
         Request(3, Wire().u32(23).u64(kAccount))},
        {"around the user", [&](CRequestResult& r) { service().ReadAroundUser(r, 24, kUser, 4, page); }, 7,
         Request(5, Wire().u32(24).u64(kAccount).u32(4))},
        {"local users: their online ids", [&](CRequestResult& r) { service().ReadByLocalUsers(r, 25, users, 1, page); },
         8, Request(3, Wire().u32(25).u64(kAccount))},
        {"user ids", [&](CRequestResult& r) { service().ReadByUserIds(r, 26, ids, 2, page); }, 8,
         Request(3, Wire().u32(26).u64(0x77).u64(0x78))},
        {"by score: one row", [&](CRequestResult& r) { service().ReadByScore(r, 27, -44, page); }, 9,
         Request(6, Wire().u32(27).i64(-44).u32(1))},
        {"by scores: the count before them", [&](CRequestResult& r) { service().ReadByScores(r, 28, scores, 2, page); },
         10, Request(12, Wire().u32(28).u32(2).i64(-3).i64(4000))},
        {"across boards: one user, then the boards",
         [&](CRequestResult& r) { service().ReadUserAcrossBoards(r, boards, 3, kUser, page); }, 11,
         Request(11, Wire().u32(1).u64(kAccount).u32(3).u32(31).u32(32).u32(33))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRequestResult result;
        c.start(result);
        EXPECT_EQ(result.m_uState, u32(State::kPending));
        EXPECT_EQ(service().GetState(), c.kind) << "issued on the next update";
        EXPECT_EQ(Issued(), c.wire);
        EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateReading));
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(0, 0, Wire())));
        result.Refresh();
        EXPECT_EQ(result.m_uState, u32(State::kSucceeded));
        EXPECT_TRUE(result.m_bResult);
        EXPECT_TRUE(service().IsIdle());
    }
}

TEST_F(LeaderboardService, AWriteSendsEachRowsBaseAndItsOwnColumns) {
    CLeaderboardQuery row;
    row.m_iScore = 123456;
    row.m_iScoreColumn = 99;
    row.m_iMenuDifficulty = 3;
    row.m_iStars = 5;
    CRequestResult result;
    service().WriteRow(result, 40, kUser, row, 1);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kKindWrite));
    EXPECT_EQ(Issued(), Request(1, RowWritten(40, kAccount, 1, 123456).append(QueryColumns(99, 3, 5))));
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateWriting));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(0, 0, Wire())));
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kSucceeded));
    EXPECT_EQ(service().GetWriteRowCount(), 0u) << "the batch is emptied";
}

// The record's columns are taken when the row is posted: a record gone
// before the batch goes out still writes what it held.
TEST_F(LeaderboardService, AWrittenRecordNeedNotOutliveItsRequest) {
    CRequestResult result;
    {
        auto row = std::make_unique<CLeaderboardQuery>();
        row->m_iScore = 7;
        row->m_iScoreColumn = 70;
        row->m_iMenuDifficulty = 1;
        row->m_iStars = 2;
        service().WriteRow(result, 41, kUser, *row, 0);
    }
    EXPECT_EQ(Issued(), Request(1, RowWritten(41, kAccount, 0, 7).append(QueryColumns(70, 1, 2))));
}

TEST_F(LeaderboardService, WriteModesAboveThreeAreSentAsTwo) {
    for (u32 mode : {0u, 3u, 4u, 7u}) {
        SCOPED_TRACE(mode);
        LeaderboardQueryParams row;
        row.m_iScore = 5;
        CRequestResult result;
        service().WriteRow(result, 42, kUser, row, mode);
        EXPECT_EQ(Issued(), Request(1, RowWritten(42, kAccount, u8(mode <= 3 ? mode : 2), 5)));
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(0, 0, Wire())));
    }
}

TEST_F(LeaderboardService, ReadRowsLandInTheSinkWithTheirBaseColumnsAndTotal) {
    Page page;
    CRequestResult result;
    service().ReadByRank(result, 50, 1, 3, page);
    Step();
    const std::string longName(70, 'n');
    const Wire records = RowRead(0xA1, 900, 1, "first").append(QueryColumns(900, 4, 3))
                             .append(RowRead(0xA2, 800, 2, longName)).append(QueryColumns(800, 2, 1))
                             .append(RowRead(0xA3, 700, 3, "third")).append(QueryColumns(700, 0, 0));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(3, 5000, records)));
    result.Refresh();
    ASSERT_EQ(result.m_uState, u32(State::kSucceeded));
    ASSERT_EQ(page.Count(), 3u);
    EXPECT_EQ(page.GetResultCount(), 5000u) << "the board's total";
    EXPECT_EQ(page[0].m_userId.m_uId, 0xA1u);
    EXPECT_EQ(page[0].m_iScore, 900);
    EXPECT_EQ(page[0].m_uRank, 1u);
    EXPECT_STREQ(page[0].m_szUserName.c_str(), "first");
    EXPECT_EQ(page[0].m_iScoreColumn, 900);
    EXPECT_EQ(page[0].m_iMenuDifficulty, 4);
    EXPECT_EQ(page[0].m_iStars, 3);
    EXPECT_EQ(std::string(page[1].m_szUserName.c_str()), std::string(63, 'n')) << "63 characters at most";
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(page[i].m_uLeaderboardId, 50u) << i;
}

// A sink that fills up keeps the read going: the rows past its room are
// dropped and the read still succeeds.
TEST_F(LeaderboardService, RowsPastTheSinksRoomAreDropped) {
    SmallPage small;
    const i32 boards[] = {61, 62, 63};
    CRequestResult result;
    service().ReadUserAcrossBoards(result, boards, 3, kUser, small);
    Step();
    Wire records;
    for (u32 i = 0; i < 3; ++i)
        records.u32(61 + i).u32(0).append(RowRead(kAccount, 10 * i, i + 1, "me")).append(QueryColumns(i, 0, 0));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(3, 3, records)));
    result.Refresh();
    ASSERT_EQ(result.m_uState, u32(State::kSucceeded));
    ASSERT_EQ(small.Count(), 2u);
    EXPECT_EQ(small[0].m_uLeaderboardId, 61u);
    EXPECT_EQ(small[1].m_uLeaderboardId, 62u) << "the last row taken keeps its own board";
    EXPECT_EQ(small[1].m_iScoreColumn, 1);
}

// Each row of a multi-board read carries the board the online layer
// reported for it, the last one included; a board without a row for the
// user gives none.
TEST_F(LeaderboardService, EachRowOfAMultiBoardReadCarriesItsOwnBoard) {
    Page page;
    const i32 boards[] = {71, 72, 73, 74};
    CRequestResult result;
    service().ReadUserAcrossBoards(result, boards, 4, kUser, page);
    Step();
    const Wire records = Wire().u32(71).u32(0).append(RowRead(kAccount, 1, 1, "me")).append(QueryColumns(1, 0, 0))
                             .u32(72).u32(5).u64(kAccount)
                             .u32(73).u32(0).append(RowRead(kAccount, 3, 3, "me")).append(QueryColumns(3, 0, 0))
                             .u32(74).u32(0).append(RowRead(kAccount, 4, 4, "me")).append(QueryColumns(4, 0, 0));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(4, 4, records)));
    ASSERT_EQ(page.Count(), 3u);
    EXPECT_EQ(page[0].m_uLeaderboardId, 71u);
    EXPECT_EQ(page[1].m_uLeaderboardId, 73u);
    EXPECT_EQ(page[2].m_uLeaderboardId, 74u);
    EXPECT_EQ(page[2].m_iScoreColumn, 4);
}

// A row whose own columns cannot be read is not taken, and neither are the
// rows after it; the read still succeeds with what came before.
TEST_F(LeaderboardService, ARowWithColumnsOfTheWrongTypeIsNotTaken) {
    Page page;
    CRequestResult result;
    service().ReadByRank(result, 52, 1, 3, page);
    Step();
    const Wire records = RowRead(1, 1, 1, "a").append(QueryColumns(1, 1, 1))
                             .append(RowRead(2, 2, 2, "b")).i64(2).append(lbtest::F32(1.0f)).append(lbtest::I32(0))
                             .append(RowRead(3, 3, 3, "c")).append(QueryColumns(3, 3, 3));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(3, 3, records)));
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kSucceeded));
    ASSERT_EQ(page.Count(), 1u);
    EXPECT_STREQ(page[0].m_szUserName.c_str(), "a");
}

TEST_F(LeaderboardService, TheOwnRowsColumnsGoIntoTheRecordAndItsBaseStaysWithTheService) {
    CLeaderboardQuery own;
    own.m_iScore = 17;
    CRequestResult result;
    service().ReadOwnRowInto(result, 53, kUser, own);
    Step();
    ASSERT_NO_FATAL_FAILURE(
        lobby.Reply(RowsReply(1, 1, RowRead(kAccount, 5555, 42, "server name").append(QueryColumns(31, 2, 4)))));
    result.Refresh();
    ASSERT_EQ(result.m_uState, u32(State::kSucceeded));
    EXPECT_EQ(own.m_iScoreColumn, 31);
    EXPECT_EQ(own.m_iMenuDifficulty, 2);
    EXPECT_EQ(own.m_iStars, 4);
    EXPECT_EQ(own.m_iScore, 17) << "the base fields are not the record's";
    EXPECT_EQ(own.m_uRank, 0u);
    EXPECT_STREQ(own.m_szUserName.c_str(), "");
}

// Refusals, in the order each request tests them; a refusal changes
// nothing of the service.
TEST_F(LeaderboardService, RefusalsComeInTheOrderTheyAreTested) {
    Page page;
    SmallPage small;
    BigPage big;
    LeaderboardQueryParams record;
    const u32 users[] = {kUser, 0x999};
    u64 ranks[101] = {};
    i64 scores[101] = {};
    i32 boards[101] = {};
    for (i32& b : boards) b = 7;
    const i32 badBoards[] = {7, -1};
    struct Case {
        const char* name;
        std::function<void(CRequestResult&)> start;
        i32 code;
    };
    const Case cases[] = {
        {"write: no user", [&](CRequestResult& r) { service().WriteRow(r, 1, kNoUser, record, 0); }, 3},
        {"write: no user before a bad board", [&](CRequestResult& r) { service().WriteRow(r, -1, 0x999, record, 0); },
         3},
        {"write: board -1", [&](CRequestResult& r) { service().WriteRow(r, -1, kUser, record, 0); }, 2},
        {"by rank: sink too small", [&](CRequestResult& r) { service().ReadByRank(r, -1, 1, 3, small); }, 8},
        {"by rank: 101 rows", [&](CRequestResult& r) { service().ReadByRank(r, -1, 1, 101, big); }, 7},
        {"by rank: board -1", [&](CRequestResult& r) { service().ReadByRank(r, -1, 1, 1, page); }, 2},
        {"by ranks: 101", [&](CRequestResult& r) { service().ReadByRanks(r, 1, ranks, 101, big); }, 7},
        {"own row: no user before a bad board", [&](CRequestResult& r) { service().ReadOwnRowInto(r, -1, kNoUser, record); },
         3},
        {"own row: board -1", [&](CRequestResult& r) { service().ReadOwnRowInto(r, -1, kUser, record); }, 2},
        {"around: sink before the user", [&](CRequestResult& r) { service().ReadAroundUser(r, 1, kNoUser, 3, small); },
         8},
        {"around: 101", [&](CRequestResult& r) { service().ReadAroundUser(r, 1, kNoUser, 101, big); }, 7},
        {"around: no user", [&](CRequestResult& r) { service().ReadAroundUser(r, -1, kNoUser, 1, page); }, 3},
        {"local users: none", [&](CRequestResult& r) { service().ReadByLocalUsers(r, 1, users, 0, page); }, 8},
        {"local users: board before users", [&](CRequestResult& r) { service().ReadByLocalUsers(r, -1, users, 2, page); },
         2},
        {"local users: one without an id", [&](CRequestResult& r) { service().ReadByLocalUsers(r, 1, users, 2, page); },
         3},
        {"user ids: none", [&](CRequestResult& r) { service().ReadByUserIds(r, 1, nullptr, 0, page); }, 8},
        {"score: board -1", [&](CRequestResult& r) { service().ReadByScore(r, -1, 5, page); }, 2},
        {"scores: none", [&](CRequestResult& r) { service().ReadByScores(r, 1, scores, 0, page); }, 8},
        {"scores: 101", [&](CRequestResult& r) { service().ReadByScores(r, 1, scores, 101, big); }, 7},
        {"boards: no user", [&](CRequestResult& r) { service().ReadUserAcrossBoards(r, boards, 2, kNoUser, page); }, 3},
        {"boards: 101", [&](CRequestResult& r) { service().ReadUserAcrossBoards(r, boards, 101, kUser, page); }, 8},
        {"boards: one of -1", [&](CRequestResult& r) { service().ReadUserAcrossBoards(r, badBoards, 2, kUser, page); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRequestResult result;
        c.start(result);
        EXPECT_EQ(result.m_uState, u32(State::kFailed));
        EXPECT_EQ(result.m_iErrorCode, c.code);
        EXPECT_EQ(result.m_pState, nullptr) << "a refusal is never bound";
        EXPECT_TRUE(service().IsIdle());
        EXPECT_EQ(service().GetLeaderboardId(), -1);
    }
    Step();
    EXPECT_FALSE(lobby.HasPending()) << "nothing went out";
}

TEST_F(LeaderboardService, ReadByRankWithNoRowsIsAccepted) {
    Page page;
    CRequestResult result;
    service().ReadByRank(result, 54, 1, 0, page);
    EXPECT_EQ(result.m_uState, u32(State::kPending));
    EXPECT_EQ(Issued(), Request(4, Wire().u32(54).u64(1).u32(0)));
}

TEST_F(LeaderboardService, AReadWhileAnotherRunsIsRefusedAsBusyAndTheFirstGoesOn) {
    Page first, second;
    CRequestResult a, b;
    service().ReadByRank(a, 55, 1, 1, first);
    Step();
    service().ReadByRank(b, 56, 1, 1, second);
    EXPECT_EQ(b.m_uState, u32(State::kFailed));
    EXPECT_EQ(b.m_iErrorCode, 9);
    // A multi-board read is refused by a busy service as not issued.
    const i32 boards[] = {1};
    CRequestResult c;
    service().ReadUserAcrossBoards(c, boards, 1, kUser, second);
    EXPECT_EQ(c.m_iErrorCode, 4);
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(1, 1, RowRead(1, 1, 1, "one").append(QueryColumns(1, 1, 1)))));
    a.Refresh();
    EXPECT_EQ(a.m_uState, u32(State::kSucceeded));
    EXPECT_EQ(first.Count(), 1u);
    EXPECT_EQ(second.Count(), 0u);
    EXPECT_EQ(lobby.CallCount(), 1u);
}

// One request at a time, and none sooner than 3000 ms after the last one
// completed: the first goes out on the next update, a later one waits.
TEST_F(LeaderboardService, ARequestSoonAfterTheLastWaitsForTheInterval) {
    Page page;
    CRequestResult first;
    service().ReadByRank(first, 57, 1, 1, page);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kKindByRank)) << "no request has completed yet";
    Step();
    ASSERT_TRUE(lobby.HasPending());
    ASSERT_NO_FATAL_FAILURE(lobby.Send(RowsReply(0, 0, Wire())));
    lobby.Pump();
    Step();
    EXPECT_TRUE(service().IsIdle());
    const u64 completed = service().GetLastCompletionMs();
    EXPECT_NE(completed, 0u);

    lobby.AdvanceMs(1000);
    CRequestResult second;
    service().ReadByRank(second, 58, 1, 1, page);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateWaiting));
    EXPECT_EQ(service().GetPendingKind(), u32(Leaderboard::kKindByRank));
    lobby.AdvanceMs(1999);
    Step();
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateWaiting)) << "2999 ms";
    EXPECT_FALSE(lobby.HasPending());
    lobby.AdvanceMs(1);
    Step();
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kKindByRank));
    EXPECT_EQ(service().GetPendingKind(), 0u);
    Step();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, 58u);
}

// Writes made while the service waits go out as one task; every caller of
// the batch sees its one outcome; a fifth row is refused.
TEST_F(LeaderboardService, WritesWhileWaitingAreBatchedIntoOneTask) {
    // A completed request first, so that the writes wait.
    Page page;
    CRequestResult read;
    service().ReadByRank(read, 59, 1, 1, page);
    Step();
    ASSERT_NO_FATAL_FAILURE(lobby.Send(RowsReply(0, 0, Wire())));
    lobby.Pump();
    Step();
    ASSERT_TRUE(service().IsIdle());

    CLeaderboardQuery rows[5];
    CRequestResult results[5];
    for (u32 i = 0; i < 5; ++i) {
        rows[i].m_iScore = 10 + i;
        rows[i].m_iScoreColumn = i;
        service().WriteRow(results[i], i32(80 + i), kUser, rows[i], 0);
    }
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateWaiting));
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(results[i].m_uState, u32(State::kPending)) << i;
    EXPECT_EQ(results[4].m_uState, u32(State::kFailed));
    EXPECT_EQ(results[4].m_iErrorCode, 7) << "a batch holds 4 rows";
    EXPECT_EQ(results[0].m_pState, results[3].m_pState) << "one shared outcome";
    EXPECT_EQ(service().GetWriteRowCount(), 4u);

    lobby.AdvanceMs(3000);
    Step();
    Step();
    Wire rowsWire;
    for (u32 i = 0; i < 4; ++i) rowsWire.append(RowWritten(80 + i, kAccount, 0, 10 + i)).append(QueryColumns(i, -1, 0));
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, Request(1, rowsWire));
    EXPECT_EQ(lobby.CallCount(), 2u) << "one task for the four rows";
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::ErrorReply(LK_STATS_WRITE_PERMISSION_DENIED)));
    for (u32 i = 0; i < 4; ++i) {
        results[i].Refresh();
        EXPECT_EQ(results[i].m_uState, u32(State::kFailed)) << i;
        EXPECT_EQ(results[i].m_iErrorCode, 11) << i;
    }
}

// Server errors map onto the service's failure codes.
TEST_F(LeaderboardService, ServerErrorsBecomeTheServicesCodes) {
    const struct {
        u32 lobbyCode;
        i32 code;
    } cases[] = {
        {LK_INVALID_LEADERBOARD_ID, 2},
        {LK_STATS_WRITE_PERMISSION_DENIED, 11},
        {LK_DIFFERENT_LEADERBOARD_SCHEMAS, 12},
        {LK_NO_STATS_FOR_USER, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lobbyCode);
        Page page;
        CRequestResult result;
        service().ReadByRank(result, 60, 1, 1, page);
        Step();
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::ErrorReply(c.lobbyCode)));
        result.Refresh();
        EXPECT_EQ(result.m_uState, u32(State::kFailed));
        EXPECT_EQ(result.m_iErrorCode, c.code);
        EXPECT_TRUE(service().IsIdle());
    }
}

// A read without an answer within 5 seconds has failed with 6 by the time
// its answer comes 5.5 seconds after it went out; the answer is dropped.
TEST_F(LeaderboardService, ARequestWithoutAnAnswerWithinFiveSecondsTimesOut) {
    Page page;
    CRequestResult result;
    service().ReadByRank(result, 61, 1, 1, page);
    Step();
    ASSERT_TRUE(lobby.HasPending());
    Step(4.9f);
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kPending));
    Step(0.6f);
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kFailed));
    EXPECT_EQ(result.m_iErrorCode, 6);
    EXPECT_TRUE(service().IsIdle());
    ASSERT_NO_FATAL_FAILURE(lobby.Send(RowsReply(1, 1, RowRead(1, 1, 1, "late").append(QueryColumns(1, 1, 1)))));
    lobby.Pump();
    EXPECT_EQ(page.Count(), 0u) << "the late answer is dropped";

    // The next request waits the interval from the time-out like after any completion.
    CRequestResult next;
    service().ReadByRank(next, 62, 1, 1, page);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateWaiting));
}

// Without the lobby the request fails with 4 at issue, and the service is
// idle at once with no interval to wait.
TEST_F(LeaderboardService, WithoutTheLobbyARequestFailsAtIssue) {
    lkLobbyService* held = CorventGlobals::GetLobby();
    CorventGlobals::SetLobby(nullptr);
    Page page;
    CRequestResult result;
    service().ReadByRank(result, 63, 1, 1, page);
    Step();
    CorventGlobals::SetLobby(held);
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kFailed));
    EXPECT_EQ(result.m_iErrorCode, 4);
    EXPECT_TRUE(service().IsIdle());
    EXPECT_EQ(service().GetLastCompletionMs(), 0u) << "no interval";
    CRequestResult again;
    service().ReadByRank(again, 64, 1, 1, page);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kKindByRank));
}

TEST_F(LeaderboardService, CancellingFailsEveryWaitingCallerWithFive) {
    // Waiting in state 2.
    Page page;
    CRequestResult read;
    service().ReadByRank(read, 65, 1, 1, page);
    Step();
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(0, 0, Wire())));
    CRequestResult waiting;
    lobby.Ticks().ticks -= 2000;  // back inside the interval
    service().ReadByRank(waiting, 66, 1, 1, page);
    ASSERT_EQ(service().GetState(), u32(Leaderboard::kStateWaiting));
    service().CancelRequest();
    waiting.Refresh();
    EXPECT_EQ(waiting.m_uState, u32(State::kFailed));
    EXPECT_EQ(waiting.m_iErrorCode, 5);
    EXPECT_TRUE(service().IsIdle()) << "no task was held";
    EXPECT_EQ(service().GetPendingKind(), 0u);

    // In flight: the task is dropped on the next update.
    lobby.AdvanceMs(3000);
    CRequestResult running;
    service().ReadByRank(running, 67, 1, 1, page);
    Step();
    ASSERT_NE(service().GetTask(), nullptr);
    service().CancelRequest();
    running.Refresh();
    EXPECT_EQ(running.m_iErrorCode, 5);
    EXPECT_EQ(service().GetState(), u32(Leaderboard::kStateDropping));
    Step();
    EXPECT_TRUE(service().IsIdle());
    // The cancelled request's answer still comes, and is dropped.
    ASSERT_NO_FATAL_FAILURE(lobby.Send(RowsReply(1, 1, RowRead(1, 1, 1, "x").append(QueryColumns(1, 1, 1)))));
    lobby.Pump();
    EXPECT_EQ(page.Count(), 0u);
}

// Shutdown drops the task in flight and tells nobody; rows queued for a
// write stay and go out with the next write.
TEST_F(LeaderboardService, ShutdownKeepsQueuedWriteRowsForTheNextWrite) {
    LeaderboardQueryParams first, second;
    first.m_iScore = 1;
    second.m_iScore = 2;
    CRequestResult a, b;
    service().WriteRow(a, 90, kUser, first, 0);
    service().Shutdown();
    EXPECT_TRUE(service().IsIdle());
    EXPECT_EQ(service().GetOwner(), 0u);
    EXPECT_EQ(service().GetWriteRowCount(), 1u);
    a.Refresh();
    EXPECT_EQ(a.m_uState, u32(State::kPending)) << "callers that wait are not told";
    service().Init(1);
    service().WriteRow(b, 91, kUser, second, 0);
    EXPECT_EQ(Issued(), Request(1, RowWritten(90, kAccount, 0, 1).append(RowWritten(91, kAccount, 0, 2))));
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(0, 0, Wire())));
    a.Refresh();
    b.Refresh();
    EXPECT_EQ(a.m_uState, u32(State::kSucceeded));
    EXPECT_EQ(b.m_uState, u32(State::kSucceeded));
}

// A caller that lets its result go no longer waits: its sink is not
// touched when the rows come.
TEST_F(LeaderboardService, RowsForACallerThatLeftAreNotHandedToItsSink) {
    auto page = std::make_unique<Page>();
    {
        CRequestResult result;
        service().ReadByRank(result, 68, 1, 1, *page);
        Step();
    }
    page->Append(CLeaderboardQuery());
    const u32 before = page->Count();
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(1, 9, RowRead(1, 1, 1, "x").append(QueryColumns(1, 1, 1)))));
    EXPECT_EQ(page->Count(), before);
    EXPECT_EQ(page->GetResultCount(), 0u);
    EXPECT_TRUE(service().IsIdle());
}

TEST(LeaderboardServiceLifetime, CallersStillWaitingWhenTheServiceGoesFailWithMinusOne) {
    CTestTicks ticks;
    auto service = std::make_unique<Leaderboard>(&ticks);
    service->Init(1);
    CRequestResult result;
    CLeaderboardRowSet<LeaderboardQueryParams, 4> page;
    service->ReadByScore(result, 5, 100, page);
    ASSERT_EQ(result.m_uState, u32(State::kPending));
    service.reset();
    result.Refresh();
    EXPECT_EQ(result.m_uState, u32(State::kFailed));
    EXPECT_EQ(result.m_iErrorCode, -1);
}

}  // namespace
