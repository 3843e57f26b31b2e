// PodArray and HashMap against std::vector and std::unordered_map.
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/pod_array.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

namespace {
// The constant seed gives benchmarks called with the same n identical keys in the same order, so
// paired results compare.
std::vector<u32> Keys(size_t n) {
    std::mt19937 rng(5);
    std::vector<u32> k(n);
    for (auto& x : k) x = rng();
    return k;
}

// The array is built inside the timed loop, so growth from empty and its destruction count towards
// each iteration.
void BM_PodArrayPushBack(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    for (auto _ : state) {
        PodArray<u32> a;
        for (u32 i = 0; i < n; ++i) a.PushBack(i);
        benchmark::DoNotOptimize(a.Data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * n);
}

void BM_VectorPushBack(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    for (auto _ : state) {
        peer::vector<u32> a;
        for (u32 i = 0; i < n; ++i) a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * n);
}

void BM_HashMapInsert(benchmark::State& state) {
    const auto keys = Keys(size_t(state.range(0)));
    // The pool outlives the loop and is set up before timing starts. It is sized at one node per
    // key, enough for a single map, and each iteration's map draws from it.
    CFixedBlockPool nodes;
    nodes.Init(u32(keys.size()), HashMap<u32>::kNodeSize);
    for (auto _ : state) {
        HashMap<u32> map;
        map.Init(&nodes, 64);
        for (u32 k : keys) map.Insert(k, k);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.size()));
}

// Nothing is reserved up front, so rehashing while the map grows is timed along with node
// allocation and teardown.
void BM_UnorderedMapInsert(benchmark::State& state) {
    const auto keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        peer::unordered_map<u32, u32> map;
        for (u32 k : keys) map.emplace(k, k);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.size()));
}

void BM_HashMapFind(benchmark::State& state) {
    const auto keys = Keys(size_t(state.range(0)));
    CFixedBlockPool nodes;
    nodes.Init(u32(keys.size()), HashMap<u32>::kNodeSize);
    // Declared after the pool, so the map is destroyed before the nodes it points into.
    HashMap<u32> map;
    map.Init(&nodes, 64);
    for (u32 k : keys) map.Insert(k, k);
    for (auto _ : state) {
        u32 sum = 0;
        // Each key was inserted above, so the result is dereferenced without a null check. The sum
        // gives the look-ups a result the compiler must keep.
        for (u32 k : keys) sum += *map.FindValue(k);
        benchmark::DoNotOptimize(sum);
    }
    // One iteration looks up the whole key set, so items are iterations times keys: 4096 per pass
    // at the larger size.
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.size()));
}

void BM_UnorderedMapFind(benchmark::State& state) {
    const auto keys = Keys(size_t(state.range(0)));
    peer::unordered_map<u32, u32> map;
    for (u32 k : keys) map.emplace(k, k);
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : keys) sum += map.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(i64(state.iterations()) * i64(keys.size()));
}
}  // namespace

// Both sides of a pair take the same sizes, so their rows can be compared directly.
BENCHMARK(BM_PodArrayPushBack)->Arg(64)->Arg(4096);
BENCHMARK(BM_VectorPushBack)->Arg(64)->Arg(4096);
BENCHMARK(BM_HashMapInsert)->Arg(64)->Arg(4096);
BENCHMARK(BM_UnorderedMapInsert)->Arg(64)->Arg(4096);
BENCHMARK(BM_HashMapFind)->Arg(64)->Arg(4096);
BENCHMARK(BM_UnorderedMapFind)->Arg(64)->Arg(4096);
BENCHMARK_MAIN();
