// Publishing 1,000 double-buffered values whose contexts are among 6,400
// ended ids: the registry's open-addressed copy of the ended ids, against a hash
// set built from them and against asking the table for each value.
#include "core/commit/context_table.h"
#include "game/config/double_buffer_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Measures what it costs to learn which of 1,000 tagged values belong to ended contexts. One scene
// holds the context table, the registry and the values; its ids are acquired and released once, so
// the timed loops find the same table each round. The first two benchmarks mark the values with
// timing paused, then time a registry flush or a hash set lookup; the third only queries the
// table.
constexpr u32 kItems = 1000;

struct SScene {
    ContextTable table;
    CDoubleBufferedValueRegistry<u32> registry;
    // Each value is a separate heap object, so its address stays the same while the vector grows;
    // MarkWritten takes the values by reference.
    std::vector<std::unique_ptr<CDoubleBuffered<u32>>> values;
    std::vector<u32> tags;
    SScene() {
        std::vector<u32> ids;
        for (u32 i = 0; i < ContextTable::kMaxTransactions; ++i) ids.push_back(table.Acquire());
        // Released out of order, as threads end their contexts.
        for (u32 i = 0; i < ids.size(); ++i) table.Release(ids[(i * 2654435761u) % ids.size()]);
        for (u32 i = 0; i < kItems; ++i) {
            values.push_back(std::make_unique<CDoubleBuffered<u32>>());
            // 6151 shares no factor with 6,400, so with that many ids the 1,000 tags are all
            // different and scattered: i = 1 picks index 6151, i = 2 picks 12302 - 6400 = 5902.
            tags.push_back(ids[(i * 6151u) % ids.size()]);
        }
    }
    void MarkAll() {
        for (u32 i = 0; i < kItems; ++i) registry.MarkWritten(*values[i], tags[i]);
    }
};

void BM_PublishRegistry(benchmark::State& state) {
    SScene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene.MarkAll();
        state.ResumeTiming();
        scene.registry.Flush(&scene.table);
    }
    state.SetItemsProcessed(i64(state.iterations()) * kItems);
}
BENCHMARK(BM_PublishRegistry)->Unit(benchmark::kMicrosecond);

void BM_PublishHashSetBaseline(benchmark::State& state) {
    SScene scene;
    // Sized once for the most ids the table can hold, outside the timing; only the first n entries
    // are meaningful after each copy.
    std::vector<u32> ended(ContextTable::kMaxTransactions);
    for (auto _ : state) {
        state.PauseTiming();
        scene.MarkAll();
        state.ResumeTiming();
        const u32 n = scene.table.CopyReleased(ended.data(), u32(ended.size()));
        // Built inside the timed part, since the set of ended ids has to be made afresh for every
        // flush.
        std::unordered_set<u32> set(ended.begin(), ended.begin() + n);
        u32 published = 0;
        for (u32 i = 0; i < kItems; ++i) published += set.count(scene.tags[i]) ? 1u : 0u;
        benchmark::DoNotOptimize(published);
        state.PauseTiming();
        scene.registry.Flush(&scene.table);  // empties the pending list for the next round
        state.ResumeTiming();
    }
    state.SetItemsProcessed(i64(state.iterations()) * kItems);
}
BENCHMARK(BM_PublishHashSetBaseline)->Unit(benchmark::kMicrosecond);

void BM_PublishAskingTheTablePerValue(benchmark::State& state) {
    SScene scene;
    // Nothing is marked or flushed here, so there is no pending list to refill and no need to
    // pause the clock.
    for (auto _ : state) {
        u32 published = 0;
        for (u32 i = 0; i < kItems; ++i) published += scene.table.IsReleased(scene.tags[i]) ? 1u : 0u;
        benchmark::DoNotOptimize(published);
    }
    state.SetItemsProcessed(i64(state.iterations()) * kItems);
}
BENCHMARK(BM_PublishAskingTheTablePerValue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
