// The booted game binds users to player slots through the player set-up,
// and a sign-in claims hardware port 0's touch screen and guitar for the
// primary user, whose player 0 then plays on the keyboard too.
#include "game/front/control_maps.h"
#include "app/game_features_setup.h"
#include "game/front/player_setup.h"
#include "game/services/game_data.h"
#include "tests/game_object/game_input_fixture.h"
#include "tests/game_object/scripted_save_loader.h"

#include <vector>

namespace {

class PlayerBinding : public GameInputFixture {
protected:
    static constexpr u32 kAnn = 3, kBen = 5, kCat = 9;

    CGame& Boot() {
        CGame& game = Booted();
        game.SetSaveGameLoader(&loader);
        return game;
    }
    static const CMapPeripheral* GameMap(CGame& game, u32 user) {
        CRootPort* port = game.GetUserPorts()->GetUserPort(user);
        return port ? port->FindMapPeripheral(&InputType::kGameControlMap) : nullptr;
    }
    static const CMapPeripheral* UIMap(CGame& game, u32 user) {
        CChildPort* ref = game.GetUserPorts()->GetUserPortRef(user);
        return ref ? ref->FindMapPeripheral(&InputType::kUIControlMap) : nullptr;
    }
    // How many times the user's port lists the controller.
    static u32 Listed(CGame& game, u32 user, const CHWPeripheral* controller) {
        u32 n = 0;
        if (CRootPort* port = game.GetUserPorts()->GetUserPort(user))
            for (CPeripheral* p : port->GetPeripherals()) n += p == controller ? 1u : 0u;
        return n;
    }
    static u32 Holder(CGame& game, const CHWPeripheral* controller) {
        return game.GetUserPorts()->FindUserOfController(controller);
    }
    // Ann, then Ben, signed in and given their ports by one frame.
    CPlayerSetupState* SignInAnnAndBen(CGame& game) {
        Post("EVENT_USER_SIGNED_IN", kAnn);
        Post("EVENT_USER_SIGNED_IN", kBen);
        game.Update(1.0f / 60);
        return game.GetPlayerSetup();
    }
    CScriptedSaveLoader loader;
};

TEST_F(PlayerBinding, AUserIsBoundOnlyToAFreeSlotWithBothMapsAndTheCloudHoldTimes) {
    CGame& game = Boot();
    CPlayerSetupState* setup = SignInAnnAndBen(game);
    ASSERT_NE(setup, nullptr);
    ASSERT_EQ(setup->GetStoredPlayerUser(0), kAnn) << "the sign-in's claim bound player 0";
    CCloudConfigValues& tuning = setup->GetIndicators().GetTuning();
    tuning.ChannelChangeHeldButtonTime = 0.75f;
    tuning.QBTVGuideActivationHeldButtonTime = 1.5f;
    tuning.SkipOnboardingHeldButtonTime = 2.25f;

    struct SCase {
        const char* what;
        u32 user, player;
        u32 slotAfter;  // the player's user afterwards
    };
    const SCase cases[] = {
        {"a free slot", kBen, 1, kBen},
        {"a taken slot keeps its user", kBen, 0, kAnn},
        {"no user", kNone, 2, kNone},
        {"the same user in a second slot", kBen, 2, kBen},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        game.AssignUserToPlayer(c.user, c.player);
        EXPECT_EQ(setup->GetStoredPlayerUser(c.player), c.slotAfter);
    }
    game.AssignUserToPlayer(kCat, CPlayerSetupState::kPlayers);
    EXPECT_EQ(GameMap(game, kCat), nullptr) << "past the slots";
    for (u32 p = 0; p < CPlayerSetupState::kPlayers; ++p) EXPECT_NE(setup->GetStoredPlayerUser(p), kCat);

    // Ben's maps are made on his own ports and are what players 1 and 2 read.
    const CMapPeripheral* map = GameMap(game, kBen);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(UIMap(game, kBen), nullptr);
    EXPECT_EQ(setup->GetGameControlMap(1), map);
    EXPECT_EQ(setup->GetGameControlMap(2), map);
    EXPECT_EQ(setup->GetUIControlMap(1), UIMap(game, kBen));
    ASSERT_NE(GameMap(game, kAnn), nullptr);
    EXPECT_NE(GameMap(game, kAnn), map);
    EXPECT_EQ(setup->GetGameControlMap(0), GameMap(game, kAnn));
    ASSERT_NE(map->GetData(), nullptr);
    const auto* state = static_cast<const SGameControlMapState*>(map->GetData());
    EXPECT_EQ(state->m_aTimers[0].m_fThreshold, 0.75f);
    EXPECT_EQ(state->m_aTimers[1].m_fThreshold, 1.5f);
    EXPECT_EQ(state->m_aTimers[2].m_fThreshold, 2.25f);
}

TEST_F(PlayerBinding, ReleasingAPlayerTakesItsMapsOnlyWithTheLastSlotOfItsUser) {
    CGame& game = Boot();
    CPlayerSetupState* setup = SignInAnnAndBen(game);
    ASSERT_NE(setup, nullptr);
    game.AssignUserToPlayer(kBen, 1);
    game.AssignUserToPlayer(kBen, 2);
    ASSERT_NE(GameMap(game, kBen), nullptr);

    game.ReleasePlayerControllerMapping(1);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), kNone);
    EXPECT_NE(GameMap(game, kBen), nullptr) << "player 2 still plays with them";
    EXPECT_NE(UIMap(game, kBen), nullptr);
    game.ReleasePlayerControllerMapping(2);
    EXPECT_EQ(setup->GetStoredPlayerUser(2), kNone);
    EXPECT_EQ(GameMap(game, kBen), nullptr);
    EXPECT_EQ(UIMap(game, kBen), nullptr);
    EXPECT_NE(GameMap(game, kAnn), nullptr) << "another user's maps stay";

    // An empty slot and one past the slots: nothing to release.
    game.ReleasePlayerControllerMapping(2);
    game.ReleasePlayerControllerMapping(CPlayerSetupState::kPlayers);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAnn);
    // The slot is free again.
    game.AssignUserToPlayer(kBen, 1);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), kBen);
    EXPECT_NE(GameMap(game, kBen), nullptr);
}

// The first sign-in comes before the user ports give the user a port: the
// claims bind player 0 at once, and the next frame gives it its maps, port
// 0's guitar, the touch screen and the keyboard, each once.
TEST_F(PlayerBinding, TheFirstSignInClaimsPortZerosControllersAndItsPlayerPlaysOnTheKeyboard) {
    CGame& game = Boot();
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(Guitar(0), nullptr);
    ASSERT_NE(Touch(), nullptr);
    ASSERT_NE(Keyboard(), nullptr);
    Post("EVENT_USER_SIGNED_IN", kAnn);
    EXPECT_EQ(game.GetPrimaryUser(), i32(kAnn));
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAnn);
    EXPECT_EQ(loader.users, std::vector<u32>{kAnn});

    game.Update(1.0f / 60);
    for (const CHWPeripheral* c : {Touch(), Guitar(0), Keyboard()}) {
        EXPECT_EQ(Holder(game, c), kAnn) << c->GetTypeId();
        EXPECT_EQ(Listed(game, kAnn, c), 1u) << c->GetTypeId();
    }
    EXPECT_EQ(Holder(game, Guitar(1)), kNone) << "one guitar";
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(setup->GetGameControlMap(0), GameMap(game, kAnn));
    EXPECT_NE(setup->GetUIControlMap(0), nullptr);

    // The A key is the first fret of player 0's game controls.
    ShellInput::SetKeyState(4, true);
    InputManager::Get()->Update(1.0f / 60);
    const SButton* fret = setup->GetGameControlMap(0)->m_aButtons.Get(0);
    ASSERT_NE(fret, nullptr);
    EXPECT_EQ(fret->m_fValue, 1.0f);
    EXPECT_TRUE(fret->IsHeld());

    // Given once: what the user lets go of later is not taken back.
    ASSERT_TRUE(game.GetUserPorts()->UnassignController(kAnn, Keyboard()));
    game.Update(1.0f / 60);
    EXPECT_EQ(Holder(game, Keyboard()), kNone);
}

// A later sign-in finds port 0's controllers held by player 0's own user:
// nothing moves, and player 0's maps are not made again.
TEST_F(PlayerBinding, ALaterSignInLeavesPlayerZeroAndItsMapsAlone) {
    CGame& game = Boot();
    Post("EVENT_USER_SIGNED_IN", kAnn);
    game.Update(1.0f / 60);
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    const CMapPeripheral* map = GameMap(game, kAnn);
    ASSERT_NE(map, nullptr);
    setup->SetGameControlLayoutFlags(0, 1);

    Post("EVENT_USER_SIGNED_IN", kBen);
    game.Update(1.0f / 60);
    EXPECT_EQ(game.GetPrimaryUser(), i32(kAnn));
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAnn);
    EXPECT_EQ(GameMap(game, kAnn), map);
    EXPECT_EQ(setup->GetGameControlLayoutFlags(0), 1u) << "the layout survives";
    for (const CHWPeripheral* c : {Touch(), Guitar(0), Keyboard()}) EXPECT_EQ(Holder(game, c), kAnn);
    EXPECT_EQ(GameMap(game, kBen), nullptr) << "Ben plays no part yet";
    EXPECT_EQ(loader.users, std::vector<u32>{kAnn}) << "one load, already pending";
}

// The touch screen's holder plays: signed in with a port but not yet known
// to the game, it holds the touch screen when another user's sign-in claims
// it, so it becomes player 0's and the primary user, takes port 0's free
// guitar, and its save game is the one loaded.
TEST_F(PlayerBinding, TheTouchScreensHolderBecomesPlayerZeroAndThePrimaryUserBeforeTheSaveGameLoads) {
    CGame& game = Boot();
    CUserPorts* ports = game.GetUserPorts();
    ASSERT_TRUE(ports->OnUserSignedIn(kCat));
    ASSERT_TRUE(ports->AssignController(kCat, Touch()));

    Post("EVENT_USER_SIGNED_IN", kAnn);
    EXPECT_EQ(game.GetPrimaryUser(), i32(kCat));
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kCat);
    EXPECT_NE(GameMap(game, kCat), nullptr);
    EXPECT_EQ(GameMap(game, kAnn), nullptr);
    EXPECT_EQ(Holder(game, Touch()), kCat);
    EXPECT_EQ(Holder(game, Guitar(0)), kCat);
    EXPECT_EQ(loader.users, std::vector<u32>{kCat});
    ASSERT_EQ(game.GetUserCount(), 1u);
    EXPECT_EQ(game.GetUser(0), kAnn) << "the users the game added are the signed-in ones";
}

}  // namespace

namespace {
// The game data finds a player's user through the app's hook: the user the
// player set-up bound to the slot.
TEST_F(PlayerBinding, TheGameDataFindsEachPlayersUserThroughThePlayerSetUp) {
    SGameDataHooks hooks;
    hooks.pUserOfPlayer = &AppGameFeatures::UserOfPlayer;
    CGameData::SetHooks(hooks);
    CGame& game = Boot();
    CPlayerSetupState* setup = SignInAnnAndBen(game);
    ASSERT_NE(setup, nullptr);
    game.AssignUserToPlayer(kBen, 1);
    ASSERT_EQ(setup->GetStoredPlayerUser(1), kBen);
    CGameData* data = game.GetGameData();
    ASSERT_NE(data, nullptr);
    CUserPorts* ports = game.GetUserPorts();
    EXPECT_EQ(data->GetPlayerRecord(ports, 1, -1), ports->GetUserPort(kBen));
    EXPECT_EQ(data->GetPlayerRecord(ports, 0, -1), ports->GetUserPort(kAnn));
    EXPECT_EQ(data->GetPlayerRecord(ports, 2, -1), nullptr) << "no user in the slot";
    CGameData::SetHooks(SGameDataHooks());
}
}  // namespace
