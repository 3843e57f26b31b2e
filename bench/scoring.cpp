// The scoring pass of one frame for two guitar players: every rule object
// of a scoring gamehaviour (streak increase before the note score, held
// notes, the notifier, the trackers, stars, crowd and the three awards) on
// a frame with a new chord hit, a held chord and a miss. Reported: the
// frame's p50 and p99 and the allocations per frame of the warmed-up pass.
// Baseline: handing the same two judgement contexts over by copy.
#include "alloc_counter.h"
#include "scoring_config.h"
#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/rules/score/award_traits.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_rules.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/players.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Hands out pointers to its own members, so both players' rules work on the same figures and the
// same transition. It must stay alive for as long as it is installed.
class CFigures : public ITrackScoreSource {
public:
    STrackScoreFigures figures;
    SCrowdTransition transition;
    STrackScoreFigures* GetTrackFigures() override { return &figures; }
    bool GetCurrentEntry(SCrowdTrackEntry& out) override {
        out.transition = &transition;
        return true;
    }
};

// The rules are bound to the address of context, so a pass must stay where it is once they are
// bound; the scene keeps its passes in a fixed array for its whole life. The held pointer owns
// nothing: it aliases an entry of rules and dangles once rules is cleared.
struct SPlayerPass {
    std::unique_ptr<CPlayerStatistics> stats;
    CGuitarScoringContext context;
    std::vector<std::unique_ptr<IGamehaviour_Update>> rules;
    CHeldScoreCalculator* held = nullptr;
};

struct SScene {
    CFigures track;
    CScoringGameponentData scoring;
    SPlayerPass passes[2];
    u32 frame = 0;

    SScene() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
        // A player set left by an earlier scene is reused, since the destructor leaves it in
        // place. Its players are removed so that slots 0 and 1 can be filled again.
        players->RemoveAllPlayers();
        if (!CGameTimeRecord::Get()) CreateGameTimeRecord();
        ConfigureBenchScoring();
        GuitarConfig::Create();
        ITrackScoreSource::Install(&track);
        track.figures.hasStatistics = track.figures.hasRecord = true;
        // The ceilings are far above what a run is likely to reach: 1 << 30 is 1,073,741,824
        // points, set for difficulty indices 0 to 4. The players below use index 4, the last one
        // filled.
        for (u32 d = 0; d < 5; ++d) track.figures.maxScore[d] = 1 << 30, track.figures.noteCount[d] = 1000000;
        for (u32 p = 0; p < 2; ++p) {
            CPlayer* player = players->AddPlayer(i32(p), 1u << kRoleGuitar, p + 1);
            player->SetDifficulty(4, true);
            player->SetMenuDifficulty(4);
            SPlayerPass& pass = passes[p];
            pass.stats = std::make_unique<CPlayerStatistics>(player);
            pass.context.player = player;
            pass.context.roleIndex = i32(p);
            pass.context.dueCount = 4;
            pass.context.gemCount = 1000000;
            // Keeps the last gem out of reach. At 0.1 seconds a frame, even the largest u32 frame
            // number gives about 4.29e8 seconds, below 1e9.
            pass.context.lastGemTime = 1e9f;
            // The order of a scoring gamehaviour: the streak first.
            pass.rules.emplace_back(new CStreakIncreaser());
            pass.rules.emplace_back(new CNoteScoreCalculator());
            // Kept as a raw pointer as well, because Frame reads its held notes to decide whether
            // to feed a continuing hold.
            pass.held = new CHeldScoreCalculator();
            pass.rules.emplace_back(pass.held);
            pass.rules.emplace_back(new CStreakNotifier());
            pass.rules.emplace_back(new CStatTracker());
            pass.rules.emplace_back(new CMissedStatTracker());
            pass.rules.emplace_back(new CTrackHitPercentageCalculator());
            pass.rules.emplace_back(new CTraitStarCalculator());
            pass.rules.emplace_back(new CTraitCrowdRatingCalculator());
            pass.rules.emplace_back(new CTraitHotStart());
            pass.rules.emplace_back(new CTraitStrongFinish());
            pass.rules.emplace_back(new CTraitFullCombo());
            // All of a player's rules are bound to the context before the first one is entered.
            // The note score calculator and the streak notifier also get the scoring sheet, just
            // before their own Enter.
            for (auto& r : pass.rules) r->Bind(&pass.context, 0);
            for (auto& r : pass.rules) {
                if (auto* s = dynamic_cast<CNoteScoreCalculator*>(r.get())) s->BindScoring(&pass.context, &scoring);
                if (auto* s = dynamic_cast<CStreakNotifier*>(r.get())) s->BindScoring(&pass.context, &scoring);
                r->Enter();
            }
        }
        // Posted last, once both players have their statistics and their rules are bound and
        // entered.
        CEventDataSongBegin begin;
        begin.m_szTrackName = "TST0001";
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    }
    ~SScene() {
        for (SPlayerPass& p : passes) {
            // The player's rules all exit before any is deleted, and the statistics go after them.
            // The track source stays installed until both players are done.
            for (auto& r : p.rules) r->Exit();
            p.rules.clear();
            p.stats.reset();
        }
        ITrackScoreSource::Install(nullptr);
    }

    // One frame: the judgement's records, then the rule objects in order.
    void Frame() {
        // Song time moves 0.1 seconds a frame while the rules are updated with a step of 1/60, so
        // frame 10 is judged at 1.0 second.
        const f32 t = 0.1f * f32(frame);
        CGameTimeRecord::Get()->SetTime(t);
        for (SPlayerPass& p : passes) {
            CGuitarScoringContext& c = p.context;
            // Comes before the records are appended, because hits and misses are written at
            // running counts that have to start afresh for the frame.
            c.ClearFrame();
            c.judgementTime = t;
            // On frame 0 this is -1, meaning no chord came before.
            c.previousChord = i32(frame) - 1;
            c.lastChord = i32(frame);
            c.hitBatchPending = 1;
            SScoringHit& hit = c.hits[c.hitCount++];
            // Array slots are reused from frame to frame, so the record is reset before its fields
            // are set; otherwise flags from an older hit could remain.
            hit = SScoringHit();
            hit.chordIndex = i32(frame);
            hit.newHit = hit.valid = 1;
            // Frames 0, 8, 16 and so on start a sustained chord, whose three gems are then marked
            // held. The other frames hit a plain chord.
            hit.sustainMode = frame % 8 == 0 ? 1 : 0;
            hit.chord.count = 3;
            for (u32 g = 0; g < 3; ++g) {
                hit.chord.gems[g].time = t + 0.01f;
                hit.chord.gems[g].endTime = t + 2.0f;
                hit.chord.gems[g].held = hit.sustainMode != 0;
                hit.chord.gems[g].lane = g;
            }
            // The held count is what the calculator kept from earlier frames, since its update for
            // this frame has not run yet. The first held entry is fed back under its own key as a
            // second hit that is not new. Its gem times move with t, so one second of the note is
            // left whenever it is fed.
            if (p.held->m_uHeldCount > 0) {
                SScoringHit& holding = c.hits[c.hitCount++];
                holding = SScoringHit();
                holding.chordIndex = p.held->m_held[0].key;
                holding.valid = 1;
                holding.sustainMode = 1;
                holding.chord.count = 1;
                holding.chord.gems[0].time = t - 0.5f;
                holding.chord.gems[0].endTime = t + 1.0f;
                holding.chord.gems[0].held = true;
            }
            // Frames 15, 31, 47 and so on carry a miss in addition to that frame's new chord.
            if (frame % 16 == 15) {
                c.missed = 1;
                SScoringMiss& miss = c.misses[c.missCount++];
                miss = SScoringMiss();
                miss.valid = miss.countsAsMiss = 1;
                miss.chord.count = 1;
            }
            for (auto& r : p.rules) r->Update(1.0f / 60.0f);
            // The streak drop is reported after the rules have run, so they see the miss with the
            // streak still as it stood, and before the statistics update for the frame.
            if (c.missCount) p.stats->GetGuitarStatistics()->OnStreakDropped();
            p.stats->Update(1.0f / 60.0f);
        }
        ++frame;
    }
};

void BM_ScoringFrame(benchmark::State& state) {
    SScene scene;
    // The 64 warm-up frames, 0 to 63, include eight sustained starts and four misses, so the rarer
    // paths have run before counting begins.
    for (u32 i = 0; i < 64; ++i) scene.Frame();
    std::vector<double> samples;
    // Reserved before the counter is pushed. The capacity check in the loop stops sampling after
    // 4,194,304 frames, because growing the vector would be counted as an allocation of the
    // scoring pass.
    samples.reserve(1u << 22);
    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.Frame();
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        ++frames;
    }
    counter.Pop();
    // Guards against timing a scene whose rules did nothing: the first player must have ended with
    // a positive score.
    if (scene.passes[0].stats->GetGuitarStatistics()->Record().GetScore() <= 0) state.SkipWithError("nothing scored");
    std::sort(samples.begin(), samples.end());
    // Picks the sample at the truncated rank in the sorted list. With 200 samples, p99 is 0.99 *
    // 199 = 197.01, so index 197. An empty list gives 0.
    auto at = [&](double q) { return samples.empty() ? 0.0 : samples[size_t(q * double(samples.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
}
BENCHMARK(BM_ScoringFrame);

// Baseline: the two judgement contexts handed over by copy, nothing scored.
void BM_CopyTwoContexts(benchmark::State& state) {
    static CGuitarScoringContext from[2], to[2];
    for (auto _ : state) {
        for (u32 i = 0; i < 2; ++i) to[i] = from[i];
        // Makes the copied contexts count as used, so the compiler cannot drop the copies.
        benchmark::DoNotOptimize(to);
    }
}
BENCHMARK(BM_CopyTwoContexts);

}  // namespace

BENCHMARK_MAIN();
