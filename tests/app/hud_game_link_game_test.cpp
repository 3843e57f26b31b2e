// What the HUD's link reads of a booted game object.
#include "app/hud_game_link.h"
#include "tests/game_object/game_fixture.h"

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
