// Radix sort buffer against std::sort and std::stable_sort on the same
// entries: sprite-like keys (few groups, states and textures), depth-like
// keys (float depths) and all-equal keys, at 1k, 10k and 100k entries.
#include "render/sort/radix_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {
enum EKeys { kSprite = 0, kDepth = 1, kEqual = 2 };
constexpr u32 kSpriteIndexBits = 25;
constexpr u32 kSceneIndexBits = 20;

u32 IndexBits(int kind) { return kind == kDepth ? kSceneIndexBits : kSpriteIndexBits; }

std::vector<u64> MakeEntries(int kind, size_t n) {
    std::mt19937_64 rng(1234 + kind);
    std::vector<u64> v(n);
    const u32 bits = IndexBits(kind);
    for (size_t i = 0; i < n; ++i) {
        u64 key = 0;
        if (kind == kSprite) {
            // group in the high word, state ids and a texture id in the low one
            const u64 group = 7 + (rng() % 3);
            const u64 tex = rng() % 64, total = rng() % 4, sampler = rng() % 2;
            key = (group << 34) | (tex << 26) | (total << 5) | sampler;
        } else if (kind == kDepth) {
            const float d = std::uniform_real_distribution<float>(0.0f, 1000.0f)(rng);
            u32 b;
            std::memcpy(&b, &d, 4);
            key = (u64(rng() % 16) << 32) | b;  // shader id over depth
        } else {
            key = 0x1234;
        }
        v[i] = (key << bits) | u64(i);
    }
    return v;
}

void BM_Radix(benchmark::State& state) {
    const int kind = int(state.range(0));
    const size_t n = size_t(state.range(1));
    const std::vector<u64> src = MakeEntries(kind, n);
    RadixSortBuffer buffer;
    const u32 bits = IndexBits(kind);
    buffer.Setup(u32(n), bits, (u64(1) << bits) - 1);
    for (auto _ : state) {
        buffer.Reset();
        for (u64 e : src)
            buffer.Append(e);
        buffer.Sort();
        benchmark::DoNotOptimize(buffer.Data());
    }
    // A fast sort that is not the stable order would be no match for the
    // peers: check the last result against std::stable_sort.
    std::vector<u64> expected = src;
    std::stable_sort(expected.begin(), expected.end(), [bits](u64 a, u64 b) { return (a >> bits) < (b >> bits); });
    if (buffer.Count() != n || !std::equal(expected.begin(), expected.end(), buffer.Data()))
        state.SkipWithError("not the stable order");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <bool kStable>
void BM_Std(benchmark::State& state) {
    const int kind = int(state.range(0));
    const size_t n = size_t(state.range(1));
    const std::vector<u64> src = MakeEntries(kind, n);
    std::vector<u64> work(n);
    const u32 bits = IndexBits(kind);
    auto less = [bits](u64 a, u64 b) { return (a >> bits) < (b >> bits); };
    for (auto _ : state) {
        std::copy(src.begin(), src.end(), work.begin());
        if constexpr (kStable)
            std::stable_sort(work.begin(), work.end(), less);
        else
            std::sort(work.begin(), work.end(), less);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"keys", "n"});
    for (int kind : {kSprite, kDepth, kEqual})
        for (int n : {1000, 10000, 100000})
            b->Args({kind, n});
}
}  // namespace

BENCHMARK(BM_Radix)->Apply(Args);
BENCHMARK(BM_Std<false>)->Name("BM_StdSort")->Apply(Args);
BENCHMARK(BM_Std<true>)->Name("BM_StdStableSort")->Apply(Args);
BENCHMARK_MAIN();
