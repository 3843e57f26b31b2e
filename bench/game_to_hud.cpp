// The game-to-HUD bridge's frame for three players (two guitars and a
// singer) with full note windows, against a plain copy of the same records
// as the baseline. The frame must not allocate.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <benchmark/benchmark.h>

namespace {

// Measures repeated updates of a CGameponentGameToHUD with a full game state around it. SScene
// prepares what the bridge reads: players, song time, a singer's block and a posted song-begin
// event. The event manager, player list and time record are process-wide, so the scene creates
// them only if missing and clears players left by an earlier run. The baseline uses none of this
// and copies static records.
struct SScene {
    CGameponentGameToHUD bridge;
    CSingerAnalysisBlock block;
    SScene() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        players->RemoveAllPlayers();
        // The second argument is a bit mask of roles, one bit per role. Player 1 is the singer,
        // which is why the benchmark reads GetPlayerData(1).
        players->AddPlayer(0, 1u << kRoleGuitar, 1);
        players->AddPlayer(1, 1u << kRoleVocals, 2);
        players->AddPlayer(2, 1u << kRoleGuitar, 3);
        if (!CGameTimeRecord::Get()) CreateGameTimeRecord();
        CGameTimeRecord::Get()->SetTime(10.0f);
        // More notes, phrases and timed entries in the window than the view holds.
        for (u32 i = 0; i < 64; ++i) block.notes.push_back({9.0f + 0.08f * f32(i), 9.1f + 0.08f * f32(i), 60.0f, 1, 0});
        for (u32 i = 0; i < 96; ++i) block.phrases.push_back({});
        // Starts run from 9.0 to 13.75 (9.0 + 0.05 * 95) and every phrase ends at 15.0, so at song
        // time 10.0 none has ended.
        for (u32 i = 0; i < 96; ++i) block.phrases[i].start = 9.0f + 0.05f * f32(i), block.phrases[i].end = 15.0f;
        for (u32 i = 0; i < 160; ++i) block.timed.push_back({0, 9.5f, 14.0f, 0, 0, 0.0f});
        block.hasMarkup = true;
        block.sections.push_back({0.0f, 3});
        bridge.Initialise(nullptr);
        // The bridge gets the address of a scene member, not its own data, so the block must stay
        // alive while the bridge updates.
        bridge.m_singingLogic.blocks = &block;
        bridge.m_singingLogic.blockCount = 1;
        for (auto& g : bridge.m_guitar.guitarists) g.hitCount = g.missCount = g.m_followOn.m_uCount = 6;
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    }
    // Members are destroyed in reverse order, block before bridge. Shutting down in the destructor
    // body happens while the block still exists.
    ~SScene() { bridge.Shutdown(); }
};

void BM_GameToHUDFrame(benchmark::State& state) {
    SScene scene;
    // One update before counting starts keeps first-use allocations out of allocs_per_frame.
    scene.bridge.Update(0.016f);
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        scene.bridge.Update(0.016f);
        benchmark::DoNotOptimize(scene.bridge.GetOutput().GetPlayerData(1).vocal.noteCount);
        ++frames;
    }
    counter.Pop();
    // A window that was not full would mean the loop timed a lighter frame than intended, so the
    // result is rejected.
    if (scene.bridge.GetOutput().GetPlayerData(1).vocal.noteCount != CGameToHUDVocalData::kNotes)
        state.SkipWithError("the note window is not full");
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
}
BENCHMARK(BM_GameToHUDFrame);

// Baseline: copying three finished records, no window walks.
void BM_CopyThreeRecords(benchmark::State& state) {
    static CGameToHUDData from[3], to[3];
    for (auto _ : state) {
        for (u32 i = 0; i < 3; ++i) {
            to[i].header = from[i].header;
            to[i].vantaPower = from[i].vantaPower;
            to[i].guitarInput = from[i].guitarInput;
            to[i].guitar.CopyFrom(from[i].guitar);
            // Only the count is copied for the singer, so the notes themselves add nothing to the
            // baseline's time.
            to[i].vocal.noteCount = from[i].vocal.noteCount;
        }
        benchmark::DoNotOptimize(to);
    }
}
BENCHMARK(BM_CopyThreeRecords);

}  // namespace

BENCHMARK_MAIN();
