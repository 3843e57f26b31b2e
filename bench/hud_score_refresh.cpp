// The score display's refresh in play: one guitar player's score HUD on
// screen, the HUD updated and rendered each frame. Counted per frame: calls
// across the movie's boundary (journaled) and heap allocations, with
// nothing changing and with the score changing every frame. Baseline: the
// same HUD frame with the score display off screen.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/config/score_config.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/game_types.h"
#include "hud/components/guitar_score_component.h"
#include "hud/hud_movie.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Builds a HUD with one guitar player and a real movie layer, then counts movie calls and
// allocations over plain frames. SScene brings up the file system, movie system, game type, player
// and statistics before the HUD that uses them, and its destructor takes them down with the HUD
// first. Run checks that the scene is in the state the case asks for, then measures the difference
// in the movie layer's journal count across the loop. Three thin benchmarks choose whether the
// display is shown and whether the score moves.
struct SScene {
    std::unique_ptr<FileSystemManager> files;
    // Memory handed to FlashKit for its whole life; it may be freed only after ShutdownSystem.
    void* block = nullptr;
    std::unique_ptr<CHUDFlashMovieLayer> movies;
    CGameType_ViredArozaz concert;
    CHUDSystem* hud = nullptr;
    CPlayer* player = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;

    explicit SScene(bool onScreen) {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        files = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(ENGINE_BINARY_DIR "/flash_stage");
        CNativeFilesystem::Create(files.get(), "/", desc, 99, nullptr);
        static constexpr size_t kBlock = 32u << 20;
        block = std::aligned_alloc(16, kBlock);
        FlashKit::InitSystem(block, kBlock);
        CStreakConfig* streak = StreakConfig::Create();
        streak->StreakPerMultiplierLevel = 10;
        streak->MaxMultiplier = 4;
        streak->MaxStreakValue = 100000;
        movies = std::make_unique<CHUDFlashMovieLayer>();
        // Set before the HUD is created and initialised, and cleared again before the layer is
        // destroyed.
        CHUDSystem::SetMovieLayer(movies.get());
        concert.SetTypeIndex(0);
        CurrentGameType = &concert;
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        players->RemoveAllPlayers();
        player = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        player->Activate();
        stats = std::make_unique<CPlayerStatistics>(player);
        stats->GetGuitarStatistics()->AttachToSong("TST0001");
        hud = CHUDSystem::Create();
        hud->Initialise();
        hud->Activate();
        // The only step that differs between the cases, so the off-screen baseline carries the
        // same player, statistics and movie.
        if (onScreen)
            EventManager::Instance().Post(CEventName("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER"), EventArgNone);
        // Lives on the stack and is passed by address, so its pointer is good only until the
        // constructor ends.
        CEventDataPlayer e(player->GetPlayerIndex(), player);
        EventManager::Instance().Post(CEventName("EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED"), SEventArg::Payload(&e, 5));
        stats->GetGuitarStatistics()->SetMultiplier(2);
        stats->GetGuitarStatistics()->AddScore(5000);
        // Lets the entry, multiplier and first score reach the movie before anything is counted.
        for (int i = 0; i < 4; ++i) Frame();
    }
    ~SScene() {
        // Deleted while the statistics, game type, players and movie layer it may still use exist.
        // The movie layer then goes before the movie system, and that before its memory block.
        delete hud;
        stats.reset();
        CurrentGameType = nullptr;
        CGamePlayers::Destroy();
        CHUDSystem::SetMovieLayer(nullptr);
        movies.reset();
        FlashKit::ShutdownSystem();
        std::free(block);
    }
    // The cast is unchecked and relies on the HUD's streak component being the guitar score
    // component. Run calls it only after the movie is known to have loaded.
    CHUDGuitarScoreComponent& Score() { return *static_cast<CHUDGuitarScoreComponent*>(hud->GetStreakComponent()); }
    void Frame() {
        hud->Update(1.0f / 60.0f);
        hud->Render();
        movies->EndFrame();
    }
};

void Run(benchmark::State& state, bool onScreen, bool changing) {
    SScene scene(onScreen);
    // Handle 0 means no movie; the call count would then say nothing about the display.
    if (scene.hud->GetMovieHandle() == 0) {
        state.SkipWithError("the HUD movie did not load");
        return;
    }
    // Guards both ways: a hidden display would make the refresh cases look free, and a visible one
    // would spoil the baseline.
    if (scene.Score().IsShownForPlay() != onScreen) {
        state.SkipWithError("the score display is not where the case puts it");
        return;
    }
    CGuitarTrackScoreState& scoring = *scene.stats->GetGuitarStatistics();
    // Read after the scene's setup, so only calls made in the loop count. For example, 1200 new
    // journal entries over 600 frames report 2 calls per frame.
    const u64 calls = scene.movies->GetJournalCount();
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        // A new value every frame, so the display never sees the same score twice in a row.
        if (changing) scoring.Record().SetScore(scoring.Record().GetScore() + 50);
        scene.Frame();
        ++frames;
    }
    counter.Pop();
    const u64 journaled = scene.movies->GetJournalCount() - calls;
    state.counters["flash_calls_per_frame"] = frames ? double(journaled) / double(frames) : 0.0;
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
}

// The two flags are onScreen and changing.
void BM_ScoreRefreshUnchanged(benchmark::State& state) { Run(state, true, false); }
void BM_ScoreRefreshScoreChanging(benchmark::State& state) { Run(state, true, true); }
void BM_ScoreDisplayOffScreen(benchmark::State& state) { Run(state, false, false); }
BENCHMARK(BM_ScoreRefreshUnchanged);
BENCHMARK(BM_ScoreRefreshScoreChanging);
BENCHMARK(BM_ScoreDisplayOffScreen);

}  // namespace

BENCHMARK_MAIN();
