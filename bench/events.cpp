// EventManager against a plain bus (one mutex and a vector of
// std::function): immediate posts to 0, 1 and 10 listeners, and queued
// delivery of posts made on 1 and 4 threads and pumped on one.
#include "core/event/event_manager.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct SCounter {
    u64 n = 0;
    void On(u32, u32, u32, uptr v) { n += v; }
};

using BusFn = std::function<void(u32, u32, u32, uptr)>;

// The reference: every post locks one mutex and calls every function.
class CPlainBus {
public:
    void Subscribe(BusFn f) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_listeners.push_back(std::move(f));
    }
    void Post(u32 kind, u32 reserved, uptr value) {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto& f : m_listeners)
            f(0, kind, reserved, value);
    }
    // Queued form: posts append records, the pumping thread runs them.
    void Queue(u32 kind, u32 reserved, uptr value) {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto& f : m_listeners)
            m_queue.push_back([&f, kind, reserved, value] { f(0, kind, reserved, value); });
    }
    void Pump() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            batch.swap(m_queue);
        }
        for (auto& f : batch)
            f();
    }

private:
    std::mutex m_mutex;
    std::vector<BusFn> m_listeners;
    std::vector<std::function<void()>> m_queue;
};

void BM_EventPost(benchmark::State& state) {
    EventManager m;
    m.Init(nullptr);
    std::vector<SCounter> counters(size_t(state.range(0)));
    for (auto& c : counters)
        m.Subscribe("EVENT_BENCH_POST", EventDelegate(&c, &SCounter::On));
    const CEventName name("EVENT_BENCH_POST");
    for (auto _ : state)
        m.Post(name, SEventArg{1, 0, 1});
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventPost)->Arg(0)->Arg(1)->Arg(10);

// The name built from its text at every post, as most posters do.
void BM_EventPostNamedEachTime(benchmark::State& state) {
    EventManager m;
    m.Init(nullptr);
    std::vector<SCounter> counters(size_t(state.range(0)));
    for (auto& c : counters)
        m.Subscribe("EVENT_BENCH_POST", EventDelegate(&c, &SCounter::On));
    for (auto _ : state)
        m.Post(CEventName("EVENT_BENCH_POST"), SEventArg{1, 0, 1});
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventPostNamedEachTime)->Arg(0)->Arg(1)->Arg(10);

void BM_PlainBusPost(benchmark::State& state) {
    CPlainBus bus;
    std::vector<SCounter> counters(size_t(state.range(0)));
    for (auto& c : counters)
        bus.Subscribe([&c](u32 a, u32 b, u32 k, uptr v) { c.On(a, b, k, v); });
    for (auto _ : state)
        bus.Post(1, 0, 1);
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBusPost)->Arg(0)->Arg(1)->Arg(10);

// Poster threads that run one batch of posts per round.
class CPosters {
public:
    CPosters(int count, std::function<void(int)> work) : m_work(std::move(work)) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { Run(i); });
    }
    ~CPosters() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_quit = true;
            ++m_round;
        }
        m_start.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void RunRound() {
        std::unique_lock<std::mutex> g(m_mutex);
        m_busy = int(m_threads.size());
        ++m_round;
        m_start.notify_all();
        m_done.wait(g, [this] { return m_busy == 0; });
    }

private:
    void Run(int index) {
        u64 seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_mutex);
                m_start.wait(g, [&] { return m_round != seen; });
                seen = m_round;
                if (m_quit)
                    return;
            }
            m_work(index);
            std::lock_guard<std::mutex> g(m_mutex);
            if (--m_busy == 0)
                m_done.notify_all();
        }
    }
    std::function<void(int)> m_work;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    u64 m_round = 0;
    int m_busy = 0;
    bool m_quit = false;
};

constexpr int kRecordsPerRound = 4096;

void BM_EventDispatch(benchmark::State& state) {
    const int threads = int(state.range(0));
    EventManager m;
    m.Init(nullptr);
    SCounter counter;
    m.SubscribeEx("EVENT_BENCH_QUEUED", EventDelegate(&counter, &SCounter::On), Thread::GetCurrentId());
    CPosters posters(threads, [&](int) {
        const CEventName name("EVENT_BENCH_QUEUED");
        for (int i = 0; i < kRecordsPerRound / threads; ++i)
            m.Post(name, SEventArg{1, 0, 1});
    });
    for (auto _ : state) {
        posters.RunRound();
        m.Dispatch();
    }
    if (counter.n != u64(state.iterations()) * kRecordsPerRound)
        state.SkipWithError("records lost");
    state.SetItemsProcessed(state.iterations() * kRecordsPerRound);
}
BENCHMARK(BM_EventDispatch)->Arg(1)->Arg(4)->UseRealTime();

void BM_PlainBusDispatch(benchmark::State& state) {
    const int threads = int(state.range(0));
    CPlainBus bus;
    SCounter counter;
    bus.Subscribe([&counter](u32 a, u32 b, u32 k, uptr v) { counter.On(a, b, k, v); });
    CPosters posters(threads, [&](int) {
        for (int i = 0; i < kRecordsPerRound / threads; ++i)
            bus.Queue(1, 0, 1);
    });
    for (auto _ : state) {
        posters.RunRound();
        bus.Pump();
    }
    if (counter.n != u64(state.iterations()) * kRecordsPerRound)
        state.SkipWithError("records lost");
    state.SetItemsProcessed(state.iterations() * kRecordsPerRound);
}
BENCHMARK(BM_PlainBusDispatch)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
