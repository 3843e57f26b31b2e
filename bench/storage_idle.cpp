// Heap allocations per idle frame of the download queue (which carries the
// file watcher's deliveries), the save manager and the streamed-content
// system: each should be zero.
#include "bench/alloc_counter.h"
#include "storage/cloud/file_watcher.h"
#include "storage/download/download_queue.h"
#include "storage/save/save_manager.h"
#include "storage/stream/streamed_content.h"

#include <benchmark/benchmark.h>

namespace {

// Reports the mean number of allocations per call of frame, or -1 when the counter cannot be
// relied on. Three allocations in 1000 frames would show as 0.003.
template <class Frame>
void CountIdleFrames(benchmark::State& state, Frame&& frame) {
    // Allocations made only in the first few frames are left out of the count.
    for (int i = 0; i < 10; ++i) frame();  // warm up
    CCountingEntry counter;
    const bool counting = counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    // Taken before the probe, so the probe's own allocation is not charged to the frames. The
    // probe must then raise the count by exactly one to prove that counting works.
    const u64 allocs = counter.Count();
    void* probe = Mem::Alloc(16);
    const bool seen = counter.Count() == allocs + 1;
    Mem::Free(probe);
    if (counting) counter.Pop();
    state.counters["allocs_per_frame"] = counting && seen ? double(allocs) / double(frames ? frames : 1) : -1.0;
}

void BM_IdleDownloadQueue(benchmark::State& state) {
    FilteredFileDownloadQueue queue;
    // Declared after the queue it points to, so it is destroyed first.
    FileWatcher watcher;
    watcher.SetQueue(&queue);
    CountIdleFrames(state, [&] { queue.Update(); });
}

void BM_IdleSaveManager(benchmark::State& state) {
    SaveManager manager(nullptr, nullptr, 0);
    CountIdleFrames(state, [&] { manager.Update(); });
}

void BM_IdleStreamedContent(benchmark::State& state) {
    SS::CreateSystem(nullptr, nullptr, nullptr);
    CountIdleFrames(state, [&] { SS::Pump(); });
    SS::Shutdown();
}

}  // namespace

BENCHMARK(BM_IdleDownloadQueue);
BENCHMARK(BM_IdleSaveManager);
BENCHMARK(BM_IdleStreamedContent);
BENCHMARK_MAIN();
