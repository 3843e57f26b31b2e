// Formatting into a fixed-capacity string against snprintf into a plain
// char array of the same size, with the same formats; results checked equal.
#include "core/string/path_string.h"
#include "core/string/string.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stops the program when a fixed string and snprintf give different text for the same format. Each
// fixed string benchmark calls it once before its timed loop, so a speed figure is reported only
// for matching output. The benchmarks come in pairs that format the same arguments into buffers of
// the same size, covering short integers, a path, padded fields and a double.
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
        // The masks vary the digits while bounding the length: i = 100 gives "36/100", and the
        // longest result, "63/1023", is 7 characters and fits in 16 with its terminator.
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
        // Makes the buffer count as used, so the compiler cannot drop the writes to it.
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
        // The arguments are constant here, so every round produces the same 39 characters, far
        // below the capacity.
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

// Widths, precision and flags, still within the conversions formatted directly.
void BM_FixedStringFormatFields(benchmark::State& state) {
    CFixedString<64> s;
    char ref[64];
    // Gives "[Lead    |00042|Gui|-7|0000beef]": left-aligned padding, zero padding, a string cut
    // to three characters, a forced sign and padded hex.
    s.Format("[%-8s|%05d|%.3s|%+d|%08x]", "Lead", 42, "Guitarist", -7, 0xbeefu);
    std::snprintf(ref, sizeof ref, "[%-8s|%05d|%.3s|%+d|%08x]", "Lead", 42, "Guitarist", -7, 0xbeefu);
    Check(s.c_str(), ref, state);
    u32 i = 0;
    for (auto _ : state) {
        // The signed field runs from +0 down to -63, so both signs occur and the text is at most
        // 33 characters.
        s.Format("[%-8s|%05d|%.3s|%+d|%08x]", "Lead", int(i & 1023), "Guitarist", -int(i & 63), i);
        benchmark::DoNotOptimize(s.Length());
        ++i;
    }
}

void BM_SnprintfFields(benchmark::State& state) {
    char buf[64];
    u32 i = 0;
    for (auto _ : state) {
        const int n = std::snprintf(buf, sizeof buf, "[%-8s|%05d|%.3s|%+d|%08x]", "Lead", int(i & 1023), "Guitarist",
                                    -int(i & 63), i);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}

// A double among the conversions, formatted here in the C locale.
void BM_FixedStringFormatFloat(benchmark::State& state) {
    CFixedString<32> s;
    char ref[32];
    s.Format("%d: %.2f", 3, 1.5);
    std::snprintf(ref, sizeof ref, "%d: %.2f", 3, 1.5);
    Check(s.c_str(), ref, state);
    u32 i = 0;
    for (auto _ : state) {
        // Multiples of 0.25 are exact in binary and need no rounding at two decimals: i = 5 gives
        // "5: 1.25", and the largest value is 255.75.
        s.Format("%d: %.2f", int(i & 63), double(i & 1023) * 0.25);
        benchmark::DoNotOptimize(s.Length());
        ++i;
    }
}

void BM_SnprintfFloat(benchmark::State& state) {
    char buf[32];
    u32 i = 0;
    for (auto _ : state) {
        const int n = std::snprintf(buf, sizeof buf, "%d: %.2f", int(i & 63), double(i & 1023) * 0.25);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}

// Benchmarks run in the order registered, so each fixed string result is printed next to its
// snprintf counterpart.
BENCHMARK(BM_FixedStringFormatShort);
BENCHMARK(BM_SnprintfShort);
BENCHMARK(BM_FixedStringFormatPath);
BENCHMARK(BM_SnprintfPath);
BENCHMARK(BM_FixedStringFormatFields);
BENCHMARK(BM_SnprintfFields);
BENCHMARK(BM_FixedStringFormatFloat);
BENCHMARK(BM_SnprintfFloat);

}  // namespace

BENCHMARK_MAIN();
