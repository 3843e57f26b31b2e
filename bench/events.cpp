// EventManager against a plain bus (one mutex and a vector of
// std::function): immediate posts to 0, 1 and 10 listeners, and queued
// delivery of posts made on 1 and 4 threads and pumped on one.
//
// Like the manager, the reference bus finds its listeners by the event's
// id at each post (BM_PlainBusPost); the bus without any look-up is shown
// too (BM_PlainBusPostUnkeyed). While a process has one thread the C
// library's mutex uses no atomic instructions, which no running engine
// ever sees: the *InThreadedProcess runs repeat the posts after a thread
// has been started (they must stay registered after the others).
#include "core/event/event_manager.h"

#include "bench/peer_alloc.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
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
    void Subscribe(u32 id, BusFn f) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_byId[id].push_back(std::move(f));
    }
    void Post(u32 id, u32 kind, u32 reserved, uptr value) {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_byId.find(id);
        if (it == m_byId.end())
            return;
        for (auto& f : it->second)
            f(0, kind, reserved, value);
    }
    // Queued form: posts append records, the pumping thread runs them.
    void Queue(u32 kind, u32 reserved, uptr value) {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto& f : m_listeners)
            m_queue.push_back([&f, kind, reserved, value] { f(0, kind, reserved, value); });
    }
    void Pump() {
        peer::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            batch.swap(m_queue);
        }
        for (auto& f : batch)
            f();
    }

private:
    std::mutex m_mutex;
    // Containers from the C library, as an ordinary program's; the queued
    // functions' own records still come through operator new (std::function
    // takes no allocator).
    peer::vector<BusFn> m_listeners;
    peer::unordered_map<u32, peer::vector<BusFn>> m_byId;
    peer::vector<std::function<void()>> m_queue;
};

void EventPost(benchmark::State& state) {
    EventManager m;
    m.Init(nullptr);
    std::vector<SCounter> counters(size_t(state.range(0)));
    SCounter others;
    char other[32];
    for (u32 i = 1; i <= 64; ++i) {
        std::snprintf(other, sizeof(other), "EVENT_BENCH_OTHER_%u", i);
        m.Subscribe(other, EventDelegate(&others, &SCounter::On));
    }
    for (auto& c : counters)
        m.Subscribe("EVENT_BENCH_POST", EventDelegate(&c, &SCounter::On));
    const CEventName name("EVENT_BENCH_POST");
    for (auto _ : state)
        m.Post(name, SEventArg{1, 0, 1});
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}

void BM_EventPost(benchmark::State& state) { EventPost(state); }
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

void PlainBusPost(benchmark::State& state) {
    CPlainBus bus;
    std::vector<SCounter> counters(size_t(state.range(0)));
    const u32 id = HashName("EVENT_BENCH_POST").Value();
    // Other events on the bus, as in a running program.
    for (u32 other = 1; other <= 64; ++other)
        bus.Subscribe(id + other, [](u32, u32, u32, uptr) {});
    for (auto& c : counters)
        bus.Subscribe(id, [&c](u32 a, u32 b, u32 k, uptr v) { c.On(a, b, k, v); });
    for (auto _ : state)
        bus.Post(id, 1, 0, 1);
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainBusPost(benchmark::State& state) { PlainBusPost(state); }
BENCHMARK(BM_PlainBusPost)->Arg(0)->Arg(1)->Arg(10);

void BM_PlainBusPostUnkeyed(benchmark::State& state) {
    CPlainBus bus;
    std::vector<SCounter> counters(size_t(state.range(0)));
    for (auto& c : counters)
        bus.Subscribe([&c](u32 a, u32 b, u32 k, uptr v) { c.On(a, b, k, v); });
    for (auto _ : state)
        bus.Post(1, 0, 1);
    benchmark::DoNotOptimize(counters.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBusPostUnkeyed)->Arg(0)->Arg(1)->Arg(10);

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

// Once any thread has run, the C library's mutex stays on its atomic path.
void StartAThread() { std::thread([] {}).join(); }

void BM_EventPostInThreadedProcess(benchmark::State& state) {
    StartAThread();
    EventPost(state);
}
BENCHMARK(BM_EventPostInThreadedProcess)->Arg(0)->Arg(1)->Arg(10);

void BM_PlainBusPostInThreadedProcess(benchmark::State& state) {
    StartAThread();
    PlainBusPost(state);
}
BENCHMARK(BM_PlainBusPostInThreadedProcess)->Arg(0)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
