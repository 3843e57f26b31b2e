// Reading a chart into the element pool: twenty kinds assigned and a full
// gem share pushed, after a reset, must not allocate; the pool's block is
// its one allocation.
#include "alloc_counter.h"
#include "game/rules/markup_pool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Measures the allocations of creating a pool and of filling it, and ends the process with status
// 1 if creation makes other than one per pool or filling makes any. FillChart does the work for
// the pool benchmark, and the vector benchmark pushes the same records for comparison. Both take
// them from one static vector, built on first use, so that first use must come before counting
// starts.
std::vector<GemRecord>& Gems() {
    static std::vector<GemRecord> g(CMarkupPool::kCapacities[0]);
    return g;
}

// Resets first, so one pool can be filled repeatedly, and assigns the kinds before asking for the
// gem array. Addresses are pushed, not records.
void FillChart(CMarkupPool& pool) {
    pool.Reset();
    for (i32 kind = 0; kind < i32(CMarkupPool::kKinds); ++kind) pool.Assign(kind);
    BoundedArray<GemRecord> gems = pool.GetArray<GemRecord>(0);
    for (GemRecord& g : Gems()) gems.Push(&g);
    benchmark::DoNotOptimize(gems.Count());
}

void BM_PoolCreation(benchmark::State& state) {
    CCountingEntry counter;
    for (auto _ : state) {
        if (!counter.Push()) state.SkipWithError("allocator stack full");
        CMarkupPool pool(nullptr);
        // Popped before the pool leaves scope, so its destruction is not counted. The counter
        // lives outside the loop and adds up over all iterations.
        counter.Pop();
        benchmark::DoNotOptimize(pool.GetBlock());
    }
    state.counters["allocs_per_pool"] = double(counter.Count()) / double(state.iterations());
    if (counter.Count() != state.iterations()) {
        std::fprintf(stderr, "a pool made %llu allocations in %lld creations\n",
                     static_cast<unsigned long long>(counter.Count()), static_cast<long long>(state.iterations()));
        std::exit(1);
    }
}
BENCHMARK(BM_PoolCreation);

void BM_FillChartIntoPool(benchmark::State& state) {
    CMarkupPool pool(nullptr);
    // Also builds the static gem vector, whose allocation would otherwise be counted in the first
    // iteration.
    FillChart(pool);  // warm
    CCountingEntry counter;
    for (auto _ : state) {
        if (!counter.Push()) state.SkipWithError("allocator stack full");
        FillChart(pool);
        counter.Pop();
    }
    state.counters["allocs"] = double(counter.Count());
    state.SetItemsProcessed(state.iterations() * i64(CMarkupPool::kCapacities[0]));
    if (counter.Count() != 0) {
        std::fprintf(stderr, "filling the pool allocated %llu times\n", static_cast<unsigned long long>(counter.Count()));
        std::exit(1);
    }
}
BENCHMARK(BM_FillChartIntoPool);

// The baseline: the same gems pushed into a vector made for each chart.
void BM_FillChartIntoVector(benchmark::State& state) {
    for (auto _ : state) {
        // Nothing is reserved, so the baseline includes the vector's regrowth.
        std::vector<GemRecord*> v;
        for (GemRecord& g : Gems()) v.push_back(&g);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * i64(CMarkupPool::kCapacities[0]));
}
BENCHMARK(BM_FillChartIntoVector);

}  // namespace

BENCHMARK_MAIN();
