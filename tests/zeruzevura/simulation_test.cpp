// The zeruzevura's simulated player judged and scored by the shipped guitar
// gamehaviours, run from gem to gem.
#include "game/rules/score/player_statistics.h"
#include "game/session/players.h"
#include "tests/zeruzevura/simulation_fixture.h"

namespace {

using namespace ZeruzevuraTest;

class SimulationTest : public RulesTest {
protected:
    void Load(SChart& chart, u32 difficulty = kExpert, const u32 (&mods)[4] = kPlainModifiers) {
        song = chart.Song();
        sim.Create(ruleset.Get());
        ASSERT_TRUE(sim.IsInitialised());
        ASSERT_TRUE(sim.HasGamehaviours());
        ASSERT_TRUE(sim.LoadSong(song));
        sim.Reset(difficulty, SZeruzevuraVanta(), mods);
    }
    SZeruzevuraResults Run(const std::vector<u8>& decisions) {
        SZeruzevuraResults r;
        timeline = SZeruzevuraTimeline();
        sim.Simulate(decisions.data(), song, timeline, r);
        return r;
    }
    static constexpr u32 kPlainModifiers[4] = {0, 0, 0, 0};
    CZeruzevuraSimulation sim{0};
    SZeruzevuraSong song;
    SZeruzevuraTimeline timeline;
};

TEST_F(SimulationTest, Explore) {
    SChart chart;
    chart.Singles(kGreen, 1.0f, 1.0f, 10);
    Load(chart);
    const SZeruzevuraResults all = Run(All(1));
    printf("all: score %u hit%% %u streak %u stars %u steps %u\n", all.m_uScore, all.m_uNotesHitPercentage,
           all.m_uStreakValue, all.m_uResultValue, sim.GetSteps());
    sim.Reset(kExpert, SZeruzevuraVanta(), kPlainModifiers);
    const SZeruzevuraResults none = Run(All(0));
    printf("none: score %u hit%% %u streak %u\n", none.m_uScore, none.m_uNotesHitPercentage, none.m_uStreakValue);
}

}  // namespace
