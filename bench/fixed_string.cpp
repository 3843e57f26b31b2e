// Formatting into a fixed-capacity string against snprintf into a plain
// char array of the same size, with the same formats; results checked equal.
#include "core/string/path_string.h"
#include "core/string/string.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(const char* ours, const char* theirs, benchmark::State& state) {
    if (std::strcmp(ours, theirs) != 0) {
        state.SkipWithError("the fixed string and snprintf disagree");
        std::abort();
    }
}

void BM_FixedStringFormatShort(benchmark::State& state) {
    CFixedString<16> s;
    char ref[16];
    s.Format("%d/%d", 12, 345);
    std::snprintf(ref, sizeof ref, "%d/%d", 12, 345);
    Check(s.c_str(), ref, state);
    u32 i = 0;
    for (auto _ : state) {
        s.Format("%d/%d", int(i & 63), int(i & 1023));
        benchmark::DoNotOptimize(s.Length());
        ++i;
    }
}

void BM_SnprintfShort(benchmark::State& state) {
    char buf[16];
    u32 i = 0;
    for (auto _ : state) {
        const int n = std::snprintf(buf, sizeof buf, "%d/%d", int(i & 63), int(i & 1023));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}

void BM_FixedStringFormatPath(benchmark::State& state) {
    CFixedString<260> s;
    char ref[260];
    s.Format("Setlists/%s/SetListWhiteOut.xml", "SummerTour");
    std::snprintf(ref, sizeof ref, "Setlists/%s/SetListWhiteOut.xml", "SummerTour");
    Check(s.c_str(), ref, state);
    for (auto _ : state) {
        s.Format("Setlists/%s/SetListWhiteOut.xml", "SummerTour");
        benchmark::DoNotOptimize(s.Length());
    }
}

void BM_SnprintfPath(benchmark::State& state) {
    char buf[260];
    for (auto _ : state) {
        const int n = std::snprintf(buf, sizeof buf, "Setlists/%s/SetListWhiteOut.xml", "SummerTour");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

BENCHMARK(BM_FixedStringFormatShort);
BENCHMARK(BM_SnprintfShort);
BENCHMARK(BM_FixedStringFormatPath);
BENCHMARK(BM_SnprintfPath);

}  // namespace

BENCHMARK_MAIN();
