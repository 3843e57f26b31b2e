// Movie player costs: Invoke and SetVariable from the engine against a
// direct C++ call doing the same work, and the HUD movie's Advance plus
// draw per frame with its allocations counted (engine heaps and the
// player's block).
#include "bench/alloc_counter.h"
#include "platform/flash/flash_kit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// Builds a movie in memory, a header followed by the script text, for the benchmarks that need no
// file. Those load it through the shared player and time Invoke or SetVariable, with a plain C++
// addition as the yardstick. The HUD benchmark loads a built movie from disk instead, warms it up,
// then times a script call, an advance and a draw per frame while counting allocations.
std::vector<u8> MakeMovie(const std::string& script) {
    MovieHeader h;
    h.uVersion = MovieHeader::kVersion;
    h.uStageWidth = 1280;
    h.uStageHeight = 720;
    h.uFrameRate256 = 30 * 256;
    h.uScriptSize = u32(script.size());
    std::vector<u8> out(MovieHeader::kSize);
    WriteMovieHeader(h, out.data());
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

struct SPlayer {
    void* block = nullptr;
    Loader* loader = nullptr;
    SPlayer() {
        static constexpr size_t kBlock = 32u << 20;
        // The player works from this 32 MB block, which has to be handed over before the Loader is
        // created.
        block = std::aligned_alloc(16, kBlock);
        InitSystem(block, kBlock);
        loader = new Loader();
    }
    // Returns null if the bytes do not make a movie definition. The definition is released once
    // the instance exists; the caller releases the movie.
    Movie* Load(const std::vector<u8>& bytes, const char* name) {
        MovieDef* def = loader->CreateMovieFromMemory(name, bytes.data(), bytes.size());
        if (!def) return nullptr;
        Movie* m = def->CreateInstance(MovieDef::MemoryParams(), true);
        def->Release();
        return m;
    }
};

SPlayer& Player() {
    // A function static, so the system is initialised once, on first use, and shared by the
    // benchmarks.
    static SPlayer p;
    return p;
}

// The unary plus turns the argument into a number before adding. Called with 3, add returns 3,
// then 6, then 9, as DirectAdd does.
const char* const kScore = "root.score = 0; root.add = function (n) { root.score = root.score + (+n); return Int(root.score); };";

struct SDirect {
    i64 score = 0;
} g_direct;

// Kept out of line so that a real call is measured; inlined, the addition could merge into the
// loop.
__attribute__((noinline)) i32 DirectAdd(SDirect& d, i32 n) {
    d.score += n;
    return i32(d.score);
}

void BM_DirectCall(benchmark::State& state) {
    i32 r = 0;
    for (auto _ : state) {
        r = DirectAdd(g_direct, 3);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DirectCall);

void BM_Invoke(benchmark::State& state) {
    Movie* m = Player().Load(MakeMovie(kScore), "score.swf");
    Value arg = Value::Int(3), result;
    for (auto _ : state) {
        m->Invoke("_root.add", &result, &arg, 1);
        benchmark::DoNotOptimize(result.GetInt());
    }
    result.Release();
    m->Release();
}
BENCHMARK(BM_Invoke);

void BM_SetVariable(benchmark::State& state) {
    Movie* m = Player().Load(MakeMovie(kScore), "score.swf");
    i32 i = 0;
    for (auto _ : state) {
        // A different number each round, so the assignment always changes the variable.
        m->SetVariable("_root.score", Value::Int(++i));
    }
    m->Release();
}
BENCHMARK(BM_SetVariable);

// Stands in for real drawing: it visits every display item and adds up two of its fields, so the
// cost is that of walking the snapshot.
class WalkRenderer : public SnapshotRenderer {
public:
    f32 sum = 0;
    void DrawSnapshot(const DisplaySnapshot& s) override {
        for (u32 i = 0; i < s.uCount; ++i) sum += s.pItems[i].fX + s.pItems[i].fWidth;
    }
};

void BM_HudFrame(benchmark::State& state) {
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/flash/output/hud.swf", std::ios::binary);
    // A missing file leaves this empty instead of failing here; the check on the loaded movie
    // comes next.
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Movie* m = Player().Load(bytes, "Flash/Output/HUD.swf");
    if (!m) {
        state.SkipWithError("HUD movie missing: build the data first");
        return;
    }
    Viewport vp;
    vp.iWidth = vp.iBufferWidth = 1280;
    vp.iHeight = vp.iBufferHeight = 720;
    m->SetViewport(vp);
    Value clip, player, seg;
    m->GetVariable(&clip, "_root.myGuitarSinglePlayer");
    clip.Invoke("showHUDDY");
    Value two = Value::Int(2);
    clip.Invoke("showHUD", nullptr, &two, 1);
    clip.GetMember("m_SinglePlayer", &player);
    auto* walk = new WalkRenderer();
    Renderer2D renderer(walk);
    // Gives up the reference from new; the renderer goes on using the object through its own.
    walk->Release();
    // Warm up, then count a steady run.
    for (int i = 0; i < 30; ++i) {
        // Thirty steps of 1/30 s, one second of movie time, so that start-up work stays out of the
        // counts.
        m->Advance(1.0f / 30, 2, true);
        renderer.Display(m->GetDisplayHandle());
    }
    CCountingEntry counter;
    const bool counting = counter.Push();
    // The player's count is a running total, so the loop's share is the difference from this
    // value.
    const u64 kitBefore = GetMemoryCounts().uAllocations;
    u64 frames = 0;
    i32 n = 0;
    for (auto _ : state) {
        // Cycles through 1, 2, 3, 0, so the streak display gets a new value each frame.
        seg.SetInt(++n & 3);
        player.Invoke("updateNoteStreak", nullptr, &seg, 1);
        m->Advance(1.0f / 30, 2, true);
        renderer.Display(m->GetDisplayHandle());
        ++frames;
    }
    // Pop is called only to match a Push that succeeded.
    if (counting) counter.Pop();
    state.counters["engine_allocs_per_frame"] = frames ? f64(counter.Count()) / f64(frames) : 0;
    state.counters["kit_allocs_per_frame"] = frames ? f64(GetMemoryCounts().uAllocations - kitBefore) / f64(frames) : 0;
    // The values refer to objects inside the movie, so they are released before it.
    clip.Release();
    player.Release();
    m->Release();
}
BENCHMARK(BM_HudFrame);

}  // namespace

BENCHMARK_MAIN();
