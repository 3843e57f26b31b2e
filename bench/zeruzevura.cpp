// A zeruzevura's work per song: the hit probabilities of a full chart
// (7,500 gems) and one simulated run of a 1,500-gem song under the shipped
// guitar rules. The run's counter shows what it allocates (nothing is the
// goal: the arrays are fixed and the rules are built before the song).
#include "bench/alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/config/guitar_config.h"
#include "game/config/score_config.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/rulesets.h"
#include "game/session/player_services.h"
#include "game/types/gameplay_registration.h"
#include "multiplayer/zeruzevuras/zeruzevura.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads the whole rule file into memory and lets the reader hand back the object through g. The
// result stays null if the reader sets nothing, and a file that cannot be opened reaches the
// reader as empty text.
CGamehaviour* Load(const char* file) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/rulesets/gamehaviours/" + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CGamehaviourFile reader;
    CGamehaviour* g = nullptr;
    reader.LoadFromText(text.data(), text.size(), g, nullptr, 0);
    return g;
}

// Everything a simulated song needs, with process-wide services installed for its lifetime. The
// song points into pointers, and pointers into gems, so neither vector may change after
// construction and a copied rig would still refer to the first one.
struct SRig {
    CPlayerServices services;
    Pointer<CRuleset> ruleset;
    std::vector<GemRecord> gems;
    std::vector<const GemRecord*> pointers;
    SZeruzevuraSong song;
    explicit SRig(u32 notes) {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        GameplayRegistration::EnsureRegistered();
        // Installs the address of a member, so the destructor has to take it out again before the
        // rig's memory goes.
        CPlayerServices::Install(&services);
        GuitarScoringLink::Install();
        CGuitarConfig& guitar = *GuitarConfig::Create();
        // Sets the same timing windows at all five indices, so the result does not depend on which
        // one the rules read.
        for (u32 d = 0; d < 5; ++d) {
            guitar.GemBeforeTolerance[d] = 0.1f;
            guitar.GemAfterTolerance[d] = 0.1f;
            guitar.PerfectHitTolerance[d] = 0.05f;
            guitar.StrumTimingWindow[d] = 0.05f;
        }
        ScoreConfig::Create()->SingleNoteScore = 50;
        ruleset = Pointer<CRuleset>(new CRuleset());
        ruleset->m_pLogic = Load("guitar_logic.xml");
        ruleset->m_pScoring = Load("guitar_scoring.xml");
        const u32 types[3] = {59, 61, 63};
        for (u32 i = 0; i < notes; ++i) {
            GemRecord g;
            g.m_uId = i;
            // The type sits in the low bits and 4 is placed from bit 11 up: gem 1 gets 61 | 8192 =
            // 8253.
            g.m_uFlags = types[i % 3] | (4u << 11);
            // Gems stand 0.2 seconds apart from second 1, so the last of 1,500 lies near 300.8.
            // Start and end are equal, which gives them no length.
            g.m_fTime = g.m_fEnd = 1.0f + 0.2f * f32(i);
            gems.push_back(g);
        }
        // Addresses are taken in a second pass because push_back may move the gems while the
        // vector grows.
        for (const GemRecord& g : gems) pointers.push_back(&g);
        song.m_gems.m_ppGems = pointers.data();
        song.m_gems.m_uCount = u32(pointers.size());
        song.m_bHasSections = true;
    }
    ~SRig() {
        GuitarScoringLink::Uninstall();
        CPlayerServices::Install(nullptr);
    }
};

void BM_Probabilities(benchmark::State& state) {
    auto chart = std::make_unique<CZeruzevuraChart>();
    // A fixed seed gives the same masks in every run, so timings can be compared.
    std::mt19937 masks(3);
    for (u32 k = 0; k < ZeruzevuraLimits::kGems; ++k) {
        SZeruzevuraGem g;
        g.m_fTime = g.m_fEnd = 0.5f + 0.1f * f32(k);
        // Masks cover 0 to 63, the low six bits.
        g.m_uMask = u8(masks() % 64);
        g.m_uNotes = 1;
        chart->Append(g);
    }
    chart->SetHasSections(true);
    const CZeruzevuraProfile profile(17);
    // The chart and this object are made on the heap before timing, so the loop covers the
    // probability build alone.
    auto z = std::make_unique<CZeruzevura>(0, SZeruzevuraShared());
    for (auto _ : state) {
        z->BuildProbabilities(profile, *chart);
        benchmark::DoNotOptimize(z->GetSortedGems()[0]);
    }
}
BENCHMARK(BM_Probabilities)->Unit(benchmark::kMillisecond);

void BM_SimulatedSong(benchmark::State& state) {
    SRig rig(1500);
    // The simulation receives the address of config and is declared after it, so it is destroyed
    // first.
    CloudConfig config("BenchModifiers");
    CZeruzevuraSimulation sim(0, &config);
    sim.Create(rig.ruleset.Get());
    sim.LoadSong(rig.song);
    std::vector<u8> decisions(ZeruzevuraLimits::kGems, 1);
    // Clears every fifth decision from index 0 on and leaves the rest at 1, so a run meets both
    // values.
    for (u32 k = 0; k < decisions.size(); k += 5) decisions[k] = 0;
    const u32 levels[4] = {0, 0, 0, 0};
    SZeruzevuraTimeline timeline;
    SZeruzevuraResults results;
    CCountingEntry counter;
    u64 runs = 0;
    for (auto _ : state) {
        // Each run starts from a reset simulation and an empty timeline; otherwise state would
        // carry over from the run before. This work is timed but stays outside the allocation
        // count.
        sim.Reset(4, SZeruzevuraVanta(), levels);
        timeline = SZeruzevuraTimeline();
        // Push and Pop enclose Simulate alone, and the counter adds up over all runs, hence the
        // division by runs below.
        counter.Push();
        sim.Simulate(decisions.data(), rig.song, timeline, results);
        counter.Pop();
        ++runs;
        benchmark::DoNotOptimize(results.m_uScore);
    }
    state.counters["allocs_per_run"] = runs ? double(counter.OwnerCount()) / double(runs) : 0.0;
    // The score of the last run, shown so that a change in the simulated result is noticed next to
    // the timing.
    state.counters["score"] = double(results.m_uScore);
}
BENCHMARK(BM_SimulatedSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
