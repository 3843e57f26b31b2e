// Chart load and in-place conversion against the floor of the same work
// done plainly: zlib's crc32 over the chart plus one byte-swap pass over
// every word. Both copy the file image into the load buffer first, as a
// load does.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// Built once, on first use, and shared by both benchmarks, so they work on identical bytes and
// neither times the building.
const std::vector<u8>& SyntheticChart() {
    static const std::vector<u8> chart = [] {
        SXmkSource s;
        s.m_tempos.push_back({0, 0.0f, 500000});
        // Adds 63 tempo entries at even spacing; entry 2 lies at tick 61440 and second 32.
        for (u32 i = 1; i < 64; ++i)
            s.m_tempos.push_back({i * 3840u * 8u, f32(i) * 16.0f, 500000});
        s.m_timeSignatures.push_back({0, 1, 4, 4});
        for (u32 i = 0; i < 100000; ++i) {
            SXmkSourceEvent e;
            e.m_uId = i;
            e.m_fStart = f32(i) * 0.01f;
            // Every third event lasts a quarter of a second, the others have no length.
            e.m_fEnd = e.m_fStart + ((i % 3) ? 0.0f : 0.25f);
            // One event in 16 carries text, 6,250 in all, so the conversion meets both kinds.
            if (i % 16 == 0) {
                e.m_uDescriptor = 256 + i % 100;
                e.m_bText = true;
                e.m_text = "Section " + std::to_string(i / 16);
            } else {
                // Packs two cycling values into one word: event 7 gives 12 + (2 << 11) = 4108.
                e.m_uDescriptor = 5 + i % 10 + ((i % 5) << 11);
                e.m_uValue = i;
            }
            s.m_events.push_back(std::move(e));
        }
        return WriteXmk(s);
    }();
    return chart;
}

void BM_XmkLoadConvert(benchmark::State& state) {
    const std::vector<u8>& file = SyntheticChart();
    std::vector<u8> buffer(file.size());
    for (auto _ : state) {
        // The conversion rewrites the buffer in place, so each pass has to start from an untouched
        // image.
        std::memcpy(buffer.data(), file.data(), file.size());
        SXmkHeaderBlock h;
        const SXmkFixupResult r = XmkFixup(buffer.data(), buffer.size(), h);
        // Stops the run if the chart is not fully accepted, so that a quick rejection is never
        // reported as a fast load.
        if (r.m_eStatus != EXmkStatus::OK || !r.m_bChecksumMatches || h.EventCount() != 100000) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(h.m_pEvents);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(file.size()));
}

void BM_Crc32PlusByteSwapFloor(benchmark::State& state) {
    const std::vector<u8>& file = SyntheticChart();
    std::vector<u8> buffer(file.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), file.data(), file.size());
        // The inner call with a null buffer yields the starting value. The sum skips the first 8
        // bytes, which the swap below does include.
        const uLong crc = crc32_z(crc32_z(0, nullptr, 0), buffer.data() + 8, buffer.size() - 8);
        benchmark::DoNotOptimize(crc);
        u8* p = buffer.data();
        // Whole words only: one to three bytes left at the end stay as they are. The memcpy pair
        // reads and writes a word without relying on alignment.
        for (size_t i = 0; i + 4 <= buffer.size(); i += 4) {
            u32 w;
            std::memcpy(&w, p + i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(p + i, &w, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(file.size()));
}

BENCHMARK(BM_XmkLoadConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32PlusByteSwapFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
