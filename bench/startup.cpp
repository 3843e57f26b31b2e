// Engine start-up from the shipped data to the first frame, in process:
// the Game Loop thread's start-up (maps, file systems, job threads, render
// thread, asset manager, engine archive) up to the game's first update.
#include "app/application_thread.h"
#include "game/game.h"
#include "core/string/paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

class CFirstFrameGame final : public CGame {
public:
    explicit CFirstFrameGame(Clock::time_point* first) : m_pFirst(first) {}
    u32 UpdateActive(f32) override {
        if (m_uFrames++ == 0) *m_pFirst = Clock::now();
        return 0;
    }
    u32 UpdateInactive(f32) override { return 0; }

private:
    Clock::time_point* m_pFirst;
    u32 m_uFrames = 0;
};

void StartupToFirstFrame(benchmark::State& state) {
    const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    char docs[] = "/tmp/engine_bench_startup_XXXXXX";
    if (!mkdtemp(docs)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    Platform::SetBundlePath(bundle.c_str());
    Platform::SetDocumentsPath(docs);
    for (auto _ : state) {
        Clock::time_point first{};
        GameLoopThread loop;
        loop.GetApplication().SetDataRequired(true);
        loop.GetApplication().SetGame(new CFirstFrameGame(&first));
        const Clock::time_point start = Clock::now();
        loop.Start();
        loop.Stop();
        if (loop.GetApplication().HasStartupFailed()) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    }
    std::system((std::string("rm -rf '") + docs + "'").c_str());
}
BENCHMARK(StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

BENCHMARK_MAIN();
