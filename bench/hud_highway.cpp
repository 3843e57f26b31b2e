// Two guitar highways, each with its bar and beat lines and catchers, drawn
// per frame into the HUD scene's recording target: the time of the HUD's
// update plus render (mean and 99th percentile, the lines and catchers
// included) and the heap allocations per frame once warmed up. The
// hand-off to the render side (the context table's flush) runs between
// frames, outside the timed part. Baseline: the same frame with both
// highways hidden (no view drawing).
#include "alloc_counter.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "game/chart/tempo_map.h"
#include "game/config/game_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/highway/guitar_highway_view.h"
#include "hud/hud_system.h"
#include "hud/owners/catcher_view_owner.h"
#include "hud/owners/guitar_highway_owner.h"
#include "hud/scene/hud_scene.h"
#include "hud/views/hud_game_link.h"
#include "render/layer/render_layer.h"
#include "render/model/msb_model.h"
// The model source compiler of the modelc tool, built in to make the models.
#include "tools/modelc/model_source.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

const char kQuad[] = R"(
bounds -0.45 0 0 0.45 0 4
material M vs=v ps=p
node Root parent=- kind=1
node Surface parent=Root mesh=0
component material=0 format=0x1
v -0.45 0 0
v 0.45 0 0
v 0.45 0 4
v -0.45 0 4
tri 0 1 2
tri 0 2 3
)";

// Filled by the SScene constructor before the finder is set, and released by its destructor after
// the HUD is gone.
Pointer<CMSBModel> g_model;
// Ignores the name: each call makes a new instance of the one quad model, whichever highway or
// catcher model is asked for.
Pointer<CMSBModelInstance> Find(const char*) { return CMSBModelInstance::Create(g_model.Get(), nullptr); }

class CLink final : public IHUDGameLink {
public:
    f32 time = 10.0f;
    f32 GetGameTime(u32) override { return time; }
    bool IsGameTypeCurrent() override { return true; }
    bool IsGameplayActive() override { return true; }
};

const SXmkTempo kTempo[1] = {{0, 0.0f, 500000}};
const SXmkTimeSignature kSignature[1] = {{0, 0, 7, 8}};

class CGame final : public IHUDHighwayGame {
public:
    CTempoMap map;
    CGame() {
        map.SetTempoTable(kTempo, 1);
        map.SetTimeSignatureTable(kSignature, 1);
    }
    const CTempoMap* GetTempoMap() override { return &map; }
};

// The HUD and the global hooks hold the addresses of link, game, targets, record and camera, so
// these have to outlive the HUD; the destructor body deletes it before the members go.
struct SScene {
    CLink link;
    CGame game;
    Pointer<CRenderLayerManager> layers;
    SHUDSceneTargets targets;
    SGuitarHUDType record;
    SHUDCamera camera;
    CHUDSystem* hud = nullptr;
    CHUDGuitarHighwayOwner* guitar = nullptr;
    CHUDCatcherViewOwner* catcher = nullptr;

    SScene() {
        // The event manager is shared by the whole process, while a scene is built for each call
        // of Run, so only the first one initialises it.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        ContextTable::Create()->RegisterOwnerThread();
        std::vector<uint8_t> bytes;
        std::string error;
        g_model = RenderResource::Create<CMSBModel>();
        if (ModelSource::Compile(kQuad, bytes, error)) g_model->Load(nullptr, bytes.data(), bytes.size(), error);
        CHUDGuitarHighwayView::SetModelFinder(&Find);
        layers = RenderResource::Create<CRenderLayerManager>();
        targets.manager = layers.Get();
        CHUDScene::SetTargets(&targets);
        IHUDGameLink::Set(&link);
        IHUDHighwayGame::Set(&game);
        GameConfig::Create()->SetDefaults();
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        // Players from an earlier scene may still be there, as the destructor leaves them in
        // place.
        players->RemoveAllPlayers();
        for (i32 slot = 0; slot < 2; ++slot) players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1))->Activate();
        hud = CHUDSystem::Create();
        hud->Initialise();
        SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
        s.HighwayLaneWidth = 0.3f, s.HighwayLaneLength = 4.0f, s.HighwayScaleX = 1.0f, s.GemFadeDownZRange = 1.0f;
        s.HUDFadeInOutTime = 0.2f;
        for (CFixedString<128>* name : {&record.highwayModel, &record.highwayBarmarkerModel, &record.highwayBeatmarkerModel,
                                        &record.catcherUnpressedModel, &record.catcherPressedModelsTemplate})
            name->Assign("quad");
        camera.arrivalTime = 0.0f, camera.fieldOfView = 60.0f, camera.nearPlane = 0.1f, camera.farPlane = 100.0f;
        hud->GetScene()->SetCameraEntry(&camera);
        // The HUD system's own owners, activated with it.
        hud->GetComponents().ForEach([this](CHUDComponent* c) {
            if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
            if (auto* k = dynamic_cast<CHUDCatcherViewOwner*>(c)) catcher = k;
        });
        // The views get their record before activation and before StartEnter, so they have models
        // to ask for when they enter.
        for (i32 i = 0; i < 2; ++i) {
            guitar->GetView(i).SetHighwayRecord(&record);
            catcher->GetView(i).SetHighwayRecord(&record);
        }
        hud->Activate();
        for (i32 i = 0; i < 2; ++i) {
            guitar->GetView(i).StartEnter(true);
            catcher->GetView(i).StartEnter(true);
        }
        // Warm-up in the same frame and flush rhythm as the measured loop, to keep first-use work
        // and allocations out of the figures.
        for (int i = 0; i < 8; ++i) {
            Frame();
            ContextTable::Get()->Flush();
        }
    }
    ~SScene() {
        // The HUD goes first, while everything it points to is still alive. Then the hooks are
        // cleared and the layers and model released, and the closing flush and registry update run
        // after those releases, ahead of the next scene.
        delete hud;
        IHUDHighwayGame::Set(nullptr);
        IHUDGameLink::Set(nullptr);
        CHUDScene::SetTargets(nullptr);
        CHUDGuitarHighwayView::SetModelFinder(nullptr);
        GameConfig::Destroy();
        layers.Reset();
        g_model.Reset();
        ContextTable::Get()->Flush();
        ResourceRegistry::Instance().Update();
    }
    void Frame() {
        // Time moves before the update, so the bar and beat lines travel in every frame; 60 frames
        // make one second.
        link.time += 1.0f / 60.0f;
        hud->Update(1.0f / 60.0f);
        hud->Render();
    }
};

void Run(benchmark::State& state, bool shown) {
    SScene scene;
    // Each highway should hold one slot. Otherwise the loop would time a frame without them and
    // still look like a valid result.
    if (scene.hud->GetRenderSlots().CountHeld() != 2) {
        state.SkipWithError("the highways hold no render slots");
        return;
    }
    if (!shown) {
        for (i32 i = 0; i < 2; ++i) {
            scene.guitar->GetView(i).StartExit(true);
            scene.catcher->GetView(i).StartExit(true);
        }
        // Lets the exit take effect before timing starts.
        for (int i = 0; i < 4; ++i) {
            scene.Frame();
            ContextTable::Get()->Flush();
        }
    }
    std::vector<double> times;
    // Reserved before the counter is pushed, so storing samples allocates nothing inside the
    // counted loop.
    times.reserve(1u << 20);
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.Frame();
        const auto t1 = std::chrono::steady_clock::now();
        // Once the reserved space is full, further samples are dropped rather than letting the
        // vector grow; the mean and percentile then cover the earlier frames only.
        if (times.size() < times.capacity()) times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++frames;
        // This stops the benchmark's clock but not the counting entry, which stays pushed during
        // the flush.
        state.PauseTiming();
        ContextTable::Get()->Flush();
        state.ResumeTiming();
    }
    // Popped before the results are written, as adding entries to state.counters may allocate.
    counter.Pop();
    // Taken from the first highway after the last frame; the second has the same settings and game
    // time.
    const u32 lines = shown ? u32(scene.guitar->GetView(0).DrawnBarTimes().size() +
                                  scene.guitar->GetView(0).DrawnBeatTimes().size())
                            : 0u;
    std::sort(times.begin(), times.end());
    double sum = 0.0;
    for (double t : times) sum += t;
    state.counters["mean_us"] = times.empty() ? 0.0 : sum / double(times.size());
    // Picks the sample at 99% of the sorted list: 250 samples give index 247, the third largest.
    // The min keeps the index inside the list.
    state.counters["p99_us"] = times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    state.counters["lines_per_highway"] = double(lines);
}

void BM_TwoHighwaysUpdateAndRender(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_TwoHighwaysUpdateAndRender);

void BM_TwoHighwaysHidden(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_TwoHighwaysHidden);

}  // namespace

BENCHMARK_MAIN();
