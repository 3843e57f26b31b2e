// Name hashing against zlib's crc32 over the same bytes, values checked equal.
#include "core/hash/hash_name.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {
// Times HashName on raw buffers and on zero-terminated text, with zlib's crc32 for comparison. The
// fixed seed gives the same bytes for a given size in every benchmark, and they are all lowercase
// letters, so no zero byte can end the text early. Both HashName benchmarks compare one result
// with crc32 before their timed loops.
std::vector<u8> Bytes(size_t n) {
    std::mt19937 rng(11);
    std::vector<u8> v(n);
    for (auto& b : v) b = u8('a' + rng() % 26);
    return v;
}

void Check(u32 ours, uLong theirs, benchmark::State& state) {
    // uLong can be wider than 32 bits, so the zlib value is narrowed before comparing.
    if (ours != u32(theirs)) {
        state.SkipWithError("HashName and zlib disagree");
        std::abort();
    }
}

void BM_HashName(benchmark::State& state) {
    const auto data = Bytes(size_t(state.range(0)));
    Check(HashName::FromBuffer(data.data(), i32(data.size())).Value(), crc32(0, data.data(), uInt(data.size())),
          state);
    for (auto _ : state) {
        HashName h = HashName::FromBuffer(data.data(), i32(data.size()));
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(i64(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto data = Bytes(size_t(state.range(0)));
    for (auto _ : state) {
        uLong c = crc32(0, data.data(), uInt(data.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(i64(state.iterations()) * state.range(0));
}

// Zero-terminated names, as most callers hash them.
void BM_HashNameText(benchmark::State& state) {
    auto data = Bytes(size_t(state.range(0)));
    // The terminator is added after the bytes are made, so crc32 is given range(0) and not
    // data.size(): for 16, the buffer holds 17 bytes and 16 are hashed.
    data.push_back(0);
    const char* text = reinterpret_cast<const char*>(data.data());
    Check(HashName(text).Value(), crc32(0, data.data(), uInt(state.range(0))), state);
    for (auto _ : state) {
        HashName h(text);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(i64(state.iterations()) * state.range(0));
}
}  // namespace

BENCHMARK(BM_HashName)->Arg(16)->Arg(64)->Arg(65536);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(64)->Arg(65536);
BENCHMARK(BM_HashNameText)->Arg(16)->Arg(64);
BENCHMARK_MAIN();
