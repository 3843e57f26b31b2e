// Posting payload events to a threaded listener: the manager copies the
// payload (its class's copy) and delivers the copy at the listener's next
// dispatch. The reference queues the same number of bytes per post through
// a plain mutex-guarded queue of std::vector<std::byte> and hands each
// buffer to the listener on the pump.
//
// Each iteration posts a batch of 64 events and then pumps once; times are
// per event (items per second).
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr u32 kBatch = 64;

struct SListener {
    u64 sum = 0;
    void On(u32, u32, u32, uptr value) { sum += *reinterpret_cast<const u8*>(value + sizeof(void*)); }
};

void Fill(CEventDataGuitarPlayerStreak& p) {
    p.m_iPlayerIndex = 1;
    p.m_uStreak = 12;
}
void Fill(CEventDataTrackAssetError& p) {
    p.m_szPath = "Songs/Channel/Track/track_audio.wem";
    p.m_iErrorKind = 2;
}
void Fill(CEventDataCustomGuitar& p) {
    p.m_iPlayerIndex = 1;
    p.m_pszGuitarName.Assign("A custom guitar with a long name");
    p.m_tContent.Set(4, 2);
}

template <typename T>
void PayloadPostThreaded(benchmark::State& state) {
    EventManager m;
    m.Init(nullptr);
    SListener l;
    m.SubscribeEx("EVENT_BENCH_PAYLOAD", EventDelegate(&l, &SListener::On), Thread::GetCurrentId());
    const CEventName name("EVENT_BENCH_PAYLOAD");
    T payload;
    Fill(payload);
    for (auto _ : state) {
        for (u32 i = 0; i < kBatch; ++i) m.Post(name, SEventArg::Payload(&payload));
        m.Dispatch();
    }
    benchmark::DoNotOptimize(l.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["bytes"] = double(sizeof(T));
}

// The reference: one mutex, a vector of byte buffers.
class CByteQueue {
public:
    void Post(const void* data, size_t size) {
        std::vector<std::byte> bytes(size);
        std::memcpy(bytes.data(), data, size);
        std::lock_guard<std::mutex> g(m_mutex);
        m_queue.push_back(std::move(bytes));
    }
    template <typename Fn>
    void Pump(Fn&& fn) {
        std::vector<std::vector<std::byte>> batch;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            batch.swap(m_queue);
        }
        for (const auto& b : batch) fn(b.data(), b.size());
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<std::byte>> m_queue;
};

template <typename T>
void ByteQueuePost(benchmark::State& state) {
    CByteQueue q;
    T payload;
    Fill(payload);
    u64 sum = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < kBatch; ++i) q.Post(&payload, sizeof payload);
        q.Pump([&](const std::byte* data, size_t size) {
            sum += u64(data[sizeof(void*)]) + size;
        });
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["bytes"] = double(sizeof(T));
}

}  // namespace

// The listener side runs with a second thread alive, as in the engine.
static std::thread s_idle([] {});
static const bool s_joined = (s_idle.join(), true);

BENCHMARK_TEMPLATE(PayloadPostThreaded, CEventDataGuitarPlayerStreak);
BENCHMARK_TEMPLATE(ByteQueuePost, CEventDataGuitarPlayerStreak);
BENCHMARK_TEMPLATE(PayloadPostThreaded, CEventDataTrackAssetError);
BENCHMARK_TEMPLATE(ByteQueuePost, CEventDataTrackAssetError);
BENCHMARK_TEMPLATE(PayloadPostThreaded, CEventDataCustomGuitar);
BENCHMARK_TEMPLATE(ByteQueuePost, CEventDataCustomGuitar);
BENCHMARK_MAIN();
