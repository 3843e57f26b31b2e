// The play components' hooks as the composition root installs them, over a
// real player set-up: the game control map's presses and layout flags, the
// open menus and onboarding's hold on the guitar tracker.
#include "app/play_session_hooks.h"
#include "channel/channel_session.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/guitar_tracker.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "core/service/service_registry.h"
#include "multiplayer/data_channels.h"
#include "tests/playersetup/playersetup_fixture.h"
#include "tests/support/dialog_testing.h"

namespace PlayerSetupTest {
namespace {

// The in-game menu system's stacks, as far as the tracker asks.
class CMenuStacks final : public IPauseHost {
public:
    const char* GetCurrentMenu(u32 s) override { return s < kStacks ? menus[s].c_str() : ""; }
    std::string menus[kStacks];
};

class PlayHooks : public PlayerSetup {
protected:
    void SetUp() override {
        PlayerSetup::SetUp();
        players = CGamePlayers::Create();
        AppPlaySessionHooks::Install();
        IPauseHost::Install(&stacks);
    }
    void BeforeDestroy() override {
        IPauseHost::Install(nullptr);
        AppPlaySessionHooks::Uninstall();
        CGamePlayers::Destroy();
        PlayerSetup::BeforeDestroy();
    }
    // One frame of the tracker with button 0 pressed.
    static void PressFrame(CGameponentGuitarTracker& t) {
        SGuitarPlayerInput in;
        in.valid = 1;
        in.Hold(0);
        in.Press(0);
        t.GetPlayerInput().entries[0] = in;
        t.Update(1.0f / 60.0f);
    }
    CGamePlayers* players = nullptr;
    CMenuStacks stacks;
};

TEST_F(PlayHooks, TheLayoutFlagOfTheGameControlMapAddsTheButtonSixPress) {
    Make();
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(setup->GetGameControlLayoutFlags(0), 0u);
    setup->SetGameControlLayoutFlags(2, 1);  // no map: nothing kept
    EXPECT_EQ(setup->GetGameControlLayoutFlags(2), 0u);
    players->AddPlayer(0, 1u << kRoleGuitar, kAlice)->Activate();
    CGameponentGuitarTracker t;
    ASSERT_EQ(t.Initialise(nullptr), 0u);
    PressFrame(t);
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[6], 0u);
    setup->SetGameControlLayoutFlags(0, 1);
    EXPECT_EQ(setup->GetGameControlLayoutFlags(0), 1u);
    PressFrame(t);
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[0], 2u);
    EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[6], 1u);
    t.Shutdown();
}

TEST_F(PlayHooks, AnOpenInGameMenuOrOnboardingsHoldBlocksTheTrackersPresses) {
    Make();
    CGameData data;
    players->AddPlayer(0, 1u << kRoleGuitar, kAlice)->Activate();
    const struct {
        const char* what;
        u32 stack;  // 4: no menu
        bool onboardingHold;
        u32 presses;
    } cases[] = {
        {"nothing open", 4, false, 1},
        {"a menu on the last stack", 3, false, 0},
        {"a menu on the first stack", 0, false, 0},
        {"onboarding's hold", 4, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::string& m : stacks.menus) m.clear();
        if (c.stack < IPauseHost::kStacks) stacks.menus[c.stack] = "GamePauseMenu";
        data.SetOnboardingBlocking(c.onboardingHold);
        CGameponentGuitarTracker t;
        ASSERT_EQ(t.Initialise(nullptr), 0u);
        PressFrame(t);
        EXPECT_EQ(t.GetRecord(0).m_auButtonPressCounts[0], c.presses);
        t.Shutdown();
    }
}

// Drop-in reads the same map: a control pressed this frame, not one held on.
TEST_F(PlayHooks, DropInSeesAControlOfTheGameControlMapOnlyInTheFrameItGoesDown) {
    Make();
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, kAlice);
    IDropInDropOutHost* host = IDropInDropOutHost::Get();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->IsGameControlPressed(p, 3));
    setup->PressGameControl(0, 3);
    EXPECT_TRUE(host->IsGameControlPressed(p, 3));
    EXPECT_FALSE(host->IsGameControlPressed(p, 4));
    setup->PressGameControl(0, 3);
    EXPECT_FALSE(host->IsGameControlPressed(p, 3)) << "held from the frame before";
    EXPECT_FALSE(host->IsGameControlPressed(nullptr, 3));
}

// The channel guide and the menus' dialogs come from their own layers.
TEST_F(PlayHooks, DropInSeesTheChannelGuideAndTheMenusDialogs) {
    IDropInDropOutHost* host = IDropInDropOutHost::Get();
    ASSERT_NE(host, nullptr);
    CQBTVSessionState& channel = CQBTVSessionState::Get();
    channel.Reset();
    EXPECT_FALSE(host->IsGuideOpen());
    channel.OpenGuide(0, nullptr);
    EXPECT_TRUE(host->IsGuideOpen());
    channel.LeaveGuide();
    EXPECT_FALSE(host->IsGuideOpen());
    // The menus' pending dialog on the guide; a new session has none.
    EXPECT_FALSE(host->GuideHasPendingDialog());
    channel.GetGuide().SetPendingDialog(true);
    EXPECT_TRUE(host->GuideHasPendingDialog());
    channel.GetGuide().SetPendingDialog(false);
    EXPECT_FALSE(host->GuideHasPendingDialog());
    channel.GetGuide().SetPendingDialog(true);
    channel.Reset();
    EXPECT_FALSE(host->GuideHasPendingDialog());

    DialogTesting::Reset();
    EXPECT_FALSE(host->IsDialogOpen());
    CDialogRequest request;
    request.player = 2;  // any player's queue counts
    CDialogRequest* stored = CDialogManager::Get().ShowDialog(request);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(host->IsDialogOpen());
    CDialogManager::Get().CloseDialog(stored);
    EXPECT_FALSE(host->IsDialogOpen());
    DialogTesting::Reset();
}

// The guide's idle test asks whether its menu is not up; the test with 0
// whether the guide is in no state at all.
TEST_F(PlayHooks, DropInsGuideIdleTestIsTheGuidesMenuNotShowing) {
    IDropInDropOutHost* host = IDropInDropOutHost::Get();
    ASSERT_NE(host, nullptr);
    CQBTVSessionState& channel = CQBTVSessionState::Get();
    channel.Reset();
    const CQBTVGuideState& guide = channel.GetGuide();
    EXPECT_TRUE(host->IsGuideIdle());
    EXPECT_TRUE(guide.IsIdle(0));
    channel.OpenGuide(0, nullptr);
    EXPECT_FALSE(host->IsGuideIdle());
    EXPECT_FALSE(guide.IsIdle(1));
    EXPECT_FALSE(guide.IsIdle(0));
    channel.LeaveGuide();
    EXPECT_TRUE(host->IsGuideIdle());
    EXPECT_TRUE(guide.IsIdle(0));
}

TEST_F(PlayHooks, DropInSeesMultiplayerEnabledWhileTheControllerIsActive) {
    IDropInDropOutHost* host = IDropInDropOutHost::Get();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->IsMultiplayerEnabled()) << "no registry";
    {
        ServiceRegistry registry;
        EXPECT_FALSE(host->IsMultiplayerEnabled()) << "no controller";
        auto* mp = new MultiplayerController();
        IRegistered* r = mp;
        ASSERT_EQ(registry.RegisterFeature(MultiplayerController::kKey, &r), 1u);
        EXPECT_FALSE(host->IsMultiplayerEnabled()) << "constructed";
        mp->Activate();
        EXPECT_TRUE(host->IsMultiplayerEnabled());
        mp->Deactivate();
        EXPECT_FALSE(host->IsMultiplayerEnabled()) << "deactivated";
        registry.Shutdown();
    }
}

}  // namespace
}  // namespace PlayerSetupTest
