// What the HUD's link reads of a booted game object.
#include "app/hud_game_link.h"
#include "game/front/player_setup.h"
#include "game/session/song_state_machine.h"
#include "input/type_ids.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/session_hooks.h"

namespace {
using AppHUDLinkGame = GameFixture;
}  // namespace

// The controller field the front end's player set-up writes: 0 without a
// game and in a new one, then whatever the game holds.
TEST_F(AppHUDLinkGame, TheControllerFieldIsTheGamesOwn) {
    CAppHUDGameLink link;
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    EXPECT_EQ(link.GetControllerField(), 0u) << "no game";
    CGame& game = Booted();
    ASSERT_EQ(CGame::GetInstance(), &game);
    EXPECT_EQ(link.GetControllerField(), 0u) << "a new game";
    for (u32 value : {1u, 0x80000000u, 0u, 7u}) {
        game.SetControllerField(value);
        EXPECT_EQ(link.GetControllerField(), value);
    }
    game.Shutdown();
    EXPECT_EQ(link.GetControllerField(), 0u) << "the game is shut down";
}

// The game takes the field from its player set-up every frame: the HUD sees
// 0 while the touch screen plays and the guitar's type id while a guitar
// does, and a song's frozen decision holds it.
TEST_F(AppHUDLinkGame, TheControllerFieldFollowsThePlayerSetUpEachFrame) {
    CTestSessionHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    CAppHUDGameLink link;
    CGame& game = Booted();
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr) << "the boot makes the player set-up";
    EXPECT_EQ(link.GetControllerField(), 0u) << "no guitar at the boot: the touch screen";
    const struct {
        const char* what;
        bool ble, touchChosen;
        u32 field;
    } cases[] = {
        {"a guitar attached and chosen", true, false, InputType::kGuitar},
        {"the touch screen chosen over it", true, true, 0u},
        {"the guitar chosen again", true, false, InputType::kGuitar},
        {"the guitar gone", false, false, 0u},
    };
    // Each row changes the answer, so the frame is what moves it.
    u32 previous = link.GetControllerField();
    for (const auto& c : cases) {
        hooks.ble = c.ble;
        setup->SetTouchGuitarSetting(c.touchChosen);
        EXPECT_EQ(link.GetControllerField(), previous) << c.what << ": until the frame";
        game.UpdateServices(1.0f / 60);
        previous = link.GetControllerField();
        EXPECT_EQ(link.GetControllerField(), c.field) << c.what;
    }
    setup->LockTouchGuitarSetting();
    hooks.ble = true;
    game.UpdateServices(1.0f / 60);
    EXPECT_EQ(link.GetControllerField(), 0u) << "the song's decision holds";
    setup->UnlockTouchGuitarSetting();
    game.UpdateServices(1.0f / 60);
    EXPECT_EQ(link.GetControllerField(), InputType::kGuitar);
    game.Shutdown();
    GameHost::SetSessionHooks(nullptr);
}

// A song session holds the field the HUD's touch menu follows: a guitar
// connected mid-song changes it only once the session's machine is gone.
TEST_F(AppHUDLinkGame, TheControllerFieldHoldsWhileASongSessionLives) {
    CTestSessionHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    CAppHUDGameLink link;
    CGame& game = Booted();
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    setup->SetTouchGuitarSetting(false);
    game.UpdateServices(1.0f / 60);
    ASSERT_EQ(link.GetControllerField(), 0u) << "no guitar: the touch screen";
    CSongStateMachine* machine = CSongStateMachine::Create();
    hooks.ble = true;
    for (u32 frame = 0; frame < 3; ++frame) {
        machine->Update(1.0f / 60);
        game.UpdateServices(1.0f / 60);
        EXPECT_EQ(game.GetControllerField(), 0u) << "frame " << frame;
        EXPECT_EQ(link.GetControllerField(), 0u) << "frame " << frame;
    }
    machine->Destroy();
    game.UpdateServices(1.0f / 60);
    EXPECT_EQ(link.GetControllerField(), InputType::kGuitar) << "after the session it follows the guitar";
    game.Shutdown();
    GameHost::SetSessionHooks(nullptr);
}
