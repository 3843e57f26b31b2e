// The results menus' answers in the running game: a player's input record
// offers a connected microphone, and the online user service names a user,
// over a booted game on the real input system and a real registry.
#include "app/results_menu_hooks.h"
#include "core/service/service_registry.h"
#include "game/front/player_setup.h"
#include "game/session/players.h"
#include "online/users/online_user_service.h"
#include "tests/game_object/game_input_fixture.h"
#include "ui/frontend/results_menus.h"

namespace {

class CTestMicrophone final : public CHWPeripheral {
public:
    CTestMicrophone() : CHWPeripheral(InputType::kMicrophone, 3) {}
    void Update(f32) override {}
};

class ResultsAnswers : public GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        AppResultsMenuHooks::Install();
    }
    void TearDown() override {
        AppResultsMenuHooks::Uninstall();
        GameInputFixture::TearDown();
    }
    static bool Microphone(const CPlayer* p) {
        const SResultsMenuHooks& hooks = ResultsMenus::GetHooks();
        return hooks.pHasConnectedMicrophone && hooks.pHasConnectedMicrophone(p);
    }
};

TEST_F(ResultsAnswers, ASingerHasAMicrophoneOnlyWhileOneIsConnectedOnItsUsersPort) {
    CGame& game = Booted();
    CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 5);
    setup->SetPlayerUser(2, 5);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 5);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 2);
    ASSERT_TRUE(singer && guitarist);
    CTestMicrophone mic;

    EXPECT_FALSE(Microphone(singer)) << "no microphone on the port";
    ASSERT_TRUE(game.GetUserPorts()->AssignController(5, &mic));
    EXPECT_FALSE(Microphone(singer)) << "on the port, not connected";
    mic.SetConnected();
    EXPECT_TRUE(Microphone(singer));
    EXPECT_FALSE(Microphone(guitarist)) << "another user's port";
    EXPECT_FALSE(Microphone(nullptr));
    setup->ClearPlayerUser(2);
    EXPECT_FALSE(Microphone(singer)) << "a player without a user has no record";
    mic.Disconnect();
    players->RemoveAllPlayers();
}

// Nothing signs in online on this platform: the service's own answer is
// no name, and without the service there is none either.
TEST_F(ResultsAnswers, TheOnlineUserServiceGivesNoNameForAUserItDoesNotKnow) {
    const SResultsMenuHooks& hooks = ResultsMenus::GetHooks();
    ASSERT_NE(hooks.pOnlineUserName, nullptr);
    CHeapString name;
    EXPECT_FALSE(hooks.pOnlineUserName(2, name)) << "no registry";
    ServiceRegistry registry;
    auto* service = new OnlineUserService();
    IRegistered* r = service;
    ASSERT_EQ(registry.RegisterService(OnlineUserService::kKey, &r), 1u);
    EXPECT_FALSE(hooks.pOnlineUserName(2, name));
    EXPECT_TRUE(name.IsEmpty());
    registry.Shutdown();
}

}  // namespace
