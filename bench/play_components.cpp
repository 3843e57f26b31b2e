// The concert's per-frame play components for two guitarists: the meter
// (with 3,000 chart markers), the guitar tracker, the guitar modifiers and
// the local totem, fed every frame by a guitar producer that judges one gem
// per guitarist. The meter's marker search runs as the linear walk from the
// start of the list and, against it, as a binary search over the
// time-sorted list. A warmed-up frame must not allocate.
#include "alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/component/gameponent_set.h"
#include "game/config/guitar_config.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/local_totem.h"
#include "game/rules/rock_meter.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/track/track_events.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Runs five gameponents in one set for a fixed number of frames and reports time, allocations and
// the final meter value. CBenchGuitar writes two published records per frame, and the links made
// in the benchmark carry them to the inputs of the tracker and the meter. Players, clock,
// configuration and markers live in one shared SWorld, while the set and its gameponents are new
// for each run. The producer's frame number is the time base for both the gems and the game clock.
constexpr u32 kMarkers = 3000;
// Sets both the iteration count and the time span of the markers: 20,000 frames of 1/60 s are
// about 333 s, so 3,000 markers lie about 0.11 s apart.
constexpr u32 kFrames = 20000;
constexpr f32 kStep = 1.0f / 60.0f;

// Publishes the guitar data and the guitar input of both guitarists: a hit
// every other frame, a miss every seventh, buttons held and pressed.
class CBenchGuitar final : public CGameponent_Base {
    ENGINE_TYPE(CBenchGuitar)
public:
    u32 Initialise(IAllocPool* heap) override {
        if (const u32 r = CGameponent_Base::Initialise(heap)) return r;
        m_guitar.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR");
        m_input.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA");
        // Two records are added, which is the number GetOutputStreamSize returns; a further output
        // needs both changed.
        m_pOutput->Add(&m_guitar);
        return m_pOutput->Add(&m_input);
    }
    u32 Reset(f32) override { return 0; }
    u32 Update(f32) override {
        // Computed from the frame number rather than summed, so it equals the clock value the
        // benchmark sets just before this update.
        const f32 now = f32(m_uFrame) * kStep;
        for (u32 g = 0; g < 2; ++g) {
            CGuitaristData& d = m_guitar.guitarists[g];
            d.m_iPlayerIndex = i32(g);
            // The guitarist data reaches its gem through m_gems, m_gemPointer and m_gem. All of
            // these are members, so the pointers stay valid after Update returns and publishing
            // needs no allocation.
            m_gem[g].m_fTime = now;
            m_gemPointer[g] = &m_gem[g];
            m_gems[g] = SGemArray{&m_gemPointer[g], 1};
            m_chord[g].m_uFirst = 0;
            d.m_pGems = &m_gems[g];
            // The guitarists alternate: on frame 0 only guitarist 0 hits, on frame 1 only
            // guitarist 1.
            d.hitCount = (m_uFrame + g) % 2 == 0 ? 1 : 0;
            d.hits[0].m_pChord = &m_chord[g];
            d.hits[0].m_uValid = 1;
            d.misses[0].m_uValid = 1;
            d.misses[0].m_uCountsAsMiss = 1;
            // The miss record is filled on every frame, but the count is 1 only on frames 0, 7, 14
            // and so on. On frame 14 guitarist 0 has a hit and a miss together.
            d.missCount = m_uFrame % 7 == 0 ? 1 : 0;
            d.misses[0].m_pChord = &m_chord[g];
            d.misses[0].m_pGems = &m_gems[g];
            // Starts fresh each frame, so no button carries over. Frame 9 holds and presses button
            // 4 without a strum; frame 10 holds button 0 and presses nothing.
            SGuitarPlayerInput f;
            f.valid = 1;
            f.Hold(m_uFrame % 5);
            if (m_uFrame % 3 == 0) f.Press(m_uFrame % 5);
            f.strum = m_uFrame % 4 == 0 ? 1 : 0;
            m_input.entries[g] = f;
        }
        m_guitar.count = 2;
        ++m_uFrame;
        return 0;
    }
    u32 GetOutputStreamSize() const override { return 2; }
    CGuitarGameponentData m_guitar;
    CGuitarPlayerInputGameponentData m_input;
    // Each guitarist's judged chord: one gem at the frame's time.
    GemRecord m_gem[2];
    const GemRecord* m_gemPointer[2] = {};
    SGemArray m_gems[2];
    SChordRecord m_chord[2];
    u32 m_uFrame = 0;
};

ENGINE_REGISTER_TYPE(CBenchGuitar, &CGameponent_Base::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

struct SWorld {
    SWorld() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        players = CGamePlayers::Create();
        for (i32 slot = 0; slot < 2; ++slot) {
            CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
            p->SetDifficulty(3, true);
            p->Activate();
        }
        clock = CreateGameTimeRecord();
        CGuitarConfig* cfg = GuitarConfig::Create();
        cfg->NeedleMovementDivision = 20.0f;
        // The first index runs the increment from 0.04 up to 0.20 and the decrement from 0.25 down
        // to 0.09. The second index changes nothing, so the players' difficulty does not affect
        // these values.
        for (u32 h = 0; h < 5; ++h)
            for (u32 d = 0; d < 5; ++d) {
                cfg->MeterIncrement[h][d] = 0.04f + 0.04f * f32(h);
                cfg->MeterDecrement[h][d] = 0.25f - 0.04f * f32(h);
            }
        for (u32 d = 0; d < 5; ++d) cfg->GemBeforeTolerance[d] = cfg->GemAfterTolerance[d] = 0.05f;
        // Markers over the whole run, one harshness change in six.
        const f32 length = f32(kFrames) * kStep;
        // Times rise with the index, which gives the binary search the sorted list it relies on.
        for (u32 i = 0; i < kMarkers; ++i) {
            STrackEvent e;
            e.time = length * f32(i) / f32(kMarkers);
            // Entries 0, 6, 12, 18 and 24 get ids 676 to 680, and entry 30 starts again at 676.
            // The rest get 600.
            e.id = i % 6 == 0 ? 676 + (i / 6) % 5 : 600;
            markers.push_back(e);
        }
    }
    CGamePlayers* players;
    CGameTimeRecord* clock;
    std::vector<STrackEvent> markers;
};

SWorld& World() {
    static SWorld w;
    return w;
}

void BM_PlayComponentsFrame(benchmark::State& state) {
    SWorld& world = World();
    const bool binary = state.range(0) != 0;
    CGameponentSet set;
    set.Initialise(8, nullptr);
    auto guitar = std::make_unique<CBenchGuitar>();
    auto tracker = std::make_unique<CGameponentGuitarTracker>();
    auto modifiers = std::make_unique<CGameponentGuitarModifiers>();
    auto totem = std::make_unique<CGameponentLocalTotem>();
    auto meter = std::make_unique<CGameponentRockMeter>();
    for (CGameponent_Base* g : std::initializer_list<CGameponent_Base*>{guitar.get(), tracker.get(), modifiers.get(),
                                                                         totem.get(), meter.get()})
        if (set.Add(g) != 0) {
            state.SkipWithError("the set refused a gameponent");
            return;
        }
    // Passes a pointer and a length into the shared vector, which is not changed after SWorld is
    // built.
    meter->SetMarkers({world.markers.data(), u32(world.markers.size())});
    meter->SetBinaryMarkerSearch(binary);
    CEventListenerGroup& group = set.GetListenerGroup();
    // The names must match those set in CBenchGuitar::Initialise. The guitar record feeds two
    // consumers, the player input only the tracker.
    Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR", &meter->GetGuitarInput(), group);
    Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR", &tracker->GetGuitarInput(), group);
    Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA", &tracker->GetPlayerInput(), group);
    modifiers->OnGameModeStarted();
    totem->OnGameModeStarted();
    group.SubscribeAll();
    // These frames move the producer on to frame 4, where the timed loop starts, and keep
    // first-use allocations out of the count.
    for (int warm = 0; warm < 4; ++warm) set.Update(kStep);

    CCountingEntry counter;
    counter.Push();
    u64 frames = 0;
    f32 meterSum = 0.0f;
    for (auto _ : state) {
        // Must come before set.Update, which advances m_uFrame; afterwards the clock would be one
        // frame ahead of the gems.
        world.clock->SetTime(f32(guitar->m_uFrame) * kStep);
        set.Update(kStep);
        meterSum += meter->GetMeter();
        ++frames;
    }
    counter.Pop();
    benchmark::DoNotOptimize(meterSum);
    // Guards against a broken link, which would make the frames look fast because nothing reaches
    // the tracker. Button 0 is pressed once every 15 frames, so a full run has many such presses.
    if (tracker->GetRecord(0).m_uNotesHit == 0 || tracker->GetRecord(1).m_auButtonPressCounts[0] == 0) {
        std::fprintf(stderr, "the tracker counted nothing\n");
        std::abort();
    }
    state.counters["allocs_per_frame"] = frames ? double(counter.Count()) / double(frames) : 0.0;
    state.counters["final_meter"] = meter->GetMeter();
    // The links refer to inputs inside the meter and the tracker, so they are taken off while both
    // still exist.
    group.UnsubscribeAll();
    set.Shutdown();
}

// Argument 0 selects the linear walk and 1 the binary search. The fixed iteration count takes both
// through the whole marker list; the linear walk's cost depends on how far the run gets.
BENCHMARK(BM_PlayComponentsFrame)->Arg(0)->Arg(1)->Iterations(kFrames)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
