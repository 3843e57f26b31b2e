// Hammer-ons, sustains and the whammy bar.
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

using Events = std::vector<std::string>;

u32 Count(const Events& e, const char* name) { return u32(std::count(e.begin(), e.end(), name)); }

// Sets up a plain green gem at 1.0 followed by a red hammer-on at 1.2. The tests strum the first
// to make the second due, then play the second with or without a strum. Chord and gem indexes
// follow the order of adding: 0 is green, 1 is red.
class HammerOns : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 1.2f, kExpert, -1.0f, kHammerOn));
        Load(chart);
    }
    SChart chart;
};

TEST_F(HammerOns, AHammerOnHitsWithoutAStrum) {
    Frame(1.0f, Hold({0}, true));
    // Hitting chord 0 puts the hammer-on on the follow-on list, which is what lets it be played by
    // fretting alone.
    ASSERT_TRUE(ctx.m_followOn.Contains(1));
    log.Take();
    Frame(1.2f, Hold({1}));
    EXPECT_EQ(chords[0].GetState(1), 5u);
    EXPECT_EQ(gems[0].GetState(1), 2u);
    EXPECT_EQ(ctx.hits[0].m_uNewHit, 1u);
    EXPECT_EQ(chords[0].m_aiLaneStates[1], 2) << "accepted hammer-on lane";
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE",
                                  "EVENT_GUITAR_HIT_NOTE_BATCH"}));
}

// Held down, the hammer-on stays due and is played again every frame of its
// after-window; only the frame it went down is a new hit.
TEST_F(HammerOns, AHeldHammerOnIsANewHitOnlyInTheFrameItWentDown) {
    Frame(1.0f, Hold({0}, true));
    log.Take();
    u32 newHits = 0, batches = 0, frames = 0;
    // Starts just before the hammer-on's time and runs to the end of its after-window at 1.2 + 0.1
    // = 1.3, so the chord is due in every frame of the loop.
    for (f32 t = 1.19f; t <= 1.3f; t += kStep, ++frames) {
        Frame(t, Hold({1}));
        newHits += ctx.hits[0].m_uNewHit;
        batches += Count(log.Take(), "EVENT_GUITAR_HIT_NOTE_BATCH");
    }
    ASSERT_GT(frames, 3u);
    EXPECT_EQ(newHits, 1u);
    EXPECT_EQ(batches, 1u);
    EXPECT_EQ(ctx.m_iLastChord, 1);
    // The replayed frames must not count as further chords, or the previous chord would move on
    // from 0 to 1.
    EXPECT_EQ(ctx.m_iPreviousChord, 0);
}

TEST_F(HammerOns, AStrumOnAHammerOnAlreadyDownTakesItBack) {
    Frame(1.0f, Hold({0}, true));
    Frame(1.2f, Hold({1}));
    ASSERT_EQ(chords[0].GetState(1), 5u);
    log.Take();
    // The strum comes one frame after the fretting. It is used up, as the timer at 0 shows, and
    // counts neither as a second hit nor as a bad strum.
    Frame(1.216f, Hold({1}, true));
    EXPECT_EQ(chords[0].GetState(1), 0u);
    EXPECT_EQ(ctx.m_fStrumTimer, 0.0f);
    const Events e = log.Take();
    EXPECT_EQ(Count(e, "EVENT_GUITAR_HIT_NOTE"), 0u);
    EXPECT_EQ(Count(e, "EVENT_GUITAR_BAD_STRUM"), 0u);
}

// Plays the same chart with hammer-ons as taps turned off, so a hammer-on needs either a strum or
// a place on the follow-on list.
class HammerOnsNeedStrums : public HammerOns {
protected:
    const char* HoposAsTaps() const override { return "0"; }
};

TEST_F(HammerOnsNeedStrums, WithoutHammerOnsAsTapsAHammerOnOutsideTheFollowOnListNeedsAStrum) {
    ctx.m_followOn.Clear();
    Frame(1.2f, Hold({1}));
    EXPECT_EQ(chords[0].GetState(1), 0u);
    Frame(1.216f, Hold({1}, true));
    EXPECT_EQ(chords[0].GetState(1), 5u);
}

TEST_F(HammerOnsNeedStrums, TheFollowOnListStandsForTheStrum) {
    Frame(1.0f, Hold({0}, true));
    ASSERT_TRUE(ctx.m_followOn.Contains(1));
    Frame(1.2f, Hold({1}));
    EXPECT_EQ(chords[0].GetState(1), 5u);
}

TEST_F(HammerOns, AMissOfTheFollowOnChordEmptiesTheList) {
    Frame(1.0f, Hold({0}, true));
    ASSERT_EQ(ctx.m_followOn.m_uCount, 2u);
    // The hammer-on's window closed at 1.3. It is the only chord passed, since the green one was
    // hit.
    Frame(1.35f);
    EXPECT_EQ(Passed().m_uCount, 1u);
    EXPECT_EQ(ctx.m_followOn.m_uCount, 0u);
}

// Sets up one yellow sustain that starts at 1.0 and ends at 2.0; the gem's last argument is the
// end time, not a length. The whammy values sent out are collected through a sink.
class Sustains : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        chart.Add(Gem(kYellow, 1.0f, kExpert, 2.0f));
        Load(chart);
        CTraitWhammySetter::SetSink(&Sink);
        sent().clear();
    }
    void TearDown() override {
        CTraitWhammySetter::SetSink(nullptr);
        JudgementTest::TearDown();
    }
    // Static because the sink is a plain function without access to the fixture object. The values
    // therefore outlive a test, and SetUp clears them.
    static std::vector<f32>& sent() {
        static std::vector<f32> s;
        return s;
    }
    static void Sink(i32 window, f32 value) {
        EXPECT_EQ(window, 0);
        sent().push_back(value);
    }
    // Hit at 1.0, then held to the time.
    void HoldUntil(f32 end, f32 whammy = 0.0f) {
        Frame(1.0f, Hold({2}, true));
        // Stops short of the end time, so a test can run the frame at that time itself, with the
        // fret released or changed. Only the first frame strums.
        for (f32 t = 1.0f + kStep; t < end; t += kStep) {
            SGuitarPlayerInput in = Hold({2});
            in.whammy = whammy;
            Frame(t, in);
        }
    }
    SChart chart;
};

TEST_F(Sustains, ASustainReleasedEarlyIsFinishedWithAReleasedEarlyRecord) {
    HoldUntil(1.5f);
    EXPECT_EQ(chords[0].GetState(0), 5u);
    EXPECT_EQ(ctx.hits[0].m_uSustainMode, 1u) << "holding";
    EXPECT_EQ(ctx.hits[0].m_uNewHit, 0u) << "a held sustain is not hit again";
    log.Take();
    // No input means the fret is let go. At 1.5 this is well before 2.0 - 0.1 = 1.9, so the
    // sustain is dropped.
    Frame(1.5f);
    EXPECT_EQ(chords[0].GetState(0), 3u);
    EXPECT_EQ(gems[0].GetState(0), 3u);
    EXPECT_EQ(ctx.hits[0].m_uSustainMode, 2u);
    EXPECT_EQ(ctx.hits[0].m_uNewHit, 0u);
    EXPECT_EQ(ctx.hits[0].m_uValid, 1u);
    const Events e = log.Take();
    EXPECT_EQ(Count(e, "EVENT_GUITAR_HELD_NOTE_ENDED"), 1u);
    EXPECT_EQ(Count(e, "EVENT_GUITAR_HELD_NOTE_DROPPED"), 1u);
    EXPECT_EQ(ctx.m_uHeldNoteDropped, 1u);
}

TEST_F(Sustains, ReleasedWithinTheGracePeriodTheSustainCompletes) {
    HoldUntil(1.95f);
    log.Take();
    Frame(1.95f);  // end 2.0 less grace 0.1 lies behind
    EXPECT_EQ(chords[0].GetState(0), 5u);
    EXPECT_EQ(ctx.hits[0].m_uSustainMode, 3u);
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_HELD_NOTE_DROPPED"), 0u);
}

TEST_F(Sustains, HoldingStartsAndEndsTheHeldNote) {
    Frame(1.0f, Hold({2}, true));
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_HELD_NOTE_STARTED"), 0u) << "held from the next frame";
    Frame(1.016f, Hold({2}));
    EXPECT_EQ(ctx.m_uSustainHeld, 1u);
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_HELD_NOTE_STARTED"), 1u);
    Frame(1.032f, Hold({2}));
    EXPECT_EQ(Count(log.Take(), "EVENT_GUITAR_HELD_NOTE_STARTED"), 0u);
}

struct SWhammyCase {
    f32 value;
    f32 output;
};
// Values beyond either end, 1.7 and -0.4, come out as 1 and 0, while 0.5 passes unchanged.
class WhammyClamp : public Sustains, public ::testing::WithParamInterface<SWhammyCase> {};

TEST_P(WhammyClamp, TheWhammyOutputIsClampedWhileHolding) {
    HoldUntil(1.2f, GetParam().value);
    ASSERT_FALSE(sent().empty());
    EXPECT_FLOAT_EQ(sent().back(), GetParam().output);
}
INSTANTIATE_TEST_SUITE_P(Values, WhammyClamp,
                         ::testing::Values(SWhammyCase{1.7f, 1.0f}, SWhammyCase{-0.4f, 0.0f},
                                           SWhammyCase{0.5f, 0.5f}));

TEST_F(Sustains, TheFrameAfterASustainEndsSendsOneZero) {
    HoldUntil(1.2f, 0.6f);
    // Counted before the release, so the frame at 1.5 must send nothing, the one after it a single
    // zero, and the last two nothing more.
    const size_t before = sent().size();
    Frame(1.5f);   // released early
    Frame(1.516f); // held last frame: one zero
    Frame(1.532f);
    Frame(1.548f);
    ASSERT_EQ(sent().size(), before + 1);
    EXPECT_EQ(sent().back(), 0.0f);
}

TEST_F(Sustains, WhammyMovementIsMeasuredFromZeroEachFrame) {
    SGuitarPlayerInput in;
    in.whammy = 0.019f;
    Frame(0.5f, in);
    EXPECT_EQ(ctx.m_uWhammyMoving, 0u);
    // The value changes by only 0.001 between the frames, yet the second counts as moving: the
    // distance from zero reached 0.02.
    in.whammy = 0.02f;
    Frame(0.516f, in);
    EXPECT_EQ(ctx.m_uWhammyMoving, 1u);
}

TEST_F(Sustains, AnExtraFretWhileHoldingEndsTheSustain) {
    HoldUntil(1.3f);
    log.Take();
    Frame(1.316f, Hold({2, 0}));
    EXPECT_EQ(chords[0].GetState(0), 5u) << "a lower column may be held under the note";
    // Column 5 lies above the held column 2, so unlike column 0 it breaks the hold, and the
    // sustain ends as one released early.
    Frame(1.332f, Hold({2, 5}));
    EXPECT_EQ(chords[0].GetState(0), 3u);
    EXPECT_EQ(ctx.hits[0].m_uSustainMode, 2u);
    EXPECT_EQ(ctx.m_uHeldNoteDropped, 1u);
    EXPECT_GE(Count(log.Take(), "EVENT_GUITAR_HELD_NOTE_DROPPED"), 1u);
}

}  // namespace
}  // namespace Judgement
