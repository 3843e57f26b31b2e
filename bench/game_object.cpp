// The game object in the engine, headless, from the shipped data: the time
// from start-up to the first frame in the front end, split by boot step;
// and the CPU time and heap allocations of a steady frame of the game object
// (its update and its render submission), in the front end and in a concert
// song played by autoplay.
#include "app/application_thread.h"
#include "bench/alloc_counter.h"
#include "core/memory/heap_manager.h"
#include "core/memory/per_frame_heap.h"
#include "core/string/paths.h"
#include "game/config/config_overrides.h"
#include "game/game.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "game/stage/stage_game_mode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
    f64 worstCpu = 0.0;  // the dearest measured frame, seconds
};

// The song state of the concert mode, -1 without one.
i32 ConcertSongState(const CGame& game) {
    for (u32 i = 0; i < game.GetGameModeCount(); ++i)
        if (const auto* mode = dynamic_cast<const CGameModeViredArozaz*>(game.GetGameMode(i)))
            if (const CSongStateMachine* machine = mode->GetSongStateMachine()) return machine->GetCurrentIndex();
    return -1;
}

class CMeasuredGame final : public CGame {
public:
    static constexpr u32 kWarmFrames = 120;
    static constexpr u32 kMeasuredFrames = 600;
    // In a concert: the frames of play after the first second of a song.
    static constexpr u32 kSongWarmFrames = 60;
    CMeasuredGame(SResult* r, bool steady, bool concert = false) : m_pResult(r), m_bSteady(steady), m_bConcert(concert) {}
    u32 UpdateActive(f32 step) override {
        if (m_bConcert) return UpdateConcert(step);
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
        const u32 r = Measured(step);
        return m_pResult->steadyFrames >= kMeasuredFrames ? 0u : r;
    }

private:
    u32 UpdateConcert(f32 step) {
        ++m_pResult->frames;
        const i32 state = ConcertSongState(*this);
        if (state == SongStates::kResults || m_pResult->frames > 60 * 300) return 0;
        m_uPlaying = state == SongStates::kPlaying ? m_uPlaying + 1 : 0;
        if (m_uPlaying <= kSongWarmFrames) return CGame::UpdateActive(step);
        const u32 r = Measured(step);
        return m_pResult->steadyFrames >= kMeasuredFrames * 2 ? 0u : r;
    }

    u32 Measured(f32 step) {
        CCountingEntry counter;
        const bool pushed = counter.Push();
        const u64 heapsBefore = pushed ? 0 : HeapAllocations();
        const f64 before = ThreadCpuSeconds();
        const u32 r = CGame::UpdateActive(step);
        const f64 cpu = ThreadCpuSeconds() - before;
        m_pResult->steadyCpu += cpu;
        m_pResult->worstCpu = std::max(m_pResult->worstCpu, cpu);
        if (pushed) {
            counter.Pop();
            m_pResult->steadyAllocs += counter.Count();
        } else {
            m_pResult->steadyAllocs += HeapAllocations() - heapsBefore;
        }
        ++m_pResult->steadyFrames;
        return r;
    }

    SResult* m_pResult;
    bool m_bSteady;
    bool m_bConcert;
    u32 m_uInFrontEnd = 0;
    u32 m_uPlaying = 0;
};

bool Run(benchmark::State& state, bool steady, SResult& result, Clock::time_point& start, bool concert = false) {
    GameLoopThread loop;
    loop.GetApplication().SetDataRequired(true);
    loop.GetApplication().SetGame(new CMeasuredGame(&result, steady, concert));
    start = Clock::now();
    loop.Start();
    loop.Stop();
    if (loop.GetApplication().HasStartupFailed()) {
        state.SkipWithError("start-up failed");
        return false;
    }
    if (!concert && result.frontEnd == Clock::time_point{}) {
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

// The whole engine in the demo set list's first song, autoplay at Easy:
// the game object's CPU per frame of play (mean; the dearest as a counter)
// and the heap allocations of those frames, every thread's.
void SteadyConcertFrame(benchmark::State& state) {
    SDocs docs;
    std::string error;
    ConfigOverrides::Clear();
    for (const char* o : {"BootToFEM=0", "GameTypeToActivate=0", "BootSetlist=1", "DefaultSetlist=Warm-up Set",
                          "DefaultP1Difficulty=1", "AutoplayGuitar=1", "UseLocalQBLiveSWF=1"})
        if (!ConfigOverrides::Add(o, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    for (auto _ : state) {
        SResult result;
        Clock::time_point start;
        if (!Run(state, true, result, start, true)) break;
        if (!result.steadyFrames) {
            state.SkipWithError("no frames of play");
            break;
        }
        state.SetIterationTime(result.steadyCpu / result.steadyFrames);
        state.counters["allocs per frame"] = f64(result.steadyAllocs) / result.steadyFrames;
        state.counters["worst frame us"] = result.worstCpu * 1e6;
        state.counters["frames"] = result.steadyFrames;
    }
    ConfigOverrides::Clear();
}
BENCHMARK(SteadyConcertFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
