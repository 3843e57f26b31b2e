// The score sheet of three guitar players per frame: each player's scoring
// gamehaviour updated, the winner check, and the sheet published to a
// linked consumer with the players' lines written after the post. A warmed
// frame must not allocate. Baseline: the bare post of the sheet.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Adds a note's points to the bound line, as a note score calculator would.
class CBenchScoreTrait final : public IGamehaviour_Update {
    ENGINE_TYPE(CBenchScoreTrait)
public:
    // The void pointer is cast back to IObject first and then down to CScoringBinding, so the
    // caller must have passed an IObject pointer. A direct cast from void would skip any
    // base-class pointer adjustment.
    u32 Bind(void* owner, u32) override {
        m_pBinding = static_cast<CScoringBinding*>(static_cast<IObject*>(owner));
        return 0;
    }
    u32 Update(f32) override {
        // Without a binding, or when the binding has no line, the update does nothing and still
        // returns 0. Otherwise 50 is added to the present score, so a line at 100 goes to 150.
        if (CScoreData* line = m_pBinding ? m_pBinding->GetLine() : nullptr) line->SetScore(line->GetScore() + 50);
        return 0;
    }
    CScoringBinding* m_pBinding = nullptr;
};

// Answers both queries from constants and ignores the player or track asked about, so the source
// adds almost nothing to the measured frame.
class CBenchSources final : public IScoringSources {
public:
    bool GetGuitarStatistics(const CPlayer&, SGuitarStatisticsView& out) override {
        out.m_bLive = true;
        out.m_uScore = 0;  // nobody scores: the winner check runs every frame
        out.m_uMultiplier = 4;
        out.m_fMultiplierFactor = 2.0f;
        return true;
    }
    bool GetLastPlayableGemEnd(const CGameponentDataTrack&, f32& end) override {
        end = 0.0f;
        return true;
    }
};

// Builds a fresh chain of gamehaviour, state and update trait per call. The trait stores its
// binding in a member, so one ruleset shared by three slots would leave a single trait holding
// whichever binding came last.
Pointer<CRuleset> BenchRuleset() {
    auto* g = new CGamehaviour();
    g->m_pStates = new CGamehaviour_StateContainer();
    auto* state = new CGamehaviour_State();
    state->SetName("Scoring");
    state->m_pUpdates = new CGamehaviour_UpdateContainer();
    state->m_pUpdates->m_updates.Append(new CBenchScoreTrait());
    g->m_pStates->m_states.Append(state);
    Pointer<CRuleset> r(new CRuleset());
    r->m_pScoring = g;
    return r;
}

struct SSheetWorld {
    SSheetWorld() {
        // The event manager outlives the world: the destructor leaves it running, and the next
        // benchmark's world finds it initialised and skips this.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        players = CGamePlayers::Create();
        CreateGameTimeRecord()->SetTime(100.0f);
        // Installs a pointer to a member of this object, so the destructor has to uninstall it
        // before the members are destroyed.
        IScoringSources::Install(&sources);
        // Slots 0 to 2 get the third argument 1 to 3, and the role is passed as a bit mask with
        // the guitar bit set.
        for (i32 s = 0; s < 3; ++s) players->AddPlayer(s, 1u << kRoleGuitar, u32(s + 1))->Activate();
        scoring.Initialise(nullptr);
        for (u32 s = 0; s < 3; ++s) scoring.GetRulesetInput().SetSlot(s, BenchRuleset());
        set.Initialise(1, nullptr);
        // The consumer is linked into the set's listener group first, and SubscribeAll then covers
        // that link.
        Gameponent::LinkData(ScoringEvents::kPublish, &consumer, set.GetListenerGroup());
        set.GetListenerGroup().SubscribeAll();
    }
    ~SSheetWorld() {
        // Unsubscribing comes first, while the consumer and the scoring gameponent still exist.
        set.GetListenerGroup().UnsubscribeAll();
        scoring.Shutdown();
        IScoringSources::Install(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }
    CBenchSources sources;
    CGamePlayers* players = nullptr;
    CScoringGameponent scoring;
    CScoringGameponentData consumer;
    CGameponentSet set;
};

template <typename Frame>
void Measure(benchmark::State& state, Frame frame, const char* what) {
    for (int i = 0; i < 4; ++i) frame();  // warm: bindings made, names looked up
    CCountingEntry counter;
    for (auto _ : state) {
        // Push and Pop enclose just the frame, which leaves the benchmark loop's own work out of
        // the count.
        if (!counter.Push()) state.SkipWithError("allocator stack full");
        frame();
        counter.Pop();
    }
    state.counters["allocs"] = double(counter.Count());
    // The count is the total over all measured iterations, so a single allocation in one frame is
    // enough to end the process with status 1, and later benchmarks do not run.
    if (counter.Count() != 0) {
        std::fprintf(stderr, "%s allocated %llu times\n", what, static_cast<unsigned long long>(counter.Count()));
        std::exit(1);
    }
}

void BM_ScoreSheetFrameThreePlayers(benchmark::State& state) {
    SSheetWorld w;
    Measure(
        state,
        [&] {
            w.scoring.Reset(1.0f / 60.0f);
            // A nonzero result from Update skips the publish for that frame.
            if (w.scoring.Update(1.0f / 60.0f) == 0) w.scoring.PublishOutputData();
            benchmark::DoNotOptimize(w.consumer.scores[2].GetScore());
        },
        "a score sheet frame");
}
BENCHMARK(BM_ScoreSheetFrameThreePlayers);

void BM_ScoreSheetPublishThreePlayers(benchmark::State& state) {
    SSheetWorld w;
    Measure(
        state,
        [&] {
            w.scoring.PublishOutputData();
            benchmark::DoNotOptimize(w.consumer.scores[2].GetMultiplier());
        },
        "the score-line publish");
}
BENCHMARK(BM_ScoreSheetPublishThreePlayers);

// Baseline: only the post of the sheet to its consumer.
void BM_BarePostOfTheSheet(benchmark::State& state) {
    SSheetWorld w;
    // Taken once outside the timed lambda. Posting on the sheet directly bypasses
    // PublishOutputData, so the difference from the publish benchmark is what that method adds
    // around the post.
    CScoringGameponentData& sheet = w.scoring.GetScoreSheet();
    Measure(
        state,
        [&] {
            sheet.PostPublished(EventManager::Instance());
            benchmark::DoNotOptimize(w.consumer.scores[2].GetScore());
        },
        "the bare post");
}
BENCHMARK(BM_BarePostOfTheSheet);

}  // namespace

ENGINE_REGISTER_TYPE(CBenchScoreTrait, &IGamehaviour_Update::s_TypeInfo, 0, &MakeInstance<CBenchScoreTrait>,
                     &DeclareNoFields);

BENCHMARK_MAIN();
