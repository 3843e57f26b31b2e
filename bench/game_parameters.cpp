// Parameter look-up by name in the game parameter store, against a direct
// prepared SQLite query of the same table.
#include "game/services/game_parameters.h"

#include "channel/channel_features.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {
// Times name look-ups in a loaded CGameParameters store and the same look-ups through a prepared
// statement on an in-memory SQLite table. Both benchmarks use one list of 32 names, GameParameter0
// to GameParameter31, and give every row type 1 and value "7". Loading the store and filling the
// table happen before the timed loops, so only the look-ups are measured.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) names.push_back("GameParameter" + std::to_string(i));
    return names;
}

// Hands the rows over at once, as a finished database query would.
class CInlineSource final : public IGameParameterSource {
public:
    bool IsInventoryReady() override { return true; }
    // Calls row for every name and then done before it returns, so no request is left outstanding
    // for Cancel to stop.
    u32 Query(const char*, Row row, Done done) override {
        for (const std::string& n : Names()) row(n.c_str(), 1, "7");
        done(0);
        return 1;
    }
    void Cancel(u32) override {}
};

void BM_StoreFind(benchmark::State& state) {
    ServiceRegistry registry;
    auto* manager = new CDatabaseDownloadManager();
    IRegistered* r = manager;
    registry.RegisterFeature(CDatabaseDownloadManager::kKey, &r);
    CInlineSource source;
    CGameParameters store;
    store.SetSource(&source);
    store.OnDownloadManagerInitialised(0, 0, 0, 0);
    store.OnInventoryUpdated(0, 0, 0, 0);
    store.OnDatabaseOpened(nullptr);
    for (int i = 0; i < 3; ++i) store.Update();
    const std::vector<std::string> names = Names();
    // A store that failed to load would make the loop time failed look-ups, so the row count and
    // one sample name are checked first.
    if (store.GetParameterCount() != 32 || !store.Find(names[5].c_str())) {
        state.SkipWithError("the store did not load");
        registry.Shutdown();
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 32 names: 33 & 31 is 1. It works because 32 is a power
        // of two.
        auto p = store.Find(names[i++ & 31].c_str());
        benchmark::DoNotOptimize(p);
    }
    registry.Shutdown();
}
BENCHMARK(BM_StoreFind);

void BM_PreparedQuery(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);", nullptr, nullptr, nullptr);
    const std::vector<std::string> names = Names();
    for (const std::string& n : names) {
        const std::string sql = "INSERT INTO GameParameter VALUES('" + n + "',1,'7');";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Type, Value FROM GameParameter WHERE Name = ?1;", -1, &s, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, which holds
        // because names outlives the statement.
        sqlite3_bind_text(s, 1, names[i++ & 31].c_str(), -1, SQLITE_STATIC);
        int found = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        benchmark::DoNotOptimize(found);
        // A stepped statement must be reset before the next pass can bind a new name to it.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_PreparedQuery);
}  // namespace

BENCHMARK_MAIN();
