// Dropping in and out during a concert song, with the session's real pause
// controller, the menus' dialog queues and the game data.
#include "game/rules/drop_in_drop_out.h"
#include "game/services/game_data.h"
#include "pause_fixture.h"

namespace {

// The one answer the session cannot give here: which control was pressed.
class CPressHost final : public IDropInDropOutHost {
public:
    bool IsGameControlPressed(CPlayer* p, u32 k) override { return p && p->GetPlayerIndex() == slot && k == control; }
    i32 slot = -1;
    u32 control = 0;
};

class DropInPause : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        IDropInDropOutHost::Install(&host);
    }
    void TearDown() override {
        IDropInDropOutHost::Install(nullptr);
        PauseSession::TearDown();
    }
    CPressHost host;
};

TEST_F(DropInPause, AFurtherPlayerJoinsPausedOnItsProgressNotSavedMenu) {
    CGameData data;
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->HasMenus());
    Guitarist(0);
    CPlayer* joining = players->AddPlayer(2, 1u << kRoleGuitar, 3);
    // The slot's saved grip, loaded with the profile, is the flipped one.
    data.SetProfileReady(true);
    data.SetLeftyFlip(2, 1);
    ASSERT_EQ(data.IsLeftyFlip(2), 1);
    ASSERT_NE(joining->GetGrip(), 1);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    d.m_afIdleTime[2] = 4.0f;
    host.slot = 2;
    host.control = 5;
    d.UpdateDropIn(*joining);

    EXPECT_TRUE(joining->IsActivated());
    EXPECT_EQ(c->GetPlayerPauseState(2), CGamePauseController::kPaused);
    EXPECT_FALSE(c->IsMultiPause());
    EXPECT_TRUE(menus.Logged("Push 2"));
    EXPECT_EQ(menus.menus[2], "PlayerProgressNotSavedMenuP3");
    EXPECT_EQ(menus.owners[2], joining->GetInputPort());
    EXPECT_EQ(data.GetBlockMask(2), CGameponentDropInDropOut::kJoinBlockBit);
    EXPECT_EQ(data.GetBlockMask(0), 0u);
    EXPECT_EQ(joining->GetGrip(), 1);
    EXPECT_EQ(d.GetIdleTime(2), 0.0f);
    // The slot now has a menu of its own: pressing again is refused.
    EXPECT_TRUE(IDropInDropOutHost::Get()->HasMenuOfItsOwn(2));
    d.Shutdown();
}

TEST_F(DropInPause, WithoutItsMenusTheSessionStillLetsAFurtherPlayerIn) {
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    menus.menusLoad = false;
    c->Load();
    ASSERT_FALSE(c->HasMenus());
    Guitarist(0);
    CPlayer* joining = players->AddPlayer(2, 1u << kRoleGuitar, 3);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    host.slot = 2;
    d.UpdateDropIn(*joining);
    EXPECT_TRUE(joining->IsActivated());
    EXPECT_EQ(c->GetPlayerPauseState(2), CGamePauseController::kPlaying);
    EXPECT_FALSE(menus.Logged("Push 2"));
    d.Shutdown();
}

// Slot 1 leaves its own pause behind, unless everybody is paused, and its
// port's dialogs go with it.
TEST_F(DropInPause, SlotOneDroppingOutEndsItsOwnPauseAndDismissesItsDialogs) {
    const struct {
        bool multi;
        bool unpaused;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.multi);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        Guitarist(0);
        CPlayer* p = Guitarist(1);
        ASSERT_TRUE(c->PausePlayer(1, k.multi, true, 0, 0, false));
        menus.GoToMenu(1, "PlayerProgressNotSavedMenuP2");
        menus.owners[1] = p->GetInputPort();
        Frames(1);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
        SSessionDialog request;
        request.owner = p->GetInputPort();
        ASSERT_NE(dialogs.Show(request), 0u);
        CEventRecorder log(
            {"EVENT_QBTV_VIDEO_MODE_ENTERED", "EVENT_PLAYER_INGAME_RESET", "EVENT_GAMEPLAY_HAS_UNPAUSED"});
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        d.DropOut(*p);
        EXPECT_FALSE(p->IsActivated());
        // Its own pause ends at once, with no countdown to wait for.
        EXPECT_EQ(c->GetPlayerPauseState(1),
                  k.unpaused ? CGamePauseController::kPlaying : CGamePauseController::kPaused);
        EXPECT_EQ(menus.menus[1], k.unpaused ? "" : "PlayerProgressNotSavedMenuP2");
        EXPECT_EQ(dialogs.GetCount(p->GetInputPort()), 0u);
        std::vector<std::string> expected{"EVENT_PLAYER_INGAME_RESET", "EVENT_QBTV_VIDEO_MODE_ENTERED"};
        if (k.unpaused) expected.insert(expected.begin() + 1, "EVENT_GAMEPLAY_HAS_UNPAUSED");
        EXPECT_EQ(log.names, expected);
        Frames(2);
        EXPECT_EQ(machine->GetCurrentIndex(), k.unpaused ? SongStates::kPlaying : SongStates::kPaused);
        d.Shutdown();
        TearDown();
        SetUp();
    }
}

// Slot 0 dropping out takes the player on port 1 with it and closes that
// player's menu stack.
TEST_F(DropInPause, AnIdleFirstPlayerTakesThePortOnePlayerAndItsMenusWithIt) {
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CPlayer* first = Guitarist(0);
    CPlayer* second = Guitarist(1);
    menus.GoToMenu(1, "PlayerProgressNotSavedMenuP2");
    menus.owners[1] = second->GetInputPort();
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    d.m_track.m_iLoadState = 1;
    d.m_auDropOutRequest[0] = 1;
    d.UpdateIdleAndJoinPrompt(0.0f, *first);
    EXPECT_FALSE(first->IsActivated());
    EXPECT_FALSE(second->IsActivated());
    EXPECT_EQ(menus.menus[1], "");
    d.Shutdown();
}

}  // namespace
