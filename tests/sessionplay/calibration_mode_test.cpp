#include "game/stage/calibration_mode.h"

#include "../stage/stage_fixture.h"
#include "game/component/gameponent_set.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_manager.h"

namespace {

class CalibrationModeTest : public StageTest {};

TEST_F(CalibrationModeTest, ItsNineGameponentsComeInOrderWithTheirLinks) {
    CGameModeCalibration mode("Calibrate");
    mode.Initialise();
    std::vector<std::string> names;
    for (const CGameponent_Base* g : mode.GetGameponents()) names.push_back(NameOf(g));
    const std::vector<std::string> expected = {
        "CHUDToGameGameponent", "CSetlistPopulatorGameponent", "CGameponentSetlist",
        "CGameponentGuitarLocalPlay", "CAutoPlayGuitarGameponent", "CGuitarGameponent",
        "CHUDVisibilityGameponent", "CGameponentVideoTransition", "CGameponentGameToHUD",
    };
    EXPECT_EQ(names, expected);
    ASSERT_NE(mode.GetSetlist(), nullptr);
    EXPECT_EQ(mode.GetSetlist()->GetKind(), 2);
    EXPECT_STREQ(mode.GetSetlist()->GetManager()->GetSetlist().m_szName.c_str(), "Calibrate");
    const CStandInGameponent* toHUD = mode.FindStandIn("CGameponentGameToHUD");
    ASSERT_NE(toHUD, nullptr);
    const std::vector<std::string> inputs = {
        "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR",          "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA",
        "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING",         "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER",
        "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC",   "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING",
        "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER",
    };
    ASSERT_EQ(toHUD->GetInputCount(), inputs.size());
    for (u32 i = 0; i < inputs.size(); ++i) EXPECT_EQ(toHUD->GetInputName(i), inputs[i]);
    EXPECT_STREQ(mode.FindStandIn("CGameponentVideoTransition")->GetInputName(0),
                 "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION_COMMANDS");
    EXPECT_EQ(mode.FindStandIn("CGuitarGameponent")->GetInputCount(), 0u) << "the guitar's inputs are not linked here";
    EXPECT_NE(mode.GetSongStateMachine(), nullptr);
    mode.Shutdown();
    EXPECT_EQ(mode.GetSongStateMachine(), nullptr);
}

// The visibility is handed the game-time record: with none there the mode
// makes one (and drops it again at shutdown) instead of handing on nothing.
TEST_F(CalibrationModeTest, TheVisibilityGetsARealGameTimeRecord) {
    ASSERT_EQ(CGameTimeRecord::Get(), nullptr);
    {
        CGameModeCalibration mode;
        mode.Initialise();
        ASSERT_NE(CGameTimeRecord::Get(), nullptr);
        EXPECT_TRUE(mode.CreatedGameTimeRecord());
        EXPECT_EQ(mode.FindStandIn("CHUDVisibilityGameponent")->GetValue(0), i64(uptr(CGameTimeRecord::Get())));
        EXPECT_STREQ(mode.GetSetlist()->GetManager()->GetSetlist().m_szName.c_str(), "") << "an empty set list";
        mode.Shutdown();
        EXPECT_EQ(CGameTimeRecord::Get(), nullptr) << "its own record goes with it";
    }
    CGameTimeRecord* existing = CGameTimeRecord::Create();
    CGameModeCalibration mode;
    mode.Initialise();
    EXPECT_FALSE(mode.CreatedGameTimeRecord());
    EXPECT_EQ(mode.FindStandIn("CHUDVisibilityGameponent")->GetValue(0), i64(uptr(existing)));
    mode.Shutdown();
    EXPECT_EQ(CGameTimeRecord::Get(), existing) << "a record it did not make stays";
}

TEST_F(CalibrationModeTest, APausedModeStillListensForTheRestart) {
    CStageEventLog log({"EVENT_GAMEMODE_QB_STARTED"});
    CGameModeCalibration mode("Calibrate");
    mode.BeginLoad();
    mode.Start();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(log.Count("EVENT_GAMEMODE_QB_STARTED"), 1u);
    EXPECT_TRUE(mode.IsRestartSubscribed());
    mode.Pause();
    EXPECT_TRUE(mode.IsRestartSubscribed()) << "a mode on top does not stop the restart";
    mode.Resume();
    EXPECT_TRUE(mode.IsRestartSubscribed());
    mode.Stop();
    EXPECT_FALSE(mode.IsRestartSubscribed());
    mode.Shutdown();

    std::unique_ptr<CGameModeQB> clone(mode.Clone());
    auto* copy = dynamic_cast<CGameModeCalibration*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetSetlistName(), "") << "the name is not copied";
    EXPECT_EQ(copy->GetGameModeId(), -1);
}

}  // namespace
