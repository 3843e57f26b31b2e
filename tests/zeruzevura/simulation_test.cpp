// The zeruzevura's simulated player judged and scored by the shipped guitar
// gamehaviours, run from gem to gem. Scores are worked by hand from the
// fixture's configuration: 50 points a note, half again for a perfect hit
// (every simulated strum lands on its gem's time), the multiplier rising
// every "streak counter" notes.
#include "game/rules/score/player_statistics.h"
#include "game/session/players.h"
#include "tests/zeruzevura/simulation_fixture.h"

namespace {

using namespace ZeruzevuraTest;

constexpr u32 kPerNote = 75;  // 50 and the perfect hit's half

class SimulationTest : public RulesTest {
protected:
    void Load(SChart& chart, bool sections = true) {
        song = chart.Song(sections);
        sim.Create(ruleset.Get());
        ASSERT_TRUE(sim.IsInitialised());
        ASSERT_TRUE(sim.HasGamehaviours());
        ASSERT_TRUE(sim.LoadSong(song));
    }
    SZeruzevuraResults Run(const std::vector<u8>& decisions, const u32 (&levels)[4] = kLevels0,
                           u32 difficulty = kExpert) {
        sim.Reset(difficulty, SZeruzevuraVanta(), levels);
        SZeruzevuraResults r;
        timeline = SZeruzevuraTimeline();
        sim.Simulate(decisions.data(), song, timeline, r);
        return r;
    }
    static constexpr u32 kLevels0[4] = {0, 0, 0, 0};
    CloudConfig config{"ZeruzevuraModifiers"};
    CZeruzevuraSimulation sim{0, &config};
    SZeruzevuraSong song;
    SZeruzevuraTimeline timeline;
};

TEST_F(SimulationTest, EveryAllowedGemIsHitAndEveryOtherMissed) {
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 10);
    Load(chart);
    struct SCase {
        const char* name;
        std::vector<u8> decisions;
        u32 score, percent, streak;
    };
    std::vector<u8> alternate = All(0);
    for (u32 k = 0; k < 10; k += 2) alternate[k] = 1;
    std::vector<u8> lastFour = All(0);
    for (u32 k = 6; k < 10; ++k) lastFour[k] = 1;
    // Without modifier tables the default streak counter of 10 holds the
    // multiplier at 1 for all ten notes.
    const SCase cases[] = {
        {"all", All(1), 10 * kPerNote, 100, 10},
        {"none", All(0), 0, 0, 0},
        {"every other", alternate, 5 * kPerNote, 50, 1},
        {"the last four", lastFour, 4 * kPerNote, 40, 4},
    };
    for (const SCase& c : cases) {
        const SZeruzevuraResults r = Run(c.decisions);
        EXPECT_EQ(sim.GetSteps(), 11u) << c.name;  // the ten gems and the closing step
        EXPECT_EQ(r.m_uScore, c.score) << c.name;
        EXPECT_EQ(r.m_uNotesHitPercentage, c.percent) << c.name;
        EXPECT_EQ(r.m_uStreakValue, c.streak) << c.name;
    }
}

TEST_F(SimulationTest, AChordScoresEachOfItsNotes) {
    SChart chart;
    for (u32 i = 0; i < 3; ++i) {
        chart.Add(Note(kGreen, 1.0f + f32(i)));
        chart.Add(Note(kRed, 1.0f + f32(i)));
    }
    Load(chart);
    ASSERT_EQ(sim.TakeChart(kExpert).GetCount(), 3u);
    EXPECT_EQ(sim.GetChart().Get(0).m_uMask, 0b11u);
    EXPECT_EQ(sim.GetChart().Get(0).m_uNotes, 2u);
    const SZeruzevuraResults r = Run(All(1));
    EXPECT_EQ(r.m_uScore, 3u * 2u * kPerNote);
    EXPECT_EQ(r.m_uStreakValue, 3u);
}

TEST_F(SimulationTest, TheModifierLevelsTakeTheirTunedValues) {
    const std::string tables =
        "<CloudConfig><GuitarModifiers>"
        "<BaseScore><Modifier Value=\"1.0\"/><Modifier Value=\"2.0\"/></BaseScore>"
        "<MaxMultiplier><Modifier Value=\"4\"/><Modifier Value=\"3\"/></MaxMultiplier>"
        "<StreakCounter><Modifier Value=\"10\"/><Modifier Value=\"4\"/></StreakCounter>"
        "<VantaPower><Modifier Value=\"1\"/><Modifier Value=\"2\"/></VantaPower>"
        "</GuitarModifiers></CloudConfig>";
    ASSERT_TRUE(config.LoadText(tables.c_str(), tables.size(), "modifiers"));
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 10);
    Load(chart);
    struct SCase {
        const char* name;
        u32 levels[4];  // base score, vanta power, max multiplier, streak counter
        f32 factor;
        u32 maxMultiplier, perLevel;
        u32 units;  // notes times their multiplier
    };
    const SCase cases[] = {
        // x1 for notes 1-4, x2 for 5-8, x3 for 9-10.
        {"streak counter 4", {0, 0, 0, 1}, 1.0f, 4, 4, 4 + 8 + 6},
        {"and base score 2", {1, 0, 0, 1}, 2.0f, 4, 4, 2 * (4 + 8 + 6)},
        // The multiplier stops at 3: notes 9-10 stay at x3 either way, so
        // the maximum of 3 shows with a counter of 3: x1 1-3, x2 4-6, x3 7-10.
        {"max 3, counter past the table", {0, 1, 1, 5}, 1.0f, 3, 4, 4 + 8 + 6},
        {"every level 6 or more: the defaults", {6, 7, 6, 9}, 1.0f, 4, 10, 10},
    };
    for (const SCase& c : cases) {
        const SZeruzevuraResults r = Run(All(1), c.levels);
        EXPECT_EQ(sim.GetAppliedModifiers().scoreMultiplier, c.factor) << c.name;
        EXPECT_EQ(sim.GetAppliedModifiers().maxMultiplier, c.maxMultiplier) << c.name;
        EXPECT_EQ(sim.GetAppliedModifiers().notesPerLevel, c.perLevel) << c.name;
        EXPECT_EQ(r.m_uScore, c.units * kPerNote) << c.name;
    }
}

TEST_F(SimulationTest, TheTimelineTakesTheScoreAtEachCheckpointAndIsPaddedAtTheEnd) {
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 10);
    Load(chart);
    song.m_afCheckpoints[0] = 2.5f;
    song.m_afCheckpoints[1] = 5.5f;
    song.m_afCheckpoints[2] = 5.75f;  // the same step as the one before: the next one
    song.m_uCheckpointCount = 3;
    Run(All(1));
    // After the gems at 3, 6 and 7 s; one more entry, the final score.
    ASSERT_EQ(timeline.m_uCount, 4u);
    EXPECT_EQ(timeline.m_auScores[0], 3 * kPerNote);
    EXPECT_EQ(timeline.m_auScores[1], 6 * kPerNote);
    EXPECT_EQ(timeline.m_auScores[2], 7 * kPerNote);
    EXPECT_EQ(timeline.m_auScores[3], 10 * kPerNote);
    // A checkpoint after the last gem is never reached: the end pads it.
    song.m_afCheckpoints[2] = 40.0f;
    Run(All(1));
    ASSERT_EQ(timeline.m_uCount, 4u);
    EXPECT_EQ(timeline.m_auScores[2], 10 * kPerNote);
}

TEST_F(SimulationTest, RunsAreRepeatableAndStartAfresh) {
    SChart chart;
    for (u32 i = 0; i < 40; ++i) chart.Add(Note(i % 3 == 0 ? kGreen : i % 3 == 1 ? kRed : kYellow, 0.5f + 0.3f * f32(i)));
    Load(chart);
    std::vector<u8> d = All(0);
    for (u32 k = 0; k < 40; ++k) d[k] = (k * 7) % 5 != 0;
    const u32 levels[4] = {0, 0, 0, 0};
    const SZeruzevuraResults a = Run(d, levels);
    const SZeruzevuraTimeline first = timeline;
    Run(All(1));
    const SZeruzevuraResults b = Run(d, levels);
    EXPECT_EQ(a.m_uScore, b.m_uScore);
    EXPECT_EQ(a.m_uStreakValue, b.m_uStreakValue);
    EXPECT_EQ(a.m_uNotesHitPercentage, b.m_uNotesHitPercentage);
    ASSERT_EQ(first.m_uCount, timeline.m_uCount);
    EXPECT_GT(a.m_uScore, 0u);
    EXPECT_EQ(a.m_uNotesHitPercentage, 80u);
}

TEST_F(SimulationTest, AnAbortStopsTheRunAndADifficultyWithoutGemsPlaysNothing) {
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 10);
    Load(chart);
    sim.Reset(kExpert, SZeruzevuraVanta(), kLevels0);
    sim.SetAbort(true);
    SZeruzevuraResults r;
    sim.Simulate(All(1).data(), song, timeline, r);
    EXPECT_EQ(sim.GetSteps(), 0u);
    EXPECT_EQ(r.m_uScore, 0u);
    // The next reset clears the abort.
    EXPECT_EQ(Run(All(1)).m_uScore, 10 * kPerNote);
    // Medium has no gems in this chart.
    EXPECT_EQ(Run(All(1), kLevels0, 2).m_uScore, 0u);
    EXPECT_EQ(sim.GetSteps(), 0u);
}

TEST_F(SimulationTest, ASimulationNotYetCreatedDoesNothing) {
    CZeruzevuraSimulation idle(1, &config);
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 3);
    SZeruzevuraSong s = chart.Song();
    EXPECT_FALSE(idle.LoadSong(s));
    idle.Reset(kExpert, SZeruzevuraVanta(), kLevels0);
    SZeruzevuraResults r;
    idle.Simulate(All(1).data(), s, timeline, r);
    EXPECT_EQ(idle.GetSteps(), 0u);
    EXPECT_EQ(idle.GetPlayer(), nullptr);
}

TEST_F(SimulationTest, TheSimulatedPlayerIsNoRealPlayer) {
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 2);
    Load(chart);
    const CPlayer* player = sim.GetPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->PostsEvents());
    EXPECT_EQ(player->GetPlayerIndex(), 3);
    EXPECT_TRUE(player->HasRole(kRoleGuitar));
    EXPECT_NE(CPlayerStatistics::Of(player), nullptr);
    Run(All(1));
    EXPECT_EQ(player->GetDifficulty(), i32(kExpert));
}

// On the touch screen the touch input taps the allowed gems and the touch
// windows hold.
TEST_F(SimulationTest, OnTheTouchScreenTheAllowedGemsAreTapped) {
    TouchPlay::SetActive(true);
    ruleset = LoadRuleset("guitar_touch_logic.xml", "guitar_scoring.xml");
    ASSERT_TRUE(ruleset);
    SChart chart;
    const u32 lanes[2] = {562, 563};  // Expert's touch lanes 0 and 1
    for (u32 i = 0; i < 8; ++i) chart.Add(Note(lanes[i % 2], 1.0f + 0.5f * f32(i)));
    CZeruzevuraSimulation touch(2, &config);
    touch.Create(ruleset.Get());
    SZeruzevuraSong s = chart.Song();
    ASSERT_TRUE(touch.LoadSong(s));
    std::vector<u8> d = All(1);
    d[3] = 0;
    touch.Reset(kExpert, SZeruzevuraVanta(), kLevels0);
    SZeruzevuraResults r;
    touch.Simulate(d.data(), s, timeline, r);
    EXPECT_EQ(touch.GetToleranceUpdater().GetBefore(), 0.2f);
    EXPECT_EQ(touch.GetToleranceUpdater().GetAfter(), 0.25f);
    EXPECT_EQ(r.m_uNotesHitPercentage, 87u);  // 7 of 8
    EXPECT_EQ(r.m_uScore, 7 * kPerNote);
    EXPECT_EQ(r.m_uStreakValue, 4u);
    TouchPlay::SetActive(false);
}

}  // namespace
