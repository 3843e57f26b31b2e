// Two gem highways over a 20,000-gem chart (20 gems a second) with their
// windows saturated (more gems in view than the 80 instances): the time of
// the HUD's update plus render per frame (mean and 99th percentile) into the
// HUD scene's recording target, and the heap allocations per frame once
// warmed up, at three song positions. Reference: the same frame after a
// naive window scan that classifies the chart from gem 0 each frame; its
// cost grows with the song position while the view's scan, starting at its
// first held gem, stays with the window.
#include "alloc_counter.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/session/players.h"
#include "hud/highway/custom_guitar_highway_view.h"
#include "hud/highway/guitar_highway_view.h"
#include "hud/hud_system.h"
#include "hud/owners/custom_guitar_highway_owner.h"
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

// A flat square 0.12 units wide, made of two triangles. The mesh node's name must match the one
// hashed into gemNodeIds in SScene.
const char kGem[] = R"(
bounds -0.06 0 -0.06 0.06 0 0.06
material M vs=v ps=p
node Root parent=- kind=1
node Normal parent=Root mesh=0
component material=0 format=0x1
v -0.06 0 -0.06
v 0.06 0 -0.06
v 0.06 0 0.06
v -0.06 0 0.06
tri 0 1 2
tri 0 2 3
)";

// At 20 gems a second, 20,000 gems fill 1000 seconds of song.
constexpr u32 kChartGems = 20000;
constexpr f32 kGemsPerSecond = 20.0f;

// Global because the model finder is a plain function pointer and cannot carry state. The scene
// sets it up and releases it.
Pointer<CMSBModel> g_model;
// Ignores the requested name, so gems and highway alike get a new instance of the one model.
Pointer<CMSBModelInstance> Find(const char*) { return CMSBModelInstance::Create(g_model.Get(), nullptr); }

// Supplies the song clock. SScene sets the starting time and Frame advances it; the player index
// is ignored, so both highways are at the same position.
class CLink final : public IHUDGameLink {
public:
    f32 time = 10.0f;
    f32 GetGameTime(u32) override { return time; }
    bool IsGameTypeCurrent() override { return true; }
    bool IsGameplayActive() override { return true; }
};

// Constant answers: no gem is ever hit and no power is active, so between frames the clock is what
// moves the window.
class CHighlighter final : public IGemHighlighter {
public:
    u32 GetPlayState(u32) const override { return 1; }
    bool IsHit(u32) const override { return false; }
    u32 GetStreak(u32) const override { return 0; }
    bool IsVantaPowerActive(u32) const override { return false; }
    bool IsVantaPowerGem(u32) const override { return false; }
};

// Every fourth gem held for 0.3 s, so sustain trails draw too.
class CChart final : public IHUDCustomGems {
public:
    std::vector<GemRecord> gems;
    std::vector<const GemRecord*> pointers;
    // Points into pointers, which in turn points into gems. Neither vector may grow after
    // construction, and a copied chart would still refer to the original's storage.
    SGemArray array;
    CHighlighter highlighter;
    CChart() {
        gems.resize(kChartGems);
        for (u32 i = 0; i < kChartGems; ++i) {
            GemRecord& g = gems[i];
            g.m_uFlags = (59 + i % 3) | (4u << 11);
            // Gem 0 falls at 1.0 s, gem 1200 at 61.0 s and the last, 19,999, at 1000.95 s. Times
            // rise with the index, which lets a scan stop at the first gem beyond the look-ahead.
            g.m_fTime = 1.0f + f32(i) / kGemsPerSecond;
            g.m_fEnd = g.m_fTime;
            if (i % 4 == 0) {
                g.m_fEnd += 0.3f;
                g.m_uFlags |= GemRecord::kSustainBit;
            }
            // The address stays valid because gems got its full size before the loop.
            pointers.push_back(&g);
        }
        // Taken after the loop, since pointers may reallocate while it grows.
        array.m_ppGems = pointers.data();
        array.m_uCount = kChartGems;
    }
    // The index is ignored: both highways show the same chart.
    const SGemArray* GetGems(i32) override { return &array; }
    const IGemHighlighter* GetHighlighter(i32) override { return &highlighter; }
};

// Owns what the HUD needs to run without the game and registers raw pointers to its own members
// with global hooks. It must therefore stay at one address, and only one may exist at a time.
struct SScene {
    CLink link;
    CChart chart;
    Pointer<CRenderLayerManager> layers;
    SHUDSceneTargets targets;
    SGuitarHUDType record;
    SHUDCamera camera;
    CHUDSystem* hud = nullptr;
    CHUDCustomGuitarHighwayOwner* owner = nullptr;
    bool ownGuitarConfig = false;

    explicit SScene(f32 songTime) {
        link.time = songTime;
        // The event manager is not shut down by the destructor, so a later scene finds it already
        // initialised.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        ContextTable::Create()->RegisterOwnerThread();
        std::vector<uint8_t> bytes;
        std::string error;
        g_model = RenderResource::Create<CMSBModel>();
        if (ModelSource::Compile(kGem, bytes, error)) g_model->Load(nullptr, bytes.data(), bytes.size(), error);
        CHUDGuitarHighwayView::SetModelFinder(&Find);
        layers = RenderResource::Create<CRenderLayerManager>();
        targets.manager = layers.Get();
        CHUDScene::SetTargets(&targets);
        IHUDGameLink::Set(&link);
        IHUDCustomGems::Set(&chart);
        // The defaults are applied first, as they would otherwise overwrite the look-ahead set
        // next.
        GameConfig::Create()->SetDefaults();
        // A slow highway: 5 s ahead in view, 100 gems, more than 80.
        GameConfig::Get()->HighwayViewFuture = 5.0f;
        if (!GuitarConfig::Get()) {
            GuitarConfig::Create();
            ownGuitarConfig = true;
        }
        // Players outlive a scene, so an existing set is reused and emptied before the two guitar
        // players are added, in slots 0 and 1 with ids 1 and 2.
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        players->RemoveAllPlayers();
        for (i32 slot = 0; slot < 2; ++slot) players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1))->Activate();
        hud = CHUDSystem::Create();
        hud->Initialise();
        SHUDCommonSettings& s = HUDCommonConfig::Get()->settings;
        s.HighwayLaneWidth = 0.3f, s.HighwayLaneLength = 4.0f, s.GemFadeDownZRange = 1.0f, s.HUDFadeInOutTime = 0.2f;
        s.GemTrailWidth = 0.05f;
        s.gemNodeIds[SHUDCommonSettings::Normal] = HashName("Normal").Value();
        record.gemModelsTemplate.Assign("gem");
        record.highwayModel.Assign("gem");
        camera.arrivalTime = 0.0f, camera.fieldOfView = 60.0f, camera.nearPlane = 0.1f, camera.farPlane = 100.0f;
        hud->GetScene()->SetCameraEntry(&camera);
        CHUDGuitarHighwayOwner* guitar = nullptr;
        // The owners are found by type among the HUD's components. Only the custom one is kept,
        // because Frame and Run use its views; the other is needed just for the set-up below.
        hud->GetComponents().ForEach([&](CHUDComponent* c) {
            if (auto* o = dynamic_cast<CHUDCustomGuitarHighwayOwner*>(c)) owner = o;
            if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
        });
        // The views get their record before the HUD is activated and before they are told to
        // enter.
        for (i32 i = 0; i < 2; ++i) {
            owner->GetView(i).SetHighwayRecord(&record);
            guitar->GetView(i).SetHighwayRecord(&record);
        }
        hud->Activate();
        for (i32 i = 0; i < 2; ++i) {
            owner->GetView(i).StartEnter(true);
            guitar->GetView(i).StartEnter(true);
        }
        // Eight warm-up frames let first-use work happen before anything is measured. They also
        // advance the clock by 8/60 s, so a run asked for 60 s starts measuring at about 60.13 s.
        for (int i = 0; i < 8; ++i) {
            Frame(nullptr);
            ContextTable::Get()->Flush();
        }
    }
    // The HUD goes first, while the link, chart, targets and configuration it uses still exist.
    // Then the global hooks are cleared, so that none points into this dead scene. The flush and
    // registry update come last, after the layers and the model have been released.
    ~SScene() {
        delete hud;
        IHUDCustomGems::Set(nullptr);
        IHUDGameLink::Set(nullptr);
        CHUDScene::SetTargets(nullptr);
        CHUDGuitarHighwayView::SetModelFinder(nullptr);
        if (ownGuitarConfig) GuitarConfig::Destroy();
        GameConfig::Destroy();
        layers.Reset();
        g_model.Reset();
        ContextTable::Get()->Flush();
        ResourceRegistry::Instance().Update();
    }
    // The naive window scan: every gem classified from the chart's start
    // until the first beyond the look-ahead.
    u32 NaiveScan(CCustomGuitarHighwayView& view) {
        // With 5 s of look-ahead the scan passes about 1280 gems at 60 s, since (65 - 1) * 20 =
        // 1280, but about 19,080 at 950 s. That growth is what the reference run shows.
        u32 found = 0;
        for (u32 i = 0; i < chart.array.m_uCount; ++i) {
            const u32 c = view.ClassifyGem(*chart.array.Get(i32(i)), i, &chart.highlighter, -3.4e38f);
            if (c == CCustomGuitarHighwayView::kStop) break;
            found += c == CCustomGuitarHighwayView::kCreate;
        }
        return found;
    }
    void Frame(u32* naive) {
        // The clock moves first, so the naive scan and the HUD's update see the same time.
        link.time += 1.0f / 60.0f;
        // The naive scan is added to the normal update and does not replace it, so the difference
        // between the two benchmarks is the cost of the scan.
        if (naive)
            for (i32 i = 0; i < 2; ++i) *naive += NaiveScan(owner->GetView(i));
        hud->Update(1.0f / 60.0f);
        hud->Render();
    }
};

void Run(benchmark::State& state, bool naive) {
    SScene scene(f32(state.range(0)));
    // Without this check a scene that failed to come up would report a very fast, empty frame. It
    // wants both highways in render slots and the first view full at 80 instances.
    if (scene.hud->GetRenderSlots().CountHeld() != 2 || scene.owner->GetView(0).GetGemCount() != 80) {
        state.SkipWithError("the gem highways are not on screen with a saturated window");
        return;
    }
    std::vector<double> times;
    // Room for 1,048,576 samples is taken before counting starts. Together with the size test in
    // the loop this means that storing a sample never allocates, so the sample store adds nothing
    // to the allocation count.
    times.reserve(1u << 20);
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    u32 found = 0;
    for (auto _ : state) {
        // Frames are timed individually because the library's total cannot give a percentile.
        const auto t0 = std::chrono::steady_clock::now();
        scene.Frame(naive ? &found : nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (times.size() < times.capacity()) times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++frames;
        state.PauseTiming();
        // Flushed each frame but kept out of both timings. The counter stays pushed, however, so
        // allocations made here do count towards allocs_per_frame.
        ContextTable::Get()->Flush();
        state.ResumeTiming();
    }
    // Popped before the sort and the report, so their allocations stay out of the figure.
    counter.Pop();
    benchmark::DoNotOptimize(found);
    std::sort(times.begin(), times.end());
    double sum = 0.0;
    for (double t : times) sum += t;
    state.counters["mean_us"] = times.empty() ? 0.0 : sum / double(times.size());
    // With 2000 sorted samples this picks index 1980. The min keeps the index inside the array.
    state.counters["p99_us"] = times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    // Read after the last frame, so a value of 80 shows that the window was still full at the end.
    state.counters["instances"] = double(scene.owner->GetView(0).GetGemCount());
}

void BM_GemHighwaysUpdateAndRender(benchmark::State& state) { Run(state, false); }
// 2,000 frames: 33 s of song from each position, inside the chart.
BENCHMARK(BM_GemHighwaysUpdateAndRender)->Arg(60)->Arg(500)->Arg(950)->Iterations(2000);

void BM_GemHighwaysNaiveRescan(benchmark::State& state) { Run(state, true); }
// Same positions and frame count as above, so rows pair up. The run from 950 s ends near 983.5 s
// and looks ahead to about 988.5 s, still short of the last gem at 1000.95 s.
BENCHMARK(BM_GemHighwaysNaiveRescan)->Arg(60)->Arg(500)->Arg(950)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
