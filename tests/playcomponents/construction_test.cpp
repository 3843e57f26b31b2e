// What the drop-in/drop-out gameponent and the stage mode hold when made.
#include "game/rules/drop_in_drop_out.h"
#include "game/stage/stage_game_mode.h"
#include "play_fixture.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

class Construction : public PlayComponents {};

TEST_F(Construction, DropInDropOutDataCopiesEachArrayWithItsOwnCount) {
    CGameponentDropInDropOutData fresh;
    EXPECT_EQ(fresh.first.count, 3u);
    EXPECT_EQ(fresh.second.count, 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(fresh.first.values[i] + fresh.second.values[i], 0);
    CGameponentDropInDropOutData from;
    from.first.count = 2;
    from.first.values[0] = 7;
    from.first.values[1] = 8;
    from.first.values[2] = 99;  // past its count
    from.second.values[0] = 1;
    from.second.values[1] = 2;
    from.second.values[2] = 3;
    CGameponentDropInDropOutData to;
    to.first.values[2] = 5;
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&from)));
    EXPECT_EQ(to.first.count, 2u);
    EXPECT_EQ(to.first.values[0], 7);
    EXPECT_EQ(to.first.values[1], 8);
    EXPECT_EQ(to.first.values[2], 5) << "only the entries in use are copied";
    EXPECT_EQ(to.second.count, 3u);
    EXPECT_EQ(to.second.values[2], 3);
    EXPECT_EQ(to.Reset(), 0u);
    EXPECT_EQ(to.first.count, 3u);
    EXPECT_EQ(to.first.values[0], 0);
    CGameponent_ExampleData stranger;
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&stranger)));
    EXPECT_EQ(to.first.count, 3u);
}

TEST_F(Construction, ANewDropInDropOutStartsItsStopwatchAndKeepsItsFlag) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentDropInDropOut"));
    auto* byName = dynamic_cast<CGameponentDropInDropOut*>(made.get());
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(byName->m_bSetupFlag);
    CGameponentDropInDropOut g(true);
    EXPECT_TRUE(g.m_bSetupFlag);
    EXPECT_GE(g.m_stopwatch.GetElapsedSeconds(), 0.0);
    EXPECT_LT(g.m_stopwatch.GetElapsedSeconds(), 0.5);
    EXPECT_EQ(g.m_track.m_iLoadState, -1);
    EXPECT_EQ(g.m_track.m_iPlayState, -1);
    EXPECT_STREQ(g.m_track.m_szTrackName.c_str(), "");
    EXPECT_EQ(g.m_output.first.count, 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g.m_aiValuesA[i] + g.m_aiValuesB[i] + g.m_aiValuesC[i] + g.m_auBytes[i], 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(g.m_stopwatch.GetElapsedSeconds(), 0.019);
}

TEST_F(Construction, StageModesShareOneTickRateAndDifferInTheirConstructionTimes) {
    CGameModeViredArozaz first;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CGameModeViredArozaz second;
    EXPECT_NE(first.GetTicksPerSecond(), 0u);
    EXPECT_EQ(first.GetTicksPerSecond(), second.GetTicksPerSecond());
    EXPECT_GT(second.GetConstructionTicks(), first.GetConstructionTicks());
    const f64 apart = f64(second.GetConstructionTicks() - first.GetConstructionTicks()) / f64(first.GetTicksPerSecond());
    EXPECT_GE(apart, 0.002);
    EXPECT_LT(apart, 5.0);
}

}  // namespace
