// The performance meter: its start, its steps by harshness and difficulty,
// the markers that choose the harshness, the vanta-power events, the sound
// parameter, and the values outside its tables.
#include "game/component/gameponent_set.h"
#include "game/config/track_listing.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/rock_meter.h"
#include "game/track/track_events.h"
#include "platform/sound/sound_engine.h"
#include "play_fixture.h"

#include <memory>

namespace {

// Drives the performance meter by writing guitarist records straight into its input, with no
// judgement component involved. Judge and Quiet fill a record, Update turns it into a step, and
// the tests compare the new meter value. A step is the table entry for the harshness row and
// difficulty, times the player's modifier, divided by the active guitarists and by the needle
// division. Initialise reads the configuration and sets the start value, so tests change the
// configuration before it and usually set the meter after it. Events posted through the shared
// event manager reach the meter once it is initialised.
class RockMeter : public PlayComponents {
protected:
    void SetUp() override {
        PlayComponents::SetUp();
        // Steps of 0.1 on the Normal row, 0.15 on SuperHarsh (x 0.25).
        config->NeedleMovementDivision = 4.0f;
        for (u32 h = 0; h < 5; ++h)
            for (u32 d = 0; d < 5; ++d) {
                // Rises run from 0.2 on row 0 to 0.6 on row 4, and falls from 0 to 0.4. All
                // difficulties share a row's value, so a step's size tells which harshness row was
                // used.
                config->MeterIncrement[h][d] = 0.2f + 0.1f * f32(h);
                config->MeterDecrement[h][d] = 0.1f * f32(h);
            }
        // Mode 1 starts the meter full, so a test that needs room to rise sets its own value after
        // Initialise.
        config->MeterStartPosition = 1;
        // The marker window is set for difficulty 2 alone, the one the tests give their
        // guitarists: markers within 0.1 either side of the judged time count.
        config->GemBeforeTolerance[2] = 0.1f;
        config->GemAfterTolerance[2] = 0.1f;
    }
    void TearDown() override {
        // The reader is static and one test's reader hands out a player, so it is removed before
        // the players are destroyed.
        RockMeterInput::SetReader(nullptr);
        PlayComponents::TearDown();
    }
    // A hit (or a miss) of the guitarist in the slot, judged at the time.
    // Each entry's judged chord is one gem at the time.
    static void Judge(CGameponentRockMeter& m, u32 entry, i32 slot, bool hit, f32 time) {
        // The record keeps pointers into these, and Update follows them after this function has
        // returned, hence the statics. There is one set for each entry from 0 to 3, so two
        // guitarists can be judged in the same frame; judging an entry again overwrites its set.
        static GemRecord s_gem[4];
        static const GemRecord* s_gemPointer[4];
        static SGemArray s_gems[4];
        static SChordRecord s_chord[4];
        s_gem[entry].m_fTime = time;
        s_gemPointer[entry] = &s_gem[entry];
        s_gems[entry] = SGemArray{&s_gemPointer[entry], 1};
        // The judged time is found through the chord: its first index, 0, picks the gem pointer in
        // the array, which leads to the gem's time.
        s_chord[entry].m_uFirst = 0;
        CGuitaristData& g = m.GetGuitarInput().guitarists[entry];
        // Clearing the whole record first stops an earlier hit from counting along with a new
        // miss, or the other way round.
        g = CGuitaristData{};
        g.m_iPlayerIndex = slot;
        g.m_pGems = &s_gems[entry];
        if (hit) {
            g.hitCount = 1;
            g.hits[0].m_pChord = &s_chord[entry];
            g.hits[0].m_uValid = 1;
            // Valid alone is not enough to raise the meter; the hit must also be new.
            g.hits[0].m_uNewHit = 1;
        } else {
            g.missCount = 1;
            g.misses[0].m_pChord = &s_chord[entry];
            g.misses[0].m_pGems = &s_gems[entry];
            g.misses[0].m_uValid = 1;
            g.misses[0].m_uCountsAsMiss = 1;
        }
    }
    // Leaves the guitarist present but with nothing judged, so what an earlier Judge wrote to the
    // entry cannot count again.
    static void Quiet(CGameponentRockMeter& m, u32 entry, i32 slot) {
        CGuitaristData& g = m.GetGuitarInput().guitarists[entry];
        g = CGuitaristData{};
        g.m_iPlayerIndex = slot;
    }
};

TEST_F(RockMeter, StartsByItsConfiguredMode) {
    const struct {
        i32 mode;
        f32 good, bad, before, expected;
    } cases[] = {
        {0, 0.8f, 0.2f, 1.0f, 0.5f},    // midway between the video thresholds
        {0, 3.0f, 2.0f, 1.0f, 1.0f},    // a midpoint above 1 is 1
        {0, -1.0f, -3.0f, 1.0f, 0.0f},  // below 0 is 0
        {1, 0.8f, 0.2f, 0.3f, 1.0f},
        {2, 0.8f, 0.2f, 1.0f, 0.05f},
        {7, 0.8f, 0.2f, 0.3f, 0.3f},    // another mode keeps a meter at or above 0
        {7, 0.8f, 0.2f, -0.5f, 0.5f},   // and starts one below 0 midway
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " good " << c.good << " bad " << c.bad);
        config->MeterStartPosition = c.mode;
        config->GoodVideoSwitchThreshold = c.good;
        config->BadVideoSwitchThreshold = c.bad;
        CGameponentRockMeter m;
        // Set before Initialise because the last mode looks at the value the meter already has;
        // modes 0 to 2 overwrite it.
        m.SetMeter(c.before);
        ASSERT_EQ(m.Initialise(nullptr), 0u);
        EXPECT_FLOAT_EQ(m.GetMeter(), c.expected);
        EXPECT_EQ(m.GetStartMode(), c.mode);
        EXPECT_STREQ(m.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER");
        // The onboarding's end puts it back to the start value.
        m.SetMeter(c.before * 0.5f);
        Post(RockMeterEvents::kOnboardingComplete);
        // For mode 7 the halved value decides again: 0.3 becomes 0.15, which is kept, while -0.5
        // becomes -0.25, which is below 0 and goes to the midpoint 0.5.
        EXPECT_FLOAT_EQ(m.GetMeter(), c.mode == 7 && c.before * 0.5f >= 0.0f ? c.before * 0.5f : c.expected);
    }
}

TEST_F(RockMeter, TakesItsTablesFromTheConfigurationAtInitialisation) {
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    // The step factor is one over the needle division, 1 / 4. The table entries follow from the
    // fixture's formula: row 4 rises by 0.2 + 0.4 = 0.6 and row 1 falls by 0.1.
    EXPECT_FLOAT_EQ(m.GetNeedleStep(), 0.25f);
    EXPECT_FLOAT_EQ(m.GetIncrement(4, 3), 0.6f);
    EXPECT_FLOAT_EQ(m.GetDecrement(1, 0), 0.1f);
    // Row 2 is the Normal row, in force until a marker chooses another.
    EXPECT_EQ(m.GetHarshness(), 2);
    EXPECT_TRUE(m.IsActive());
    for (u32 d = 0; d < 5; ++d) EXPECT_EQ(m.GetHitsPerStep(d), 1);
}

TEST_F(RockMeter, HitsRaiseAndMissesLowerByTheStepDividedAmongTheGuitarists) {
    Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMeter(0.5f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(1.0f / 60.0f);
    EXPECT_NEAR(m.GetMeter(), 0.6f, 1e-6f);  // 0.4 x 1 / 1 x 0.25
    Judge(m, 0, 0, false, 1.2f);
    m.Update(1.0f / 60.0f);
    EXPECT_NEAR(m.GetMeter(), 0.55f, 1e-6f);  // 0.2 x 0.25
    Quiet(m, 0, 0);
    m.Update(1.0f / 60.0f);
    EXPECT_NEAR(m.GetMeter(), 0.55f, 1e-6f);

    // A second active guitarist halves every step.
    Guitarist(1, 2);
    // The step is shared among active guitarists, whether or not they hit anything. The second one
    // is quiet below, yet the rise is 0.4 / 2 x 0.25 = 0.05, from 0.55 to 0.6.
    ASSERT_EQ(players->CountActivePlayersInRole(kRoleGuitar), 2u);
    Judge(m, 0, 0, true, 2.0f);
    Quiet(m, 1, 1);
    m.Update(1.0f / 60.0f);
    EXPECT_NEAR(m.GetMeter(), 0.6f, 1e-6f);
}

// The judgement leaves both lists at their capacity of six, each entry with
// a valid flag: only this frame's entries move the meter, a hit only when
// its chord is newly hit (a held sustain is listed every frame), and a bad
// strum only when it counts against the player.
TEST_F(RockMeter, OnlyThisFramesEntriesOfTheJudgementsListsMoveTheMeter) {
    Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    static GemRecord s_gem;
    static const GemRecord* s_pointer = &s_gem;
    static SGemArray s_gems{&s_pointer, 1};
    static SChordRecord s_chord;
    s_chord.m_uFirst = 0;
    enum Shape { kStale, kNewHit, kHeldHit, kCountedMiss, kUncountedMiss, kMissedFlag, kBadStrum, kAutoplayStrum };
    const struct {
        Shape shape;
        int direction;  // +1 rises, -1 falls, 0 stays
    } cases[] = {{kStale, 0},       {kNewHit, 1},    {kHeldHit, 0},      {kCountedMiss, -1},
                 {kUncountedMiss, 0}, {kMissedFlag, -1}, {kBadStrum, -1}, {kAutoplayStrum, 0}};
    for (const auto& c : cases) {
        CGuitaristData& g = m.GetGuitarInput().guitarists[0];
        g = CGuitaristData{};
        g.m_iPlayerIndex = 0;
        g.m_pGems = &s_gems;
        // Full counts on both lists mean that the counts say nothing about this frame; the flags
        // on the entries have to decide.
        g.hitCount = g.missCount = CGuitaristData::kListSize;
        for (CGuitarHitData& h : g.hits) h.m_pChord = &s_chord;  // stale: not valid
        for (CGuitarMissData& x : g.misses) {
            x.m_pChord = &s_chord;
            // Stale misses also claim to count, so the absent valid flag is all that keeps them
            // out.
            x.m_uCountsAsMiss = 1;
        }
        switch (c.shape) {
            // The live entry sits behind stale ones, so a search that stopped at the first invalid
            // entry would miss it.
            case kNewHit: g.hits[2].m_uValid = g.hits[2].m_uNewHit = 1; break;
            case kHeldHit: g.hits[0].m_uValid = 1; break;
            case kCountedMiss: g.misses[3].m_uValid = 1; break;
            case kUncountedMiss: g.misses[1].m_uValid = 1, g.misses[1].m_uCountsAsMiss = 0; break;
            // The record's own missed flag lowers the meter even when no entry in the miss list is
            // valid.
            case kMissedFlag: g.m_uMissed = 1; break;
            case kBadStrum: g.m_uBadStrum = 1; break;
            // The same bad strum under autoplay is not held against the player.
            case kAutoplayStrum: g.m_uBadStrum = g.m_uAutoplay = 1; break;
            default: break;
        }
        m.SetMeter(0.5f);
        m.Update(1.0f / 60.0f);
        const f32 v = m.GetMeter();
        // Only the direction is checked. The smallest step expected here is 0.05, far above the
        // 1e-6 allowed for rounding.
        const int moved = v > 0.5f + 1e-6f ? 1 : v < 0.5f - 1e-6f ? -1 : 0;
        EXPECT_EQ(moved, c.direction) << "case " << int(c.shape);
    }
}

TEST_F(RockMeter, StaysWithinZeroAndOneAndHonoursItsLock) {
    Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    config->NeedleMovementDivision = 8.0f;  // read at initialisation only
    m.SetMeter(0.98f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetMeter(), 1.0f);
    // A fall of 0.05 from 0.02 would end at -0.03, so the meter stops at 0.
    m.SetMeter(0.02f);
    Judge(m, 0, 0, false, 1.0f);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetMeter(), 0.0f);

    m.SetMeter(0.5f);
    // This lock blocks rises alone; the miss that follows still lowers the meter.
    m.SetMeterLock(CGameponentRockMeter::kNoRise);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetMeter(), 0.5f);
    Judge(m, 0, 0, false, 1.0f);
    m.Update(0.0f);
    // 0.5 - 0.2 x 0.25 = 0.45. This also shows that the division of 4 taken at initialisation
    // still holds, as 8 would give 0.475.
    EXPECT_FLOAT_EQ(m.GetMeter(), 0.45f);
    m.SetMeterLock(CGameponentRockMeter::kNoFall);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetMeter(), 0.45f);
}

TEST_F(RockMeter, StepsOnlyEveryNthHitOfAStep) {
    Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMeter(0.5f);
    // At difficulty 2 the meter now steps on the third hit. The first two are merely counted, the
    // third gives one full step of 0.1 rather than three, and the counter returns to 0.
    m.SetHitsPerStep(2, 3);
    for (int i = 0; i < 2; ++i) {
        Judge(m, 0, 0, true, 1.0f);
        m.Update(0.0f);
        EXPECT_FLOAT_EQ(m.GetMeter(), 0.5f) << i;
    }
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_NEAR(m.GetMeter(), 0.6f, 1e-6f);
    EXPECT_EQ(m.GetHitCounter(), 0);
}

TEST_F(RockMeter, WithoutAnActivatedGuitaristTheMeterDoesNotMove) {
    // Added by hand because Guitarist would activate the player. The number of active guitarists,
    // which divides a step, is 0 here, and the meter must stay at 0.5 all the same.
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    p->SetDifficulty(2, true);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMeter(0.5f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetMeter(), 0.5f);
}

// Markers near the judged gem choose the row; none near it is the Normal row.
TEST_F(RockMeter, HarshnessMarkersNearTheJudgedGemChooseTheRow) {
    Guitarist(0, 2);
    std::vector<STrackEvent> markers;
    auto marker = [&](u32 id, f32 t) {
        STrackEvent e;
        e.id = id;
        e.time = t;
        markers.push_back(e);
    };
    // Ids 676 to 680 stand for rows 0 to 4, the id less 676. They are added in rising time order,
    // which a binary search depends on. No marker is needed for row 2, the default.
    marker(676, 1.0f);
    marker(677, 2.0f);
    marker(679, 3.0f);
    marker(680, 4.0f);
    marker(600, 5.0f);  // not a harshness marker
    const struct {
        f32 time;
        i32 harshness;
        f32 step;
    } cases[] = {
        {1.05f, 0, 0.05f}, {1.95f, 1, 0.075f}, {3.1f, 3, 0.125f}, {3.9f, 4, 0.15f}, {5.0f, 2, 0.1f}, {2.5f, 2, 0.1f},
    };
    // Both searches must give the same rows. At 1.05 the marker at 1.0 is in reach: row 0, a step
    // of 0.2 x 0.25 = 0.05. The times 3.1 and 3.9 sit right at the edge of the window and still
    // count. At 5.0 the marker's id is outside the range, and at 2.5 none is near, so the row
    // falls back to 2 even after row 4 was in force.
    for (bool binary : {false, true}) {
        CGameponentRockMeter m;
        ASSERT_EQ(m.Initialise(nullptr), 0u);
        m.SetMarkers({markers.data(), u32(markers.size())});
        m.SetBinaryMarkerSearch(binary);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "binary " << binary << " time " << c.time);
            m.SetMeter(0.5f);
            Judge(m, 0, 0, true, c.time);
            m.Update(0.0f);
            EXPECT_EQ(m.GetHarshness(), c.harshness);
            EXPECT_NEAR(m.GetMeter(), 0.5f + c.step, 1e-6f);
        }
    }
}

TEST_F(RockMeter, TheTwoMarkerSearchesFindTheSameMarker) {
    std::vector<STrackEvent> markers;
    for (u32 i = 0; i < 300; ++i) {
        STrackEvent e;
        // Every seventh marker has an id outside the searched range, so the searches must skip it
        // rather than settle for the nearest time. The others cycle through 676 to 681, both ends
        // of that range included.
        e.id = i % 7 == 0 ? 600 : 676 + i % 6;
        e.time = 0.37f * f32(i);
        markers.push_back(e);
    }
    const SMarkerSpan span{markers.data(), u32(markers.size())};
    // The markers span 0 to about 110.6, so the sweep also covers windows before the first and
    // after the last. A window is 0.4 wide and the markers 0.37 apart, so some windows hold two
    // and both searches must pick the same one.
    for (f32 t = -1.0f; t < 115.0f; t += 0.13f)
        ASSERT_EQ(CGameponentRockMeter::FindMarkerLinear(span, t - 0.2f, t + 0.2f, 676, 681),
                  CGameponentRockMeter::FindMarkerBinary(span, t - 0.2f, t + 0.2f, 676, 681))
            << t;
    // An empty span finds nothing and gives -1, and its null pointer must not be read.
    EXPECT_EQ(CGameponentRockMeter::FindMarkerBinary({nullptr, 0}, 0.0f, 1.0f, 676, 681), -1);
}

// A bad strum looks for its marker at the current game time; a hit at the
// time of its gem.
TEST_F(RockMeter, ABadStrumLooksAtTheCurrentGameTime) {
    CPlayer* p = Guitarist(0, 2);
    std::vector<STrackEvent> markers(2);
    markers[0].id = 680;
    markers[0].time = 10.0f;
    markers[1].id = 676;
    markers[1].time = 20.0f;
    // The reader captures nothing, so it reaches the player and the switch through statics.
    static CPlayer* s_player;
    static bool s_badStrum;
    s_player = p;
    RockMeterInput::SetReader([](const CGuitaristData&, u32 i, SGuitaristResult& out) {
        out = SGuitaristResult{};
        // Just the first entry reports a result; the others return false with a cleared one.
        if (i != 0) return false;
        out.player = s_player;
        out.badStrum = s_badStrum;
        // One switch turns the same guitarist from a bad strum into a miss while the judged time
        // stays at 20.
        out.missed = !s_badStrum;
        out.lastJudgedTime = 20.0f;
        out.roleIndex = 0;
        return true;
    });
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMarkers({markers.data(), 2});
    // Game time 10 and judged time 20 each have their own marker, so the row tells which time was
    // used: 680 at 10 gives row 4 for the bad strum, 676 at 20 gives row 0 for the miss.
    clock->SetTime(10.0f);
    s_badStrum = true;
    m.Update(0.0f);
    EXPECT_EQ(m.GetHarshness(), 4);
    s_badStrum = false;
    m.Update(0.0f);
    EXPECT_EQ(m.GetHarshness(), 0);
}

// Faults mended: a marker of a sixth row, and a player without a
// difficulty, used to read outside the tables.
TEST_F(RockMeter, ValuesOutsideTheTablesAreClampedOrRefused) {
    CPlayer* p = Guitarist(0, 2);
    std::vector<STrackEvent> markers(1);
    // 681 would be row 5 of a table that ends at row 4. It is clamped to 4, counted once, and the
    // hit rises by 0.6 x 0.25 = 0.15.
    markers[0].id = 681;
    markers[0].time = 1.0f;
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMarkers({markers.data(), 1});
    m.SetMeter(0.5f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_EQ(m.GetHarshness(), 4);
    EXPECT_NEAR(m.GetMeter(), 0.65f, 1e-6f);
    EXPECT_EQ(m.GetClampCount(), 1u);

    p->SetDifficulty(-1, true);
    // Makes sure the player really holds -1, which would index in front of the tables, and was not
    // given a valid difficulty instead.
    ASSERT_EQ(p->GetDifficulty(), -1);
    // Row 1 differs from what the marker at 1.0 would choose, so finding it unchanged shows that
    // no marker was looked up.
    m.SetHarshness(1);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    EXPECT_NEAR(m.GetMeter(), 0.65f, 1e-6f);
    EXPECT_EQ(m.GetHarshness(), 1) << "no tolerance window without a difficulty";
    Judge(m, 0, 0, false, 1.0f);
    m.Update(0.0f);
    EXPECT_NEAR(m.GetMeter(), 0.65f, 1e-6f);
}

TEST_F(RockMeter, VantaPowerEventsFillTheMeterAndScaleItsSteps) {
    CPlayer* first = Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMeter(0.2f);
    Post(RockMeterEvents::kFill);
    EXPECT_FLOAT_EQ(m.GetMeter(), 1.0f);

    CEventDataGuitarPlayerWithModifier mod;
    mod.m_pPlayer = first;
    mod.m_fModifier = 2.0f;
    // The modifier belongs to one guitarist: slot 0 takes 2.0 while slot 1 stays at 1.
    Post(RockMeterEvents::kIncrementModifier, mod);
    EXPECT_FLOAT_EQ(m.GetIncrementModifier(0), 2.0f);
    EXPECT_FLOAT_EQ(m.GetIncrementModifier(1), 1.0f);
    mod.m_fModifier = 0.5f;
    Post(RockMeterEvents::kDecrementModifier, mod);
    EXPECT_FLOAT_EQ(m.GetDecrementModifier(0), 0.5f);
    m.SetMeter(0.5f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    // The rise is 0.4 x 2 x 0.25 = 0.2. The fall after it uses the other modifier, 0.2 x 0.5 x
    // 0.25 = 0.025, giving 0.675.
    EXPECT_NEAR(m.GetMeter(), 0.7f, 1e-6f);
    Judge(m, 0, 0, false, 1.0f);
    m.Update(0.0f);
    EXPECT_NEAR(m.GetMeter(), 0.675f, 1e-6f);

    // A payload of another class changes nothing.
    CEventDataGuitarPlayer plain;
    plain.m_pPlayer = first;
    Post(RockMeterEvents::kIncrementModifier, plain);
    EXPECT_FLOAT_EQ(m.GetIncrementModifier(0), 2.0f);

    // No player named: the payload's guitar index; outside 0-1 it is
    // clamped (and logged once).
    const struct {
        i32 guitarIndex;
        u32 slot;
    } cases[] = {{1, 1}, {5, 1}, {-3, 0}};
    u32 clamps = m.GetClampCount();
    for (const auto& c : cases) {
        CEventDataGuitarPlayerWithModifier byIndex;
        // With no player pointer, this index of 9 must be ignored in favour of the guitar index.
        byIndex.m_iPlayerIndex = 9;
        byIndex.m_iGuitarIndex = c.guitarIndex;
        // The modifiers come out as 4, 8 and 0, each different from what its slot held before, so
        // a post that was ignored would fail the check.
        byIndex.m_fModifier = 3.0f + f32(c.guitarIndex);
        Post(RockMeterEvents::kIncrementModifier, byIndex);
        EXPECT_FLOAT_EQ(m.GetIncrementModifier(c.slot), byIndex.m_fModifier) << c.guitarIndex;
        // Index 1 is in range and adds no clamp; 5 goes to slot 1 and -3 to slot 0, adding one
        // each.
        if (c.guitarIndex != 1) ++clamps;
        EXPECT_EQ(m.GetClampCount(), clamps);
    }
    // A new initialisation takes every modifier back to 1.
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    EXPECT_FLOAT_EQ(m.GetIncrementModifier(0), 1.0f);
    EXPECT_FLOAT_EQ(m.GetDecrementModifier(1), 1.0f);
}

TEST_F(RockMeter, ATutorialTrackKeepsTheMeterStillButPublishesIt) {
    Guitarist(0, 2);
    // The listing is global, so one left from elsewhere is dropped before this test builds its
    // own.
    TrackListing::Destroy();
    CTrackListing* listing = TrackListing::Create();
    ASSERT_TRUE(listing->AddListedTrack("TUT0001"));
    ASSERT_TRUE(listing->AddListedTrack("QBL0002"));
    listing->FindTrack("TUT0001")->tutorialTrack = 1;

    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto owned = std::make_unique<CGameponentRockMeter>();
    CGameponentRockMeter* m = owned.get();
    ASSERT_EQ(set.Add(m), 0u);
    CGameponentRockMeterData seen;
    // A value the meter cannot take, so reading 0.4 later proves that a publish arrived.
    seen.m_fValue = -1.0f;
    CEventListenerGroup& group = set.GetListenerGroup();
    Gameponent::LinkData(RockMeterEvents::kPublish, &seen, group);
    ASSERT_EQ(group.SubscribeAll(), 0u);

    CEventDataSongBegin song;
    // The song's track name is looked up in the listing, and the tutorial flag set above makes the
    // meter inactive for this song.
    song.m_szTrackName.Assign("TUT0001");
    Post(RockMeterEvents::kSongBegin, song);
    EXPECT_FALSE(m->IsActive());
    m->SetMeter(0.4f);
    Judge(*m, 0, 0, true, 1.0f);
    set.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m->GetMeter(), 0.4f);
    EXPECT_FLOAT_EQ(seen.m_fValue, 0.4f);

    song.m_szTrackName.Assign("QBL0002");
    Post(RockMeterEvents::kSongBegin, song);
    EXPECT_TRUE(m->IsActive());
    // No new hit is written: the record from before is still in the input and now counts, 0.4 +
    // 0.1 = 0.5.
    set.Update(1.0f / 60.0f);
    EXPECT_NEAR(seen.m_fValue, 0.5f, 1e-6f);
    // The group holds a pointer to the local data, which is destroyed before the set, so the link
    // is cut first.
    group.UnsubscribeAll();
    TrackListing::Destroy();
}

TEST_F(RockMeter, FeedsTheMeterToTheSoundEngineGloballyAndOnItsObjects) {
    Snd::SInitSettings settings;
    settings.eSink = Snd::SINK_NULL;
    ASSERT_EQ(Snd::Init(settings, nullptr), Snd::RESULT_SUCCESS);
    // The objects are registered before the first update, so that values set on them can be read
    // back.
    for (u32 o : CGameponentRockMeter::kAudioObjects) ASSERT_EQ(Snd::RegisterGameObj(o), Snd::RESULT_SUCCESS);
    ASSERT_EQ(Snd::RegisterGameObj(77), Snd::RESULT_SUCCESS);
    Guitarist(0, 2);
    CGameponentRockMeter m;
    ASSERT_EQ(m.Initialise(nullptr), 0u);
    m.SetMeter(0.3f);
    Judge(m, 0, 0, true, 1.0f);
    m.Update(0.0f);
    // Starts outside the meter's range, so a read that wrote nothing would show.
    f32 v = -1.0f;
    ASSERT_EQ(Snd::GetRTPCValue(CGameponentRockMeter::kAudioParameter, Snd::kNoGameObject, v), Snd::RESULT_SUCCESS);
    EXPECT_NEAR(v, 0.4f, 1e-6f);
    // Another object hears the global value; the meter's own objects their own.
    ASSERT_EQ(Snd::SetRTPCValue(CGameponentRockMeter::kAudioParameter, 0.9f), Snd::RESULT_SUCCESS);
    ASSERT_EQ(Snd::GetRTPCValue(CGameponentRockMeter::kAudioParameter, 77, v), Snd::RESULT_SUCCESS);
    EXPECT_NEAR(v, 0.9f, 1e-6f);
    for (u32 o : CGameponentRockMeter::kAudioObjects) {
        ASSERT_EQ(Snd::GetRTPCValue(CGameponentRockMeter::kAudioParameter, o, v), Snd::RESULT_SUCCESS);
        EXPECT_NEAR(v, 0.4f, 1e-6f) << o;
    }
    Snd::Term();
}

TEST_F(RockMeter, ItsDataStartsFullAndCopiesOnlyItsOwnClass) {
    CGameponentRockMeterData d;
    EXPECT_FLOAT_EQ(d.m_fValue, 1.0f);
    d.m_fValue = 0.25f;
    EXPECT_EQ(d.Reset(), 0u);
    EXPECT_FLOAT_EQ(d.m_fValue, 1.0f);
    CGameponentRockMeterData other;
    other.m_fValue = 0.3f;
    // The address is passed as an IObject, so the receiver has to check the class itself. The
    // unrelated data sent below must leave 0.3 in place.
    d.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&other)));
    EXPECT_FLOAT_EQ(d.m_fValue, 0.3f);
    CGameponent_ExampleData stranger;
    d.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&stranger)));
    EXPECT_FLOAT_EQ(d.m_fValue, 0.3f);
    // Made by name, as data does.
    IObject* made = TypeRegistry::Create("CGameponentRockMeterData");
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(static_cast<CGameponentRockMeterData*>(made)->m_fValue, 1.0f);
    // The registry hands over a raw pointer and the caller owns the object.
    delete made;
}

}  // namespace
