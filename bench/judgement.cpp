// Judging two guitar players through a synthetic expert chart: 7,500 chords
// (a fifth of them sustains, a tenth hammer-ons) over 10,000 frames. Each
// iteration plays the whole song; the counters give the 50th and 99th
// percentile and the longest frame in microseconds and the allocations per
// frame. Baselines: the same gameponent with empty trait lists (the
// framework's floor), and a brute-force oracle that scans every chord each
// frame. Before timing, the oracle's hits and misses are compared with the
// judgement's, chord by chord. The same song with the scoring gameponent
// in the set (every rule object of a scoring gamehaviour, through the
// players' statistics containers) gives the judgement and scoring frame.
#include "alloc_counter.h"
#include "scoring_config.h"
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/config/guitar_config.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/score/award_traits.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_rules.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a fixed pseudo-random chart, lets a simple reference player decide what is pressed in
// each frame, and feeds those presses to the guitar judgement. SScene holds the setup: its
// constructor runs the oracle over the song and stores the inputs, BeginSong restarts the song,
// and Frame plays one frame from the stored inputs. CrossCheck runs before timing and ends the
// process on a difference; RunSong then replays the song per iteration and hands its samples to
// Report. Configuration, players, clock and hooks are process-wide, so scenes must live one after
// another, not side by side.
constexpr u32 kChords = 7500;
constexpr u32 kFrames = 10000;
constexpr f32 kStep = 1.0f / 60.0f;
// Seconds allowed on either side of a chord. The full window of 0.02 s is longer than the 0.0167 s
// frame, so at least one frame falls inside each window, and shorter than the chord spacing of
// (166.67 - 2) / 7500 = 0.02196 s, so two chords are not due in one frame. Changing the step, the
// chord count or this value must keep both relations.
constexpr f32 kTolerance = 0.01f;
constexpr f32 kFirst = 1.0f;
// Spacing that fits 7,500 chords into the song with non-overlapping windows.
constexpr f32 kSpacing = (f32(kFrames) * kStep - 2.0f * kFirst) / f32(kChords);
constexpr u32 kBase = 59;  // expert lane 0

struct SChart {
    std::vector<GemRecord> gems;
    std::vector<f32> chordTimes;
    std::vector<u32> chordLanes;  // lane mask per chord
};

// The seed is fixed, so each call yields the same chart, which lets separate scenes and the oracle
// benchmark be compared. Gems come out in time order, and the index of a chord is the same in both
// chord vectors.
SChart MakeChart() {
    SChart c;
    u32 seed = 12345;
    // The comma operator first advances the seed, wrapping at 32 bits, then returns 15 of its
    // upper bits. Each call changes the state, so adding, dropping or reordering a draw changes
    // the rest of the chart.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (u32 k = 0; k < kChords; ++k) {
        const f32 t = kFirst + f32(k) * kSpacing;
        const u32 lanes = 1 + next() % 3;
        // Keeps the chord within five lanes: with 3 lanes the first is 0 to 2, so the highest is 2
        // + 2 = 4. With 2 lanes from lane 3 the mask becomes 0b11000.
        const u32 first = next() % (5 - lanes + 1);
        const bool sustain = next() % 5 == 0;
        // Short-circuiting means the last draw happens only for single, unsustained notes, so the
        // number of draws per chord varies.
        const bool hammer = !sustain && lanes == 1 && next() % 10 == 0;
        u32 mask = 0;
        for (u32 l = 0; l < lanes; ++l) {
            GemRecord g;
            g.m_uFlags = (kBase + first + l) | (4u << 11) | (hammer ? 1u << 15 : 0u);
            g.m_fTime = t;
            g.m_fEnd = g.m_fTime;
            if (sustain) {
                g.m_uFlags |= GemRecord::kSustainBit;
                // A sustain ends half a spacing after its start, about 0.011 s, and so is over
                // before the next chord.
                g.m_fEnd = t + 0.5f * kSpacing;
            }
            c.gems.push_back(g);
            mask |= 1u << (first + l);
        }
        c.chordTimes.push_back(t);
        c.chordLanes.push_back(mask);
    }
    return c;
}

// The scripted player: frets and strums each chord in the first frame it is
// due, except that player 0 lets every seventh chord go.
bool Skips(u32 player, u32 chord) { return player == 0 && chord % 7 == 3; }

struct SOutcome {
    std::vector<std::pair<u32, i32>> hits;    // (player, chord)
    std::vector<std::pair<u32, i32>> misses;
};

// The oracle: a full scan of every chord each frame.
struct SOracle {
    const SChart* chart;
    std::vector<u8> played[2];
    // One flag per chord and player, set once the chord is hit or missed; it keeps a chord from
    // being decided again when two frames fall in its window.
    std::vector<u8> done[2];
    void Reset() {
        for (u32 p = 0; p < 2; ++p) {
            played[p].assign(kChords, 0);
            done[p].assign(kChords, 0);
        }
    }
    // The frame's input and the chords it decides.
    void Frame(f32 t, SGuitarPlayerInput in[2], SOutcome* out) {
        for (u32 p = 0; p < 2; ++p) {
            // Starts from an empty input each frame, so frets and strum are released unless a
            // chord is due now.
            in[p] = SGuitarPlayerInput();
            in[p].valid = 1;
            for (u32 k = 0; k < kChords; ++k) {
                const f32 ct = chart->chordTimes[k];
                if (done[p][k]) continue;
                // A skipped chord fails this test throughout its window, then falls to the branch
                // below in the first frame past it and is recorded as a miss. For player 0 these
                // are chords 3, 10, 17 and so on, 1,071 in all.
                if (t >= ct - kTolerance && t <= ct + kTolerance && !Skips(p, k)) {
                    for (u32 l = 0; l < 5; ++l)
                        if (chart->chordLanes[k] >> l & 1) in[p].Hold(l);
                    in[p].strum = 1;
                    done[p][k] = 1;
                    // Callers that want just the inputs pass null; the inputs and flags come out
                    // the same either way.
                    if (out) out->hits.push_back({p, i32(k)});
                } else if (t > ct + kTolerance) {
                    done[p][k] = 1;
                    if (out) out->misses.push_back({p, i32(k)});
                }
            }
        }
    }
};

// Builds a gamehaviour with a single state. Each call makes new trait objects, so the two player
// slots share none; without traits the state keeps an empty update list, which leaves the
// surrounding framework as the measured cost.
CGamehaviour* MakeLogic(bool withTraits) {
    auto* g = new CGamehaviour();
    g->m_pStates = new CGamehaviour_StateContainer();
    auto* s = new CGamehaviour_State();
    s->SetName("Play");
    s->m_pUpdates = new CGamehaviour_UpdateContainer();
    if (withTraits)
        for (IGamehaviour_Update* t : std::initializer_list<IGamehaviour_Update*>{
                 new CTraitStrumValidator(), new CTraitStrumToleranceChecker(), new CTraitButtonChecker(),
                 new CTraitSingleNoteHandler(), new CTraitChordHandler(), new CTraitBadInputChecker(),
                 new CTraitGemHitMarker(), new CTraitStrumTimerReducer(), new CTraitResultHandler(),
                 new CTraitBadStrumResultHandler(), new CTraitBatchResultHandler(), new CTraitMissedBatchHandler(),
                 new CTraitGoodStrumDetector(), new CTraitSustainDetector(), new CTraitWhammySetter()})
            s->m_pUpdates->m_updates.Append(t);
    g->m_pStates->m_states.Append(s);
    return g;
}

// The order of a scoring gamehaviour: the streak before the note score.
CGamehaviour* MakeScoring() {
    auto* g = new CGamehaviour();
    g->m_pStates = new CGamehaviour_StateContainer();
    auto* s = new CGamehaviour_State();
    s->SetName("Score");
    s->m_pUpdates = new CGamehaviour_UpdateContainer();
    for (IGamehaviour_Update* t : std::initializer_list<IGamehaviour_Update*>{
             new CStreakIncreaser(), new CNoteScoreCalculator(), new CHeldScoreCalculator(), new CStreakNotifier(),
             new CStatTracker(), new CMissedStatTracker(), new CTrackHitPercentageCalculator(),
             new CTraitStarCalculator(), new CTraitCrowdRatingCalculator(), new CTraitHotStart(),
             new CTraitStrongFinish(), new CTraitFullCombo()})
        s->m_pUpdates->m_updates.Append(t);
    g->m_pStates->m_states.Append(s);
    return g;
}

bool Plays(const CPlayer& p) { return p.IsActivated(); }
void NoWhammy(i32, f32) {}

struct SScene {
    SChart chart = MakeChart();
    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CGuitarGameponent* guitar = nullptr;
    // Computed ahead of time so that the oracle's scan is not part of a timed frame. Player p's
    // input for frame f is at 2 * f + p.
    std::vector<SGuitarPlayerInput> inputs;  // two per frame, from the oracle
    // Stays null without scoring, and the other methods test it to decide whether the scoring pass
    // runs.
    CScoringGameponent* scoring = nullptr;

    explicit SScene(bool withTraits, bool withScoring = false) {
        // Several scenes are made in one process, and the event manager outlives them, so only the
        // first one initialises it.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        GameplayRegistration::EnsureRegistered();
        std::string cfg = "<config><HOPOsAsTaps>1</HOPOsAsTaps>";
        // The judgement's window is written from the same constant the oracle uses; a separate
        // literal here could make the two disagree on chords at the edge.
        const std::string tol = std::to_string(kTolerance);
        cfg += "<GemBeforeToleranceExpert>" + tol + "</GemBeforeToleranceExpert>";
        cfg += "<GemAfterToleranceExpert>" + tol + "</GemAfterToleranceExpert>";
        cfg += "<HeldNoteGracePeriodExpert>0.1</HeldNoteGracePeriodExpert>";
        cfg += "<StrumTimingWindowExpert>0.01</StrumTimingWindowExpert></config>";
        GuitarConfig::Create()->LoadFromMemory(cfg.data(), cfg.size(), "bench");
        if (withScoring) {
            ConfigureBenchScoring();
            // Players made from here on carry their statistics containers.
            GuitarScoringLink::Install();
        }
        players = CGamePlayers::Create();
        for (i32 slot : {0, 1}) {
            CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, 11 + u32(slot));
            p->Activate();
            p->SetDifficulty(4, true);
        }
        time = CreateGameTimeRecord();
        CGuitarGameponent::SetPlayTest(&Plays);
        CTraitWhammySetter::SetSink(&NoWhammy);
        guitar = new CGuitarGameponent();
        guitar->LoadChartGems(chart.gems, 0.0f, 1.0e6f, 0);
        for (u32 slot = 0; slot < 2; ++slot) {
            Pointer<CRuleset> r(new CRuleset());
            r->m_pLogic = MakeLogic(withTraits);
            if (withScoring) r->m_pScoring = MakeScoring();
            guitar->GetRulesetData().SetSlot(slot, r);
        }
        if (withScoring) {
            scoring = new CScoringGameponent();
            scoring->Initialise(nullptr);
            // Scoring works on the very rulesets the guitar gameponent holds, and each slot is
            // marked as changed by hand because the bench fills the input itself.
            for (u32 slot = 0; slot < 2; ++slot) {
                scoring->GetRulesetInput().m_apRulesets[slot] = guitar->GetRulesetData().m_apRulesets[slot];
                scoring->GetRulesetInput().m_abChanged[slot] = 1;
            }
        }
        SOracle oracle{&chart};
        oracle.Reset();
        inputs.resize(2 * kFrames);
        // Passes the address of the frame's first entry as the two-element array, so the oracle
        // writes both players in place.
        for (u32 f = 0; f < kFrames; ++f) oracle.Frame(f32(f) * kStep, &inputs[2 * f], nullptr);
    }
    // Both gameponents go before the clock, players and configuration they were set up with, and
    // the static hooks are cleared so that the next scene starts without them.
    ~SScene() {
        if (scoring) {
            scoring->Shutdown();
            delete scoring;
        }
        delete guitar;
        CTraitWhammySetter::SetSink(nullptr);
        CGuitarGameponent::SetPlayTest(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
        if (scoring) GuitarScoringLink::Uninstall();
    }
    // Needed before each pass over the frames, since one scene replays the song many times from
    // frame 0.
    void BeginSong() {
        guitar->PreparePlayers();
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    }
    void Frame(u32 f, SOutcome* out) {
        // The time is computed from the frame number rather than summed up, by the same expression
        // the oracle is given, so both compare chords with the identical float value.
        time->SetTime(f32(f) * kStep);
        guitar->Reset(kStep);
        // The input goes in after the reset and before the update that judges it; the scoring pass
        // below then reads this frame's result.
        for (u32 p = 0; p < 2; ++p) guitar->GetInputData().entries[p] = inputs[2 * f + p];
        guitar->Update(kStep);
        if (scoring) {
            // What the data link hands over each frame, then the pass.
            scoring->GetGuitarInput().Receive(0, kEventArgPayload, 0,
                                              uptr(static_cast<IObject*>(&guitar->GetGuitarData())));
            scoring->Reset(kStep);
            scoring->Update(kStep);
            for (i32 slot : {0, 1}) players->GetPlayerAtIndex(slot)->Update(kStep);
        }
        // Timed runs pass null, so collecting results adds neither time nor allocations to them.
        if (!out) return;
        for (u32 p = 0; p < 2; ++p) {
            const CGuitaristData& d = guitar->GetGuitarData().guitarists[p];
            for (const CGuitarHitData& h : d.hits)
                if (h.m_uValid && h.m_uNewHit) out->hits.push_back({p, h.m_iChordIndex});
            for (const CGuitarMissData& m : d.misses)
                if (m.m_uValid) out->misses.push_back({p, m.m_iChordIndex});
        }
    }
};

template <typename T>
void Sorted(T& v) { std::sort(v.begin(), v.end()); }

// The judgement's hits and misses equal the oracle's.
void CrossCheck() {
    SScene scene(true);
    scene.BeginSong();
    SOutcome judged, expected;
    for (u32 f = 0; f < kFrames; ++f) {
        scene.Frame(f, &judged);
    }
    // A fresh oracle repeats the decisions that produced the scene's inputs, this time recording
    // them.
    SOracle oracle{&scene.chart};
    oracle.Reset();
    SGuitarPlayerInput in[2];
    for (u32 f = 0; f < kFrames; ++f) oracle.Frame(f32(f) * kStep, in, &expected);
    // Sorting by player, then chord, makes the comparison independent of the order and frame in
    // which a result was reported. Duplicates still count: a chord reported twice makes the
    // vectors differ.
    Sorted(judged.hits);
    Sorted(judged.misses);
    Sorted(expected.hits);
    Sorted(expected.misses);
    if (judged.hits != expected.hits || judged.misses != expected.misses) {
        std::fprintf(stderr, "judgement differs from the oracle: hits %zu/%zu misses %zu/%zu\n", judged.hits.size(),
                     expected.hits.size(), judged.misses.size(), expected.misses.size());
        std::vector<std::pair<u32, i32>> d;
        // Needs both ranges sorted, as they are by now. It yields the hits the judgement lacks, of
        // which at most five are printed.
        std::set_difference(expected.hits.begin(), expected.hits.end(), judged.hits.begin(), judged.hits.end(),
                            std::back_inserter(d));
        for (size_t i = 0; i < d.size() && i < 5; ++i)
            std::fprintf(stderr, "  expected hit: player %u chord %d at %.6f\n", d[i].first, d[i].second,
                         scene.chart.chordTimes[size_t(d[i].second)]);
        std::abort();
    }
    std::fprintf(stderr, "cross-check: %zu hits and %zu misses agree with the oracle\n", judged.hits.size(),
                 judged.misses.size());
}

// Sorts the samples in place and needs at least one. With three songs there are 30,000, so the
// median is at index 15,000 and the 99th percentile at index 29,700.
void Report(benchmark::State& state, std::vector<double>& us, u64 allocs, u64 frames) {
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
    state.counters["allocs_per_frame"] = double(allocs) / double(frames);
}

void RunSong(benchmark::State& state, bool withTraits, bool withScoring = false) {
    SScene scene(withTraits, withScoring);
    std::vector<double> us;
    // Room for eight songs is reserved up front, and sampling stops when it is full, so storing a
    // sample never reallocates inside the counted stretch.
    us.reserve(size_t(kFrames) * 8);
    u64 allocs = 0, frames = 0;
    // One song to warm up: the first posts of each event name set up their
    // slots.
    scene.BeginSong();
    for (u32 f = 0; f < kFrames; ++f) scene.Frame(f, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        scene.BeginSong();
        state.ResumeTiming();
        CCountingEntry counter;
        counter.Push();
        for (u32 f = 0; f < kFrames; ++f) {
            const auto a = std::chrono::steady_clock::now();
            scene.Frame(f, nullptr);
            const auto b = std::chrono::steady_clock::now();
            if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        }
        counter.Pop();
        allocs += counter.Count();
        frames += kFrames;
    }
    // Guards against timing a scoring pass that does nothing: player 0 must have a positive score
    // after the last song.
    if (withScoring) {
        CPlayerStatistics* stats = CPlayerStatistics::Of(scene.players->GetPlayerAtIndex(0));
        if (!stats || stats->GetGuitarStatistics()->Record().GetScore() <= 0) state.SkipWithError("nothing scored");
    }
    Report(state, us, allocs, frames);
}

void BM_JudgementTwoPlayers(benchmark::State& state) { RunSong(state, true); }
void BM_JudgementAndScoringTwoPlayers(benchmark::State& state) { RunSong(state, true, true); }
void BM_EmptyTraitLists(benchmark::State& state) { RunSong(state, false); }

// Each frame visits all 7,500 chords for both players, decided ones included, so the cost hardly
// falls as the song goes on.
void BM_BruteForceOracle(benchmark::State& state) {
    const SChart chart = MakeChart();
    SOracle oracle{&chart};
    std::vector<double> us;
    us.reserve(size_t(kFrames) * 8);
    SGuitarPlayerInput in[2];
    for (auto _ : state) {
        state.PauseTiming();
        oracle.Reset();
        state.ResumeTiming();
        for (u32 f = 0; f < kFrames; ++f) {
            const auto a = std::chrono::steady_clock::now();
            oracle.Frame(f32(f) * kStep, in, nullptr);
            // With no outcome recorded, the inputs are the visible result; this keeps the compiler
            // from dropping the work.
            benchmark::DoNotOptimize(in);
            const auto b = std::chrono::steady_clock::now();
            if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        }
    }
    // Allocations are not counted here, so zero over one frame is passed to keep the division
    // valid.
    Report(state, us, 0, 1);
}

BENCHMARK(BM_JudgementTwoPlayers)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgementAndScoringTwoPlayers)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyTraitLists)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceOracle)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The check comes before argument parsing, so it runs whichever benchmarks are selected.
int main(int argc, char** argv) {
    CrossCheck();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
