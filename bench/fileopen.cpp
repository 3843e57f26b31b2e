// Deferred opens per second through the file system manager, for 10,000
// files, against fopen and fclose of the same files.
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Opens 10,000 small files per iteration, once through the manager's deferred opens and once with
// fopen. The files are created on the first call to Folder, which both benchmarks make before
// their timed loops. The deferred version starts opens ahead and collects them a window later,
// whereas the fopen version finishes each file before the next.
constexpr int kFiles = 10000;

const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("engine_bench_open_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        for (int i = 0; i < kFiles; ++i) {
            FILE* f = fopen((d / ("f" + std::to_string(i) + ".bin")).c_str(), "wb");
            fputs("data", f);
            fclose(f);
        }
        return d;
    }();
    return dir;
}

void BM_DeferredOpen(benchmark::State& state) {
    FileSystemManager fsm(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath = Folder().c_str();
    CNativeFilesystem::Create(&fsm, "/", desc, 99, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back("/f" + std::to_string(i) + ".bin");
    std::vector<Pointer<IFileHandle>> handles(kFiles);
    std::vector<Pointer<IFileRequest>> requests(kFiles);
    // Opens are kept in flight a window at a time: thousands of files held
    // open at once would measure the C library's list of open streams.
    constexpr int kWindow = 256;
    // Collects one open: waits for its request, checks the status, then drops the request before
    // the handle it came from. Both slots are then empty for the next iteration.
    auto finish = [&](int i) {
        requests[i]->Wait();
        if (requests[i]->GetStatus() != FILE_OK) state.SkipWithError("open failed");
        requests[i].Reset();
        handles[i].Reset();
    };
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            fsm.OpenRead(handles[i], names[i].c_str());
            // The open is not waited for here; the status request is what finish later waits on.
            handles[i]->QueryStatus(requests[i], 0);
            // From i = 256 on, each new open is paired with finishing the oldest one, so 256 stay
            // outstanding.
            if (i >= kWindow) finish(i - kWindow);
        }
        // The loop above stops after finishing file 9743, so this collects the last 256, 9744 to
        // 9999. It needs kFiles to be at least kWindow.
        for (int i = kFiles - kWindow; i < kFiles; ++i) finish(i);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_Fopen(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back((Folder() / ("f" + std::to_string(i) + ".bin")).string());
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            FILE* f = fopen(names[i].c_str(), "rb");
            if (!f) state.SkipWithError("open failed");
            else fclose(f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

}  // namespace

BENCHMARK(BM_Fopen)->Unit(benchmark::kMillisecond);
// Wall time, so that time spent blocked in Wait is counted.
BENCHMARK(BM_DeferredOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out in place of BENCHMARK_MAIN so that the files can be deleted after the last
// benchmark. If a filter runs none, Folder creates them here just before they are removed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
