// A leaderboard adapter's query cycle (add, then cancel) against the same
// priority queue kept in a std::list, with the allocations of each counted.
#include "alloc_counter.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "core/service/service_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>

namespace {

using Quick = CQuickplayLeaderboardAdapter;

struct CSink {
    void OnRead(u32, const Quick::Rows&) {}
};

void BM_AdapterAddCancel(benchmark::State& state) {
    // The adapter's turn order lives in the registry's priority checker.
    ServiceRegistry registry;
    IRegistered* checker = new LeaderboardQueryPriorityChecker();
    IRegistered* updater = new GenericLeaderboardAdapterUpdater();
    registry.RegisterFeature(LeaderboardQueryPriorityChecker::kKey, &checker);
    registry.RegisterFeature(GenericLeaderboardAdapterUpdater::kKey, &updater);
    Quick adapter(0, 0);
    CSink sink;
    Quick::Query q;
    q.m_iKind = ELeaderboardQueryKind_Range;
    q.m_iLeaderboardId = 1;
    q.m_delegate = Quick::QueryDelegate(&sink, &CSink::OnRead);
    // Two queries wait throughout, so each add is placed among others.
    adapter.AddQuery(q, 1);
    adapter.AddQuery(q, 3);
    CCountingEntry counter;
    counter.Push();
    i32 priority = 0;
    for (auto _ : state) {
        const i32 id = adapter.AddQuery(q, 2 + (priority++ & 1));
        adapter.CancelQuery(id);
        benchmark::DoNotOptimize(id);
    }
    counter.Pop();
    state.counters["allocs_per_iter"] = f64(counter.Count()) / f64(std::max<u64>(1, state.iterations()));
}
BENCHMARK(BM_AdapterAddCancel);

// The same records in a std::list ordered by priority, ties in arrival order.
void BM_StdListQueueAddCancel(benchmark::State& state) {
    std::list<Quick::Query> queue;
    Quick::Query q;
    q.m_iPriority = 1;
    queue.push_back(q);
    q.m_iPriority = 3;
    queue.push_back(q);
    CCountingEntry counter;
    counter.Push();
    u32 next = 0;
    i32 priority = 0;
    for (auto _ : state) {
        Quick::Query added = q;
        added.m_iPriority = 2 + (priority++ & 1);
        added.m_iQueryId = i32(next++);
        auto at = std::find_if(queue.begin(), queue.end(),
                               [&](const Quick::Query& e) { return e.m_iPriority > added.m_iPriority; });
        auto it = queue.insert(at, added);
        const i32 id = it->m_iQueryId;
        queue.erase(
            std::find_if(queue.begin(), queue.end(), [&](const Quick::Query& e) { return e.m_iQueryId == id; }));
        benchmark::DoNotOptimize(id);
    }
    counter.Pop();
    state.counters["allocs_per_iter"] = f64(counter.Count()) / f64(std::max<u64>(1, state.iterations()));
}
BENCHMARK(BM_StdListQueueAddCancel);

}  // namespace

BENCHMARK_MAIN();
