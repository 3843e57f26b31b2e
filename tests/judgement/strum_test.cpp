// Strums, frets and results: hits, bad strums and chords.
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

using Events = std::vector<std::string>;

class StrumJudgement : public JudgementTest {
protected:
    // A single note, a hammer-on, a three-gem chord and a sustain.
    void LoadSmallChart() {
        // The chords are numbered 0 to 3 and the gems 0 to 5. The gems at 2.0, 2.000008 and
        // 2.000016 are close enough to form one chord, number 2, made of gems 2 to 4.
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 1.5f, kExpert, -1.0f, kHammerOn));
        chart.Add(Gem(kGreen, 2.0f));
        chart.Add(Gem(kRed, 2.000008f));
        chart.Add(Gem(kYellow, 2.000016f));
        chart.Add(Gem(kYellow, 3.0f, kExpert, 4.0f));
        Load(chart);
    }
    SChart chart;
};

TEST_F(StrumJudgement, AStrumOnTheDueNoteHitsItWithItsEventsInOrder) {
    LoadSmallChart();
    Frame(0.98f, Hold({0}, true));
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_STRUM", "EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE",
                                  "EVENT_GUITAR_HIT_NOTE_BATCH", "EVENT_GUITAR_GOOD_STRUM"}));
    // In these tests a chord state of 5 goes with a hit, and 0 means that the chord is still
    // unplayed.
    EXPECT_EQ(chords[0].GetState(0), 5u);
    EXPECT_EQ(gems[0].GetState(0), 2u) << "down";
    EXPECT_TRUE(gems[0].GetHit(0));
    EXPECT_EQ(ctx.hits[0].m_iChordIndex, 0);
    EXPECT_EQ(ctx.hits[0].m_uNewHit, 1u);
    EXPECT_EQ(ctx.hits[0].m_uValid, 1u);
    EXPECT_EQ(ctx.hits[0].m_uSustainMode, 0u);
    EXPECT_EQ(ctx.m_iLastChord, 0);
    // The offset is the hit time less the note time, so an early hit is negative: 0.98 - 1.0 =
    // -0.02.
    EXPECT_FLOAT_EQ(ctx.m_fLastHitTimeOffset, 0.98f - 1.0f);
    EXPECT_EQ(ctx.m_auLanesHit[0], 1u);
    EXPECT_EQ(ctx.m_fStrumTimer, 0.0f) << "a hit ends the strum";
    EXPECT_EQ(ctx.m_followOn.m_uCount, 2u) << "the hit chord and the next";
    EXPECT_TRUE(ctx.m_followOn.Contains(0) && ctx.m_followOn.Contains(1));
    // The hit note leaves the window: it neither repeats nor passes.
    Frame(1.0f);
    EXPECT_TRUE(DueList().empty());
    Frame(1.2f);
    EXPECT_EQ(Passed().m_uCount, 0u);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(StrumJudgement, AStrumWithNothingDueIsBadInTheSameFrame) {
    LoadSmallChart();
    // The first note is half a second away, so no later fret could rescue this strum. It is judged
    // at once and its timer ends, unlike a strum on the wrong fret with a note due.
    Frame(0.5f, Hold({0}, true));
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_STRUM", "EVENT_GUITAR_BAD_STRUM"}));
    EXPECT_EQ(ctx.m_uBadStrum, 1u);
    EXPECT_EQ(ctx.m_uBadStrumSeen, 1u);
    EXPECT_EQ(ctx.m_uResultState, 2u);
    EXPECT_EQ(ctx.m_fStrumTimer, 0.0f);
}

TEST_F(StrumJudgement, IgnoredBadStrumsAreNotReported) {
    LoadSmallChart();
    ctx.m_uIgnoreBadStrums = 1;
    Frame(0.5f, Hold({0}, true));
    EXPECT_EQ(log.Take(), Events{"EVENT_GUITAR_STRUM"});
    // The strum is still used up when its report is suppressed; a timer left running could let a
    // later fret change play a note.
    EXPECT_EQ(ctx.m_fStrumTimer, 0.0f);
}

TEST_F(StrumJudgement, AFretCorrectedWithinTheStrumWindowStillHits) {
    LoadSmallChart();
    // The strum is good because a note is due, though the wrong fret keeps it from being a hit.
    // Its timer goes on running, so the next frame, 0.016 s later, hits with the right fret and no
    // new strum.
    Frame(0.97f, Hold({1}, true));
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_STRUM", "EVENT_GUITAR_GOOD_STRUM"}));
    EXPECT_EQ(chords[0].GetState(0), 0u);
    Frame(0.986f, Hold({0}));
    EXPECT_EQ(chords[0].GetState(0), 5u);
    EXPECT_EQ(log.Take(), (Events{"EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_HIT_NOTE",
                                  "EVENT_GUITAR_HIT_NOTE_BATCH", "EVENT_GUITAR_GOOD_STRUM"}));
}

// The reducer runs before the result handler, so a strum that never finds
// its fret is reported in the frame its timer runs out.
TEST_F(StrumJudgement, AStrumNeverCorrectedIsReportedInTheFrameItsTimerRunsOut) {
    LoadSmallChart();
    Frame(0.95f, Hold({1}, true));
    // Drops the events of the strum itself, so that the loop sees those of its own frames.
    log.Take();
    u32 frame = 0;
    // The frame == 0 test makes the loop run at least once, so a timer that was already at zero
    // would fail the count below instead of skipping the checks.
    for (f32 t = 0.966f; ctx.m_fStrumTimer > 0.0f || frame == 0; t += kStep, ++frame) {
        Frame(t, Hold({1}));
        const bool expired = ctx.m_uStrumExpired != 0;
        const Events e = log.Take();
        if (!expired) {
            EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_BAD_STRUM"), 0) << frame;
        } else {
            EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_BAD_STRUM"), 1) << frame;
            EXPECT_EQ(ctx.m_uStrumWasted, 1u);
            break;
        }
        // Ends the test if the timer never runs out, which would otherwise loop for ever.
        ASSERT_LT(frame, 10u);
    }
    // The strum's own frame makes the first reduction and loop frames 0, 1 and 2 the next three:
    // 0.05 - 3 * 0.016 = 0.002 is still left after frame 1, and frame 2 uses it up.
    EXPECT_EQ(frame, 2u) << "0.05 s at 0.016 s a frame: the fourth reduction ends it";
    EXPECT_EQ(chords[0].GetState(0), 0u);
}

// The shipped guitar logic counts the strum timer down before its results;
// counted down last, the flag it sets would be cleared before any result
// trait saw it and the wasted strum would never be reported.
TEST_F(StrumJudgement, TheShippedLogicReportsAStrumThatRunsOutAndHitsANote) {
    LoadSmallChart();
    UseShippedLogic("guitar_logic.xml");
    Frame(0.95f, Hold({1}, true));
    log.Take();
    u32 bad = 0;
    // The reports are summed over six frames, 0.966 to 1.046. This pins their number, and not the
    // frame in which the one report comes.
    for (f32 t = 0.966f; t < 1.05f; t += kStep) {
        Frame(t, Hold({1}));
        const Events e = log.Take();
        bad += u32(std::count(e.begin(), e.end(), "EVENT_GUITAR_BAD_STRUM"));
    }
    EXPECT_EQ(bad, 1u);
    // The wasted strum must not have used up the note: a new strum 0.06 s after it is due still
    // hits it.
    Frame(1.06f, Hold({0}, true));
    EXPECT_EQ(chords[0].GetState(0), 5u);
    EXPECT_EQ(ctx.hits[0].m_uNewHit, 1u);
}

TEST_F(StrumJudgement, AStrumBeforeTheHighwayIsShownIsIgnored) {
    LoadSmallChart();
    CEventDataGuitarHUDPresenceTimesCalculated e;
    // The note at 1.0 is already within reach at 0.95, so the appear time is what holds back the
    // first strum. A strum at exactly 1.0 counts.
    e.m_fAppearStart = 1.0f;
    EventManager::Instance().Post(CEventName("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED"), SEventArg::Payload(&e));
    Frame(0.95f, Hold({0}, true));
    const Events early = log.Take();
    EXPECT_EQ(std::count(early.begin(), early.end(), "EVENT_GUITAR_STRUM"), 0);
    EXPECT_EQ(chords[0].GetState(0), 0u);
    Frame(1.0f, Hold({0}, true));
    EXPECT_EQ(chords[0].GetState(0), 5u);
}

TEST_F(StrumJudgement, AThreeGemChordNeedsAllItsFrets) {
    LoadSmallChart();
    Frame(1.05f, Hold({0}, true));  // chord 0
    Frame(1.5f, Hold({1}));         // the hammer-on
    log.Take();
    // Fret 2 is missing when the strum comes. The strum stays open, and adding the fret 0.01 s
    // later completes the chord without a second strum.
    Frame(1.95f, Hold({0, 1}, true));
    EXPECT_EQ(chords[0].GetState(2), 0u) << "one fret missing";
    EXPECT_FALSE(chords[0].GetFretsCorrect(2));
    Frame(1.96f, Hold({0, 1, 2}));
    EXPECT_EQ(chords[0].GetState(2), 5u);
    for (u32 g = 2; g <= 4; ++g) EXPECT_EQ(gems[0].GetState(i32(g)), 2u) << g;
    EXPECT_EQ(ctx.m_uSustainCount, 3u);
    EXPECT_EQ(ctx.m_aiHitLanes[0], 0);
    EXPECT_EQ(ctx.m_aiHitLanes[2], 2);
    // Three gems fill the first three entries; -1 marks an entry with no lane.
    EXPECT_EQ(ctx.m_aiHitLanes[3], -1);
}

// The state is the one expected of the chord after the strum: 5 for a hit, 0 for none.
struct SOpenCase {
    const char* name;
    std::vector<u32> held;
    u32 state;
};
class OpenNotes : public StrumJudgement, public ::testing::WithParamInterface<SOpenCase> {};

TEST_P(OpenNotes, PassTheFretCheckOnlyWithNoFretHeld) {
    chart.Add(Gem(kOpen, 1.0f));
    Load(chart);
    SGuitarPlayerInput in;
    for (u32 l : GetParam().held) in.Hold(l);
    in.strum = 1;
    Frame(1.0f, in);
    EXPECT_EQ(chords[0].GetState(0), GetParam().state);
}
INSTANTIATE_TEST_SUITE_P(Cases, OpenNotes,
                         ::testing::Values(SOpenCase{"nothingHeld", {}, 5u}, SOpenCase{"aFretHeld", {2}, 0u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StrumJudgement, TheEasiestDifficultyIgnoresFretsForSingleNotesOnly) {
    // The gems below carry difficulty 0 to match the player's. Fret 2 is held throughout and fits
    // none of them, so a hit can come only from the fret check being waived.
    player->SetDifficulty(0, true);
    chart.Add(Gem(kGreen, 1.0f, 0));
    chart.Add(Gem(kGreen, 2.0f, 0));
    chart.Add(Gem(kRed, 2.0f, 0));
    chart.Add(Gem(kGreen, 3.0f, 0));
    Load(chart);
    // Guards the premise: at another difficulty the checks below would say nothing about the
    // easiest one.
    ASSERT_EQ(ctx.GetDifficulty(), 0u);
    Frame(1.0f, Hold({2}, true));
    EXPECT_EQ(chords[0].GetState(0), 5u);
    Frame(2.0f, Hold({2}, true));
    EXPECT_EQ(chords[0].GetState(1), 0u) << "a chord still needs its frets";
}

TEST_F(StrumJudgement, WithOnlyAHeldSustainDueAStrumIsNotGood) {
    chart.Add(Gem(kGreen, 1.0f, kExpert, 3.0f));
    Load(chart);
    Frame(1.0f, Hold({0}, true));
    ASSERT_EQ(chords[0].GetState(0), 5u);
    log.Take();
    // The sustain runs from 1.0 to 3.0 and its chord was hit at the start, so this strum has no
    // unplayed note to meet.
    Frame(1.5f, Hold({0}, true));
    EXPECT_EQ(ctx.m_uGoodStrum, 0u);
    const Events e = log.Take();
    EXPECT_EQ(std::count(e.begin(), e.end(), "EVENT_GUITAR_GOOD_STRUM"), 0);
}

}  // namespace
}  // namespace Judgement
