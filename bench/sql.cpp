// Inserts per second through the database's request ring against direct
// prepared inserts on one thread: same schema, same journal mode (WAL).
#include "storage/sql/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// ENGINE_BENCH_DIR picks the folder (a memory-backed one takes the disk's
// sync time out of the figures); the temporary folder otherwise.
std::string FreshPath(const char* name) {
    const char* base = std::getenv("ENGINE_BENCH_DIR");
    const std::filesystem::path root = base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    const auto dir = root / ("engine_bench_sql_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto p = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(p.string() + suffix);
    return p.string();
}

constexpr const char* kSchema = "CREATE TABLE t (id INTEGER PRIMARY KEY, score INTEGER, name TEXT)";
constexpr const char* kInsert = "INSERT INTO t (score, name) VALUES (@v, 'player')";

struct Inserter {
    // Written by the worker; kept off the line the producer polls, which
    // would otherwise charge the ring a cache miss per query of its own.
    int value = 0;
    int failures = 0;
    int index = 0;  // looked up once, as the direct loop does: the ring keeps the statement
    alignas(64) std::atomic<i64> finished{0};  // queries done
    int Bind(SqlStatement* s) {
        if (index == 0) index = s->GetParameterIndex("@v");
        return s->BindInt(index, value++);
    }
    // Completions come on the worker alone: a plain store, no locked add.
    void Done(int code) {
        if (code != 0) ++failures;
        finished.store(finished.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // The producer looks now and then, as an owner polling once a frame
    // would, not in a tight loop: each look takes the counter's line from
    // the worker, whose next completion then waits for it.
    void WaitFor(i64 count) const {
        while (finished.load(std::memory_order_acquire) < count)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
};

void RunRing(benchmark::State& state, bool transaction) {
    const std::string path = FreshPath(transaction ? "ring_tx.db" : "ring.db");
    struct SRemove {
        std::string dir;
        ~SRemove() { std::filesystem::remove_all(dir); }
    } cleanup{std::filesystem::path(path).parent_path().string()};
    CDatabase db;
    db.Open(path.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.Execute(kSchema);
    Inserter ins;
    const SqlCallback bind(&ins, &Inserter::Bind);
    const SqlDoneCallback done(&ins, &Inserter::Done);
    const i64 batch = state.range(0);
    i64 queued = 0;
    for (auto _ : state) {
        if (transaction) db.Execute("BEGIN");
        for (i64 i = 0; i < batch; ++i) {
            // A full ring waits for a quarter of it to drain before queuing on.
            while (!db.QueueQuery(kInsert, bind, SqlRowCallback(), done)) {
                db.Update();
                ins.WaitFor(queued - 3 * i64(SQLWorker::kRingSlots / 4));
            }
            ++queued;
            if ((i & 63) == 0) db.Update();  // the owner's once-a-frame poll
        }
        if (transaction) db.Execute("COMMIT");
        ins.WaitFor(queued);
        db.Update();
    }
    if (ins.failures) state.SkipWithError("insert failed");
    db.Close();
    state.SetItemsProcessed(state.iterations() * batch);
}

void RunDirect(benchmark::State& state, bool transaction) {
    const std::string path = FreshPath(transaction ? "direct_tx.db" : "direct.db");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
    const int index = sqlite3_bind_parameter_index(s, "@v");
    const i64 batch = state.range(0);
    int value = 0;
    for (auto _ : state) {
        if (transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (i64 i = 0; i < batch; ++i) {
            sqlite3_bind_int(s, index, value++);
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(s);
        }
        if (transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_RingInsert(benchmark::State& state) { RunRing(state, false); }
void BM_DirectInsert(benchmark::State& state) { RunDirect(state, false); }
void BM_RingInsertInTransaction(benchmark::State& state) { RunRing(state, true); }
void BM_DirectInsertInTransaction(benchmark::State& state) { RunDirect(state, true); }

}  // namespace

BENCHMARK(BM_DirectInsert)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingInsert)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectInsertInTransaction)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingInsertInTransaction)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
