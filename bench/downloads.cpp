// Download rate of the queue against nginx on loopback, against
// curl_easy_perform alone on the same file.
#include "storage/download/download_queue.h"
#include "tests/storage2/nginx_server.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>

namespace {

// Compares fetching one 4 MB file through the download queue with fetching it through a bare curl
// handle. Both benchmarks share a local server that starts on first use and is torn down at exit.
// Each iteration is one whole download, and a byte count other than kSize marks the run as failed.
constexpr size_t kSize = 4u << 20;

NginxServer& Server() {
    static NginxServer* server = [] {
        static const auto dir = std::filesystem::temp_directory_path() / ("engine_bench_dl_" + std::to_string(getpid()));
        auto* s = new NginxServer(dir);
        s->Put("big.bin", std::string(kSize, 'x'));
        // Registered after dir is constructed, so at exit this handler runs before dir is
        // destroyed and can still use the path.
        std::atexit([] {
            delete server;
            std::filesystem::remove_all(dir);
        });
        return s;
    }();
    return *server;
}

struct SDone {
    bool done = false;
    u64 bytes = 0;
    void On(u32, const SDownloadData& d, const u8*) {
        bytes = d.uSize;
        done = true;
    }
};

void BM_QueueDownload(benchmark::State& state) {
    NginxServer& server = Server();
    CFileDownloadQueue queue;
    SDownloadSettings s;
    s.baseUrl = server.Base();
    queue.Configure(s);
    for (auto _ : state) {
        CFileDownloadRequest r;
        r.tPath.Assign("big.bin");
        // The completion holds a pointer to this local, so the iteration must not end before done
        // is set.
        SDone done;
        r.tCompletion = DownloadCompletion(&done, &SDone::On);
        queue.Enqueue(&r);
        while (!done.done) {
            queue.Update();
            std::this_thread::yield();
        }
        if (done.bytes != kSize) state.SkipWithError("short download");
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSize));
}

size_t Sink(char*, size_t size, size_t n, void* user) {
    *static_cast<u64*>(user) += size * n;
    // curl treats any other return value as a write error and aborts the transfer.
    return size * n;
}

void BM_CurlEasyPerform(benchmark::State& state) {
    NginxServer& server = Server();
    const std::string url = server.Base() + "big.bin";
    for (auto _ : state) {
        // A new handle per iteration starts with an empty connection cache, so every download pays
        // for its own connection.
        CURL* h = curl_easy_init();
        u64 bytes = 0;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Sink);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes);
        // The result is not read; a failed or cut transfer shows up as a wrong byte count below.
        curl_easy_perform(h);
        curl_easy_cleanup(h);
        if (bytes != kSize) state.SkipWithError("short download");
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kSize));
}

}  // namespace

// Wall time, because much of a download is spent waiting, which CPU time would leave out.
BENCHMARK(BM_QueueDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEasyPerform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
