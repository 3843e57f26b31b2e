// The singing analyser's hop: microseconds per 512-sample hop at 48 kHz
// (the hop lasts 10.7 ms), against the two 2,048-point real FFTs a hop
// needs done with Kiss FFT alone; and the heap allocations per hop.
#include "input/singing/singing_analyser.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr u32 kRate = 48000;

std::vector<f32> Voice(size_t n) {
    std::vector<f32> s(n, 0.0f);
    for (u32 h = 1; h <= 8; ++h)
        for (size_t i = 0; i < n; ++i) s[i] += 0.2f / f32(h) * std::sin(2.0f * 3.14159265f * 220.0f * f32(h) * f32(i) / kRate);
    return s;
}

void BM_AnalyserHop(benchmark::State& state) {
    auto analyser = std::make_unique<CSingingAnalyser>();
    const std::vector<f32> voice = Voice(kRate);
    size_t at = 0;
    auto next = [&]() -> const f32* {
        if (at + 512 > voice.size()) at = 0;
        const f32* p = voice.data() + at;
        at += 512;
        return p;
    };
    for (int i = 0; i < 64; ++i) analyser->AddSamples(next(), 512, kRate);  // primed: one hop per block
    CCountingEntry counter;
    const bool counting = counter.Push();
    const u32 hopsBefore = analyser->GetHopCount();
    u64 blocks = 0;
    for (auto _ : state) {
        analyser->AddSamples(next(), 512, kRate);
        analyser->Update();
        ++blocks;
    }
    const u64 allocs = counter.Count();
    void* probe = Mem::Alloc(16);
    const bool seen = counter.Count() == allocs + 1;
    Mem::Free(probe);
    if (counting) counter.Pop();
    state.counters["hops_per_block"] = double(analyser->GetHopCount() - hopsBefore) / double(blocks ? blocks : 1);
    state.counters["allocs_per_hop"] = counting && seen ? double(allocs) / double(blocks ? blocks : 1) : -1.0;
    state.counters["voicing"] = analyser->voicingState;
}
BENCHMARK(BM_AnalyserHop)->Unit(benchmark::kMicrosecond);

// The floor: the frame's and the autocorrelation's transforms, nothing else.
void BM_TwoKissFfts(benchmark::State& state) {
    kiss_fftr_cfg cfg = kiss_fftr_alloc(2048, 0, nullptr, nullptr);
    std::vector<f32> in = Voice(2048);
    std::vector<kiss_fft_cpx> out(1025);
    for (auto _ : state) {
        kiss_fftr(cfg, in.data(), out.data());
        kiss_fftr(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    kiss_fftr_free(cfg);
}
BENCHMARK(BM_TwoKissFfts)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
