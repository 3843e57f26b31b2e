// The game object in the engine, headless, from the shipped data: the time
// from start-up to the first frame in the front end, split by boot step;
// and the CPU time and heap allocations of a steady front-end frame of the
// game object (its update and its render submission).
#include "app/application_thread.h"
#include "bench/alloc_counter.h"
#include "core/memory/heap_manager.h"
#include "core/memory/per_frame_heap.h"
#include "core/string/paths.h"
#include "game/config/config_overrides.h"
#include "game/game.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// Allocations made so far from the memory map's heaps, every thread's: what
// the counting entry cannot see once the heap manager holds the allocator
// stack. The per-frame heaps are left out: they are emptied every frame by
// design.
u64 HeapAllocations() {
    const HeapManager* manager = HeapManager::Instance();
    if (!manager) return 0;
    u64 total = 0;
    for (u32 i = 0; i < manager->GetHeapCount(); ++i) {
        const IAllocPool* heap = manager->GetHeap(i);
        if (heap && !dynamic_cast<const CPerFrameHeap*>(heap)) total += heap->GetTotalAllocations();
    }
    return total;
}

f64 ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

struct SResult {
    Clock::time_point frontEnd{};
    std::map<std::string, f64> steps;
    u32 frames = 0;       // to the front end
    f64 steadyCpu = 0.0;  // seconds over the measured frames
    u64 steadyAllocs = 0;
    u32 steadyFrames = 0;
};

class CMeasuredGame final : public CGame {
public:
    static constexpr u32 kWarmFrames = 120;
    static constexpr u32 kMeasuredFrames = 600;
    CMeasuredGame(SResult* r, bool steady) : m_pResult(r), m_bSteady(steady) {}
    u32 UpdateActive(f32 step) override {
        if (GetGameState() != STATE_FRONT_END) {
            ++m_pResult->frames;
            return m_pResult->frames > 5000 ? 0u : CGame::UpdateActive(step);
        }
        if (m_uInFrontEnd++ == 0) {
            m_pResult->frontEnd = Clock::now();
            for (u32 i = 0; i < GetBootStepCount(); ++i) m_pResult->steps[GetBootStep(i).name] = GetBootStep(i).seconds;
            if (!m_bSteady) return 0;
        }
        if (m_uInFrontEnd <= kWarmFrames) return CGame::UpdateActive(step);
        CCountingEntry counter;
        const bool pushed = counter.Push();
        const u64 heapsBefore = pushed ? 0 : HeapAllocations();
        const f64 before = ThreadCpuSeconds();
        const u32 r = CGame::UpdateActive(step);
        m_pResult->steadyCpu += ThreadCpuSeconds() - before;
        if (pushed) {
            counter.Pop();
            m_pResult->steadyAllocs += counter.Count();
        } else {
            m_pResult->steadyAllocs += HeapAllocations() - heapsBefore;
        }
        ++m_pResult->steadyFrames;
        return m_pResult->steadyFrames >= kMeasuredFrames ? 0u : r;
    }

private:
    SResult* m_pResult;
    bool m_bSteady;
    u32 m_uInFrontEnd = 0;
};

bool Run(benchmark::State& state, bool steady, SResult& result, Clock::time_point& start) {
    GameLoopThread loop;
    loop.GetApplication().SetDataRequired(true);
    loop.GetApplication().SetGame(new CMeasuredGame(&result, steady));
    start = Clock::now();
    loop.Start();
    loop.Stop();
    if (loop.GetApplication().HasStartupFailed()) {
        state.SkipWithError("start-up failed");
        return false;
    }
    if (result.frontEnd == Clock::time_point{}) {
        state.SkipWithError("the front end was not reached");
        return false;
    }
    return true;
}

struct SDocs {
    SDocs() {
        if (mkdtemp(path)) ok = true;
        const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
        Platform::SetBundlePath(bundle.c_str());
        Platform::SetDocumentsPath(path);
    }
    ~SDocs() { std::system((std::string("rm -rf '") + path + "'").c_str()); }
    char path[64] = "/tmp/engine_bench_game_XXXXXX";
    bool ok = false;
};

void BootToFrontEnd(benchmark::State& state) {
    SDocs docs;
    std::map<std::string, f64> steps;
    u32 frames = 0, runs = 0;
    for (auto _ : state) {
        SResult result;
        Clock::time_point start;
        if (!Run(state, false, result, start)) break;
        state.SetIterationTime(std::chrono::duration<double>(result.frontEnd - start).count());
        for (const auto& [name, seconds] : result.steps) steps[name] += seconds;
        frames += result.frames;
        ++runs;
    }
    if (!runs) return;
    f64 boot = 0.0;
    for (const auto& [name, seconds] : steps) {
        state.counters["step " + name + " ms"] = seconds * 1000.0 / runs;
        boot += seconds;
    }
    state.counters["boot ms"] = boot * 1000.0 / runs;
    state.counters["frames to front end"] = f64(frames) / runs;
}
BENCHMARK(BootToFrontEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same without the title card's designed wait ("SplashShowTime" 0):
// the time the program itself takes to reach the front end.
void BootToFrontEndWithoutTitleCard(benchmark::State& state) {
    std::string error;
    ConfigOverrides::Clear();
    if (!ConfigOverrides::Add("SplashShowTime=0", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    BootToFrontEnd(state);
    ConfigOverrides::Clear();
}
BENCHMARK(BootToFrontEndWithoutTitleCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void SteadyFrontEndFrame(benchmark::State& state) {
    SDocs docs;
    for (auto _ : state) {
        SResult result;
        Clock::time_point start;
        if (!Run(state, true, result, start)) break;
        if (!result.steadyFrames) {
            state.SkipWithError("no steady frames");
            break;
        }
        state.SetIterationTime(result.steadyCpu / result.steadyFrames);
        state.counters["allocs per frame"] = f64(result.steadyAllocs) / result.steadyFrames;
        state.counters["frames"] = result.steadyFrames;
    }
}
BENCHMARK(SteadyFrontEndFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
