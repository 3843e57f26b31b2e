// A typed telemetry value set from the game loop while a dispatcher thread
// keeps reading it (BeginRead ... EndRead), against a plain atomic store.
// Counter "allocs" must stay 0: setting a value never allocates.
#include "bench/alloc_counter.h"
#include "telemetry/directory/telemetry_values.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

// A reader that holds the value's lock most of the time, as a dispatcher
// serialising it would.
template <typename Value>
class CReader {
public:
    explicit CReader(Value& v) : m_value(v), m_thread([this] { Run(); }) {}
    ~CReader() {
        m_bStop = true;
        m_thread.join();
    }
    u64 Reads() const { return m_uReads.load(); }

private:
    void Run() {
        while (!m_bStop.load(std::memory_order_relaxed)) {
            u32 type = 0;
            bool changed = false;
            m_value.BeginRead(type, 5, changed);
            benchmark::DoNotOptimize(m_value.GetAsUInt32());
            for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(i);
            m_value.EndRead(5);
            m_uReads.fetch_add(1, std::memory_order_relaxed);
        }
    }
    Value& m_value;
    std::atomic<bool> m_bStop{false};
    std::atomic<u64> m_uReads{0};
    std::thread m_thread;
};

void BM_TelemetryValueSetWhileRead(benchmark::State& state) {
    TelemetryValue<u32> value;
    TelemetrySinkList sinks;
    sinks.Append(4);
    sinks.Append(5);
    value.AdoptSinks(sinks);
    CReader<TelemetryValue<u32>> reader(value);
    CCountingEntry counter;
    counter.Push();
    u32 i = 0;
    for (auto _ : state) value.SetValue(++i);
    counter.Pop();
    state.counters["allocs"] = double(counter.Count());
    state.counters["reads"] = double(reader.Reads());
}
BENCHMARK(BM_TelemetryValueSetWhileRead);

void BM_TelemetryValueSetUncontended(benchmark::State& state) {
    TelemetryValue<u32> value;
    CCountingEntry counter;
    counter.Push();
    u32 i = 0;
    for (auto _ : state) value.SetValue(++i);
    counter.Pop();
    state.counters["allocs"] = double(counter.Count());
}
BENCHMARK(BM_TelemetryValueSetUncontended);

void BM_TelemetryStringSetWhileRead(benchmark::State& state) {
    TelemetryString<64> value;
    CReader<TelemetryString<64>> reader(value);
    const CFixedString<64> a("TRACK_0001_THE_LONG_NAME"), b("TRACK_0002");
    CCountingEntry counter;
    counter.Push();
    u32 i = 0;
    for (auto _ : state) value.SetValue(++i & 1 ? a : b);
    counter.Pop();
    state.counters["allocs"] = double(counter.Count());
}
BENCHMARK(BM_TelemetryStringSetWhileRead);

// The baseline: a plain atomic store read by another thread.
void BM_AtomicStoreWhileRead(benchmark::State& state) {
    std::atomic<u32> value{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(value.load(std::memory_order_acquire));
    });
    u32 i = 0;
    for (auto _ : state) value.store(++i, std::memory_order_release);
    stop = true;
    reader.join();
}
BENCHMARK(BM_AtomicStoreWhileRead);

}  // namespace

BENCHMARK_MAIN();
