// The HUD's steady frame: two guitar highways in their render slots, the
// published game-to-HUD data taken in by the views, the highway windows
// posted, the HUD movie advanced and queued, with nothing changing. Counted
// per frame: calls across the movie's boundary (journaled) and heap
// allocations. Baseline: the game-to-HUD post alone, to no HUD.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/session/game_to_hud.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/hud_movie.h"
#include "hud/hud_system.h"
#include "hud/views/hud_game_link.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Holds a two-player HUD in an unchanging state and counts what its frames still cost in movie
// calls and allocations. CSteadyLink answers the HUD's questions about the game with fixed values,
// and SScene publishes the same data object before each update, so nothing in the input differs
// from frame to frame. The benchmark checks that the movie loaded and both highways hold slots,
// then compares the journal count before and after the loop. A second benchmark posts the same
// event without building a HUD.
class CSteadyLink final : public IHUDGameLink {
public:
    // Frame does not advance this, so the game clock stands still for the HUD.
    f32 time = 10.0f;
    f32 GetGameTime(u32) override { return time; }
    bool IsGameTypeCurrent() override { return true; }
    bool IsGameplayActive() override { return true; }
    i32 GetChartState(CFixedString<260>&, u32& key) override {
        // The same key on each call, so the chart never appears to have changed; the path argument
        // is left untouched.
        key = 1;
        return kChartUsable;
    }
    f32 GetChartHighwaySpeed(i32) override { return 2.0f; }
};

struct SScene {
    std::unique_ptr<FileSystemManager> files;
    void* block = nullptr;
    std::unique_ptr<CHUDFlashMovieLayer> movies;
    CSteadyLink link;
    CHUDSystem* hud = nullptr;
    // Filled by its constructor alone and not altered afterwards, so each publication carries the
    // same content.
    std::unique_ptr<CGameponentGameToHUDData> data = std::make_unique<CGameponentGameToHUDData>();

    SScene() {
        // The event manager lives as long as the process, but the benchmark function may run
        // several times, so later scenes skip this.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        files = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(ENGINE_BINARY_DIR "/flash_stage");
        CNativeFilesystem::Create(files.get(), "/", desc, 99, nullptr);
        static constexpr size_t kBlock = 32u << 20;
        block = std::aligned_alloc(16, kBlock);
        FlashKit::InitSystem(block, kBlock);
        movies = std::make_unique<CHUDFlashMovieLayer>();
        CHUDSystem::SetMovieLayer(movies.get());
        IHUDGameLink::Set(&link);
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        // Clears players left by an earlier scene, since the destructor does not remove them.
        players->RemoveAllPlayers();
        for (i32 slot = 0; slot < 2; ++slot) {
            CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
            p->Activate();
            p->SetMenuDifficulty(3);
        }
        hud = CHUDSystem::Create();
        hud->Initialise();
        // The count is set before Activate, so the HUD becomes active already knowing it has two
        // guitars.
        hud->SetGuitarHUDCount(2);
        hud->Activate();
        hud->SetHUDShown(1);
        for (i32 slot = 0; slot < 2; ++slot) {
            // Gone at the end of each pass, so a handler must not keep the payload's address.
            CEventDataPlayer e(slot, players->GetPlayerAtIndex(slot));
            EventManager::Instance().Post(CEventName("EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED"), SEventArg::Payload(&e, 5));
        }
        hud->ResetViewsAndComponents();
        // These frames absorb the entry of the highways and windows, so the count starts from a
        // settled HUD.
        for (int i = 0; i < 4; ++i) Frame();
    }
    ~SScene() {
        // Goes first, while the link and movie layer it uses are still registered. The block is
        // freed last, after FlashKit has shut down.
        delete hud;
        CHUDSystem::SetMovieLayer(nullptr);
        IHUDGameLink::Set(nullptr);
        movies.reset();
        FlashKit::ShutdownSystem();
        std::free(block);
    }
    void Publish() {
        // The same cache object goes with each post, as in the baseline, so both publish in the
        // same way.
        EventManager::Instance().Post(CEventName(CGameponentGameToHUDData::kPublishName), SEventArg::Payload(data.get(), 5),
                                      cache);
    }
    void Frame() {
        // Published before the update, so the views work from this frame's data rather than the
        // last one's.
        Publish();
        hud->Update(1.0f / 60.0f);
        hud->Render();
        movies->EndFrame();
    }
    EventManager::SPostCache cache{};
};

void BM_HUDSteadyFrame(benchmark::State& state) {
    SScene scene;
    if (scene.hud->GetMovieHandle() == 0) {
        state.SkipWithError("the HUD movie did not load");
        return;
    }
    // One slot per highway; with fewer, the counts would describe a smaller HUD than the benchmark
    // claims.
    if (scene.hud->GetRenderSlots().CountHeld() != 2) {
        state.SkipWithError("the highways hold no render slots");
        return;
    }
    // Read after the scene's warm-up, so its setup calls are left out of the difference taken
    // below.
    const u64 calls = scene.movies->GetJournalCount();
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        scene.Frame();
        ++frames;
    }
    // Ends counting before the results are stored, as new entries in state.counters may allocate.
    counter.Pop();
    const u64 journaled = scene.movies->GetJournalCount() - calls;
    state.counters["flash_calls_per_frame"] = frames ? double(journaled) / double(frames) : 0.0;
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
}
BENCHMARK(BM_HUDSteadyFrame);

// Baseline: the same publication with no HUD listening.
void BM_PublishWithoutHUD(benchmark::State& state) {
    // Needed when this benchmark runs alone or first, with no earlier scene to initialise the
    // manager.
    if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
    auto data = std::make_unique<CGameponentGameToHUDData>();
    EventManager::SPostCache cache{};
    for (auto _ : state)
        EventManager::Instance().Post(CEventName(CGameponentGameToHUDData::kPublishName), SEventArg::Payload(data.get(), 5),
                                      cache);
}
BENCHMARK(BM_PublishWithoutHUD);

}  // namespace

BENCHMARK_MAIN();
