// Leaderboards: every request byte for byte against the test lobby server,
// rows (the base and a game-style row with its own columns) read back
// through the caller's pointers, and the multi-leaderboard wrapper.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/services/lk_stats.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// The leaderboard requests share the head value 4 and differ in the task number.
Wire Stats(uint8_t task) { return Head(4, task); }
// What the base of a written row carries.
Wire RowWritten(uint32_t leaderboard, uint64_t entity, uint8_t mode, int64_t rating) {
    // A written row names its leaderboard and write mode. Rank and name are left out here and
    // appear only in rows that are read.
    return Wire().u32(leaderboard).u64(entity).u8(mode).i64(rating);
}
// What the base of a read row carries.
Wire RowRead(uint64_t entity, int64_t rating, uint64_t rank, const std::string& name, uint32_t trailing) {
    // Unlike a written row, this one has neither leaderboard nor write mode, so a test cannot feed
    // the output of serialize back into deserialize.
    return Wire().u64(entity).i64(rating).u64(rank).str(name).u32(trailing);
}

// A row with three columns of its own, as the game's rows have.
class GameRow : public lkStatsInfo {
public:
    // The base fields come first on the wire, so the base must read first. The columns follow in
    // the order in which serialize writes them.
    bool deserialize(lkByteBuffer& buffer) override {
        if (!lkStatsInfo::deserialize(buffer)) return false;
        // The length goes into readBlob as the room available and comes out as the bytes read: 64
        // goes in, and a blob of two bytes leaves 2. It must be set again before each read, or the
        // last row's length would limit the next one.
        m_blobLength = sizeof(m_blob);
        return buffer.readUInt32(m_count) && buffer.readUInt64(m_when) && buffer.readBlob(m_blob, m_blobLength);
    }
    bool serialize(lkByteBuffer& buffer) const override {
        // The && chain stops at the first write that fails and hands the failure to the caller.
        return lkStatsInfo::serialize(buffer) && buffer.writeUInt32(m_count) && buffer.writeUInt64(m_when) &&
               buffer.writeBlob(m_blob, m_blobLength);
    }
    // The size tells rows of different types apart: readStatsEx refuses a GameRow next to a plain
    // lkStatsInfo.
    size_t sizeOf() const override { return sizeof(GameRow); }

    uint32_t m_count = 0;
    uint64_t m_when = 0;
    uint8_t m_blob[64] = {};
    // The number of bytes of m_blob in use, which is also how many serialize writes.
    uint32_t m_blobLength = 0;
};

TEST(StatsRows, ARowReadsItsFiveFieldsAndCutsALongName) {
    struct Case {
        const char* name;
        std::string entityName;
        std::string kept;
    };
    const Case cases[] = {
        {"short name", "rival", "rival"},
        {"70 characters keep 63", std::string(70, 'x'), std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkByteBuffer> buffer = Frame(RowRead(77, -15, 3, c.entityName, 0xC0FFEE));
        lkStatsInfo row;
        // Set beforehand to show that a read leaves it alone: the leaderboard is not among the
        // five fields on the wire.
        row.m_leaderboardId = 9;
        ASSERT_TRUE(row.deserialize(*buffer));
        EXPECT_EQ(row.m_entityId, 77u);
        EXPECT_EQ(row.m_rating, -15);
        EXPECT_EQ(row.m_rank, 3u);
        // Of 70 characters 63 are kept. The fields after the name still read correctly, so the cut
        // does not lose the place in the buffer.
        EXPECT_EQ(std::string(row.m_entityName), c.kept);
        EXPECT_EQ(row.m_trailingValue, 0xC0FFEEu);
        EXPECT_EQ(row.m_leaderboardId, 9u) << "not part of a read row";
        EXPECT_EQ(row.m_writeMode, 1u);
    }
}

TEST(StatsRows, AReadStopsAtTheFirstFieldThatFails) {
    // A string stands where the rank belongs. The type does not match, so the read fails there,
    // after the entity and the rating.
    lkReference<lkByteBuffer> buffer = Frame(Wire().u64(5).i64(40).str("not a rank"));
    lkStatsInfo row;
    // Rank and name get old values first, so the checks can tell a field left alone from one that
    // was reset.
    row.m_rank = 8;
    std::strcpy(row.m_entityName, "old");
    EXPECT_FALSE(row.deserialize(*buffer));
    // Nothing is rolled back: after a failed read the row holds new values before the failure and
    // old ones after it.
    EXPECT_EQ(row.m_entityId, 5u);
    EXPECT_EQ(row.m_rating, 40);
    EXPECT_EQ(row.m_rank, 8u);
    EXPECT_STREQ(row.m_entityName, "old");
}

TEST(StatsRows, TheWrapperReadsARowOrJustTheEntity) {
    GameRow row;
    row.m_entityId = 1;
    row.m_leaderboardId = 2;
    // wrapperEntity, rowEntity and rowLeaderboard are the values expected after the read,
    // including after a failed one.
    struct Case {
        const char* name;
        Wire wire;
        bool ok;
        uint64_t wrapperEntity;
        uint64_t rowEntity;
        uint32_t rowLeaderboard;
    };
    // On the wire come the leaderboard, the status and then either a row or an entity. In the
    // first case status 0 brings row 44, and the wrapper copies entity 44 and gives the row
    // leaderboard 600. In the third the row has already taken entity 46 when it fails, but the
    // wrapper's entity stays 0 and the row's leaderboard 2, as both are set only after a complete
    // row.
    const Case cases[] = {
        {"status 0 is followed by the row",
         Wire().u32(600).u32(0).append(RowRead(44, 9, 1, "a", 0)).u32(3).u64(4).blob({1}), true, 44, 44, 600},
        {"another status by the entity alone", Wire().u32(601).u32(5).u64(45), true, 45, 1, 2},
        {"a row cut short fails", Wire().u32(602).u32(0).u64(46), false, 0, 46, 2},
        {"no status fails", Wire().u32(603), false, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one row, so it goes back to entity 1 and leaderboard 2 each time;
        // otherwise the 44 of the first case would show up in the second.
        row.m_entityId = 1;
        row.m_leaderboardId = 2;
        // A new wrapper for each case, so that its entity starts at 0.
        lkStatsInfoEx wrapper(&row);
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        ASSERT_EQ(wrapper.deserialize(*buffer), c.ok);
        EXPECT_EQ(wrapper.m_entityId, c.wrapperEntity);
        EXPECT_EQ(row.m_entityId, c.rowEntity);
        EXPECT_EQ(row.m_leaderboardId, c.rowLeaderboard);
    }

    // Status 5 carries no row, yet the read fails all the same: a wrapper needs a row attached
    // whatever the status is.
    lkStatsInfoEx alone;
    lkReference<lkByteBuffer> buffer = Frame(Wire().u32(1).u32(5).u64(45));
    EXPECT_FALSE(alone.deserialize(*buffer)) << "no row attached";
}

class StatsService : public servicetest::Connected {
protected:
    void SetUp() override {
        // The base has to run first, as the service asked on the next line belongs to it.
        servicetest::Connected::SetUp();
        stats = service.getStats();
        ASSERT_NE(stats, nullptr);
    }
    // Borrowed from the service; the fixture does not delete it.
    lkStats* stats = nullptr;
};

TEST_F(StatsService, WrittenRowsGoBackToBackWithTheirOwnColumns) {
    // Left at its defaults on purpose, so the expected bytes show what an unset row sends.
    lkStatsInfo plain;
    GameRow game;
    game.m_leaderboardId = 12;
    game.m_entityId = 99;
    game.m_rating = -4;
    game.m_count = 6;
    game.m_when = 1700000000;
    game.m_blobLength = 3;
    std::memcpy(game.m_blob, "\x01\x02\x03", 3);
    lkStatsInfo* rows[] = {&plain, &game};

    lkReference<lkRemoteTask> task;
    // A count of 1 sends only the first of the two rows in the array.
    stats->writeStats(task, rows, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Stats(1), RowWritten(0, 0, 1, 0))) << "defaults: write mode 1, rating 0";
    // Cancelling does not withdraw the request already sent, so the server still owes it an
    // answer, which comes first further down.
    task->cancel();

    // The same reference is passed again and now receives the new task.
    stats->writeStats(task, rows, 2);
    ASSERT_TRUE(task);
    // A write expects no rows back, so its task has no room for results.
    EXPECT_EQ(task->getCapacity(), 0u);
    EXPECT_EQ(NextRequest(),
              Request(Stats(1), RowWritten(0, 0, 1, 0).append(RowWritten(12, 99, 1, -4)).u32(6).u64(1700000000).blob(
                                    {1, 2, 3})));
    Answer(0);  // the cancelled first request's
    // Answers are matched to requests in the order of sending. The first one is used up by the
    // cancelled task, so this task must still be pending.
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    Answer(0);
    EXPECT_EQ(task->getStatus(), LK_DONE);
}

TEST_F(StatsService, EveryReadSendsItsArgumentsAndTakesItsCapacity) {
    // These rows are not filled here; the calls only need pointers and a count.
    lkStatsInfo rows[6];
    lkTaskResult* results[6];
    for (int i = 0; i < 6; ++i) results[i] = &rows[i];
    lkStatsInfoEx wrappers[6];
    lkTaskResult* wrapped[6];
    for (int i = 0; i < 6; ++i) {
        // readStatsEx sends nothing unless each wrapper has a row, so the rows are attached before
        // the cases run.
        wrappers[i].setRow(&rows[i]);
        wrapped[i] = &wrappers[i];
    }
    const uint64_t entities[] = {101, 102, 103};
    const uint32_t leaderboards[] = {7, 8};
    // A negative rating among them shows that ratings travel as signed values.
    const int64_t ratings[] = {-1, 500};

    // expected holds the request up to its last argument; the loop adds the closing byte.
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
        uint32_t capacity;
    };
    // The capacity is the number of rows the caller has room for. With several leaderboards it is
    // the product: 2 leaderboards times 3 entities make 6. Reads by entity id or entity list send
    // no count, while readStatsEx and readStatsByRatings do.
    const Case cases[] = {
        {"by entity ids: no count is written",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsByEntityIDs(t, 30, entities, results, 3); },
         Wire(Stats(3)).u32(30).u64(101).u64(102).u64(103), 3},
        {"by entity ids with none sends the leaderboard alone",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsByEntityIDs(t, 30, nullptr, results, 0); },
         Wire(Stats(3)).u32(30), 0},
        {"by rank", [&](lkReference<lkRemoteTask>& t) { stats->readStatsByRank(t, 31, 1000, results, 5); },
         Wire(Stats(4)).u32(31).u64(1000).u32(5), 5},
        {"by pivot", [&](lkReference<lkRemoteTask>& t) { stats->readStatsByPivot(t, 32, 555, results, 4); },
         Wire(Stats(5)).u32(32).u64(555).u32(4), 4},
        {"by rating", [&](lkReference<lkRemoteTask>& t) { stats->readStatsByRating(t, 33, -20, results, 1); },
         Wire(Stats(6)).u32(33).i64(-20).u32(1), 1},
        {"by entity list: the same layout under task 7",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsByEntityIDList(t, 34, entities, results, 2); },
         Wire(Stats(7)).u32(34).u64(101).u64(102), 2},
        {"several leaderboards: entities first, each list after its count",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsEx(t, entities, leaderboards, wrapped, 2, 3); },
         Wire(Stats(11)).u32(3).u64(101).u64(102).u64(103).u32(2).u32(7).u32(8), 6},
        {"by ratings: the count before the ratings",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsByRatings(t, 35, ratings, results, 2); },
         Wire(Stats(12)).u32(35).u32(2).i64(-1).i64(500), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        // The expected requests all end in one raw zero byte, added here once. The const case is
        // copied first, since raw appends to the Wire it is called on.
        EXPECT_EQ(NextRequest(), Wire(c.expected).raw({0}).bytes);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        EXPECT_EQ(task->getTaskResults(), nullptr) << "rows come through the caller's pointers";
        // No answer is given in this test, so the pending task is cancelled before the next case
        // starts.
        task->cancel();
    }
}

TEST_F(StatsService, RowsAreReadThroughTheCallersPointers) {
    GameRow rows[3];
    // The pointers are deliberately out of step with the array: the first row of the reply goes to
    // rows[2], the second to rows[0], and a third would go to rows[1].
    lkTaskResult* results[] = {&rows[2], &rows[0], &rows[1]};
    lkReference<lkRemoteTask> task;
    stats->readStatsByRank(task, 40, 1, results, 3);
    NextRequest();
    // The reply gives its count first, then the rows back to back, each with the base fields
    // followed by the three game columns.
    Answer(2, RowRead(7, 900, 1, "top", 0).u32(11).u64(12).blob({5, 5})
                  .append(RowRead(8, 800, 2, "next", 0)).u32(21).u64(22).blob({}));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(rows[2].m_entityId, 7u);
    EXPECT_STREQ(rows[2].m_entityName, "top");
    EXPECT_EQ(rows[2].m_count, 11u);
    // The length fell from the 64 bytes of room to the 2 bytes that came.
    EXPECT_EQ(rows[2].m_blobLength, 2u);
    EXPECT_EQ(rows[0].m_entityId, 8u);
    EXPECT_EQ(rows[0].m_rank, 2u);
    EXPECT_EQ(rows[0].m_when, 22u);
    EXPECT_EQ(rows[1].m_entityId, 0u) << "untouched";
}

TEST_F(StatsService, NoEntitiesMeansNoRowsAreTaken) {
    lkStatsInfo row;
    lkTaskResult* results[] = {&row};
    lkReference<lkRemoteTask> task;
    // With a count of 0 the task has no capacity, although the results pointer is valid.
    stats->readStatsByEntityIDs(task, 30, nullptr, results, 0);
    NextRequest();
    Answer(1, RowRead(9, 1, 1, "x", 0));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // The number of results is what the server announced, not what was stored. A caller must not
    // walk its array by this number without checking its own capacity.
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(row.m_entityId, 0u);
}

TEST_F(StatsService, SeveralLeaderboardsFillTheWrappersAndTheirRows) {
    lkStatsInfo rows[6];
    lkStatsInfoEx wrappers[6];
    lkTaskResult* results[6];
    // Wrapper i points to row i, so a result can be checked on both under one index.
    for (int i = 0; i < 6; ++i) {
        wrappers[i].setRow(&rows[i]);
        results[i] = &wrappers[i];
    }
    const uint64_t entities[] = {1, 2, 3};
    const uint32_t leaderboards[] = {50, 51};
    lkReference<lkRemoteTask> task;
    stats->readStatsEx(task, entities, leaderboards, results, 2, 3);
    ASSERT_TRUE(task);
    NextRequest();
    // The results are grouped by leaderboard, with the entities in request order inside each
    // group. The index is thus leaderboard times 3 plus entity: rows[3] is entity 1 on leaderboard
    // 51, and wrappers[5] is entity 3 there.
    Answer(6, Wire()
                  .u32(50).u32(0).append(RowRead(1, 10, 1, "a", 0))
                  .u32(50).u32(5).u64(2)
                  .u32(50).u32(0).append(RowRead(3, 30, 2, "c", 0))
                  .u32(51).u32(0).append(RowRead(1, 11, 4, "a", 0))
                  .u32(51).u32(5).u64(2)
                  .u32(51).u32(5).u64(3));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 6u);
    EXPECT_EQ(rows[0].m_leaderboardId, 50u);
    EXPECT_EQ(rows[0].m_rating, 10);
    // An entity without a value still takes up a result: the wrapper keeps its status and id, so
    // the results after it stay in their places.
    EXPECT_EQ(wrappers[1].m_status, 5u);
    EXPECT_EQ(wrappers[1].m_entityId, 2u);
    EXPECT_EQ(rows[1].m_leaderboardId, 0u) << "a row without a value is left alone";
    EXPECT_EQ(wrappers[2].m_entityId, 3u);
    EXPECT_EQ(rows[3].m_leaderboardId, 51u);
    EXPECT_EQ(rows[3].m_rank, 4u);
    EXPECT_EQ(wrappers[5].m_entityId, 3u);
}

TEST_F(StatsService, SeveralLeaderboardsWithUnlikeOrMissingRowsSendNothing) {
    lkStatsInfo plain[2];
    GameRow game;
    lkStatsInfoEx wrappers[2];
    lkTaskResult* results[] = {&wrappers[0], &wrappers[1]};
    const uint64_t entities[] = {1};
    const uint32_t leaderboards[] = {50, 51};
    // Used twice in rowsOnly: a plain row is a task result too, so the compiler accepts it where
    // readStatsEx needs wrappers.
    lkStatsInfo notAWrapper;
    lkTaskResult* rowsOnly[] = {&notAWrapper, &notAWrapper};
    struct Case {
        const char* name;
        lkStatsInfo* first;
        lkStatsInfo* second;
        lkTaskResult** results;
    };
    const Case cases[] = {
        {"rows of two sizes", &plain[0], &game, results},
        {"a wrapper without a row", &plain[0], nullptr, results},
        {"results that are not wrappers", &plain[0], &plain[1], rowsOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in the third case as well, though that one passes rowsOnly and does not use the
        // wrappers.
        wrappers[0].setRow(c.first);
        wrappers[1].setRow(c.second);
        // The reference starts with a task in it, so finding it empty afterwards proves that the
        // refused call cleared it.
        lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
        stats->readStatsEx(task, entities, leaderboards, c.results, 2, 1);
        EXPECT_FALSE(task);
        EXPECT_TRUE(Quiet());
    }
    // Rows of one size are sent.
    wrappers[0].setRow(&plain[0]);
    wrappers[1].setRow(&plain[1]);
    lkReference<lkRemoteTask> task;
    stats->readStatsEx(task, entities, leaderboards, results, 2, 1);
    ASSERT_TRUE(task);
    // Two leaderboards times one entity make two results.
    EXPECT_EQ(task->getCapacity(), 2u);
    NextRequest();
}

TEST_F(StatsService, ListsGivenAsNullAreRefusedWithoutSending) {
    lkStatsInfo row;
    lkTaskResult* results[] = {&row};
    // The null comes second, after a valid row. The whole write must be refused, not cut down to
    // its first row.
    lkStatsInfo* rows[] = {&row, nullptr};
    const uint32_t leaderboards[] = {1};
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    const Case cases[] = {
        {"a null row", [&](lkReference<lkRemoteTask>& t) { stats->writeStats(t, rows, 2); }},
        {"null rows", [&](lkReference<lkRemoteTask>& t) { stats->writeStats(t, nullptr, 1); }},
        {"null entity ids", [&](lkReference<lkRemoteTask>& t) { stats->readStatsByEntityIDList(t, 1, nullptr, results, 1); }},
        {"null ratings", [&](lkReference<lkRemoteTask>& t) { stats->readStatsByRatings(t, 1, nullptr, results, 1); }},
        {"null entities for several leaderboards",
         [&](lkReference<lkRemoteTask>& t) { stats->readStatsEx(t, nullptr, leaderboards, nullptr, 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        // Here the caller does get a task, in state LK_EMPTY. That differs from unlike rows in
        // readStatsEx, which leave no task at all.
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_EMPTY);
        EXPECT_TRUE(Quiet());
    }
}

TEST(StatsOffline, WithoutATaskManagerNoTaskIsMade) {
    // No fixture and no server here: the object is built directly with a null task manager.
    lkStats stats(nullptr);
    // Filled beforehand so that the empty reference below shows it was cleared.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    stats.readStatsByRank(task, 1, 1, nullptr, 0);
    EXPECT_FALSE(task);
}

}  // namespace
