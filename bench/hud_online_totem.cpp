// The channel totem's frame: the online totem component ranks the local
// player among ten source entries every frame, while the movie's refresh is
// due only once per refresh time (5 s by default). The frame must not
// allocate; the refreshes over a minute of 60 frames a second are counted.
#include "alloc_counter.h"
#include "hud/components/online_totem_component.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

STotemSourceEntry g_entries[CHUDOnlineTotemComponent::kMaxSourceEntries];

u32 Players(STotemSourceEntry* out, u32 capacity) {
    u32 n = 0;
    for (; n < capacity && n < CHUDOnlineTotemComponent::kMaxSourceEntries; ++n) out[n] = g_entries[n];
    return n;
}

void Fill() {
    for (u32 i = 0; i < CHUDOnlineTotemComponent::kMaxSourceEntries; ++i) {
        STotemSourceEntry& e = g_entries[i];
        char name[16];
        std::snprintf(name, sizeof(name), "player%u", i);
        e.SetName(name);
        e.m_tOnlineId.m_uId = 100 + i;
        e.m_uGameUserId = 1000 + i;
        e.m_uScore = 500 * ((i * 7) % 10);
    }
    // The local player, known by the game's current user (-1 without a game).
    g_entries[4].m_uGameUserId = u32(-1);
    g_entries[4].m_auFlags[0] = 1;
}

void BM_OnlineTotemRankingFrame(benchmark::State& state) {
    Fill();
    OnlineTotemHooks::SetPlayerListQuery(&Players);
    CHUDOnlineTotemComponent totem;
    totem.RebuildRanking(0.0f);
    totem.ComputeRanks();
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        // Scores move as the song plays.
        g_entries[frames % CHUDOnlineTotemComponent::kMaxSourceEntries].m_uScore += 25;
        totem.RebuildRanking(1.0f / 60.0f);
        totem.ComputeRanks();
        benchmark::DoNotOptimize(totem.GetLocalPlayer().m_uRank);
        ++frames;
    }
    counter.Pop();
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;

    // A minute of frames: the movie's refresh is due once per refresh time.
    u32 refreshes = 0;
    totem.GetWidget().SetUpdatePending(false);
    for (u32 f = 0; f < 3600; ++f) {
        totem.RebuildRanking(1.0f / 60.0f);
        if (totem.GetWidget().IsUpdatePending()) {
            ++refreshes;
            totem.GetWidget().SetUpdatePending(false);
        }
    }
    state.counters["refreshes_per_minute"] = double(refreshes);
    if (totem.GetOpponentCount() != CHUDOnlineTotemComponent::kMaxOpponents || totem.GetLocalPlayer().m_bNoLocalEntry)
        state.SkipWithError("the ranking did not list nine opponents and the local player");
    OnlineTotemHooks::SetPlayerListQuery(nullptr);
}
BENCHMARK(BM_OnlineTotemRankingFrame);

}  // namespace

BENCHMARK_MAIN();
