// The premium-show requests: their statement by id from the premium-show
// table (as text or as a stored statement's name), their own callbacks run
// by the real inventory's SQL worker, and the content-record batch, track
// list and index pool the channel data keeps.
#include "game/rules/premium_show_queries.h"
#include "storage/sql/sql_statement.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row serves a different case: id 0 gives three result rows, id 1 needs a bound value, id 2
// holds a name and not SQL, id 3 appears twice and so is ambiguous, and id 4 names a table that
// does not exist and fails only when run.
const StoredStatements::SRow kRows[] = {
    {0, "SELECT 7 UNION ALL SELECT 9 UNION ALL SELECT 11;"},
    {1, "SELECT @first + 1;"},
    {2, "TwoRowsStored"},
    {3, "SELECT 1;"},
    {3, "SELECT 2;"},
    {4, "SELECT nothing FROM NoSuchTable;"},
};
const StoredStatements::STable kTable{kRows, u32(sizeof kRows / sizeof kRows[0])};

// Installs the table for one test and takes it back.
struct SInstalledTable {
    // The destructor takes the table back even when an assertion leaves the test early, so no
    // later test sees it.
    SInstalledTable() { PremiumShowStatements::Install(&kTable); }
    ~SInstalledTable() { PremiumShowStatements::Install(nullptr); }
};

TEST(PremiumShowQueries, TheStatementIsTheTablesTextOnlyForAnIdHeldOnce) {
    SInstalledTable table;
    struct SCase {
        i32 id;
        bool ready;
        const char* text;
    };
    // An id held twice (3) is treated like an unknown one (9): the request is not ready and its
    // text is an empty string, not null.
    const SCase cases[] = {{0, true, kRows[0].text}, {1, true, kRows[1].text}, {3, false, ""}, {9, false, ""}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        CScheduledContentListQuery q(c.id, 0);
        EXPECT_EQ(q.IsReady(), c.ready);
        EXPECT_STREQ(q.GetText(), c.text);
    }
    PremiumShowStatements::Install(nullptr);
    EXPECT_FALSE(CScheduledContentListQuery(0, 0).IsReady()) << "no table installed";
}

TEST(PremiumShowQueries, ModeOneTakesTheStoredStatementOfThatName) {
    SInstalledTable table;
    CSqlQueryRepository repository;
    ASSERT_EQ(repository.Add("TwoRowsStored", "SELECT 1 UNION ALL SELECT 2;"), 1u);
    // Goes in before the requests are built, as they are asked whether they are ready straight
    // after construction.
    CSqlQueryRepository::Install(&repository);
    // Id 2 gives the text "TwoRowsStored". In named mode that text is looked up in the repository,
    // and the request ends up with the SQL stored under it.
    CPremiumShowEntryQuery named(2, CPremiumShowEntryQuery::kNamedMode);
    EXPECT_TRUE(named.IsReady());
    EXPECT_STREQ(named.GetText(), "SELECT 1 UNION ALL SELECT 2;");
    CPremiumShowEntryQuery text(2, 5);
    EXPECT_STREQ(text.GetText(), "TwoRowsStored") << "any other mode runs the text itself";
    // The text of id 0 is a whole SELECT, and nothing is stored under that as a name.
    CPremiumShowEntryQuery missing(0, CPremiumShowEntryQuery::kNamedMode);
    EXPECT_FALSE(missing.IsReady()) << "no stored statement of that name";
    // The repository is local to this test, so it is taken out before it is destroyed.
    CSqlQueryRepository::Install(nullptr);
}

TEST(PremiumShowQueries, WithoutCallbacksBindingSucceedsAndRowsReadOn) {
    SInstalledTable table;
    CScheduledContentRecordQuery q(0, 0);
    // 0 is the success code and true means go on with the next row, so a request without an owner
    // still runs to its end. The null statement is fine here because no callback reads it.
    EXPECT_EQ(q.CallBind(nullptr), 0);
    EXPECT_TRUE(q.CallRow(nullptr));
    q.Complete();  // nobody to call: nothing happens

    // The owner's answers are passed on.
    struct SOwner {
        i32 Bind(SqlStatement*) { return 21; }
        // Writes into the request's own record, passed by reference. The value is kept although
        // returning 0 ends the rows, as the check on 44 shows.
        u32 Row(SqlStatement*, CScheduledContentRecord& record) {
            record.m_uItemId = 44;
            return 0;
        }
    } owner;
    q.SetQueryCallbacks(CScheduledContentRecordQuery::BindCallback(&owner, &SOwner::Bind),
                        CScheduledContentRecordQuery::RowCallback(&owner, &SOwner::Row), {});
    EXPECT_EQ(q.CallBind(nullptr), 21);
    EXPECT_FALSE(q.CallRow(nullptr)) << "0 stops the rows";
    EXPECT_EQ(q.GetRecords().m_uItemId, 44u);
}

TEST(PremiumShowQueries, AResetRequestCallsItsOwnerNoMore) {
    SInstalledTable table;
    struct SOwner {
        int binds = 0, rows = 0, done = 0;
        i32 Bind(SqlStatement*) {
            ++binds;
            return 0;
        }
        u32 Row(SqlStatement*, PremiumShowEntryList&) {
            ++rows;
            return 1;
        }
        void Done(i32, PremiumShowEntryList&) { ++done; }
    } owner;
    CPremiumShowEntryQuery q(0, 0);
    q.SetQueryCallbacks(CPremiumShowEntryQuery::BindCallback(&owner, &SOwner::Bind),
                        CPremiumShowEntryQuery::RowCallback(&owner, &SOwner::Row),
                        CPremiumShowEntryQuery::DoneCallback(&owner, &SOwner::Done));
    // Cuts the request off from its owner, whose callbacks point at the owner object and must not
    // run after that.
    q.Reset();
    EXPECT_TRUE(q.IsCancelled());
    // Without callbacks binding answers 0, so a nonzero answer is what tells a cancelled request
    // from one that has no owner.
    EXPECT_NE(q.CallBind(nullptr), 0) << "a cancelled request binds nothing";
    EXPECT_FALSE(q.CallRow(nullptr));
    q.Complete();
    EXPECT_EQ(owner.binds + owner.rows + owner.done, 0);
}

// The requests as the channel data runs them: through the inventory's SQL
// worker on the real in-memory database.
class PremiumShowQueriesRun : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it is checked here
        // before attaching to an inventory that may not exist.
        if (HasFatalFailure()) return;
        AttachNow();
    }
    // Submits the request and runs until its owner sets done. The flag comes by reference, as a
    // copy would never change. The assertions leave only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    template <class Query>
    void Run(const Pointer<Query>& q, const bool& done) {
        Pointer<SqlRequest> out;
        inventory->SubmitRequest(out, Pointer<SqlRequest>(q.Get()));
        ASSERT_TRUE(out);
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
    SInstalledTable table;
};

TEST_F(PremiumShowQueriesRun, RowsFillTheRecordsAndTheCompletionGetsThem) {
    struct SOwner {
        bool done = false;
        i32 code = -1;
        std::vector<u32> ids;
        // Called once per result row. When the list is full Add fails, and the 0 returned stops
        // the rows.
        u32 Row(SqlStatement* s, ScheduledContentList& list) {
            CScheduledContentRecord record;
            record.m_uItemId = u32(s->GetInt64(0));
            return list.Add(record) ? 1u : 0u;
        }
        // Copies the ids out of the request's list and sets done last, so everything is in place
        // when the waiting test sees the flag.
        void Done(i32 result, ScheduledContentList& list) {
            code = result;
            for (u32 i = 0; i < list.Count(); ++i) ids.push_back(list.m_aRecords[i].m_uItemId);
            done = true;
        }
    } owner;
    Pointer<CScheduledContentListQuery> q(new CScheduledContentListQuery(0, 0));
    q->SetQueryCallbacks({}, CScheduledContentListQuery::RowCallback(&owner, &SOwner::Row),
                         CScheduledContentListQuery::DoneCallback(&owner, &SOwner::Done));
    ASSERT_NO_FATAL_FAILURE(Run(q, owner.done));
    EXPECT_EQ(owner.code, 0);
    EXPECT_EQ(owner.ids, (std::vector<u32>{7, 9, 11}));
}

TEST_F(PremiumShowQueriesRun, TheBindCallbackSetsTheStatementsValues) {
    struct SOwner {
        bool done = false;
        i64 value = 0;
        // Binds 41 to the first parameter, and the statement adds 1, so the row reads 42. The
        // bind's own result code is passed on, so a failed bind is reported as such.
        i32 Bind(SqlStatement* s) { return s->BindInt(1, 41); }
        u32 Row(SqlStatement* s, CScheduledContentRecord&) {
            value = s->GetInt64(0);
            return 1;
        }
        void Done(i32, CScheduledContentRecord&) { done = true; }
    } owner;
    Pointer<CScheduledContentRecordQuery> q(new CScheduledContentRecordQuery(1, 0));
    q->SetQueryCallbacks(CScheduledContentRecordQuery::BindCallback(&owner, &SOwner::Bind),
                         CScheduledContentRecordQuery::RowCallback(&owner, &SOwner::Row),
                         CScheduledContentRecordQuery::DoneCallback(&owner, &SOwner::Done));
    ASSERT_NO_FATAL_FAILURE(Run(q, owner.done));
    EXPECT_EQ(owner.value, 42);
}

TEST_F(PremiumShowQueriesRun, AFailingStatementCompletesWithItsErrorCode) {
    struct SOwner {
        bool done = false;
        // Starts at 0, the success code, so a nonzero value afterwards can only come from the
        // completion.
        i32 code = 0;
        void Done(i32 result, PremiumShowEntryList&) {
            code = result;
            done = true;
        }
    } owner;
    // Id 4 is held once, so the request has its text. The error arises when the statement runs,
    // and the completion must still be called.
    Pointer<CPremiumShowEntryQuery> q(new CPremiumShowEntryQuery(4, 0));
    q->SetQueryCallbacks({}, {}, CPremiumShowEntryQuery::DoneCallback(&owner, &SOwner::Done));
    ASSERT_NO_FATAL_FAILURE(Run(q, owner.done));
    EXPECT_NE(owner.code, 0);
}

TEST(PremiumShowQueries, ATrackQueryHoldsACopyOfAtMostTwentyTracks) {
    std::vector<SScheduledTrack> source(25);
    for (u32 i = 0; i < 25; ++i) source[i].m_uTrackId = 100 + i;
    // The source holds ids 100 to 124. Only the first 20 are copied, so index 19 holds 119 and the
    // last five are dropped.
    CScheduledTracksQuery q(0, source.data(), 25, 0);
    ASSERT_EQ(q.GetRecords().m_uCount, 20u);
    EXPECT_EQ(q.GetRecords().m_aTracks[19].m_uTrackId, 119u);
    source[0].m_uTrackId = 1;
    EXPECT_EQ(q.GetRecords().m_aTracks[0].m_uTrackId, 100u) << "a copy";
    SScheduledTrackList list = q.GetRecords();
    // Two tracks over a list of twenty: the count shrinks and the slots behind it are cleared, so
    // index 2 reads 0 and not its old 102.
    list.Assign(source.data(), 2);
    EXPECT_EQ(list.m_uCount, 2u);
    EXPECT_EQ(list.m_aTracks[2].m_uTrackId, 0u) << "the old tracks are gone";
    // A null source empties the list whatever count is passed with it.
    list.Assign(nullptr, 5);
    EXPECT_EQ(list.m_uCount, 0u);
}

TEST(PremiumShowQueries, ABatchOfTenRefusesTheEleventh) {
    SContentRecordBatch batch;
    CScheduledContentRecord record;
    for (u32 i = 0; i < 10; ++i) {
        // One record object is reused for every append, so the batch must store copies. Slot 9
        // still reads 9 after the object was changed to 99 and refused.
        record.m_uItemId = i;
        ASSERT_EQ(AppendContentRecord(batch, record), 1u);
    }
    record.m_uItemId = 99;
    EXPECT_EQ(AppendContentRecord(batch, record), 0u);
    EXPECT_EQ(batch.m_uCount, 10u);
    EXPECT_EQ(batch.m_aRecords[9].m_uItemId, 9u);
}

TEST(PremiumShowQueries, AGrownPoolKeepsItsLiveSlotsAndHandsOutTheNewOnes) {
    CIndexPool<u32> pool;
    EXPECT_EQ(pool.Take(), CIndexPool<u32>::kNone) << "no slots yet";
    ASSERT_TRUE(GrowIndexPool(pool, 2));
    EXPECT_EQ(pool.Capacity(), 4u) << "twice the wanted size";
    const u16 a = pool.Take(), b = pool.Take(), c = pool.Take();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    pool[a] = 10;
    pool[b] = 11;
    pool[c] = 12;
    // Leaves two free slots among four, b and the never used 3, with b to be taken first.
    pool.Give(b);
    EXPECT_TRUE(GrowIndexPool(pool, 3)) << "already room: nothing changes";
    EXPECT_EQ(pool.Capacity(), 4u);

    // Six do not fit into four, so the pool grows to twice six. Indices stay valid across growth,
    // and a and c still find their values.
    ASSERT_TRUE(GrowIndexPool(pool, 6));
    EXPECT_EQ(pool.Capacity(), 12u);
    EXPECT_EQ(pool[a], 10u);
    EXPECT_EQ(pool[c], 12u);
    std::vector<u16> chain;
    // Walks the chain of live slots from its head. The slot given back is missing from it, and the
    // others keep the order in which they were taken.
    for (u16 at = pool.Head(); at != CIndexPool<u32>::kNone; at = pool.Next(at)) chain.push_back(at);
    EXPECT_EQ(chain, (std::vector<u16>{a, c}));
    std::vector<u16> taken;
    // Takes until the pool is empty: 12 slots less the 2 live ones make 10, namely 1, 3 and then 4
    // to 11.
    for (u16 t = pool.Take(); t != CIndexPool<u32>::kNone; t = pool.Take()) taken.push_back(t);
    ASSERT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken[0], b) << "a slot freed before the growth is still free";
    EXPECT_EQ(taken[1], 3);
    EXPECT_EQ(taken[2], 4) << "then the new ones from the old size up";
    EXPECT_EQ(pool.Live(), 12u);

    CIndexPool<u8> big;
    // A refusal does not mean the pool is unchanged: it has still grown to its ceiling, so a
    // caller must look at the capacity after a false.
    EXPECT_FALSE(GrowIndexPool(big, 40000)) << "at most 32766 slots";
    EXPECT_EQ(big.Capacity(), 2u * CIndexPool<u8>::kMaxSlots);
}

}  // namespace
