// Engine start-up from the shipped data. In process: the Game Loop thread's
// start-up (maps, file systems, job threads, render thread, asset manager,
// engine archive) up to the game's first update. Whole process: from the
// engine's exec to the moment its first drawn frame lands in a capture file.
#include "app/application_thread.h"
#include "game/game.h"
#include "core/string/paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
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

void GameLoopStartToFirstUpdate(benchmark::State& state) {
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
BENCHMARK(GameLoopStartToFirstUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// exec of the engine (headless, shipped bundle) to its first frame's capture
// file appearing: start-up, the boot, the first frame drawn and read back.
// The file is created once the read-back has ended, before the pixels are
// encoded into it and before the frame is presented; the read-back waits for
// the rasteriser to finish the frame, which a plain present does not.
constexpr int kNoRealTime = 126;

void ProcessStartToFirstFrameCaptured(benchmark::State& state, bool realTime) {
    const std::string root = ENGINE_BINARY_DIR;
    // ENGINE_BENCH_EXECUTABLE times another engine build on the same bundle
    // (a before-and-after comparison in one run).
    const char* other = std::getenv("ENGINE_BENCH_EXECUTABLE");
    const std::string engine = other && *other ? std::string(other) : root + "/app/engine";
    const std::string bundle = root + "/bundle";
    for (auto _ : state) {
        char docs[] = "/tmp/engine_bench_process_XXXXXX";
        if (!mkdtemp(docs)) {
            state.SkipWithError("no temporary directory");
            return;
        }
        const std::string png = std::string(docs) + "/first.png";
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (realTime) {
                // The whole process, main thread included, ahead of the
                // machine's other work, as a device runs its foreground app;
                // the engine's own threads take their levels from the thread
                // map as always.
                sched_param param{};
                param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
                if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) _exit(kNoRealTime);
            }
            setenv("ENGINE_FRAME_PNG", png.c_str(), 1);
            setenv("ENGINE_FRAME_PNG_AT", "1", 1);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(engine.c_str(), engine.c_str(), "--headless", "--bundle", bundle.c_str(), "--documents", docs,
                  "--frames", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        int status = 0;
        const Clock::time_point give_up = start + std::chrono::seconds(30);
        while (!seen && Clock::now() < give_up) {
            struct stat st {};
            if (stat(png.c_str(), &st) == 0) {
                seen = true;
                state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
                break;
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended without a frame
            usleep(100);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::system((std::string("rm -rf '") + docs + "'").c_str());
        if (!seen) {
            const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == kNoRealTime;
            state.SkipWithError(refused ? "real-time scheduling is not permitted here" : "the engine drew no frame");
            break;
        }
    }
}
BENCHMARK_CAPTURE(ProcessStartToFirstFrameCaptured, NormalPriority, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(ProcessStartToFirstFrameCaptured, RealTimePriority, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
}  // namespace

BENCHMARK_MAIN();
