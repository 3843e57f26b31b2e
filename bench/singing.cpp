// The singing analyser's hop: microseconds per 512-sample hop at 48 kHz
// (the hop lasts 10.7 ms), against the two 2,048-point real FFTs a hop
// needs done with Kiss FFT alone; and the heap allocations per hop.
// Then the singing judgement's frame: the logic and scoring gameponents
// over a five-minute vocal chart (120 phrases of eight notes, a segment
// ring that wraps), with the p50, p99 and longest frame and the
// allocations per frame, which must be 0; baseline: the same set with
// rules that hold no traits (the framework's floor).
#include "input/singing/singing_analyser.h"

#include "bench/alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/singing_gameponents.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "tests/singing/gamehaviour_text.h"

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr u32 kRate = 48000;

std::vector<f32> Voice(size_t n) {
    std::vector<f32> s(n, 0.0f);
    for (u32 h = 1; h <= 8; ++h)
        for (size_t i = 0; i < n; ++i) s[i] += 0.2f / f32(h) * std::sin(2.0f * 3.14159265f * 220.0f * f32(h) * f32(i) / kRate);
    return s;
}

void BM_AnalyserHop(benchmark::State& state) {
    auto analyser = std::make_unique<CSingingAnalyser>();
    const std::vector<f32> voice = Voice(kRate);
    size_t at = 0;
    auto next = [&]() -> const f32* {
        if (at + 512 > voice.size()) at = 0;
        const f32* p = voice.data() + at;
        at += 512;
        return p;
    };
    for (int i = 0; i < 64; ++i) analyser->AddSamples(next(), 512, kRate);  // primed: one hop per block
    CCountingEntry counter;
    const bool counting = counter.Push();
    const u32 hopsBefore = analyser->GetHopCount();
    u64 blocks = 0;
    for (auto _ : state) {
        analyser->AddSamples(next(), 512, kRate);
        analyser->Update();
        ++blocks;
    }
    const u64 allocs = counter.Count();
    void* probe = Mem::Alloc(16);
    const bool seen = counter.Count() == allocs + 1;
    Mem::Free(probe);
    if (counting) counter.Pop();
    state.counters["hops_per_block"] = double(analyser->GetHopCount() - hopsBefore) / double(blocks ? blocks : 1);
    state.counters["allocs_per_hop"] = counting && seen ? double(allocs) / double(blocks ? blocks : 1) : -1.0;
    state.counters["voicing"] = analyser->voicingState;
}
BENCHMARK(BM_AnalyserHop)->Unit(benchmark::kMicrosecond);

// The floor: the frame's and the autocorrelation's transforms, nothing else.
void BM_TwoKissFfts(benchmark::State& state) {
    kiss_fftr_cfg cfg = kiss_fftr_alloc(2048, 0, nullptr, nullptr);
    std::vector<f32> in = Voice(2048);
    std::vector<kiss_fft_cpx> out(1025);
    for (auto _ : state) {
        kiss_fftr(cfg, in.data(), out.data());
        kiss_fftr(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    kiss_fftr_free(cfg);
}
BENCHMARK(BM_TwoKissFfts)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- judgement

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kPhrases = 120;
constexpr u32 kNotesPerPhrase = 8;
constexpr f32 kNoteLength = 0.2f;  // four segments
constexpr f32 kNoteSpacing = 0.25f;
constexpr f32 kPhraseLength = kNotesPerPhrase * kNoteSpacing;
constexpr f32 kPhraseGap = 0.5f;
constexpr f32 kSongLength = kPhrases * (kPhraseLength + kPhraseGap);
constexpr u32 kFrames = u32(kSongLength / kStep) + 30;

CGamehaviour* Load(const std::string& text) {
    CGamehaviourFile file;
    file.Set("singing.xml", nullptr);
    CGamehaviour* g = nullptr;
    return file.LoadFromText(text.data(), text.size(), g, nullptr, 0) == 0 ? g : nullptr;
}

struct SSingingScene {
    CTrackEventQueues chart;
    // Per frame: the note number sung (0: silence).
    std::vector<f32> sung;
    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;
    Pointer<CRuleset> ruleset;
    CGameponentSinging_Logic logic;
    CGameponentSinging_Scoring scoring;
    CGameponentSet set;
    bool ok = true;

    explicit SSingingScene(bool traits) {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        GameplayRegistration::EnsureRegistered();
        // Phrases first, then their notes, as the chart's queue holds them.
        u32 index = 0;
        for (u32 p = 0; p < kPhrases; ++p) {
            const f32 start = f32(p) * (kPhraseLength + kPhraseGap);
            chart.Push(CTrackEventQueues::kVocalNotes, {385, start, start + kPhraseLength, index++, 0, 0});
        }
        for (u32 p = 0; p < kPhrases; ++p)
            for (u32 n = 0; n < kNotesPerPhrase; ++n) {
                const f32 start = f32(p) * (kPhraseLength + kPhraseGap) + f32(n) * kNoteSpacing;
                chart.Push(CTrackEventQueues::kVocalNotes, {256 + 60 + n, start, start + kNoteLength, index++, 0, 0});
            }
        // The singer keeps to the chart but sings every third phrase a fourth
        // too high, so misses and multiplier resets take their share.
        sung.assign(kFrames, 0.0f);
        for (u32 f = 0; f < kFrames; ++f) {
            const f32 t = f32(f) * kStep;
            const u32 p = u32(t / (kPhraseLength + kPhraseGap));
            const f32 in = t - f32(p) * (kPhraseLength + kPhraseGap);
            const u32 n = u32(in / kNoteSpacing);
            if (p >= kPhrases || n >= kNotesPerPhrase || in - f32(n) * kNoteSpacing > kNoteLength) continue;
            sung[f] = f32(60 + n) + (p % 3 == 2 ? 5.0f : 0.0f);
        }
        players = CGamePlayers::Create();
        CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 7);
        singer->Activate();
        stats = std::make_unique<CPlayerStatistics>(singer);
        time = CreateGameTimeRecord();
        ruleset = Pointer<CRuleset>(new CRuleset());
        const std::vector<std::string> none;
        ruleset->m_pLogic = Load(Singing::GamehaviourText(traits ? Singing::kLogicTraits : none));
        ruleset->m_pScoring = Load(Singing::GamehaviourText(
            traits ? std::vector<std::string>{"CTraitSingingScoringCalculateScore"} : none));
        ok = ruleset->m_pLogic && ruleset->m_pScoring && set.Initialise(2, nullptr) == 0 && set.Add(&logic) == 0 &&
             set.Add(&scoring) == 0 && scoring.LinkInputs(set.GetListenerGroup()) == 0 &&
             set.GetListenerGroup().SubscribeAll() == 0;
        logic.GetRulesetInput().SetSlot(1, ruleset);
        scoring.GetRulesetInput().SetSlot(1, ruleset);
    }
    ~SSingingScene() {
        set.GetListenerGroup().UnsubscribeAll();
        set.Shutdown();
        stats.reset();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }
    void BeginSong() {
        CEventDataPostMarkupLoaded markup;
        markup.m_iMarkupValue = 0;
        markup.m_apMarkup[0] = &chart;
        EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&markup));
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        begin.m_iSessionValue = 0;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    }
    void Frame(u32 f) {
        time->SetTime(f32(f) * kStep);
        // What the microphone would publish this frame.
        CSingerSingingAnalysisData& s = logic.GetGamehaviourData().m_analysis.m_aSingers[0];
        const f32 note = sung[f];
        FrequencyToNote(s.m_note, note > 0.0f ? 440.0f * std::exp2((note - 69.0f) / 12.0f) : 0.0f);
        s.m_iDetection = note > 0.0f ? 2 : -1;
        s.m_fHarmonicRichness = note > 0.0f ? 0.8f : 0.0f;
        set.Update(kStep);
    }
};

void RunSinging(benchmark::State& state, bool traits) {
    SSingingScene scene(traits);
    if (!scene.ok) {
        state.SkipWithError("the set could not be built");
        return;
    }
    std::vector<double> us;
    us.reserve(size_t(kFrames) * 4);
    u64 allocs = 0, frames = 0;
    bool live = true;
    // One song to warm up: the first posts of each event name set up their
    // slots, and the rules start in the first update.
    scene.BeginSong();
    for (u32 f = 0; f < kFrames; ++f) scene.Frame(f);
    for (auto _ : state) {
        state.PauseTiming();
        scene.BeginSong();
        state.ResumeTiming();
        CCountingEntry counter;
        const bool counting = counter.Push();
        for (u32 f = 0; f < kFrames; ++f) {
            const auto a = std::chrono::steady_clock::now();
            scene.Frame(f);
            const auto b = std::chrono::steady_clock::now();
            if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        }
        // The counter sees an allocation: a zero below is a real one.
        const u64 counted = counter.Count();
        void* probe = Mem::Alloc(16);
        live = live && counting && counter.Count() == counted + 1;
        Mem::Free(probe);
        if (counting) counter.Pop();
        allocs += counted;
        frames += kFrames;
    }
    const u32 score = scene.scoring.GetOutput().singers[0].score;
    if (traits && score == 0) state.SkipWithError("nothing scored");
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
    state.counters["allocs_per_frame"] = live ? double(allocs) / double(frames ? frames : 1) : -1.0;
    state.counters["score"] = score;
}

void BM_SingingJudgementFrame(benchmark::State& state) { RunSinging(state, true); }
void BM_SingingEmptyRules(benchmark::State& state) { RunSinging(state, false); }
BENCHMARK(BM_SingingJudgementFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingingEmptyRules)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
