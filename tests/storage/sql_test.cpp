#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_system.h"
#include "tests/storage/temp_dir.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRW = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// Runs the database's Update until pred holds; a time-out is only a guard.
template <class Pred>
bool Pump(CDatabase& db, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        db.Update();
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    db.Update();
    return true;
}

// Query callbacks with a record of what happened.
struct Recorder {
    std::mutex m;
    std::vector<std::string> rows;
    std::vector<int> results;
    std::atomic<int> done{0};
    // Set by the test while queued queries read it on the worker.
    std::atomic<int> bindValue{0};
    int stopAfter = -1;
    std::thread::id thread;

    int Bind(SqlStatement* s) {
        thread = std::this_thread::get_id();
        return s->BindInt(s->GetParameterIndex("@v"), bindValue.load());
    }
    int BadBind(SqlStatement* s) { return s->BindInt(7, 1); }
    bool Row(SqlStatement* s) {
        std::lock_guard<std::mutex> l(m);
        const char* t = s->GetText(1);
        rows.push_back(std::to_string(s->GetInt(0)) + ":" + (t ? t : "null"));
        return stopAfter < 0 || int(rows.size()) < stopAfter;
    }
    void Done(int code) {
        {
            std::lock_guard<std::mutex> l(m);
            results.push_back(code);
        }
        done.fetch_add(1);
    }
    SqlCallback BindCb() { return SqlCallback(this, &Recorder::Bind); }
    SqlRowCallback RowCb() { return SqlRowCallback(this, &Recorder::Row); }
    SqlDoneCallback DoneCb() { return SqlDoneCallback(this, &Recorder::Done); }
};

// Holds the worker inside a callback job until released.
struct Blocker {
    CSemaphore started, release;
    int Hold(SqlStatement*) {
        started.Signal();
        release.Wait();
        return 0;
    }
    int Nothing(SqlStatement*) { return 0; }
    void Block(CDatabase& db) {
        db.QueueCallback(nullptr, SqlCallback(this, &Blocker::Hold));
        started.Wait();  // the worker has taken it out of the ring
    }
};

void OpenAndWait(CDatabase& db, const std::string& path, int flags = kRW, CString* error = nullptr) {
    db.Open(path.c_str(), flags, error);
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
}

// A database opened read-write on a fresh file.
struct OpenDatabase : ::testing::Test {
    TempDir dir;
    CDatabase db;
    void SetUp() override { OpenAndWait(db, dir.File("a.db")); }
};

}  // namespace

TEST_F(OpenDatabase, QueriesRunOnTheWorkerAndReturnRows) {
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    for (int i = 1; i <= 3; ++i) {
        r.bindValue = i;
        const std::string sql = "INSERT INTO t VALUES (@v, 'n" + std::to_string(i) + "')";
        ASSERT_TRUE(db.QueueQuery(sql.c_str(), r.BindCb(), SqlRowCallback(), r.DoneCb()));
        ASSERT_TRUE(Pump(db, [&] { return r.done.load() == i; }));
    }
    ASSERT_TRUE(db.QueueQuery("SELECT id, name FROM t ORDER BY id", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 4 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1:n1", "2:n2", "3:n3"}));
    EXPECT_EQ(r.results, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_NE(r.thread, std::this_thread::get_id());

    // A row callback that answers false stops the stepping; the result is 0.
    r.rows.clear();
    r.stopAfter = 2;
    ASSERT_TRUE(db.QueueQuery("SELECT id, name FROM t ORDER BY id", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 5; }));
    EXPECT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.results.back(), 0);
}

TEST_F(OpenDatabase, StatementErrorsReachTheDoneCallback) {
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    ASSERT_TRUE(db.QueueQuery("INSERT INTO t VALUES (1, 'a')", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("INSERT INTO t VALUES (1, 'b')", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELEKT nonsense", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELECT * FROM missing", r.BindCb(), r.RowCb(), r.DoneCb()));
    // A bind that fails stops the statement from running at all.
    ASSERT_TRUE(db.QueueQuery("INSERT INTO t VALUES (@v, 'c')", SqlCallback(&r, &Recorder::BadBind), SqlRowCallback(),
                              r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELECT id, name FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 6 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results[0], SQLITE_OK);
    EXPECT_EQ(r.results[1], SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(r.results[2], SQLITE_ERROR);
    EXPECT_EQ(r.results[3], SQLITE_ERROR);
    EXPECT_EQ(r.results[4], SQLITE_RANGE);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"1:a"}));
}

TEST(Database, OpenFailureReportsItsText) {
    TempDir dir;
    CDatabase db;
    CFixedString<256> error;
    OpenAndWait(db, dir.File("no/such/dir/a.db"), kRW, &error);
    EXPECT_GT(error.Length(), 0u);
    // Queries on a database that did not open still report.
    Recorder r;
    ASSERT_TRUE(db.QueueQuery("SELECT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1; }));
    EXPECT_NE(r.results[0], SQLITE_OK);
}

// A database whose worker thread the system could not make refuses every
// job, as a full ring does, instead of keeping requests pending that nothing
// runs.
TEST(DatabaseWithoutItsWorker, RefusesEveryJobAndHoldsNothingPending) {
    TempDir dir;
    std::optional<CDatabase> db;
    {
        const CNoNewThreads noThreads;
        db.emplace();
    }
    Recorder r;
    db->Open(dir.File("a.db").c_str(), kRW, nullptr);
    EXPECT_FALSE(db->QueueQuery("SELECT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    EXPECT_FALSE(db->Execute("SELECT 1"));
    db->Update();
    EXPECT_FALSE(db->HasPendingRequests());
    EXPECT_EQ(r.done.load(), 0);
    db.reset();
}

TEST_F(OpenDatabase, AQueryTakesOneSlotAndAFullRingRefusesItWhole) {
    Blocker b;
    Recorder r;
    b.Block(db);
    SQLWorker* w = db.GetWorker();
    ASSERT_EQ(w->FreeSlots(), 512u);
    const SqlCallback nothing(&b, &Blocker::Nothing);
    while (w->FreeSlots() > 2) db.QueueCallback(nullptr, nothing);
    EXPECT_TRUE(db.QueueQuery("SELECT 1", r.BindCb(), SqlRowCallback(), r.DoneCb()));
    EXPECT_EQ(w->FreeSlots(), 1u);
    EXPECT_TRUE(db.Execute("SELECT 1"));
    EXPECT_EQ(w->FreeSlots(), 0u);
    // 512 jobs held: nothing more is accepted, and a refused query calls
    // nothing and leaves nothing tracked.
    const u32 tracked = db.GetPendingCount();
    EXPECT_FALSE(db.QueueQuery("SELECT 1", r.BindCb(), SqlRowCallback(), r.DoneCb()));
    EXPECT_EQ(db.GetPendingCount(), tracked);
    SqlStatement dummy;
    db.QueueCallback(&dummy, nothing);  // a lone job reads dropped
    db.Update();
    EXPECT_EQ(db.GetPendingCount(), tracked);
    b.release.Signal();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(r.done.load(), 1);
    EXPECT_EQ(r.results, (std::vector<int>{0}));
}

// The prepare, callback and step blocks on a full ring: each tells its caller
// it queued nothing, and nothing of it runs once the ring drains. With room
// they queue and run.
TEST_F(OpenDatabase, AFullRingRefusesEachBuildingBlockAndSaysSo) {
    Blocker b;
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER)"));
    ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (7)"));
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    std::atomic<int> calls{0};
    struct Counter {
        std::atomic<int>* calls;
        int Call(SqlStatement*) {
            calls->fetch_add(1);
            return 0;
        }
    } counter{&calls};
    const SqlCallback counted(&counter, &Counter::Call);
    const SqlCallback nothing(&b, &Blocker::Nothing);

    SqlStatement refused;
    b.Block(db);
    SQLWorker* w = db.GetWorker();
    while (w->FreeSlots() > 0) ASSERT_EQ(db.QueueCallback(nullptr, nothing), 0u);
    const u32 tracked = db.GetPendingCount();
    EXPECT_NE(db.QueueCallback(&refused, counted), 0u);
    EXPECT_FALSE(db.QueuePrepare(&refused, "SELECT id FROM t"));
    EXPECT_FALSE(db.QueueStep(&refused, r.RowCb(), r.DoneCb()));
    EXPECT_EQ(db.GetPendingCount(), tracked) << "a refused job is not tracked";
    b.release.Signal();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(r.done.load(), 0);
    EXPECT_EQ(refused.GetHandle(), nullptr);

    // With room, the same blocks queue, run in order and report.
    SqlStatement kept;
    EXPECT_TRUE(db.QueuePrepare(&kept, "SELECT id FROM t"));
    EXPECT_EQ(db.QueueCallback(&kept, counted), 0u);
    EXPECT_TRUE(db.QueueStep(&kept, r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1 && !db.HasPendingRequests(); }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"7:null"}));
}

// The building blocks as the one-job query: a binder that fails keeps the
// step from running its statement, and the step reports the bind's failure.
TEST_F(OpenDatabase, AFailedBindOfAPreparedStatementKeepsItsStepFromRunning) {
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER, name TEXT)"));
    SqlStatement insert;
    ASSERT_TRUE(db.QueuePrepare(&insert, "INSERT INTO t VALUES (@v, 'x')"));
    EXPECT_EQ(db.QueueCallback(&insert, SqlCallback(&r, &Recorder::BadBind)), 0u);
    ASSERT_TRUE(db.QueueStep(&insert, SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELECT id, name FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 2 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results, (std::vector<int>{SQLITE_RANGE, SQLITE_OK}));
    EXPECT_TRUE(r.rows.empty());
}
TEST_F(OpenDatabase, ConcurrentQueuingTakesOneSlotPerQuery) {
    Blocker b;
    Recorder r;
    b.Block(db);
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    auto producer = [&] {
        while (!go.load()) std::this_thread::yield();
        for (int refused = 0; refused < 50;) {
            if (db.QueueQuery("SELECT 1", r.BindCb(), SqlRowCallback(), r.DoneCb()))
                accepted.fetch_add(1);
            else
                ++refused;
        }
    };
    std::thread t1(producer), t2(producer);
    go.store(true);
    t1.join();
    t2.join();
    EXPECT_EQ(accepted.load(), 512);
    EXPECT_EQ(db.GetWorker()->FreeSlots(), 0u);
    b.release.Signal();
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == accepted.load() && !db.HasPendingRequests(); }));
    for (int code : r.results) EXPECT_EQ(code, 0);
}

// Statements are prepared once per text and kept; what one query bound must
// not reach the next query of the same text, and a kept statement must
// follow the schema and never outlive its connection.
TEST_F(OpenDatabase, KeptStatementsAreReusedWithoutTheirOldValues) {
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    const char* insert = "INSERT INTO t (name) VALUES (@v)";
    for (int i = 0; i < 100; ++i) {
        r.bindValue = i;
        ASSERT_TRUE(db.QueueQuery(insert, r.BindCb(), SqlRowCallback(), r.DoneCb()));
    }
    // The same text with no binder: the parameter is NULL again.
    ASSERT_TRUE(db.QueueQuery(insert, SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELECT count(*), count(name) FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 102 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.rows, (std::vector<std::string>{"101:100"}));
    EXPECT_EQ(db.GetWorker()->GetCachedStatementCount(), 3u);  // CREATE, INSERT, SELECT

    // A schema change under a kept statement: SQLite prepares it again.
    r.rows.clear();
    ASSERT_TRUE(db.Execute("ALTER TABLE t ADD COLUMN extra INTEGER"));
    ASSERT_TRUE(db.QueueQuery("SELECT count(*), count(name) FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 103 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.rows, (std::vector<std::string>{"101:100"}));
    EXPECT_EQ(r.results.back(), 0);

    // More texts than are kept: the oldest go, every query still runs.
    for (int i = 0; i < 80; ++i) {
        const std::string sql = "SELECT " + std::to_string(i) + ", 'x'";
        ASSERT_TRUE(db.QueueQuery(sql.c_str(), SqlCallback(), SqlRowCallback(), r.DoneCb()));
    }
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 183 && !db.HasPendingRequests(); }));
    EXPECT_EQ(db.GetWorker()->GetCachedStatementCount(), CSqlStatementCache::kEntries);
    for (int code : r.results) EXPECT_EQ(code, 0);

    // A failed prepare is not kept and reports each time.
    ASSERT_TRUE(db.QueueQuery("SELEKT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELEKT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 185 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results[183], SQLITE_ERROR);
    EXPECT_EQ(r.results[184], SQLITE_ERROR);

    // Closing lets every kept statement go; the reopened file is another
    // connection and its queries prepare afresh.
    db.Close();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(db.GetWorker()->GetCachedStatementCount(), 0u);
    OpenAndWait(db, dir.File("b.db"));
    r.rows.clear();
    ASSERT_TRUE(db.QueueQuery("SELECT count(*), count(name) FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 186 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results.back(), SQLITE_ERROR);  // b.db has no table t
    EXPECT_TRUE(r.rows.empty());
}

// A query's slot names its statement by key; the text reaches the worker
// once per key. Keys reused for other texts while older queries still wait
// in the ring must not hand those queries another text's statement.
TEST_F(OpenDatabase, KeysReusedWhileQueriesWaitKeepEachQueryOnItsOwnText) {
    Blocker b;
    Recorder r;
    std::vector<std::string> expected;
    auto queue = [&](const std::string& name, int value) {
        const std::string sql = "SELECT " + std::to_string(value) + ", '" + name + "'";
        ASSERT_TRUE(db.QueueQuery(sql.c_str(), SqlCallback(), r.RowCb(), r.DoneCb()));
        expected.push_back(std::to_string(value) + ":" + name);
    };
    b.Block(db);
    const int keys = int(CSqlStatementCache::kEntries);
    for (int i = 0; i < keys + 8; ++i) queue("a", i);  // the last eight take the first keys
    queue("a", keys + 7);                              // a kept key, named alone
    queue("a", 0);                                     // an evicted text, keyed anew
    for (int i = 0; i < keys; ++i) queue("b", i);      // every key given to another text
    queue("a", keys + 7);
    queue("a", 0);
    b.release.Signal();
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == int(expected.size()) && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.rows, expected);
    for (int code : r.results) EXPECT_EQ(code, SQLITE_OK);
    EXPECT_EQ(db.GetWorker()->GetCachedStatementCount(), CSqlStatementCache::kEntries);
}

// A query's slot carries only the callbacks it was given: each mix of
// binder, row and done callbacks reaches the right ones, and only those.
TEST_F(OpenDatabase, EachMixOfCallbacksCallsExactlyThoseGiven) {
    struct SCase {
        int binds = 0;
        int rows = 0;
        int sum = 0;
        int doneCalls = 0;
        int result = -1;
        int Bind(SqlStatement* s) {
            ++binds;
            return s->BindInt(s->GetParameterIndex("@v"), 5);
        }
        bool Row(SqlStatement* s) {
            ++rows;
            sum += s->GetInt(0);
            return true;
        }
        void Done(int code) {
            ++doneCalls;
            result = code;
        }
    };
    SCase cases[8];
    for (int mask = 0; mask < 8; ++mask) {
        SCase& c = cases[mask];
        ASSERT_TRUE(db.QueueQuery("SELECT @v", (mask & 1) ? SqlCallback(&c, &SCase::Bind) : SqlCallback(),
                                  (mask & 2) ? SqlRowCallback(&c, &SCase::Row) : SqlRowCallback(),
                                  (mask & 4) ? SqlDoneCallback(&c, &SCase::Done) : SqlDoneCallback()));
    }
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    for (int mask = 0; mask < 8; ++mask) {
        const SCase& c = cases[mask];
        EXPECT_EQ(c.binds, (mask & 1) ? 1 : 0) << mask;
        EXPECT_EQ(c.rows, (mask & 2) ? 1 : 0) << mask;
        // Unbound, the parameter reads NULL.
        EXPECT_EQ(c.sum, (mask & 2) && (mask & 1) ? 5 : 0) << mask;
        EXPECT_EQ(c.doneCalls, (mask & 4) ? 1 : 0) << mask;
        EXPECT_EQ(c.result, (mask & 4) ? SQLITE_OK : -1) << mask;
    }
}

// Plain functions and virtual members travel whole or as their direct
// calls: each form reaches its own target.
namespace {
std::atomic<int> s_plainBinds{0};
int PlainBind(SqlStatement* s) {
    s_plainBinds.fetch_add(1);
    return s->BindInt(1, 9);
}
struct SRowBase {
    virtual ~SRowBase() = default;
    virtual bool Row(SqlStatement* s) = 0;
};
struct SRowLeaf : SRowBase {
    int seen = 0;
    bool Row(SqlStatement* s) override {
        seen = s->GetInt(0);
        return true;
    }
};
}  // namespace

TEST_F(OpenDatabase, PlainAndVirtualCallbacksReachTheirTargets) {
    Recorder r;
    SRowLeaf leaf;
    SRowBase* base = &leaf;
    s_plainBinds.store(0);
    ASSERT_TRUE(db.QueueQuery("SELECT ?1", SqlCallback::FromFunction(&PlainBind),
                              SqlRowCallback(base, &SRowBase::Row), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1 && !db.HasPendingRequests(); }));
    EXPECT_EQ(s_plainBinds.load(), 1);
    EXPECT_EQ(leaf.seen, 9);
    EXPECT_EQ(r.results, (std::vector<int>{SQLITE_OK}));
}

// A text whose first query found no connection, or whose prepare failed, is
// prepared again by its next query.
TEST(Database, AQueryThatCouldNotPrepareLeavesItsTextForTheNext) {
    TempDir dir;
    CDatabase db;
    Recorder r;
    ASSERT_TRUE(db.QueueQuery("SELECT 7, 'x'", SqlCallback(), r.RowCb(), r.DoneCb()));  // nothing open yet
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1; }));
    OpenAndWait(db, dir.File("a.db"));
    ASSERT_TRUE(db.QueueQuery("SELECT 7, 'x'", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(db.QueueQuery("SELECT id, 'later' FROM later", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(db.Execute("CREATE TABLE later (id INTEGER)"));
    ASSERT_TRUE(db.Execute("INSERT INTO later VALUES (4)"));
    ASSERT_TRUE(db.QueueQuery("SELECT id, 'later' FROM later", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 4 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results, (std::vector<int>{SQLITE_MISUSE, SQLITE_OK, SQLITE_ERROR, SQLITE_OK}));
    EXPECT_EQ(r.rows, (std::vector<std::string>{"7:x", "4:later"}));
}

// A job the worker has finished stays pending until the owner's Update has
// seen it, and every finished job is retired by that one Update.
TEST_F(OpenDatabase, FinishedJobsAreRetiredByTheNextUpdate) {
    Recorder r;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.QueueQuery("SELECT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    EXPECT_EQ(db.GetPendingCount(), 3u);
    SQLWorker* w = db.GetWorker();
    while (w->GetDoneCount() < w->GetQueuedCount()) std::this_thread::yield();
    EXPECT_EQ(r.done.load(), 3);
    EXPECT_EQ(db.GetPendingCount(), 3u);
    db.Update();
    EXPECT_EQ(db.GetPendingCount(), 0u);
}

// Producers queuing many texts at once share the keys under the ring's lock:
// each query still runs its own text.
TEST_F(OpenDatabase, ProducersQueuingManyTextsEachGetTheirOwnRows) {
    struct SCheck {
        int want = 0;
        std::atomic<int> got{-1};
        std::atomic<int> result{-1};
        bool Row(SqlStatement* s) {
            got.store(s->GetInt(0));
            return true;
        }
        void Done(int code) { result.store(code); }
    };
    constexpr int kPerProducer = 400;
    std::vector<SCheck> checks(2 * kPerProducer);
    auto producer = [&](int p) {
        for (int k = 0; k < kPerProducer; ++k) {
            SCheck& c = checks[p * kPerProducer + k];
            c.want = p * 1000 + k % 45;
            const std::string sql = "SELECT " + std::to_string(c.want);
            while (!db.QueueQuery(sql.c_str(), SqlCallback(), SqlRowCallback(&c, &SCheck::Row),
                                  SqlDoneCallback(&c, &SCheck::Done)))
                std::this_thread::yield();
        }
    };
    std::thread t1(producer, 0), t2(producer, 1);
    t1.join();
    t2.join();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    for (const SCheck& c : checks) {
        EXPECT_EQ(c.result.load(), SQLITE_OK);
        EXPECT_EQ(c.got.load(), c.want);
    }
}

TEST(Database, OpenCloseAndTheClosedCallback) {
    TempDir dir;
    CDatabase db;
    EXPECT_EQ(db.Close(), 0u);
    EXPECT_FALSE(db.HasPendingRequests());
    db.Open(dir.File("a.db").c_str(), kRW, nullptr);
    db.Open(dir.File("a.db").c_str(), kRW, nullptr);
    EXPECT_EQ(db.GetPendingCount(), 1u);
    EXPECT_TRUE(db.IsOpen());

    struct Owner {
        int closed = 0;
        void OnClosed() { ++closed; }
    } owner;
    Recorder r;
    Blocker b;
    b.Block(db);
    ASSERT_TRUE(db.QueueQuery("SELECT 1", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    db.m_tOnClosed = Delegate<void()>(&owner, &Owner::OnClosed);
    EXPECT_EQ(db.Close(), 0u);
    EXPECT_EQ(db.GetPendingCount(), 1u);  // only the close is tracked now
    b.release.Signal();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(r.done.load(), 1);  // the forgotten query still ran
    EXPECT_EQ(owner.closed, 1);
    EXPECT_TRUE(!db.m_tOnClosed.IsBound());

    db.Open(dir.File("a.db").c_str(), kRW, nullptr);
    db.Close();
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(owner.closed, 1);
    EXPECT_EQ(db.QueueCallback(nullptr, SqlCallback()), 1u);
    EXPECT_FALSE(db.HasPendingRequests());
}

// An open or close that the full ring refuses leaves the database as it was
// and says so: read as open, the database would run no open and its queries
// would meet no connection; read as closed, the connection would stay.
TEST(Database, AnOpenOrCloseTheFullRingRefusesLeavesTheStateAsItWas) {
    TempDir dir;
    CDatabase db;
    Blocker b;
    const SqlCallback nothing(&b, &Blocker::Nothing);
    auto fill = [&] {
        b.Block(db);
        while (db.GetWorker()->FreeSlots() > 0) ASSERT_EQ(db.QueueCallback(nullptr, nothing), 0u);
    };
    auto drain = [&] {
        b.release.Signal();
        ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    };

    fill();
    const u32 tracked = db.GetPendingCount();
    db.Open(dir.File("a.db").c_str(), kRW, nullptr);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetPendingCount(), tracked);
    drain();
    db.Open(dir.File("a.db").c_str(), kRW, nullptr);
    EXPECT_TRUE(db.IsOpen());
    Recorder r;
    ASSERT_TRUE(db.Execute("CREATE TABLE t (id INTEGER)"));
    ASSERT_TRUE(db.QueueQuery("SELECT count(*) FROM t", SqlCallback(), r.RowCb(), r.DoneCb()));
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1 && !db.HasPendingRequests(); }));
    EXPECT_EQ(r.results, (std::vector<int>{SQLITE_OK}));

    struct Owner {
        int closed = 0;
        void OnClosed() { ++closed; }
    } owner;
    db.m_tOnClosed = Delegate<void()>(&owner, &Owner::OnClosed);
    fill();
    EXPECT_EQ(db.Close(), 1u);
    EXPECT_TRUE(db.IsOpen());
    drain();
    EXPECT_EQ(owner.closed, 0);
    EXPECT_EQ(db.Close(), 0u);
    EXPECT_FALSE(db.IsOpen());
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
    EXPECT_EQ(owner.closed, 1);
}

// A database's worker is made on the heap the SQL layer was given ("SQL" in
// the memory map) and given back to it with the database.
TEST(Database, TheWorkerLivesOnTheSQLHeap) {
    ASSERT_EQ(HeapManager::Instance(), nullptr);
    HeapManager* heaps = HeapManager::Create();
    ASSERT_NE(heaps, nullptr);
    auto* sql = new CHeap(Mem::DefaultHeap(), 1 << 20, "SQL");
    ASSERT_TRUE(heaps->AddHeap(sql));
    ASSERT_FALSE(SqlSystem::IsInitialised());
    SqlSystem::Initialise(sql, nullptr, nullptr);
    const size_t before = sql->GetLiveAllocations();
    {
        TempDir dir;
        CDatabase db;
        EXPECT_GT(sql->GetLiveAllocations(), before);
        OpenAndWait(db, dir.File("a.db"));
    }
    EXPECT_EQ(sql->GetLiveAllocations(), before);
    SqlSystem::Shutdown();
    // Without the layer's heap the worker comes from the thread's own.
    {
        CDatabase db;
        EXPECT_EQ(sql->GetLiveAllocations(), before);
    }
    HeapManager::Destroy();  // and the heap with it
}

TEST(Database, DestructionRunsQueuedJobs) {
    TempDir dir;
    Recorder r;
    {
        CDatabase db;
        db.Open(dir.File("a.db").c_str(), kRW, nullptr);
        db.Execute("CREATE TABLE t (x)");
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(db.QueueQuery("INSERT INTO t VALUES (1)", SqlCallback(), SqlRowCallback(), r.DoneCb()));
    }
    EXPECT_EQ(r.done.load(), 50);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("a.db").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM t", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 50);
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

// A writer killed in the middle of a large transaction must leave the file
// whole with only the committed rows in it.
TEST(Database, WritableDatabaseSurvivesACrashMidWrite) {
    TempDir dir;
    const std::string path = dir.File("player.db");
    {
        CDatabase db;
        OpenAndWait(db, path);
        Recorder r;
        db.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, pad BLOB)");
        db.QueueQuery("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) "
                      "INSERT INTO t SELECT x, zeroblob(500) FROM c", SqlCallback(),
                      SqlRowCallback(), r.DoneCb());
        ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1; }));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only this thread exists in the child; the database starts its own
        // worker, so the open takes the same path as in the game.
        CDatabase db;
        Recorder r;
        db.Open(path.c_str(), kRW, nullptr);
        db.Execute("PRAGMA cache_size = 5");
        db.Execute("BEGIN");
        db.QueueQuery("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                      "INSERT INTO t SELECT x + 1000, zeroblob(500) FROM c", SqlCallback(),
                      SqlRowCallback(), r.DoneCb());
        while (r.done.load() == 0) std::this_thread::yield();
        _exit(r.results[0] == 0 ? 0 : 3);  // no commit, no close
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    CDatabase db;
    OpenAndWait(db, path);
    Recorder r;
    struct Count {
        std::string integrity;
        int rows = -1;
        bool Check(SqlStatement* s) { integrity = s->GetText(0) ? s->GetText(0) : ""; return true; }
        bool Rows(SqlStatement* s) { rows = s->GetInt(0); return true; }
    } c;
    db.QueueQuery("PRAGMA integrity_check", SqlCallback(), SqlRowCallback(&c, &Count::Check), r.DoneCb());
    db.QueueQuery("SELECT count(*) FROM t", SqlCallback(), SqlRowCallback(&c, &Count::Rows), r.DoneCb());
    ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 2; }));
    EXPECT_EQ(c.integrity, "ok");
    EXPECT_EQ(c.rows, 100);
}

TEST(Database, ReadOnlyOpenLeavesTheJournalAlone) {
    TempDir dir;
    const std::string path = dir.File("download.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE t (x); INSERT INTO t VALUES (7);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    struct Mode {
        std::string mode;
        int BadBind(SqlStatement* s) { return s->BindInt(7, 1); }
    bool Row(SqlStatement* s) { mode = s->GetText(0); return true; }
    } ro, rw;
    Recorder r;
    {
        CDatabase db;
        OpenAndWait(db, path, SQLITE_OPEN_READONLY);
        db.QueueQuery("PRAGMA journal_mode", SqlCallback(), SqlRowCallback(&ro, &Mode::Row), r.DoneCb());
        ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 1; }));
    }
    {
        CDatabase db;
        OpenAndWait(db, path);
        db.QueueQuery("PRAGMA journal_mode", SqlCallback(), SqlRowCallback(&rw, &Mode::Row), r.DoneCb());
        ASSERT_TRUE(Pump(db, [&] { return r.done.load() == 2; }));
    }
    EXPECT_EQ(ro.mode, "delete");
    EXPECT_EQ(rw.mode, "wal");
}

TEST_F(OpenDatabase, TheOwnersInUseFlagStartsClearAndCloseClearsIt) {
    CDatabase fresh;
    EXPECT_FALSE(fresh.IsUsable());
    EXPECT_TRUE(fresh.IsFirstUse());
    db.SetUsable(true);
    EXPECT_TRUE(db.IsUsable());
    EXPECT_TRUE(db.IsOpen());
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.IsUsable());
    ASSERT_TRUE(Pump(db, [&] { return !db.HasPendingRequests(); }));
}
