// Sorting a 20,000-event chart into the track's twenty queues, as the
// loading thread does once per song, against sorting by one stable
// partition per queue.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"
#include "game/track/track_events.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct SChart {
    std::vector<u8> bytes;
    SXmkHeaderBlock header;
};

// Gems of every guitar queue, the ids nothing takes, in chart order.
const SChart& Chart() {
    static SChart c = [] {
        SChart out;
        SXmkSource src;
        src.m_tempos.push_back({0, 0.0f, 500000});
        src.m_timeSignatures.push_back({0, 1, 4, 4});
        std::mt19937 rng(7);
        const u32 ids[] = {1, 2, 5, 6, 7, 8, 9, 10, 3, 20, 532, 534, 17, 78, 79, 896, 22, 83, 87, 520, 540, 600};
        for (u32 i = 0; i < 20000; ++i) {
            SXmkSourceEvent e;
            e.m_uId = i;
            e.m_uDescriptor = ids[rng() % (sizeof ids / sizeof ids[0])];
            e.m_fStart = f32(i) * 0.01f;
            e.m_fEnd = e.m_fStart + 0.005f;
            e.m_bText = Xmk::IsTextType(e.m_uDescriptor);
            src.m_events.push_back(e);
        }
        out.bytes = WriteXmk(src);
        XmkFixup(out.bytes.data(), out.bytes.size(), out.header);
        return out;
    }();
    return c;
}

void BM_SortChartEvents(benchmark::State& state) {
    STrackCharts charts;
    charts.guitar = &Chart().header;
    CTrackEventQueues q;
    for (auto _ : state) {
        SortChartEvents(charts, false, q);
        benchmark::DoNotOptimize(q.Count(0));
    }
    state.SetItemsProcessed(state.iterations() * Chart().header.EventCount());
}
BENCHMARK(BM_SortChartEvents)->Unit(benchmark::kMicrosecond);

// The baseline: every accepted event with its queue, then one stable
// partition per queue peels that queue's events off in chart order.
void BM_StablePartitionBaseline(benchmark::State& state) {
    const SXmkHeaderBlock& h = Chart().header;
    std::vector<STrackEvent> queues[CTrackEventQueues::kQueues];
    std::vector<std::pair<i32, STrackEvent>> all;
    for (auto _ : state) {
        all.clear();
        for (u32 i = 0; i < h.EventCount(); ++i) {
            const SXmkEvent& e = h.m_pEvents[i];
            const u32 id = e.m_uDescriptor & 0x7FFu;
            const i32 qi = GuitarQueueOf(id);
            if (qi >= 0) all.push_back({qi, STrackEvent{id, e.m_fStart, e.m_fEnd, i}});
        }
        auto first = all.begin();
        for (i32 qi = 0; qi < i32(CTrackEventQueues::kQueues); ++qi) {
            queues[qi].clear();
            auto mid = std::stable_partition(first, all.end(), [qi](const auto& p) { return p.first == qi; });
            for (auto it = first; it != mid; ++it) queues[qi].push_back(it->second);
            first = mid;
        }
        benchmark::DoNotOptimize(queues[0].size());
    }
    state.SetItemsProcessed(state.iterations() * h.EventCount());
}
BENCHMARK(BM_StablePartitionBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
